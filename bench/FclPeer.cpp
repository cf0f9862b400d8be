/*
 * Turns a ZtMesh into an FCL bounding-volume hierarchy of OBB and rectangle-swept-sphere boxes,
 * and answers distance and contact queries between two such hierarchies. Each query places this
 * mesh by the given matrix and the other at the identity, wrapping both in short-lived collision
 * objects that share the built model.
 */
#include <fcl/fcl.h>

#include "FclPeer.h"

#include <limits>

namespace {

using Model = fcl::BVHModel<fcl::OBBRSSd>;

fcl::Transform3d ToFcl(const ZtMatrix& m)
{
    fcl::Transform3d t = fcl::Transform3d::Identity();
    for (int r = 0; r < 3; ++r) {
        // Only the upper 3x4 of the matrix is read: the 3x3 becomes the rotation, column 3 the
        // translation; the bottom row is ignored.
        for (int c = 0; c < 3; ++c) t.linear()(r, c) = m[r][c];
        t.translation()(r) = m[r][3];
    }
    return t;
}

class Peer : public FclPeer
{
public:
    explicit Peer(const ZtMesh& mesh) : model(std::make_shared<Model>())
    {
        std::vector<fcl::Vector3d> points;
        points.reserve(size_t(mesh.GetVertexCount()));
        for (const ZtPoint& p : mesh.GetPositions()) points.emplace_back(p.x, p.y, p.z);
        std::vector<fcl::Triangle> triangles;
        triangles.reserve(size_t(mesh.GetFaceCount()));
        for (const ZtTriangle& t : mesh.GetTriangles())
            triangles.emplace_back(std::size_t(t[0]), std::size_t(t[1]), std::size_t(t[2]));
        // The begin, add, end order is required; the hierarchy is built at endModel.
        model->beginModel(int(triangles.size()), int(points.size()));
        model->addSubModel(points, triangles);
        model->endModel();
    }
    double Distance(const ZtMatrix& place, const FclPeer& other) const override
    {
        // The other peer must also come from Make, or this cast is undefined.
        const auto& o = static_cast<const Peer&>(other);
        fcl::CollisionObjectd a(model, ToFcl(place)), b(o.model, fcl::Transform3d::Identity());
        fcl::DistanceRequestd request;
        fcl::DistanceResultd result;
        fcl::distance(&a, &b, request, result);
        return std::max(0.0, result.min_distance);
    }
    std::size_t ContactPairs(const ZtMatrix& place, const FclPeer& other) const override
    {
        const auto& o = static_cast<const Peer&>(other);
        fcl::CollisionObjectd a(model, ToFcl(place)), b(o.model, fcl::Transform3d::Identity());
        // A contact limit this high lists effectively every touching triangle pair.
        fcl::CollisionRequestd request(std::numeric_limits<int>::max() / 2, true);
        fcl::CollisionResultd result;
        fcl::collide(&a, &b, request, result);
        return result.numContacts();
    }

    std::shared_ptr<Model> model;
};

}  // namespace

std::unique_ptr<FclPeer> FclPeer::Make(const ZtMesh& mesh) { return std::make_unique<Peer>(mesh); }
