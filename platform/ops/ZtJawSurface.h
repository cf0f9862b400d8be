#pragma once
// A jaw's surface made ready for distance queries once, and usable for every
// rigid move of the jaw afterwards: a copy of its geometry as it was (cheap:
// the topology is shared), the collision service's search tree on that copy
// (ZtTriangleTree) and, per face, which of its edges and corners lie on the
// border (an intraoral scan is open at its base).
//
// A jaw moved since (its vertices carried by one rigid transform) is
// measured through its placement: PlacementOf finds the transform from the
// jaw's present vertices, so a page that moves its jaws need not report the
// moves. A mesh that is no rigid move of the copy (other counts, or edited
// vertices) has no placement; the surface is then built again.
//
// Queries are const and safe from several threads at once.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ZtTriangleTree.h"
#include "ZtMatrix.h"
#include "ZtMesh.h"

class ZtJawSurface
{
public:
    // The nearest point of the surface to a point (surface coordinates).
    struct Hit
    {
        // Signed distance: negative behind the surface (inside the jaw),
        // positive in front of it.
        double distance = 0;
        ZtPoint point;
        // Unit direction along which the distance grows: the face normal
        // where the nearest point is inside a face, else from the nearest
        // point towards the query point (turned round when behind).
        ZtVector normal;
        int face = -1;
    };

    ZtJawSurface() = default;
    explicit ZtJawSurface(const ZtMesh& mesh) { Build(mesh); }

    void Build(const ZtMesh& mesh);
    bool IsBuilt() const { return m_built; }

    // The same surface simplified to about kCoarseFaces faces (this surface
    // itself when it has no more), for queries that reach a millimetre or
    // more, where the detail of a scan only costs time: made on first use,
    // then kept. Safe from several threads at once.
    static constexpr int kCoarseFaces = 20000;
    const ZtJawSurface& Coarse() const;
    const ZtMesh& GetMesh() const { return m_mesh; }
    const ZtTriangleTree& GetTree() const { return m_tree; }

    // The rigid transform that carries the built geometry onto the mesh's
    // present positions (the identity when it did not move); false when the
    // mesh is not the built one moved rigidly (to within 1e-6 mm).
    bool PlacementOf(const ZtMesh& mesh, ZtMatrix& place) const;

    // The nearest point nearer than maxDist; false when there is none, or
    // when it lies on the border of the surface (a border decides nothing
    // about inside and outside). hint: a face likely near (a neighbouring
    // point's), measured first. reach, when given, receives how near the
    // surface the point is known to come no nearer than: the distance to the
    // nearest point, border or not, or maxDist when none was nearer.
    bool Nearest(const ZtPoint& p, double maxDist, Hit& out, int hint = -1, double* reach = nullptr) const;

private:
    ZtMesh m_mesh;
    ZtTriangleTree m_tree;
    // Per face: bit k set when edge k (corner k to corner k + 1) is a border
    // edge, bit 3 + k when corner k is a border vertex.
    std::vector<std::uint8_t> m_border;
    std::uint64_t m_stamp = 0;  // of the mesh the surface was built from
    bool m_built = false;
    struct Lazy
    {
        std::once_flag once;
        std::unique_ptr<ZtJawSurface> surface;
    };
    std::shared_ptr<Lazy> m_coarse = std::make_shared<Lazy>();
};

// The rigid transform that best carries the points `from` onto `to` (least
// squares, Kabsch); the identity for fewer than three pairs.
ZtMatrix ZtFitRigidTransform(const std::vector<ZtPoint>& from, const std::vector<ZtPoint>& to);
