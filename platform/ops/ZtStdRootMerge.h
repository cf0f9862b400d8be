#pragma once
// A standard root merged onto a cut crown: the root of the tooth's position
// (ZtStdRoot.h) is placed in the tooth's frame (its mesial side along the
// frame's X, its buccal side to the tooth's buccal side, its apex along the
// frame's Z), centred under the crown's border, sized to the border's spread
// across the axis (its length by the same ratio) and set a gap beyond the
// crown's deepest point. The join is built along a direction d: the frame's
// Z, or, when the border seen along Z crosses itself (a ragged cut edge on a
// wall that runs along the axis), the least tilted direction within 25
// degrees of it along which the border is a plain loop. Seen along d:
//   - a lip leaves the border inwards (or outwards) and a skirt hangs from
//     it straight down for a quarter of the gap past the crown;
//   - a ring fills the plane region between the skirt's lower edge and the
//     root's cervical loop (shrunk until it lies well inside the border),
//     cut into triangles without new points and sloping down to the root;
//   - the root hangs from its cervical loop, which lies in the ring's plane,
//     along the frame's Z (a shear of the standard root when d is tilted).
// Seen along d the lip and the ring cover their regions once, and the ring
// and the root lie beyond the crown's deepest point, so they fold nowhere
// and meet nothing; the lip and the skirt are checked against the crown
// faces near them. Where every direction and lip meet a crown whose ragged
// rim folds under its own border, the band of the border and two rings of
// neighbours is relaxed (smoothed along the border, at most 0.3 mm) and the
// joins are tried again. Crown, join and root make one closed surface when the
// crown had no other opening. The new faces are style 4 (root) and come after
// the existing ones, the new vertices after the existing ones; crown vertices
// keep their ids, and only those of the band may move (the result lists them).
#include <map>
#include <memory>
#include <vector>

#include "ZtFrame.h"
#include "ZtMesh.h"
#include "ZtOpResult.h"

struct ZtStdRoot;
class ZtTooth;

struct ZtStdRootMergeOptions
{
    std::vector<int> border;  // the crown's border loop; empty: the longest boundary loop
    ZtFrame frame;            // the tooth's frame: X mesial, Z rootward
    ZtVector buccal;          // towards the buccal side, across Z; zero: the frame's Y
    double collar = 0.85;     // the root's cervical section over the border's spread, in (0, 1.5]
    double gap = 1.0;         // mm from the crown's deepest point to the root's cervical plane, in (0, 5]
};

struct ZtStdRootMergeResult : ZtOpResult
{
    int firstRootVertex = -1;  // the root's vertices start here
    int firstRootFace = -1;    // its faces start here (style 4): skirt, ring, then the root
    double widthScale = 0;     // the standard root's sizes over those it took on the tooth
    double depthScale = 0;
    double lengthScale = 0;
    // Crown vertices near the border the relaxation of a ragged rim moved:
    // their former positions, and the largest shift (mm).
    std::map<int, ZtPoint> moved;
    double relaxed = 0;
    double tilt = 0;  // degrees between the join's direction and the frame's Z
};

// InvalidInput, the tooth as it was, for an invalid frame, a buccal direction
// along Z, a border that is not a boundary loop, a border too small to size
// a root by or whose outline crosses itself seen along every direction tried
// or has no room for a root, a crown that folds under its border however its
// rim is relaxed, a root that fails its check, or a tooth that has root
// faces already.
ZtStdRootMergeResult ZtMergeStdRoot(ZtMesh& tooth, const ZtStdRoot& root, const ZtStdRootMergeOptions& options);

// The buccal direction of a tooth from its frame and its FDI number: with X
// mesial and Z rootward, -Y for the quadrants 1, 3, 5 and 7 and +Y for 2, 4,
// 6 and 8 (Y = Z x X).
ZtVector ZtBuccalDirection(const ZtFrame& frame, int fdi);

// The command on a tooth of the model that the root page calls: takes away the tooth's root
// faces (a virtual root grown before), merges the standard root of its
// position from the standard roots the program read (ZtStdRootMgr), and
// keeps the new root faces as the tooth's backup root (the root alone, which
// "显示真实牙根" shows). A failure leaves the tooth exactly as it was.
class ZtStdRootMergeCommand
{
public:
    explicit ZtStdRootMergeCommand(ZtTooth* tooth);
    // With a root of its own instead of the program's.
    ZtStdRootMergeCommand(ZtTooth* tooth, std::shared_ptr<const ZtStdRoot> root);
    bool Execute();
    const ZtStdRootMergeResult& GetResult() const { return m_result; }

private:
    ZtTooth* m_tooth;
    std::shared_ptr<const ZtStdRoot> m_root;
    bool m_ownRoot = false;
    ZtStdRootMergeResult m_result;
};
