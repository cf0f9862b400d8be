#include "ZtMeshSimplify.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include <meshoptimizer.h>

namespace {

ZtMeshSimplifyResult Refuse(ZtMeshSimplifyResult r, ZtOpStatus status, const std::string& why)
{
    r.status = status;
    r.changes = ZT_MESH_UNCHANGED;
    r.log = "simplification: " + why;
    return r;
}

// The simplifier may fold two faces onto the same three vertices. Faces on
// the same vertices as another are dropped: a pair facing opposite ways (a
// fin of no volume) both, a repeat facing the same way all but the first.
// Index triples in place; the number of faces dropped.
size_t DropFoldedFaces(std::vector<unsigned>& idx)
{
    const size_t n = idx.size() / 3;
    struct Key
    {
        unsigned v[3];
        bool even;  // the sorted order is an even permutation of the face's
        size_t face;
    };
    std::vector<Key> keys(n);
    for (size_t f = 0; f < n; ++f)
    {
        unsigned a = idx[f * 3], b = idx[f * 3 + 1], c = idx[f * 3 + 2];
        bool even = true;
        if (a > b) std::swap(a, b), even = !even;
        if (b > c) std::swap(b, c), even = !even;
        if (a > b) std::swap(a, b), even = !even;
        keys[f] = {{a, b, c}, even, f};
    }
    std::sort(keys.begin(), keys.end(), [](const Key& x, const Key& y) {
        return std::lexicographical_compare(x.v, x.v + 3, y.v, y.v + 3) ||
               (std::equal(x.v, x.v + 3, y.v) && x.face < y.face);
    });
    std::vector<char> drop(n, 0);
    for (size_t i = 0; i < n;)
    {
        size_t j = i + 1;
        while (j < n && std::equal(keys[i].v, keys[i].v + 3, keys[j].v)) ++j;
        if (j - i > 1)
        {
            int evenCount = 0;
            for (size_t k = i; k < j; ++k) evenCount += keys[k].even ? 1 : -1;
            // Opposite faces cancel; what remains of the majority keeps one face.
            bool kept = evenCount == 0;
            for (size_t k = i; k < j; ++k)
            {
                const bool majority = evenCount > 0 ? keys[k].even : !keys[k].even;
                if (!kept && majority)
                    kept = true;
                else
                    drop[keys[k].face] = 1;
            }
        }
        i = j;
    }
    size_t out = 0, dropped = 0;
    for (size_t f = 0; f < n; ++f)
    {
        if (drop[f])
        {
            ++dropped;
            continue;
        }
        for (int k = 0; k < 3; ++k) idx[out * 3 + size_t(k)] = idx[f * 3 + size_t(k)];
        ++out;
    }
    idx.resize(out * 3);
    return dropped;
}

}  // namespace

ZtMeshSimplifyResult ZtMeshSimplify(ZtMesh& mesh, const ZtMeshSimplifyOptions& options)
{
    ZtMeshSimplifyResult r;
    r.verticesBefore = r.verticesAfter = mesh.GetVertexCount();
    r.facesBefore = r.facesAfter = mesh.GetFaceCount();
    const double ratio = options.keepRatio;
    if (!(ratio > 0.0 && ratio <= 1.0))
    {
        std::ostringstream why;
        why << "keep ratio " << ratio << " is not in (0, 1]";
        return Refuse(r, ZtOpStatus::InvalidInput, why.str());
    }
    if (mesh.IsEmpty()) return Refuse(r, ZtOpStatus::InvalidInput, "the mesh has no faces");
    if (ratio == 1.0)
    {
        r.log = "simplification: keep ratio 1, nothing to do";
        return r;
    }

    // Positions as floats about the box centre (the simplifier works in
    // floats; millimetres near the origin keep their precision).
    const int nv = mesh.GetVertexCount();
    const int nf = mesh.GetFaceCount();
    const ZtBBox& box = mesh.GetBBox();
    const ZtPoint centre((box.GetMin().x + box.GetMax().x) / 2, (box.GetMin().y + box.GetMax().y) / 2,
                         (box.GetMin().z + box.GetMax().z) / 2);
    std::vector<float> pos(size_t(nv) * 3);
    for (int v = 0; v < nv; ++v)
    {
        const ZtPoint& p = mesh.GetPos(v);
        pos[size_t(v) * 3 + 0] = float(p.x - centre.x);
        pos[size_t(v) * 3 + 1] = float(p.y - centre.y);
        pos[size_t(v) * 3 + 2] = float(p.z - centre.z);
    }
    std::vector<unsigned> indices(size_t(nf) * 3);
    for (int f = 0; f < nf; ++f)
    {
        const ZtTriangle& t = mesh.GetFaceVtx(f);
        for (int k = 0; k < 3; ++k) indices[size_t(f) * 3 + size_t(k)] = unsigned(t[size_t(k)]);
    }

    // Each collapse removes one vertex and (inside the surface) two faces.
    const long long keepVertices = std::max<long long>(3, std::llround(std::ceil(ratio * nv)));
    const long long targetFaces = std::max<long long>(1, nf - 2 * (nv - keepVertices));
    std::vector<unsigned> out(indices.size());
    float relativeError = 0;
    const size_t count = meshopt_simplify(out.data(), indices.data(), indices.size(), pos.data(), size_t(nv),
                                          sizeof(float) * 3, size_t(targetFaces) * 3, 1.0f, 0, &relativeError);
    out.resize(count);
    const size_t folded = DropFoldedFaces(out);
    if (out.size() < 3) return Refuse(r, ZtOpStatus::Failed, "the simplifier left no face");
    const size_t keptIndices = out.size();

    // The vertices that stay, in their old order.
    std::vector<int> newId(size_t(nv), -1);
    for (unsigned v : out) newId[v] = 0;
    std::vector<ZtPoint> positions;
    positions.reserve(size_t(keepVertices));
    for (int v = 0; v < nv; ++v)
        if (newId[size_t(v)] == 0)
        {
            newId[size_t(v)] = int(positions.size());
            positions.push_back(mesh.GetPos(v));
        }
    std::vector<ZtTriangle> faces(keptIndices / 3);
    for (size_t f = 0; f < faces.size(); ++f)
        faces[f] = {newId[out[f * 3]], newId[out[f * 3 + 1]], newId[out[f * 3 + 2]]};
    const std::vector<int>& oldStyles = mesh.GetFaceStyles();
    const bool oneStyle = std::all_of(oldStyles.begin(), oldStyles.end(), [&](int s) { return s == oldStyles[0]; });
    std::vector<int> styles(faces.size(), oneStyle && !oldStyles.empty() ? oldStyles[0] : 0);

    const int keptVertices = int(positions.size());
    if (!mesh.SetGeometry(std::move(positions), std::move(faces), std::move(styles)))
        return Refuse(r, ZtOpStatus::Failed, "the simplified faces were refused by the mesh");
    r.verticesAfter = keptVertices;
    r.facesAfter = mesh.GetFaceCount();
    r.error = double(relativeError) * double(meshopt_simplifyScale(pos.data(), size_t(nv), sizeof(float) * 3));
    r.changes = ZT_MESH_FACES;
    std::ostringstream log;
    log << "simplification: " << r.verticesBefore << " -> " << r.verticesAfter << " vertices, " << r.facesBefore
        << " -> " << r.facesAfter << " faces, estimated deviation " << r.error << " mm";
    if (folded) log << ", " << folded << " folded faces dropped";
    r.log = log.str();
    return r;
}
