#pragma once
// A jaw's own frame from the principal axes of its vertices, for a jaw whose
// frame cannot be made from its tooth references: origin at the centroid,
// Z along the axis of least spread (the jaw's height) pointing the way the
// roots grow, X along the axis of middle spread (the arch's depth) pointing
// to the front teeth, Y = Z x X (so the upper jaw's Y points to the
// patient's left and the lower jaw's to the patient's right, as a frame made
// from the references does).
//
// Which way is which is read from the shape, not from where the scan lies:
// the crowns face away from the roots, so the area-weighted face normals sum
// to a vector pointing away from them; the arch is a U whose closed end, the
// front, is narrower across than its open end at the molars.
#include "ZtFrame.h"
#include "ZtMesh.h"
#include "ZtOpResult.h"

struct ZtLocalFrameOptions
{
};

struct ZtLocalFrameResult : ZtOpResult
{
    ZtFrame frame;
    // Spread of the vertices (standard deviation, mm) across the arch, along
    // its depth (X) and along the height (Z).
    double spread[3] = {0, 0, 0};
};

// InvalidInput for a mesh without faces or whose vertices do not span three
// directions (all on a line or a point). The mesh is not changed.
ZtLocalFrameResult ZtComputeLocalFrame(const ZtMesh& mesh, const ZtLocalFrameOptions& options = {});
