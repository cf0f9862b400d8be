#pragma once
// Repair of the surfaces two neighbouring crowns shared in the scan. Where
// the crowns touched, their cut borders run together (the contact path); the
// side of each crown under that path was never scanned and stays open. For
// each crown the strip of its border that lies along the other crown's border
// is closed by a wall down to the chord between the strip's ends; the strip
// and the wall are moved a little towards the crown's own side so that the two
// crowns no longer share a surface.
//
// A wall never cuts into its crown: where the crown's rim along a ragged
// strip folds into the wall, the rim within 0.8 mm of the strip is relaxed
// (smoothed along the strip, each vertex moving 0.3 mm at most) and the wall
// built again; a pair whose wall still meets its crown is left as it was
// (Failed). The crowns' own defects there (from the scan) are not counted.
//
// The walls' faces (style 2) are added after each crown's existing faces, and
// every vertex the repair moves is reported with its former position, so
// removing the faces from the old counts on and putting the positions back
// undoes the repair exactly.
#include <map>
#include <vector>

#include "ZtMesh.h"
#include "ZtOpResult.h"

class ZtModel;
class ZtTooth;

// The face style of the walls.
constexpr int kAdjacentFaceStyle = 2;

struct ZtAdjacentRegionOptions
{
    std::vector<int> firstBorder;   // each crown's border loop; empty: its longest boundary loop
    std::vector<int> secondBorder;
    double contactDistance = 0.2;   // millimetres: a border point this close to the other border is on the contact
    double separation = 0.05;       // millimetres each crown's strip and wall move towards its own side
    double rowSpacing = 0.5;        // millimetres between the wall's points along the chord, at most
};

struct ZtAdjacentRegionResult : ZtOpResult
{
    bool alreadyRepaired = false;           // on failure: the pair carries walls towards each other already
    std::map<int, ZtPoint> movedFirst;      // moved vertices of each crown: their former positions
    std::map<int, ZtPoint> movedSecond;
};

// Both meshes change on success (changes is ZT_MESH_FACES for each); on
// failure neither does. Failed without a contact strip of at least three
// points on each border or when a wall would cut into its crown; InvalidInput
// for bad borders or options.
ZtAdjacentRegionResult ZtCreateAdjacentRegion(ZtMesh& first, ZtMesh& second, const ZtAdjacentRegionOptions& options);

// The command on two neighbouring teeth that the pages call. After a successful Execute
// both teeth's borders are brought up to date.
class ZtCreateAdjacentRegionCommand
{
public:
    ZtCreateAdjacentRegionCommand(ZtTooth* selected, ZtTooth* neighbour) : m_sel(selected), m_nei(neighbour) {}
    // The reach of the contact (ZtAdjacentRegionOptions::contactDistance).
    void SetContactDistance(double mm) { m_contactDistance = mm; }
    bool Execute();
    // On failure: the pair had been repaired already.
    bool IsRepaired() const { return m_result.alreadyRepaired; }
    const std::map<int, ZtPoint>& GetRecordSel() const { return m_result.movedFirst; }
    const std::map<int, ZtPoint>& GetRecordNei() const { return m_result.movedSecond; }
    const ZtAdjacentRegionResult& GetResult() const { return m_result; }

    // Repairs every tooth of the model that is not deleted with the next one
    // of its arch (ZtModel::GetNextTooth, forward) when that one is not
    // deleted either; the number of pairs repaired. The factor sets the reach
    // of the contact: factor / 30 millimetres (the default 6.0: 0.2 mm).
    static int TeethsRepair(ZtModel* model, double factor);

private:
    ZtTooth* m_sel;
    ZtTooth* m_nei;
    double m_contactDistance = ZtAdjacentRegionOptions().contactDistance;
    ZtAdjacentRegionResult m_result;
};
