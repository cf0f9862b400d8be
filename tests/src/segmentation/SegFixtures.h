#pragma once
// Small jaws for the tooth segmentation tests: flat triangulated grids on
// given x and y coordinates, with cut-line loops round blocks of cells.
#include <memory>
#include <vector>

#include "MeshFixtures.h"
#include "ZtModel.h"

namespace segtest {

using fixtures::AddGridJaw;
using fixtures::Range;

inline int Vid(int nx, int i, int j) { return j * nx + i; }

// The loop round the cells [i0, i1] x [j0, j1] (vertex columns i0..i1+1 and
// rows j0..j1+1), counter-clockwise from the lower left corner.
inline std::vector<int> BlockLoop(int nx, int i0, int j0, int i1, int j1)
{
    std::vector<int> loop;
    for (int i = i0; i <= i1 + 1; ++i) loop.push_back(Vid(nx, i, j0));
    for (int j = j0 + 1; j <= j1 + 1; ++j) loop.push_back(Vid(nx, i1 + 1, j));
    for (int i = i1; i >= i0; --i) loop.push_back(Vid(nx, i, j1 + 1));
    for (int j = j1; j > j0; --j) loop.push_back(Vid(nx, i0, j));
    return loop;
}

// A reference of the jaw, kept in `refs`, with its mid vertex (and FACC) at a
// vertex and, when sideA and sideB are given, a fixed tooth side there (rays
// straight down).
inline ZtToothRef* AddReference(ZtToothRefStore& refs, int fdi, ZtJaw* jaw, int midVertex, int sideA = -1, int sideB = -1,
                                int kind = TOOTH_KIND_NORMAL)
{
    auto* ref = new ZtToothRef(ZtFDI(fdi), jaw);
    ref->SetToothKind(kind);
    if (midVertex >= 0) ref->GetMidCurve()->AddRefVtx(jaw->GetVertex(midVertex), true);
    if (sideA >= 0 && sideB >= 0) {
        ref->GetToothSide()->AddRefVtx(jaw->GetVertex(sideA), ZtVector(0, 0, -1));
        ref->GetToothSide()->AddRefVtx(jaw->GetVertex(sideB), ZtVector(0, 0, -1));
    }
    refs.Add(ref);
    return ref;
}

inline ZtCutLine MakeLine(ZtJaw* jaw, const std::vector<int>& ids)
{
    ZtCutLine line(jaw, ZtPoint(), ZtVector(0, 0, -18));
    line.SetBorderVtx(ids);
    return line;
}

}  // namespace segtest
