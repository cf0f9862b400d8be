#pragma once
// Carving: wax added to (or taken from) the surface around a centre vertex,
// then smoothed.
//
// One step moves the chosen vertices along a smoothed normal field (the
// vertex normals of the region, averaged with their neighbours' a few times,
// so that the two walls of a groove or of a thin edge move together instead
// of into each other) by the drop height times a smooth bump,
// (1 - (d / r)^2)^2 at distance d from the centre (the full height at the
// centre, nothing at the radius); a negative height lowers the surface.
// Two limits keep the surface from folding:
//   - a step moves no vertex further than half the mean length of its edges
//     (the whole bump is scaled down together, so its shape stays);
//   - given the positions a stroke started from, the surface rises (or
//     sinks) at most the drop height above (below) where it was before the
//     stroke, however often the stroke passes over it.
// The moved vertices are then relaxed along the surface (towards their
// neighbours' mean, without leaving the surface), so that the triangles a
// bump stretches stay well shaped. The smoothing that follows is
// ZtMeshSmooth's.
#include <unordered_map>
#include <vector>

#include "ZtMesh.h"
#include "ZtOpResult.h"

struct ZtCarveOptions
{
    std::vector<int> vertices;  // ids of the vertices to move (the brush's neighbourhood)
    int centre = -1;            // the vertex under the brush
    double radius = 0.6;        // mm, > 0
    double drop = 1.0;          // mm: added material, negative to remove
    double smoothFactor = 0.5;  // in (0, 1], applied after the drop
    // The position of each vertex before the stroke first moved it (the
    // vertices not listed have not moved yet); null: no stroke limit.
    const std::unordered_map<int, ZtPoint>* strokeStart = nullptr;
};

struct ZtCarveResult : ZtOpResult
{
    std::vector<ZtPoint> positions;  // the final position of each listed vertex
};

// The positions after the drop alone; the mesh is not changed. InvalidInput
// for a centre or id out of range, a radius not above 0 or a height that is
// not finite.
ZtCarveResult ZtCalculateDropWax(const ZtMesh& mesh, const ZtCarveOptions& options);
// Drop and smoothing written into the mesh, with the normals of the faces
// around the moved vertices recomputed (ZtOpResult.h).
ZtCarveResult ZtCarveVertices(ZtMesh& mesh, const ZtCarveOptions& options);

// The unit mean direction of the region: the area-weighted normal of the
// faces around the listed vertices (around the centre alone when none is
// listed); zero when they have no area.
ZtVector ZtDropDirection(const ZtMesh& mesh, const std::vector<int>& vertices, int centre);

// The carving calculator the carving page calls: aimed at a mesh with SetMesh, it gives
// one position per listed vertex, in the listed order, and changes nothing
// itself; false (no positions) without a mesh or for bad input. A stroke's
// start positions, when set, limit how far the stroke raises the surface.
class ZtMeshCarve
{
public:
    void SetMesh(ZtMesh* mesh) { m_mesh = mesh; }
    ZtMesh* GetMesh() const { return m_mesh; }
    void SetStrokeStart(const std::unordered_map<int, ZtPoint>* start) { m_strokeStart = start; }
    bool CalculateVerticesAfterDropWax(const std::vector<int>& vertexIds, int centre, double radius, double drop,
                                       std::vector<ZtPoint>& newPositions) const;
    bool CalculateVerticesAfterSmooth(const std::vector<int>& vertexIds, double factor,
                                      std::vector<ZtPoint>& newPositions) const;

private:
    ZtMesh* m_mesh = nullptr;
    const std::unordered_map<int, ZtPoint>* m_strokeStart = nullptr;
};
