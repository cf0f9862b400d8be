#pragma once
// Shortest vertex paths for cut lines: answered by the shortest-path
// registry when the jaw is registered there (the crown-cut page registers its
// jaws), else computed for the one query.
#include <vector>

#include "ZtShortestPath.h"

namespace ztseg {

inline bool CutLinePath(const ZtMesh* jaw, int from, int to, std::vector<int>& path)
{
    path.clear();
    if (!jaw) return false;
    auto* sp = ZtShortestPath::GetInstance();
    if (sp->IsMeshInMap(jaw)) return sp->GetShortestVertexPath(jaw, from, to, path);
    return ZtShortestPath::ComputePath(*jaw, from, to, path);
}

// Registers a jaw for the many path queries of one operation, unless it is
// registered already, and removes it again at the end.
class ScopedPathRegistration
{
public:
    explicit ScopedPathRegistration(const ZtMesh* jaw)
    {
        auto* sp = ZtShortestPath::GetInstance();
        if (jaw && !sp->IsMeshInMap(jaw)) {
            sp->AddItem(jaw);
            m_jaw = jaw;
        }
    }
    ~ScopedPathRegistration()
    {
        if (m_jaw) ZtShortestPath::GetInstance()->RemoveItem(m_jaw);
    }
    ScopedPathRegistration(const ScopedPathRegistration&) = delete;
    ScopedPathRegistration& operator=(const ScopedPathRegistration&) = delete;

private:
    const ZtMesh* m_jaw = nullptr;
};

}  // namespace ztseg
