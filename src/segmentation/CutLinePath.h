#pragma once
// Shortest vertex paths for cut lines and crown outlines.
//
// CutLinePath answers one query: from the shortest-path registry when the
// mesh is registered there (the crown-cut page registers its jaws), else
// computed for that query alone. ScopedPaths serves the many queries of one
// operation: it registers the mesh at its first query, unless the mesh is
// registered already, and removes it again at its end only when it was the
// one that registered it.
#include <vector>

#include "ZtShortestPath.h"

namespace ztseg {

inline bool CutLinePath(const ZtMesh* mesh, int from, int to, std::vector<int>& path)
{
    path.clear();
    if (!mesh) return false;
    auto* sp = ZtShortestPath::GetInstance();
    if (sp->IsMeshInMap(mesh)) return sp->GetShortestVertexPath(mesh, from, to, path);
    return ZtShortestPath::ComputePath(*mesh, from, to, path);
}

class ScopedPaths
{
public:
    explicit ScopedPaths(const ZtMesh* mesh) : m_mesh(mesh) {}
    ~ScopedPaths()
    {
        if (m_registered) ZtShortestPath::GetInstance()->RemoveItem(m_mesh);
    }
    ScopedPaths(const ScopedPaths&) = delete;
    ScopedPaths& operator=(const ScopedPaths&) = delete;

    // Registers the mesh now (for an operation that will surely ask).
    void Register()
    {
        auto* sp = ZtShortestPath::GetInstance();
        if (!m_mesh || m_registered || sp->IsMeshInMap(m_mesh)) return;
        sp->AddItem(m_mesh);
        m_registered = true;
    }
    // A shortest path from `from` to `to`; false, with an empty path, when none.
    bool Path(int from, int to, std::vector<int>& path)
    {
        path.clear();
        if (!m_mesh) return false;
        Register();
        return ZtShortestPath::GetInstance()->GetShortestVertexPath(m_mesh, from, to, path);
    }

private:
    const ZtMesh* m_mesh = nullptr;
    bool m_registered = false;
};

}  // namespace ztseg
