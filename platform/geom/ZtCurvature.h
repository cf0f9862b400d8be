#pragma once
// Mean curvature of a triangle mesh, per vertex.
//
// Sign: positive where the surface is convex seen from the side its normals
// point to (a cusp, a dome), negative where it is concave (the crease where a
// crown meets the gum, a fissure, the valley between two crowns); 1 / R on a
// sphere of radius R with outward normals, 1 / (2R) on a cylinder.
//
// Computation: the cotangent Laplacian of the positions over the mixed
// Voronoi area of each vertex (the discrete mean-curvature normal), projected
// on the vertex normal; on a boundary vertex, where the formula sees half a
// neighbourhood, the mean of its interior neighbours. The values are then
// smoothed over about kSmoothingRadius millimetres (area-weighted means over
// the one-ring, repeated (kSmoothingRadius / mean edge length)^2 times, at
// most 64), so that scanner noise averages out while a crease a millimetre
// wide keeps its sign and most of its size. A coarse mesh (edges longer than
// about 0.7 mm) is not smoothed. The per-vertex loops and the passes run on
// the worker pool (ZtThreadPool.h) in fixed blocks: the values do not depend
// on the number of threads.
//
// Roughness: the median, over interior vertices, of the difference between
// a vertex's unsmoothed value and the mean of its neighbours' (about
// 0.004 / mm on the generated jaws, 0.2 / mm on the real upper-arch scan,
// 0.5 / mm on a generated jaw with 0.02 mm of noise). Below kNoiseRoughness
// the mesh is clean: its own values are no noise.
//
// Normalisation (NormalizeMeanCurvature): the smoothed curvature divided by a
// fixed unit, kUnitCurvature = 5 / mm, and clamped to [-1, 1]; on a clean
// mesh the more concave of the smoothed and the unsmoothed value, because
// there the smoothing only blurs a narrow crease into a convex neighbour (the
// tip of a papilla, the dome where two crowns touch) until the crease's ring
// breaks in pieces, while its own value keeps it. A fixed unit
// rather than one taken from the mesh's own extremes, so that a surface gets
// the same value in a whole jaw and in any sub-mesh cut from it (the
// crown-outline command computes it on a small tooth region), and so that
// one threshold means one curvature on every scan:
//   - the crown-outline threshold -0.02 is a mean curvature of -0.1 / mm
//     (a concave cylinder of 5 mm radius, a hollow of 10 mm);
//   - on the real upper-arch scan the vertices on the labelled gum line have a
//     median of -0.08 and 86 % of them are at -0.02 or below, while the gum
//     and crown vertices three rings or more away from every label boundary
//     have medians of +0.007 and +0.036, with 19 % and 17 % at -0.02 or
//     below (root bulges, palatal folds and occlusal fissures are truly
//     concave); on the generated jaws 96 to 98 % of the gum-line vertices
//     and 5 to 9 % of the interior ones;
//   - -1 and 1 are a curvature of 5 / mm (radius 0.2 mm on a sphere-like
//     point, 0.1 mm on a ridge or crease), which scans rarely reach: nine in
//     ten gum-line vertices lie between -0.4 and 0, nine in ten crown and gum
//     vertices away from it between -0.09 and +0.13; the debugging colour map
//     is pale except on creases and cusps.
//
// ZtComputeCurvature is the operation (ZtOpResult.h's convention: options
// in, a result with its log line out, nothing changed); ZtCurvature, the
// class the outline command and the parameter data use, is a shell over it
// that keeps the result.
//
// Thread safety: a ZtCurvature is computed in its constructor and only read
// afterwards; several threads may read one object. The mesh must not change
// during the computation.
#include <vector>

#include "ZtMesh.h"
#include "ZtOpResult.h"

struct ZtCurvatureOptions
{
    // The scale over which the curvature is smoothed (mm), >= 0.
    double smoothingRadius = 0.5;
    // Also give the normalised values.
    bool normalise = true;
};

struct ZtCurvatureResult : ZtOpResult
{
    // Per vertex in vertex order: the smoothed and the unsmoothed signed mean
    // curvature (1/mm), the normalised value in [-1, 1] (when asked for and
    // the mesh has faces) and the unit normal.
    std::vector<double> mean, raw, normalised;
    std::vector<ZtVector> normals;
    // The discrete Laplacian the values come from: per vertex its mixed
    // Voronoi area (mm^2), per edge (the mesh topology's edge ids) its
    // cotangent weight, half the sum of the cotangents of the angles
    // opposite it (negative across obtuse angles).
    std::vector<double> areas, cotangents;
    bool hasFaces = false;
    int passes = 0;         // smoothing passes used
    double roughness = 0;   // of the unsmoothed values, 1/mm
    double meanEdge = 0;    // mean edge length, 0 without edges
};

// Ok for any mesh (all zero without faces); InvalidInput for a negative or
// non-finite smoothing radius.
ZtCurvatureResult ZtComputeCurvature(const ZtMesh& mesh, const ZtCurvatureOptions& options = {});
// The normalised values of a result (as NormalizeMeanCurvature below).
bool ZtNormalizeMeanCurvature(const ZtCurvatureResult& result, std::vector<double>& values);

class ZtCurvature
{
public:
    // The curvature at which the normalised value reaches 1 (1/mm).
    static constexpr double kUnitCurvature = 5.0;
    // The scale over which the curvature is smoothed (mm).
    static constexpr double kSmoothingRadius = 0.5;
    // The roughness (1/mm) from which a mesh's own values count as noise.
    static constexpr double kNoiseRoughness = 0.05;

    explicit ZtCurvature(const ZtMesh& mesh);

    int GetVertexCount() const { return int(m_result.mean.size()); }
    const ZtCurvatureResult& GetResult() const { return m_result; }

    // Signed mean curvature per vertex in vertex order (1/mm), smoothed as
    // described above.
    const std::vector<double>& GetMeanCurvature() const { return m_result.mean; }
    // The same before the smoothing: the value of the cotangent formula.
    const std::vector<double>& GetRawMeanCurvature() const { return m_result.raw; }

    // One value per vertex in [-1, 1]: the mean curvature (on a clean mesh
    // the smaller of the smoothed and the unsmoothed one) over
    // kUnitCurvature, clamped. False (values emptied) for a mesh without faces.
    bool NormalizeMeanCurvature(std::vector<double>& values) const;

    // One unit normal per vertex, in vertex order: the area-weighted mean of the
    // normals of its faces; zero for a vertex without faces.
    void GetNormalVectors(std::vector<ZtVector>& normals) const { normals = m_result.normals; }
    const std::vector<ZtVector>& GetNormalVectors() const { return m_result.normals; }

    // The number of smoothing passes used for this mesh.
    int GetSmoothingPasses() const { return m_result.passes; }
    // The roughness of the unsmoothed values (see above), 1/mm.
    double GetRoughness() const { return m_result.roughness; }
    // The mean edge length of the mesh (0 without edges).
    double GetMeanEdgeLength() const { return m_result.meanEdge; }

private:
    ZtCurvatureResult m_result;
};
