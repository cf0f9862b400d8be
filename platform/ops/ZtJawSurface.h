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
// For queries that reach a millimetre or more the surface also offers a
// simplified copy (Coarse) and, over the space near it, a sampled signed
// distance (Field): both made once, on first use or ahead of it (Prepare).
//
// Queries are const and safe from several threads at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ZtTriangleTree.h"
#include "ZtMatrix.h"
#include "ZtMesh.h"

class ZtDistanceField;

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
    // The signed distance to the coarse copy sampled over the space within a
    // few millimetres of it (ZtDistanceField): made on first use, then kept.
    // Safe from several threads at once.
    const ZtDistanceField& Field() const;
    // Makes the coarse copy and the field now (a page's background work),
    // asking `cancelled` between parts of it; false when it stopped (what is
    // missing is made on first use).
    bool Prepare(const std::function<bool()>& cancelled = {}) const;
    // The most points the field may sample (ZtDistanceField::kMostPoints
    // unless set): a larger grid is sampled at twice the cell, and again,
    // until it fits. Takes effect when the field is made next.
    void SetFieldMostPoints(double points);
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
    double FieldMostPoints() const;  // (fieldLock held)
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
        std::mutex fieldLock;
        std::unique_ptr<ZtDistanceField> field;
        double fieldMostPoints = 0;  // 0: ZtDistanceField::kMostPoints
    };
    std::shared_ptr<Lazy> m_coarse = std::make_shared<Lazy>();
};

// A surface's signed distance (ZtJawSurface::Nearest's sign: negative behind
// it) sampled on a grid of kCell over the space within kBand of it and
// interpolated between the grid's points: a query costs a few memory reads
// where a search of the surface costs a walk of its tree. Its answers are
// those of the surface to within about a tenth of a millimetre near sharp
// edges, so it serves queries that reach far (the bite's wide stages); where
// the nearest point of the surface is on its border the field has no answer,
// as the surface has none. Millimetres.
class ZtDistanceField
{
public:
    static constexpr double kCell = 0.5;
    static constexpr double kBand = 4.0;
    // The points a surface of unusual extent may have sampled (its grid's
    // blocks, whole); beyond them it is sampled coarser.
    static constexpr double kMostPoints = 8e6;

    ZtDistanceField() = default;
    // Samples the surface; false when `cancelled` stopped it (the field is
    // then empty).
    bool Build(const ZtJawSurface& surface, const std::function<bool()>& cancelled = {},
               double mostPoints = kMostPoints);
    bool IsEmpty() const { return m_blocks.empty(); }
    double Cell() const { return m_cell; }

    // As ZtJawSurface::Nearest, from the samples: the interpolated distance,
    // the normal along its gradient and the point that far back along it
    // (no face). False beyond maxDist, beyond the band, or where a sample
    // around the point has no answer; reach receives how near the surface
    // the point is known to come no nearer than, less the samples' error.
    bool Nearest(const ZtPoint& p, double maxDist, ZtJawSurface::Hit& out, double* reach = nullptr) const;
    // How many points were sampled (the memory and the time it took).
    std::size_t SampleCount() const { return m_values.size(); }

private:
    static constexpr int kBlock = 8;  // points a block has along each axis
    float Value(int i, int j, int k) const;
    ZtPoint m_origin;
    double m_cell = kCell;
    int m_n[3] = {0, 0, 0};       // grid points along each axis
    int m_blocksAlong[3] = {0, 0, 0};
    std::vector<int> m_blocks;    // per block: the first of its values, or -1 where it is far from the surface
    std::vector<float> m_values;  // NaN: no answer (border); +infinity: beyond the band
};

// The rigid transform that best carries the points `from` onto `to` (least
// squares, Kabsch); the identity for fewer than three pairs.
ZtMatrix ZtFitRigidTransform(const std::vector<ZtPoint>& from, const std::vector<ZtPoint>& to);
