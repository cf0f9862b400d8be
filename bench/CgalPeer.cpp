/*
 * Copies a mesh into a Surface_mesh with a stored edge length map and runs Boost Graph's Dijkstra
 * on it through CGAL's adaptors. Run serves both queries. For the early exit, the visitor throws
 * Found when the target is examined, which unwinds out of dijkstra_shortest_paths. Run then walks
 * the predecessors back from the target. pred and dist are sized once in Make and reused by every
 * call.
 */
#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/graph_traits_Surface_mesh.h>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include "CgalPeer.h"

namespace {

using Kernel = CGAL::Simple_cartesian<double>;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;
using Vertex = boost::graph_traits<Mesh>::vertex_descriptor;
using Edge = boost::graph_traits<Mesh>::edge_descriptor;

struct Found
{
};

// Stops the search when the target leaves the queue.
struct StopAt : boost::default_dijkstra_visitor
{
    Vertex target;
    void examine_vertex(Vertex u, const Mesh&) const
    {
        if (u == target) throw Found();
    }
};

class Peer : public CgalPeer
{
public:
    Mesh mesh;
    Mesh::Property_map<Edge, double> length;
    std::vector<Vertex> pred;
    std::vector<double> dist;

    double Run(int from, int to, std::vector<int>& path, bool early)
    {
        const Vertex s(static_cast<Mesh::size_type>(from)), t(static_cast<Mesh::size_type>(to));
        auto index = get(boost::vertex_index, mesh);
        auto predMap = boost::make_iterator_property_map(pred.begin(), index);
        auto distMap = boost::make_iterator_property_map(dist.begin(), index);
        StopAt visitor;
        // For a full search the target is null_vertex, which is never examined, so nothing is
        // thrown.
        visitor.target = early ? t : Mesh::null_vertex();
        try {
            boost::dijkstra_shortest_paths(
                mesh, s, boost::predecessor_map(predMap).distance_map(distMap).weight_map(length).visitor(visitor));
        } catch (const Found&) {
        }
        path.clear();
        // Stops at the source, or at a vertex that is its own predecessor, as Dijkstra leaves
        // every unreached vertex. An unreachable `to` gives a path of just itself. After an early
        // exit every vertex on this path was settled before `to`.
        for (Vertex v = t;; v = pred[v]) {
            path.push_back(int(v));
            if (v == s || pred[v] == v) break;
        }
        std::reverse(path.begin(), path.end());
        return dist[t];
    }
    double PathFull(int from, int to, std::vector<int>& path) override { return Run(from, to, path, false); }
    double PathEarlyExit(int from, int to, std::vector<int>& path) override { return Run(from, to, path, true); }
};

}  // namespace

std::unique_ptr<CgalPeer> CgalPeer::Make(const ZtMesh& m)
{
    auto p = std::make_unique<Peer>();
    for (const ZtPoint& q : m.GetPositions()) p->mesh.add_vertex(Kernel::Point_3(q.x, q.y, q.z));
    for (const auto& f : m.GetTriangles())
        if (p->mesh.add_face(Vertex(f[0]), Vertex(f[1]), Vertex(f[2])) == Mesh::null_face()) return nullptr;
    // Euclidean edge lengths are computed once here, not per query.
    p->length = p->mesh.add_property_map<Edge, double>("e:length", 0.0).first;
    for (Edge e : edges(p->mesh)) {
        const auto& a = p->mesh.point(source(e, p->mesh));
        const auto& b = p->mesh.point(target(e, p->mesh));
        p->length[e] = std::sqrt(CGAL::squared_distance(a, b));
    }
    p->pred.resize(p->mesh.number_of_vertices());
    p->dist.resize(p->mesh.number_of_vertices());
    return p;
}
