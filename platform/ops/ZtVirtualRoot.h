#pragma once
// A virtual root grown from a cut crown's border: rings of new vertices go
// from the border along the root direction for the extend length, shrinking
// towards the tooth's axis until their size is the contract rate times the
// border's, and a rounded tip closes the tooth. The new faces (style 4, after
// the existing ones) join the border edges, so crown and root make one
// surface, closed when the crown had no other opening. With smoothing, the
// band around the border and the root's rings are smoothed together that many
// times (umbrella steps), so the crown flows into the root.
#include <map>
#include <vector>

#include "ZtMesh.h"
#include "ZtOpResult.h"

class ZtTooth;

struct ZtVirtualRootOptions
{
    std::vector<int> border;   // the crown's border loop; empty: the longest boundary loop
    std::vector<int> band;     // vertices near the border that smoothing may move (the border included)
    ZtVector rootward;         // unit root direction (the tooth frame's Z)
    double extendLength = 10;  // millimetres beyond the border, in (0, 50]
    double contractRate = 0.5; // the tip's size over the border's, in (0, 1]
    bool smooth = false;
    int smoothTimes = 0;       // 0 to 100
    double ringSpacing = 0.5;  // millimetres between rings, at most
};

struct ZtVirtualRootResult : ZtOpResult
{
    int firstRootVertex = -1;        // the root's new vertices start here
    int firstRootFace = -1;          // its faces start here (style 4)
    std::map<int, ZtPoint> moved;    // vertices of the crown that smoothing moved: their former positions
};

// InvalidInput for parameters out of range, a border that is not a boundary
// loop, a zero root direction, or a tooth that has root faces already.
ZtVirtualRootResult ZtGrowVirtualRoot(ZtMesh& tooth, const ZtVirtualRootOptions& options);

// The command on a tooth that the root page calls: the root direction is the tooth frame's Z
// (the command refuses a tooth without a valid frame). After Execute the
// tooth's border is unchanged (its vertices stay the crown's border).
class ZtVirtualRootCommand
{
public:
    ZtVirtualRootCommand(ZtTooth* tooth, std::vector<int> band, double extendLength, double contractRate);
    void SetSmooth(bool smooth, int times)
    {
        m_options.smooth = smooth;
        m_options.smoothTimes = times;
    }
    bool Execute();
    const ZtVirtualRootResult& GetResult() const { return m_result; }

private:
    ZtTooth* m_tooth;
    ZtVirtualRootOptions m_options;
    ZtVirtualRootResult m_result;
};
