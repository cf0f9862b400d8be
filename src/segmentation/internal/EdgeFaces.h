#pragma once
// The faces of a mesh edge without a list of its own: an edge holds one or
// two faces (read straight from the topology), and only an edge where more
// sheets meet copies its faces. For the loops over many edges of the least
// cut and the crown fill.
#include <vector>

#include "ZtMesh.h"

namespace ztseg::internal {

class EdgeFaces
{
public:
    EdgeFaces(const ZtMesh& mesh, int e)
    {
        const ZtMeshTopology& topo = mesh.GetTopology();
        const auto& two = topo.edgeFaces[size_t(e)];
        m_two[0] = two[0];
        m_two[1] = two[1];
        m_begin = m_two;
        m_size = two[0] < 0 ? 0 : two[1] < 0 ? 1 : 2;
        if (m_size == 2 && topo.HasExtraFaces(e)) {
            m_more = mesh.GetEdge(e).GetFaceIds();
            m_begin = m_more.data();
            m_size = int(m_more.size());
        }
    }
    const int* begin() const { return m_begin; }
    const int* end() const { return m_begin + m_size; }
    int size() const { return m_size; }
    int operator[](int i) const { return m_begin[i]; }

private:
    int m_two[2];
    std::vector<int> m_more;
    const int* m_begin = nullptr;
    int m_size = 0;
};

}  // namespace ztseg::internal
