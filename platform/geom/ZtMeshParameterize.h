#pragma once
// A flat map of a mesh: every vertex gets a point (u, v) of the plane by a
// least-squares conformal map (the map that keeps angles as well as a map
// to the plane can, CGAL's LSCM with two border vertices pinned). Only a
// topological disc has such a map: one connected, manifold, consistently
// oriented surface with one border loop and no handles.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ZtMesh.h"

// Empty when the mesh is a topological disc, else why it is not (for the user).
std::string ZtDiscCheck(const ZtMesh& mesh);

// The flat map of one mesh as a command (the Debug menu's).
class ZtMeshParameterize
{
public:
    explicit ZtMeshParameterize(const ZtMesh* mesh) : m_mesh(mesh) {}
    // False, with GetError, for a mesh that is not a disc or when the solver fails.
    bool Execute();
    const std::string& GetError() const { return m_error; }
    // Per vertex of the mesh (vertices no face uses keep (0, 0)).
    const std::vector<std::pair<double, double>>& GetUV() const { return m_uv; }
    // The mesh laid flat: its faces over (u, v, 0), scaled to the mesh's own
    // area and set beside it (past its box along x, at the height of its box's
    // bottom). Null before a successful Execute.
    std::unique_ptr<ZtMesh> CreateParameterMesh() const;

private:
    const ZtMesh* m_mesh;
    std::vector<std::pair<double, double>> m_uv;
    std::string m_error;
    bool m_done = false;
};

// CGAL's least-squares conformal map of a disc (ZtMeshParameterizeCgal.cpp):
// false with `why` when the solver gives none.
bool ZtCgalLscm(const ZtMesh& mesh, std::vector<std::pair<double, double>>& uv, std::string* why);
