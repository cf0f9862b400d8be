#pragma once
// Small hand-built meshes for the mesh tests.
#include <cmath>
#include <vector>

#include "ZtMesh.h"

namespace fixtures {

// Four faces, outward: f0 (0 1 2), f1 (0 3 1), f2 (1 3 2), f3 (2 3 0).
inline ZtMesh Tetrahedron()
{
    ZtMesh m;
    m.SetGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}});
    return m;
}

// The tetrahedron with the face order the tests count edges from.
inline ZtMesh TetrahedronNumbered()
{
    ZtMesh m;
    m.SetGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}});
    return m;
}

// An n x n grid of unit quads in the plane z = 0, normals +z, vertex (i, j)
// at id j * (n + 1) + i, each quad split along its (i, j)-(i+1, j+1)
// diagonal. Quads listed in `skip` (as j * n + i) are left out.
inline ZtMesh Grid(int n, const std::vector<int>& skip = {})
{
    std::vector<ZtPoint> pos;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) pos.emplace_back(i, j, 0);
    std::vector<ZtTriangle> faces;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            bool skipped = false;
            for (int s : skip) skipped |= s == j * n + i;
            if (skipped) continue;
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
            faces.push_back({a, b, c});
            faces.push_back({a, c, d});
        }
    ZtMesh m;
    m.SetGeometry(std::move(pos), std::move(faces));
    return m;
}

// Three triangles on the edge 0-1 (a non-manifold edge) and a separate pair
// of triangles meeting the fan only at vertex 2 (a bow tie).
inline ZtMesh NonManifoldFan()
{
    ZtMesh m;
    m.SetGeometry({{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -1, 0}, {0.5, 0, 1}, {0.2, 2, 0}, {0.8, 2, 0}},
                  {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}, {2, 6, 5}});
    return m;
}

// The unit cube [0, 1]^3, 12 outward triangles; vertex k at (k & 1, k >> 1 & 1, k >> 2 & 1).
inline ZtMesh Cube()
{
    std::vector<ZtPoint> pos;
    for (int k = 0; k < 8; ++k) pos.emplace_back(k & 1, (k >> 1) & 1, (k >> 2) & 1);
    ZtMesh m;
    m.SetGeometry(std::move(pos), {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                   {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}});
    return m;
}

// A tube of radius r around the z axis from z = 0 to z = h: `segments` around,
// `rings` + 1 rings of vertices; open at both ends unless `capped`, outward.
inline ZtMesh Cylinder(double r, double h, int segments, int rings, bool capped)
{
    std::vector<ZtPoint> pos;
    for (int k = 0; k <= rings; ++k)
        for (int s = 0; s < segments; ++s) {
            const double a = 2 * M_PI * s / segments;
            pos.emplace_back(r * std::cos(a), r * std::sin(a), h * k / rings);
        }
    std::vector<ZtTriangle> faces;
    for (int k = 0; k < rings; ++k)
        for (int s = 0; s < segments; ++s) {
            const int a = k * segments + s, b = k * segments + (s + 1) % segments;
            const int c = b + segments, d = a + segments;
            faces.push_back({a, b, c});
            faces.push_back({a, c, d});
        }
    if (capped) {
        const int bottom = int(pos.size());
        pos.emplace_back(0, 0, 0);
        const int top = int(pos.size());
        pos.emplace_back(0, 0, h);
        for (int s = 0; s < segments; ++s) {
            faces.push_back({bottom, (s + 1) % segments, s});
            faces.push_back({top, rings * segments + s, rings * segments + (s + 1) % segments});
        }
    }
    ZtMesh m;
    m.SetGeometry(std::move(pos), std::move(faces));
    return m;
}

// The nearest float (a volatile keeps GCC 12's vectoriser from dropping the
// round trip).
inline double ToFloat(double v)
{
    volatile float f = float(v);
    return f;
}

inline std::vector<int> AllFaces(const ZtMesh& m)
{
    std::vector<int> f(size_t(m.GetFaceCount()));
    for (int i = 0; i < m.GetFaceCount(); ++i) f[size_t(i)] = i;
    return f;
}

}  // namespace fixtures
