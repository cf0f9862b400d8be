#pragma once
// A jaw vertex shared by the borders of two neighbouring cut lines: the
// vertex, the two lines and its border index on each. The crown-cut page keeps
// one record per shared vertex; every record refers to lines the page holds.
#include "ZtMesh.h"

class TeethCutStuff;

class SharedBorderPoint
{
public:
    SharedBorderPoint() = default;
    SharedBorderPoint(const ZtVertex& vertex, TeethCutStuff* line0, TeethCutStuff* line1, int index0, int index1)
        : m_vertex(vertex), m_line{line0, line1}, m_index{index0, index1}
    {
    }

    const ZtVertex& GetVertex() const { return m_vertex; }
    // Line 0 or 1 (null for another number).
    TeethCutStuff* GetLine(int k) const { return k == 0 || k == 1 ? m_line[k] : nullptr; }
    // The other line; null when the given line is neither.
    TeethCutStuff* GetOtherLine(const TeethCutStuff* line) const;
    // The vertex's index on the line; -1 when the line is neither.
    int GetIndexOn(const TeethCutStuff* line) const;
    bool Refers(const TeethCutStuff* line) const { return line && (m_line[0] == line || m_line[1] == line); }
    // The record takes the new vertex and both indices are found again.
    void MoveTo(const ZtVertex& oldVertex, const ZtVertex& newVertex);
    // Finds the vertex's index on the line again.
    void UpdateIndexOn(const TeethCutStuff* line);

    bool operator==(const SharedBorderPoint& o) const
    {
        return m_vertex == o.m_vertex && m_line[0] == o.m_line[0] && m_line[1] == o.m_line[1] &&
               m_index[0] == o.m_index[0] && m_index[1] == o.m_index[1];
    }

private:
    static int IndexOf(const TeethCutStuff* line, const ZtVertex& v);

    ZtVertex m_vertex;
    TeethCutStuff* m_line[2] = {nullptr, nullptr};
    int m_index[2] = {-1, -1};
};
