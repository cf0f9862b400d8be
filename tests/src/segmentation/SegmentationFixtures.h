#pragma once
// Small meshes and a generated jaw for the segmentation tests.
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "JawGen.h"
#include "ToothCutAccuracy.h"
#include "ZtMesh.h"

namespace segfixtures {

// An n x n grid of unit cells in the x-y plane, normals up (+z); vertex
// (i, j) has id j * (n + 1) + i. Its boundary has 4 n vertices.
inline std::unique_ptr<ZtMesh> Grid(int n, double cell = 1.0)
{
    std::vector<ZtPoint> pos;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) pos.emplace_back(i * cell, j * cell, 0);
    std::vector<ZtTriangle> faces;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
            faces.push_back({a, b, c});
            faces.push_back({a, c, d});
        }
    auto m = std::make_unique<ZtMesh>();
    m->SetGeometry(std::move(pos), std::move(faces));
    return m;
}

inline int GridId(int n, int i, int j) { return j * (n + 1) + i; }

// The boundary of an n x n grid, counter-clockwise from (0, 0).
inline std::vector<int> GridBoundary(int n)
{
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(GridId(n, i, 0));
    for (int j = 0; j < n; ++j) out.push_back(GridId(n, n, j));
    for (int i = n; i > 0; --i) out.push_back(GridId(n, i, n));
    for (int j = n; j > 0; --j) out.push_back(GridId(n, 0, j));
    return out;
}

// Consecutive loop vertices (the last with the first) share an edge.
inline bool LoopIsConnected(const ZtMesh& m, const std::vector<int>& loop)
{
    for (size_t i = 0; i < loop.size(); ++i)
        if (m.GetEdgeIdFromVertex(loop[i], loop[(i + 1) % loop.size()]) < 0) return false;
    return !loop.empty();
}

// A generated upper and lower jaw, made once per test program.
struct GeneratedJaws
{
    toothcut::LabelledJaw upper, lower;
    jawgen::Jaw upperGen, lowerGen;
};

inline const GeneratedJaws& Jaws()
{
    static const GeneratedJaws jaws = [] {
        GeneratedJaws g;
        jawgen::Options opt;
        opt.triangles = 30000;
        g.upperGen = jawgen::Generate(true, opt);
        g.lowerGen = jawgen::Generate(false, opt);
        toothcut::MakeLabelledJaw(g.upperGen.mesh, g.upperGen.labels, true, g.upper);
        toothcut::MakeLabelledJaw(g.lowerGen.mesh, g.lowerGen.labels, false, g.lower);
        return g;
    }();
    return jaws;
}

}  // namespace segfixtures
