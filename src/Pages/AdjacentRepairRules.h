#pragma once
// The rules of the adjacent-surface repair page that need no display: which
// teeth the all-teeth walk visits as the first tooth of a pair, and the texts
// it shows for pairs already repaired and pairs it could not repair.
#include <string>
#include <utility>
#include <vector>

// Indices into the model's teeth (n of them) in the order the walk visits
// them: 0 .. n-1 forward, n-1 .. 0 reversed. Every tooth is visited, the
// last one too: whether it has a neighbour in the direction is up to its arch.
std::vector<int> AdjacentRepairWalk(int n, bool forward);

// A list of pairs (FDI numbers) as the page shows it: the head, then for each
// pair "\n" before pairs 0, 3, 6, ..., the pair as "%d和%d", "、 " after every
// pair but the last and " ！" after the last. Empty for no pairs.
std::string AdjacentPairListText(const std::string& head, const std::vector<std::pair<int, int>>& pairs);

// The outcome of an all-teeth walk and the messages it leads to.
struct AdjacentRepairSummary
{
    int pairs = 0;                                 // pairs visited (a tooth with a neighbour)
    int repaired = 0;                              // pairs repaired by this walk
    std::vector<std::pair<int, int>> already;      // pairs repaired before
    std::vector<std::pair<int, int>> refused;      // pairs with a deleted tooth or no shared border
};

struct AdjacentRepairMessage
{
    bool error = false;
    std::string text;
};

// The messages after a walk, in order: the pairs repaired before (all of
// them, or the list), the pairs that could not be repaired, and the
// completion when anything was repaired. None when nothing was to be done.
std::vector<AdjacentRepairMessage> AdjacentRepairMessages(const AdjacentRepairSummary& summary);

// The refusals and failures of one picked pair.
std::string AdjacentToothDeletedText(int fdi);
std::string AdjacentNoNeighbourText(int fdi);
std::string AdjacentNeighbourDeletedText(int fdi, int neighbourFdi);
std::string AdjacentAlreadyRepairedText(int fdi, int neighbourFdi);
std::string AdjacentNoBorderText(int fdi, int neighbourFdi);
