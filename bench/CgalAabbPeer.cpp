/*
 * Copies one mesh's triangles into a vector of CGAL triangles, builds an AABB tree over them, and
 * answers the smallest distance from a set of points to that mesh. The tree's primitives are
 * iterators into `triangles`, so that vector must not change while the tree is in use.
 */
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Simple_cartesian.h>

#include <cmath>
#include <limits>

#include "CgalAabbPeer.h"

namespace {

using Kernel = CGAL::Simple_cartesian<double>;
using Point = Kernel::Point_3;
using Triangle = Kernel::Triangle_3;
using Iterator = std::vector<Triangle>::const_iterator;
using Primitive = CGAL::AABB_triangle_primitive<Kernel, Iterator>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, Primitive>>;

class Peer : public CgalAabbPeer
{
public:
    explicit Peer(const ZtMesh& m)
    {
        triangles.reserve(size_t(m.GetFaceCount()));
        auto pt = [&](int v) { return Point(m.GetPos(v).x, m.GetPos(v).y, m.GetPos(v).z); };
        for (const ZtTriangle& t : m.GetTriangles()) triangles.emplace_back(pt(t[0]), pt(t[1]), pt(t[2]));
        // The tree is filled only after every triangle is in place, so no iterator it holds is
        // made stale by a later emplace.
        tree.insert(triangles.begin(), triangles.end());
        tree.build();
        // Builds the distance search structure now, so the first MinDistance call does not pay for
        // it.
        tree.accelerate_distance_queries();
    }
    double MinDistance(const std::vector<ZtPoint>& points) const override
    {
        double best = std::numeric_limits<double>::infinity();
        // Squared distances are compared and the root is taken once at the end. With no points the
        // result stays infinity.
        for (const ZtPoint& p : points) best = std::min(best, tree.squared_distance(Point(p.x, p.y, p.z)));
        return std::sqrt(best);
    }

    std::vector<Triangle> triangles;
    Tree tree;
};

}  // namespace

std::unique_ptr<CgalAabbPeer> CgalAabbPeer::Make(const ZtMesh& mesh) { return std::make_unique<Peer>(mesh); }
