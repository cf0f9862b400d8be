/*
 * Keeps a shared border vertex's record in step with its two lines. Lookups answer only for the
 * two lines the record names. After a move or an edit, the border indices are found again through
 * each line's cut line.
 */
#include "SharedBorderPoint.h"

#include "TeethCutStuff.h"

TeethCutStuff* SharedBorderPoint::GetOtherLine(const TeethCutStuff* line) const
{
    if (line && line == m_line[0]) return m_line[1];
    if (line && line == m_line[1]) return m_line[0];
    return nullptr;
}

int SharedBorderPoint::GetIndexOn(const TeethCutStuff* line) const
{
    if (line && line == m_line[0]) return m_index[0];
    if (line && line == m_line[1]) return m_index[1];
    return -1;
}

int SharedBorderPoint::IndexOf(const TeethCutStuff* line, const ZtVertex& v)
{
    if (!line) return -1;
    // A null line gives -1; otherwise the index is whatever the line's cut line maps the vertex id
    // to.
    return line->GetCutLine()->ToIndex(v.GetVtxId(), false);
}

void SharedBorderPoint::MoveTo(const ZtVertex& oldVertex, const ZtVertex& newVertex)
{
    // A move to the same vertex keeps the stored indices; any other move looks both up again.
    if (oldVertex == newVertex) return;
    m_vertex = newVertex;
    m_index[0] = IndexOf(m_line[0], newVertex);
    m_index[1] = IndexOf(m_line[1], newVertex);
}

void SharedBorderPoint::UpdateIndexOn(const TeethCutStuff* line)
{
    if (!line) return;
    // Both tests run, so a record that names one line twice has both of its indices refreshed.
    if (line == m_line[0]) m_index[0] = IndexOf(line, m_vertex);
    if (line == m_line[1]) m_index[1] = IndexOf(line, m_vertex);
}
