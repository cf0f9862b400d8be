#pragma once
// The coordinate frame of a cut tooth, from its crown: Z along the tooth's
// axis pointing the way its root grows (as the jaw frame's Z does), X mesial
// (along the arch towards its middle), Y = Z x X, origin at the crown's centre.
//
// The axis is the normal of the crown's border (the plane the cut runs in),
// or, for a crown without a border, the principal axis of the crown points
// that lies closest to the root direction. It points from the crown towards
// its border, and with the root direction of the jaw when one is given. X is
// the mesial direction given, made square to Z; without one, the crown's
// principal axis of largest spread that is square enough to Z.
#include <vector>

#include "ZtFrame.h"
#include "ZtMesh.h"
#include "ZtOpResult.h"

class ZtModel;
class ZtTooth;

struct ZtToothCoordOptions
{
    std::vector<int> border;  // the crown's border loop; empty: the longest boundary loop
    ZtVector rootward;        // the jaw's root direction; zero when unknown
    ZtVector mesial;          // towards the middle of the arch; zero when unknown
};

struct ZtToothCoordResult : ZtOpResult
{
    ZtFrame frame;  // valid on success
};

// The crown is the faces of style 0. The mesh is not changed. InvalidInput
// for a crown of fewer than four points.
ZtToothCoordResult ZtComputeToothCoord(const ZtMesh& tooth, const ZtToothCoordOptions& options);

// The command that gives a tooth of the model its frame. The root
// direction is the jaw frame's Z when the jaw has a frame; the mesial
// direction points to the neighbour towards the middle of the arch (or away
// from the one on the other side).
class ZtToothCoord
{
public:
    ZtToothCoord(ZtTooth* tooth, const ZtModel* model) : m_tooth(tooth), m_model(model) {}
    // Sets the tooth's frame; false (the tooth unchanged) on failure.
    bool Execute();
    const ZtToothCoordResult& GetResult() const { return m_result; }

    // The options the command uses for a tooth of the model.
    static ZtToothCoordOptions OptionsFor(const ZtTooth& tooth, const ZtModel* model);

private:
    ZtTooth* m_tooth;
    const ZtModel* m_model;
    ZtToothCoordResult m_result;
};
