#pragma once
// A tooth's cut line: a closed sequence of jaw vertex ids along which the
// crown is cut from its jaw, with one position and one point type per point.
// The last point connects back to the first; the first point is not repeated
// at the end.
//
// Point types: 0 plain path point, 1 control point, 2 adjacent point (shared
// with the neighbouring tooth's line), 3 anchor point. Every point of a type
// other than 0 counts as a control point (it is where the line is held).
//
// Index conventions:
// - ToIndex(id, fromEnd): the border index holding the jaw vertex id, the
//   first such index (fromEnd false) or the last (fromEnd true); -1 when the
//   vertex is not on the line.
// - GetTcVexByIndex takes the index cyclically (any integer, wrapped into the
//   border); GetQdVexByIndex takes it as it is and gives a null handle out of
//   range (or without a jaw).
// - RemovePoints(from, to) removes from `from` up to, not including, `to`,
//   counting forward cyclically; from == to removes nothing.
// - InsertPoints(index, ...) inserts so that the first new point takes
//   `index` and the point that held it follows the new ones; index == size
//   appends.
#include <cstdint>
#include <vector>

#include "ZtMesh.h"
#include "ZtPoint.h"

class ZtJaw;

enum ZtPointType_e : int
{
    ZT_PT_PATH = 0,
    ZT_PT_CONTROL = 1,
    ZT_PT_ADJACENT = 2,
    ZT_PT_ANCHOR = 3,
};

class ZtCutLine
{
public:
    ZtCutLine() = default;
    // A new line on a jaw with its centre point and centre axis (the axis keeps its length).
    ZtCutLine(ZtJaw* jaw, const ZtPoint& center, const ZtVector& axis)
        : m_ownerJaw(jaw), m_center(center), m_axis(axis)
    {
    }

    ZtJaw* GetOwnerJaw() const { return m_ownerJaw; }
    void SetOwnerJaw(ZtJaw* jaw) { m_ownerJaw = jaw; }
    const ZtPoint& GetPtCenter() const { return m_center; }
    void SetPtCenter(const ZtPoint& p) { m_center = p; }
    const ZtVector& GetCenterAxis() const { return m_axis; }
    void SetCenterAxis(const ZtVector& v) { m_axis = v; }
    int GetSmoothTime() const { return m_smoothTime; }
    void SetSmoothTime(int n) { m_smoothTime = n; }

    int Size() const { return int(m_ids.size()); }
    bool IsEmpty() const { return m_ids.empty(); }
    // Empties the border and resets the smoothing count; jaw, centre and axis stay.
    void Clear();

    const std::vector<int>& GetBorderVtx() const { return m_ids; }
    const std::vector<ZtPointType_e>& GetBorderVtxType() const { return m_types; }
    const std::vector<ZtPoint>& GetBorderPts() const { return m_pts; }

    // Sets the ids; the positions become the jaw's vertex positions (the
    // origin without a jaw) and the types are kept where they exist, else 0.
    void SetBorderVtx(const std::vector<int>& ids);
    // The whole type list (its length must equal the border's) or one point's type.
    bool SetBorderVtxType(const std::vector<ZtPointType_e>& types);
    bool SetBorderVtxType(int index, ZtPointType_e type);
    bool ChangeOldIndex2NewType(int index, ZtPointType_e type) { return SetBorderVtxType(index, type); }
    // The positions (length must equal the border's).
    bool SetBorderPts(const std::vector<ZtPoint>& pts);
    // Positions back onto the jaw's vertex positions (undoes smoothing).
    void ResetBorderPts();

    // Whether every border vertex id is a vertex of the mesh: a line is only
    // ever used on a mesh it fits (an empty line fits any; no mesh fits only
    // an empty line).
    bool FitsMesh(const ZtMesh* mesh) const;

    int ToIndex(int vertexId, bool fromEnd = false) const;
    int GetIdByIndex(int index) const;
    ZtPointType_e GetTypeByIndex(int index) const;
    // The jaw vertex of a border index; see the index conventions above.
    ZtVertex GetTcVexByIndex(int index) const;
    ZtVertex GetQdVexByIndex(int index) const;

    // Inserts ids at an index with the jaw's positions and type 0.
    bool InsertPoints(int index, const std::vector<int>& ids);
    bool InsertPoints(int index, const std::vector<int>& ids, const std::vector<ZtPoint>& pts,
                      const std::vector<ZtPointType_e>& types);
    // Appends one point with the jaw's position.
    void AddPoint(int id, ZtPointType_e type);
    bool RemovePoints(int from, int to);
    void Reverse();

    // Id of the last control point (type other than 0) in border order; -1 when none.
    int GetLastControlPtId() const;
    // Border indices of the control points before and after the point holding
    // the vertex, walking cyclically; false when the vertex is not on the line
    // or the line has no other control point.
    bool GetAdjacentControlPoint(int vertexId, int& prevIndex, int& nextIndex) const;
    // Indices of the adjacent points (type 2), ascending.
    std::vector<int> GetAdjacentPointIdx() const;

    bool operator==(const ZtCutLine& o) const;

private:
    ZtPoint JawPosition(int id) const;
    int Wrap(int index) const;

    ZtJaw* m_ownerJaw = nullptr;
    std::vector<int> m_ids;
    std::vector<ZtPointType_e> m_types;
    std::vector<ZtPoint> m_pts;
    ZtPoint m_center;
    ZtVector m_axis;
    int m_smoothTime = 0;
};
