#include "ZtMeshCarve.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "ZtMeshSmooth.h"
#include "ZtOpChecks.h"
#include "ZtVertexNeighbourhood.h"

namespace {

// A step moves no vertex further than this part of the mean length of its edges.
constexpr double kStepOfEdge = 0.5;
// How much of the way to its neighbours' mean a vertex is relaxed at the
// bump's centre (less towards the radius, nothing at it).
constexpr double kRelax = 0.5;
// A face of the brush may not turn further from the normal field than this
// (the cosine of 80 degrees): the surface stays a height field over the
// field, so it cannot fold over. A face already beyond it may not turn further.
constexpr double kMinFacing = 0.17;
// Halvings of a step that would turn a face too far, before it is left out.
constexpr int kStepHalvings = 6;
// Rounds of averaging of the normal field: at least, at most.
constexpr int kMinNormalRounds = 2;
constexpr int kMaxNormalRounds = 8;

ZtCarveResult Refuse(const std::string& why)
{
    ZtCarveResult r;
    r.status = ZtOpStatus::InvalidInput;
    r.log = "carving: " + why;
    return r;
}

bool AllFinite(const std::vector<ZtPoint>& points)
{
    return std::all_of(points.begin(), points.end(),
                       [](const ZtPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); });
}

// Coordinates so large that the brush's products overflow (a hostile case
// file can hold them) give no position that is a number: such a step is refused.
const char* const kTooLarge = "the coordinates are too large for the brush";

// The listed vertices with what one step needs of each.
struct Region
{
    const ZtMesh& mesh;
    const std::vector<int>& ids;
    std::unordered_map<int, int> index;     // vertex id -> place in ids
    std::vector<std::vector<int>> ring;     // neighbours (vertex ids)
    std::vector<ZtVector> normal;           // smoothed unit normals (zero where none)
    std::vector<double> meanEdge;

    Region(const ZtMesh& m, const std::vector<int>& vertices) : mesh(m), ids(vertices)
    {
        const size_t n = ids.size();
        index.reserve(n * 2);
        for (size_t k = 0; k < n; ++k) index.emplace(ids[k], int(k));
        ring.resize(n);
        normal.assign(n, ZtVector(0, 0, 0));
        meanEdge.assign(n, 0.0);
        for (size_t k = 0; k < n; ++k)
        {
            const int v = ids[k];
            mesh.GetAdjacentVertices(v, ring[k]);
            const ZtPoint& p = mesh.GetPos(v);
            double sum = 0;
            for (int u : ring[k]) sum += p.DistanceToPoint(mesh.GetPos(u));
            meanEdge[k] = ring[k].empty() ? 0.0 : sum / double(ring[k].size());
            ZtVector a(0, 0, 0);
            for (int f : mesh.GetVertexFaceIds(v))
            {
                const ZtTriangle& t = mesh.GetFaceVtx(f);
                a += (mesh.GetPos(t[1]) - mesh.GetPos(t[0])) * (mesh.GetPos(t[2]) - mesh.GetPos(t[0]));
            }
            const double m = a.Magnitude();
            if (m > 0) normal[k] = a / m;
        }
    }

    int IndexOf(int v) const
    {
        const auto it = index.find(v);
        return it == index.end() ? -1 : it->second;
    }

    // The faces around the region, with the field's direction at each (the
    // mean of its region corners' normals).
    void CollectFaces()
    {
        faces = FacesAroundVertices(mesh, ids);
        field.resize(faces.size());
        for (size_t i = 0; i < faces.size(); ++i)
        {
            ZtVector d(0, 0, 0);
            for (int v : mesh.GetFaceVtx(faces[i]))
                if (const int k = IndexOf(v); k >= 0) d += normal[size_t(k)];
            const double m = d.Magnitude();
            field[i] = m > 0 ? d / m : d;
        }
    }
    // How far face i faces along the field, with the region's vertices at `at`.
    double Facing(size_t i, const std::vector<ZtPoint>& at) const
    {
        const ZtTriangle& t = mesh.GetFaceVtx(faces[i]);
        ZtPoint p[3];
        for (int c = 0; c < 3; ++c)
        {
            const int k = IndexOf(t[c]);
            p[c] = k >= 0 ? at[size_t(k)] : mesh.GetPos(t[c]);
        }
        const ZtVector n = (p[1] - p[0]) * (p[2] - p[0]);
        const double m = n.Magnitude();
        return m > 0 ? (n % field[i]) / m : -1.0;
    }
    // Whether positions `at` turn no face of the brush past the limit (or,
    // one past it already, further than it was at `was`).
    bool KeepsFacing(const std::vector<ZtPoint>& was, const std::vector<ZtPoint>& at) const
    {
        for (size_t i = 0; i < faces.size(); ++i)
        {
            const double after = Facing(i, at);
            if (after >= kMinFacing) continue;
            if (after < Facing(i, was) - 1e-12) return false;
        }
        return true;
    }
    std::vector<int> faces;
    std::vector<ZtVector> field;

    // Averages each normal with those of its neighbours in the region, so the
    // field turns smoothly over the brush; where the sum vanishes (the two
    // sides of a thin edge) the mean direction of the region takes over.
    void SmoothNormals(int rounds, const ZtVector& fallback)
    {
        std::vector<ZtVector> next(normal.size());
        for (int round = 0; round < rounds; ++round)
        {
            for (size_t k = 0; k < normal.size(); ++k)
            {
                ZtVector s = normal[k];
                for (int u : ring[k])
                    if (const int j = IndexOf(u); j >= 0) s += normal[size_t(j)];
                const double m = s.Magnitude();
                next[k] = m > 1e-9 ? s / m : normal[k];
            }
            normal.swap(next);
        }
        for (ZtVector& n : normal)
            if (n.Magnitude() < 0.5) n = fallback;
    }
};

}  // namespace

ZtVector ZtDropDirection(const ZtMesh& mesh, const std::vector<int>& vertices, int centre)
{
    std::vector<int> faces = FacesAroundVertices(mesh, vertices);
    if (faces.empty()) faces = FacesAroundVertices(mesh, {centre});
    ZtVector sum(0, 0, 0);
    for (int f : faces)
    {
        const ZtTriangle& t = mesh.GetFaceVtx(f);
        sum += (mesh.GetPos(t[1]) - mesh.GetPos(t[0])) * (mesh.GetPos(t[2]) - mesh.GetPos(t[0]));
    }
    const double m = sum.Magnitude();
    return m > 0 ? sum / m : ZtVector(0, 0, 0);
}

ZtCarveResult ZtCalculateDropWax(const ZtMesh& mesh, const ZtCarveOptions& options)
{
    if (!mesh.IsValidVtx(options.centre)) return Refuse("the centre is not a vertex of the mesh");
    if (!(options.radius > 0) || !std::isfinite(options.radius)) return Refuse("the radius is not above 0");
    if (!std::isfinite(options.drop)) return Refuse("the drop height is not a number");
    for (int v : options.vertices)
        if (!mesh.IsValidVtx(v)) return Refuse("vertex " + std::to_string(v) + " is not in the mesh");
    ZtCarveResult r;
    const size_t n = options.vertices.size();
    r.positions.reserve(n);
    for (int v : options.vertices) r.positions.push_back(mesh.GetPos(v));
    if (n == 0 || options.drop == 0) return r;

    Region region(mesh, options.vertices);
    double edgeSum = 0;
    for (double e : region.meanEdge) edgeSum += e;
    const double meanEdge = edgeSum / double(n);
    const int rounds = meanEdge > 0 ? ZtClampedCount(std::round(0.5 * options.radius / meanEdge), kMinNormalRounds,
                                                    kMaxNormalRounds)
                                    : kMinNormalRounds;
    region.SmoothNormals(rounds, ZtDropDirection(mesh, options.vertices, options.centre));

    // The bump, and what is left of it under the stroke's limit.
    const ZtPoint& c = mesh.GetPos(options.centre);
    std::vector<double> weight(n), move(n);
    double scale = 1.0;
    for (size_t k = 0; k < n; ++k)
    {
        const int v = options.vertices[k];
        const ZtPoint& p = mesh.GetPos(v);
        const double s = p.DistanceToPoint(c) / options.radius;
        weight[k] = s < 1 ? (1 - s * s) * (1 - s * s) : 0.0;
        const double target = options.drop * weight[k];
        double m = target;
        if (options.strokeStart)
        {
            const auto it = options.strokeStart->find(v);
            const double raised = it == options.strokeStart->end() ? 0.0 : (p - it->second) % region.normal[k];
            m = options.drop > 0 ? std::clamp(target - raised, 0.0, target) : std::clamp(target - raised, target, 0.0);
        }
        move[k] = m;
        if (std::fabs(m) > 0 && region.meanEdge[k] > 0)
            scale = std::min(scale, kStepOfEdge * region.meanEdge[k] / std::fabs(m));
    }
    bool any = false;
    for (double m : move) any = any || m != 0;
    if (!any) return r;

    // The displaced positions at a part t of the step, relaxed along the
    // surface when asked: each vertex towards its neighbours' mean, less the
    // part along its normal, the more the nearer the centre.
    const std::vector<ZtPoint> before = r.positions;
    const auto stepAt = [&](double t, bool relax) {
        std::vector<ZtPoint> at = before;
        for (size_t k = 0; k < n; ++k) at[k] = at[k] + region.normal[k] * (move[k] * scale * t);
        if (!relax) return at;
        std::vector<ZtPoint> relaxed = at;
        for (size_t k = 0; k < n; ++k)
        {
            if (weight[k] <= 0 || region.ring[k].empty()) continue;
            ZtVector sum(0, 0, 0);
            for (int u : region.ring[k])
            {
                const int j = region.IndexOf(u);
                sum += (j >= 0 ? at[size_t(j)] : mesh.GetPos(u)).ToVector();
            }
            ZtVector d = sum / double(region.ring[k].size()) - at[k].ToVector();
            d -= region.normal[k] * (d % region.normal[k]);
            relaxed[k] = at[k] + d * (kRelax * weight[k]);
        }
        return relaxed;
    };
    // The step, halved while it would turn a face of the brush too far; none
    // at all when even a small one would.
    region.CollectFaces();
    double t = 1.0;
    for (int h = 0; h <= kStepHalvings; ++h, t *= 0.5)
    {
        for (bool relax : {true, false})
        {
            std::vector<ZtPoint> at = stepAt(t, relax);
            if (!region.KeepsFacing(before, at)) continue;
            if (!AllFinite(at)) return Refuse(kTooLarge);
            r.positions = std::move(at);
            return r;
        }
    }
    return r;
}

ZtCarveResult ZtCarveVertices(ZtMesh& mesh, const ZtCarveOptions& options)
{
    if (!(options.smoothFactor > 0 && options.smoothFactor <= 1)) return Refuse("the factor lies outside (0, 1]");
    ZtCarveResult r = ZtCalculateDropWax(mesh, options);
    if (!r.IsOk() || options.vertices.empty()) return r;
    auto place = [&](const std::vector<ZtPoint>& positions) {
        for (size_t k = 0; k < options.vertices.size(); ++k) mesh.SetVertex(options.vertices[k], positions[k]);
    };
    std::vector<ZtPoint> was;
    was.reserve(options.vertices.size());
    for (int v : options.vertices) was.push_back(mesh.GetPos(v));
    place(r.positions);
    ZtMeshSmoothResult smooth = ZtCalculateSmoothedVertices(mesh, {options.vertices, options.smoothFactor});
    if (!smooth.IsOk() || smooth.positions.size() != options.vertices.size() || !AllFinite(smooth.positions))
    {
        place(was);
        return Refuse(kTooLarge);
    }
    place(smooth.positions);
    RecalculateFaceNormalsAround(&mesh, options.vertices);
    r.positions = std::move(smooth.positions);
    r.changes = ZT_MESH_POSITIONS;
    std::ostringstream log;
    log << "carving: " << options.vertices.size() << " vertices around " << options.centre << ", drop " << options.drop
        << " mm, radius " << options.radius << " mm, smoothing " << options.smoothFactor;
    r.log = log.str();
    return r;
}

bool ZtMeshCarve::CalculateVerticesAfterDropWax(const std::vector<int>& vertexIds, int centre, double radius,
                                                double drop, std::vector<ZtPoint>& newPositions) const
{
    newPositions.clear();
    if (!m_mesh) return false;
    ZtCarveOptions o;
    o.vertices = vertexIds;
    o.centre = centre;
    o.radius = radius;
    o.drop = drop;
    o.strokeStart = m_strokeStart;
    ZtCarveResult r = ZtCalculateDropWax(*m_mesh, o);
    if (!r.IsOk()) return false;
    newPositions = std::move(r.positions);
    return true;
}

bool ZtMeshCarve::CalculateVerticesAfterSmooth(const std::vector<int>& vertexIds, double factor,
                                               std::vector<ZtPoint>& newPositions) const
{
    ZtMeshSmoothCommand smooth;
    smooth.SetMesh(m_mesh);
    return smooth.CalculateVerticesAfterSmooth(vertexIds, factor, newPositions);
}
