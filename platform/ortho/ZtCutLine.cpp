/*
 * Keeps three parallel arrays, vertex ids, point types and positions, which every editing method
 * changes together so they keep one length and index i of each describes the same point. Positions
 * are copied from the owner jaw when points are added; JawPosition gives the origin when there is
 * no jaw or the id is not a jaw vertex. Indices are checked against the size and either refused
 * or, through Wrap, taken cyclically.
 */
#include "ZtCutLine.h"

#include <algorithm>

#include "ZtModelEntities.h"

void ZtCutLine::Clear()
{
    m_ids.clear();
    m_types.clear();
    m_pts.clear();
    m_smoothTime = 0;
}

void ZtCutLine::SetBorderVtx(const std::vector<int>& ids)
{
    m_ids = ids;
    // resize keeps the types at the first indices and gives any new point type 0; positions are
    // all refilled from the jaw below, so earlier smoothing is lost.
    m_types.resize(ids.size(), ZT_PT_PATH);
    m_pts.resize(ids.size());
    ResetBorderPts();
}

bool ZtCutLine::SetBorderVtxType(const std::vector<ZtPointType_e>& types)
{
    if (types.size() != m_ids.size()) return false;
    m_types = types;
    return true;
}

bool ZtCutLine::SetBorderVtxType(int index, ZtPointType_e type)
{
    if (index < 0 || index >= Size()) return false;
    m_types[size_t(index)] = type;
    return true;
}

bool ZtCutLine::SetBorderPts(const std::vector<ZtPoint>& pts)
{
    if (pts.size() != m_ids.size()) return false;
    m_pts = pts;
    return true;
}

void ZtCutLine::ResetBorderPts()
{
    for (size_t i = 0; i < m_ids.size(); ++i) m_pts[i] = JawPosition(m_ids[i]);
}

bool ZtCutLine::FitsMesh(const ZtMesh* mesh) const
{
    if (m_ids.empty()) return true;
    if (!mesh) return false;
    return std::all_of(m_ids.begin(), m_ids.end(), [mesh](int id) { return mesh->IsValidVtx(id); });
}

int ZtCutLine::ToIndex(int vertexId, bool fromEnd) const
{
    if (fromEnd) {
        for (int i = Size() - 1; i >= 0; --i)
            if (m_ids[size_t(i)] == vertexId) return i;
        return -1;
    }
    const auto it = std::find(m_ids.begin(), m_ids.end(), vertexId);
    return it == m_ids.end() ? -1 : int(it - m_ids.begin());
}

int ZtCutLine::GetIdByIndex(int index) const
{
    return index >= 0 && index < Size() ? m_ids[size_t(index)] : -1;
}

ZtPointType_e ZtCutLine::GetTypeByIndex(int index) const
{
    return index >= 0 && index < Size() ? m_types[size_t(index)] : ZT_PT_PATH;
}

int ZtCutLine::Wrap(int index) const
{
    const int n = Size();
    if (n == 0) return -1;
    // C++ % keeps the sign of the left side: with 5 points, -1 % 5 is -1, turned into 4, while 7
    // wraps to 2.
    const int r = index % n;
    return r < 0 ? r + n : r;
}

bool ZtCutLine::InsertPoints(int index, const std::vector<int>& ids)
{
    std::vector<ZtPoint> pts;
    pts.reserve(ids.size());
    // Positions come from the jaw, the origin for any id it lacks; every new point gets type 0.
    for (int id : ids) pts.push_back(JawPosition(id));
    return InsertPoints(index, ids, pts, std::vector<ZtPointType_e>(ids.size(), ZT_PT_PATH));
}

bool ZtCutLine::InsertPoints(int index, const std::vector<int>& ids, const std::vector<ZtPoint>& pts,
                             const std::vector<ZtPointType_e>& types)
{
    // index may equal Size() to append; all three lists must match ids' length, else nothing
    // changes.
    if (index < 0 || index > Size() || pts.size() != ids.size() || types.size() != ids.size()) return false;
    m_ids.insert(m_ids.begin() + index, ids.begin(), ids.end());
    m_pts.insert(m_pts.begin() + index, pts.begin(), pts.end());
    m_types.insert(m_types.begin() + index, types.begin(), types.end());
    return true;
}

void ZtCutLine::AddPoint(int id, ZtPointType_e type)
{
    m_ids.push_back(id);
    m_pts.push_back(JawPosition(id));
    m_types.push_back(type);
}

bool ZtCutLine::RemovePoints(int from, int to)
{
    const int n = Size();
    if (from < 0 || from >= n || to < 0 || to >= n) return false;
    if (from == to) return true;
    std::vector<char> drop(size_t(n), 0);
    // Marks from `from` forward to just before `to`, wrapping: with 5 points, from 3 to 1 drops 3,
    // 4 and 0 and keeps 1 and 2.
    for (int i = from; i != to; i = (i + 1) % n) drop[size_t(i)] = 1;
    size_t w = 0;
    // Compacts the kept points in place, order preserved, in all three arrays at once.
    for (size_t r = 0; r < size_t(n); ++r) {
        if (drop[r]) continue;
        m_ids[w] = m_ids[r];
        m_pts[w] = m_pts[r];
        m_types[w] = m_types[r];
        ++w;
    }
    m_ids.resize(w);
    m_pts.resize(w);
    m_types.resize(w);
    return true;
}

void ZtCutLine::Reverse()
{
    std::reverse(m_ids.begin(), m_ids.end());
    std::reverse(m_pts.begin(), m_pts.end());
    std::reverse(m_types.begin(), m_types.end());
}

int ZtCutLine::GetLastControlPtId() const
{
    for (int i = Size() - 1; i >= 0; --i)
        if (m_types[size_t(i)] != ZT_PT_PATH) return m_ids[size_t(i)];
    return -1;
}

bool ZtCutLine::GetAdjacentControlPoint(int vertexId, int& prevIndex, int& nextIndex) const
{
    prevIndex = nextIndex = -1;
    const int at = ToIndex(vertexId);
    const int n = Size();
    if (at < 0) return false;
    // k stops short of n so the walk never returns to the point itself; with only one other
    // control point both indices name it.
    for (int k = 1; k < n; ++k) {
        const int i = Wrap(at - k);
        if (m_types[size_t(i)] != ZT_PT_PATH) {
            prevIndex = i;
            break;
        }
    }
    for (int k = 1; k < n; ++k) {
        const int i = Wrap(at + k);
        if (m_types[size_t(i)] != ZT_PT_PATH) {
            nextIndex = i;
            break;
        }
    }
    return prevIndex >= 0 && nextIndex >= 0;
}

std::vector<int> ZtCutLine::GetAdjacentPointIdx() const
{
    std::vector<int> out;
    for (int i = 0; i < Size(); ++i)
        if (m_types[size_t(i)] == ZT_PT_ADJACENT) out.push_back(i);
    return out;
}

bool ZtCutLine::operator==(const ZtCutLine& o) const
{
    // The jaw is compared by pointer and positions exactly, so equal ids on a different jaw object
    // make the lines unequal.
    return m_ownerJaw == o.m_ownerJaw && m_ids == o.m_ids && m_types == o.m_types && m_pts == o.m_pts &&
           m_center == o.m_center && m_axis == o.m_axis && m_smoothTime == o.m_smoothTime;
}

ZtPoint ZtCutLine::JawPosition(int id) const
{
    return m_ownerJaw && m_ownerJaw->IsValidVtx(id) ? m_ownerJaw->GetPos(id) : ZtPoint();
}

ZtVertex ZtCutLine::GetTcVexByIndex(int index) const
{
    // Wrap gives -1 only for an empty line.
    const int i = Wrap(index);
    if (i < 0 || !m_ownerJaw) return ZtVertex();
    return m_ownerJaw->GetVertex(m_ids[size_t(i)]);
}

ZtVertex ZtCutLine::GetQdVexByIndex(int index) const
{
    if (index < 0 || index >= Size() || !m_ownerJaw) return ZtVertex();
    return m_ownerJaw->GetVertex(m_ids[size_t(index)]);
}
