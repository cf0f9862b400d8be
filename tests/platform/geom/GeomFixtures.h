#pragma once
// Meshes and helpers for the geometry tests.
#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include <filesystem>

#include "MeshFixtures.h"
#include "JawGen.h"
#include "ZtMesh.h"
#include "ZtStl.h"

namespace geomfixtures {

// A sphere of radius r about c: an icosahedron subdivided `levels` times,
// outward.
inline ZtMesh Sphere(double r, int levels, const ZtPoint& c = ZtPoint())
{
    const double t = (1 + std::sqrt(5.0)) / 2;
    std::vector<ZtVector> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                               {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    std::vector<ZtTriangle> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                                 {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                                 {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (auto& x : v) x.Normalize();
    for (int l = 0; l < levels; ++l) {
        std::map<std::pair<int, int>, int> mid;
        auto middle = [&](int a, int b) {
            const auto key = std::minmax(a, b);
            const auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            v.push_back((v[size_t(a)] + v[size_t(b)]).Normalized());
            return mid[key] = int(v.size()) - 1;
        };
        std::vector<ZtTriangle> g;
        for (const auto& tri : f) {
            const int a = middle(tri[0], tri[1]), b = middle(tri[1], tri[2]), c2 = middle(tri[2], tri[0]);
            g.push_back({tri[0], a, c2});
            g.push_back({tri[1], b, a});
            g.push_back({tri[2], c2, b});
            g.push_back({a, b, c2});
        }
        f = std::move(g);
    }
    std::vector<ZtPoint> pos;
    for (const auto& x : v) pos.push_back(c + x * r);
    ZtMesh m;
    m.SetGeometry(std::move(pos), std::move(f));
    return m;
}

using fixtures::GridFaces;

// The height field z = f(x, y) over [-half, half]^2 on an n x n grid, normals up.
template <class F>
ZtMesh HeightField(int n, double half, F f)
{
    std::vector<ZtPoint> pos;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const double x = -half + 2 * half * i / n, y = -half + 2 * half * j / n;
            pos.emplace_back(x, y, f(x, y));
        }
    // Alternate the diagonals so that the grid has no preferred direction.
    ZtMesh m;
    m.SetGeometry(std::move(pos), GridFaces(n, [](int i, int j) { return (i + j) % 2; }));
    return m;
}

// The vertex nearest to p.
inline int NearestVertex(const ZtMesh& m, const ZtPoint& p)
{
    int best = -1;
    double bd = 0;
    for (int v = 0; v < m.GetVertexCount(); ++v) {
        const double d = m.GetPos(v).SquaredDistanceToPoint(p);
        if (best < 0 || d < bd) {
            bd = d;
            best = v;
        }
    }
    return best;
}

// A random mesh: an n x n grid with jittered positions and heights, random
// diagonals and some quads left out (so that parts may come apart).
inline ZtMesh RandomMesh(unsigned seed, int n, double holes)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<ZtPoint> pos;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) pos.emplace_back(i + 0.4 * (u(rng) - 0.5), j + 0.4 * (u(rng) - 0.5), u(rng));
    std::vector<ZtTriangle> faces = GridFaces(n, [&](int, int) { return u(rng) < holes ? -1 : int(u(rng) < 0.5); });
    ZtMesh m;
    m.SetGeometry(std::move(pos), std::move(faces));
    return m;
}

// The real upper-arch scan and its labels; false when the shared data are
// not there.
inline bool LoadRealScan(ZtMesh& m, std::vector<int>& labels)
{
    const std::filesystem::path dir = std::filesystem::path(VARNELLO_SHARED_DATA) / "real";
    if (!std::filesystem::exists(dir / "upper_arch_a.stl")) return false;
    return ztstl::Read(dir / "upper_arch_a.stl", m).Ok() && jawgen::ReadLabels(dir / "upper_arch_a.fdi", labels) &&
           labels.size() == size_t(m.GetFaceCount());
}

}  // namespace geomfixtures
