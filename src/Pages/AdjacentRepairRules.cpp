/*
 * Builds the adjacent-surface repair page's visit order and its message texts. AdjacentRepairWalk
 * gives the order of tooth indices. AdjacentPairListText writes a list of pairs, and
 * AdjacentRepairMessages uses it to turn a walk's summary into messages in a fixed order. The
 * texts for single refusals all go through Format.
 */
#include "AdjacentRepairRules.h"

#include <cstdio>

namespace {

std::string Format(const char* pattern, int a, int b = 0)
{
    char buffer[256];
    // Texts longer than 255 bytes are cut short; patterns with a single %d simply ignore b.
    std::snprintf(buffer, sizeof buffer, pattern, a, b);
    return buffer;
}

}  // namespace

std::vector<int> AdjacentRepairWalk(int n, bool forward)
{
    std::vector<int> order;
    // For example, n 3 reversed gives 2, 1, 0, and n 0 or less gives an empty order.
    for (int i = 0; i < n; ++i) order.push_back(forward ? i : n - 1 - i);
    return order;
}

std::string AdjacentPairListText(const std::string& head, const std::vector<std::pair<int, int>>& pairs)
{
    if (pairs.empty()) return {};
    std::string text = head;
    for (size_t j = 0; j < pairs.size(); ++j) {
        // With 4 pairs the text is the head, "\n", three pairs each followed by "、 ", then "\n",
        // the fourth pair and " ！".
        if (j % 3 == 0) text += "\n";
        text += Format("%d和%d", pairs[j].first, pairs[j].second);
        text += j + 1 < pairs.size() ? "、 " : " ！";
    }
    return text;
}

std::vector<AdjacentRepairMessage> AdjacentRepairMessages(const AdjacentRepairSummary& s)
{
    std::vector<AdjacentRepairMessage> out;
    if (!s.already.empty()) {
        // The "all repaired" text is chosen when the already-repaired pairs equal the visited
        // pairs less the refused ones. For example, pairs 5, refused 1 and already 4 gives it;
        // already 3 gives the list.
        if (int(s.already.size()) == s.pairs - int(s.refused.size()))
            out.push_back({false, "所有牙齿之间邻接面都已经修补过！"});
        else
            out.push_back({false, AdjacentPairListText("牙齿之间邻接面已经修补过的有: ", s.already)});
    }
    // Only the refused list is flagged as an error.
    if (!s.refused.empty())
        out.push_back({true, AdjacentPairListText("牙齿之间邻接面不能修补的有: ", s.refused)});
    // The completion message can follow an already-repaired list from the same walk.
    if (s.repaired > 0) out.push_back({false, "所有牙齿之间邻接面修补完成！"});
    return out;
}

std::string AdjacentToothDeletedText(int fdi) { return Format("%d牙齿已经被删除，不能修补！", fdi); }
std::string AdjacentNoNeighbourText(int fdi) { return Format("%d牙齿没有邻接牙齿，不能修补！", fdi); }
std::string AdjacentNeighbourDeletedText(int fdi, int neighbourFdi)
{
    return Format("%d邻接牙齿%d被删除，不能修补！", fdi, neighbourFdi);
}
std::string AdjacentAlreadyRepairedText(int fdi, int neighbourFdi)
{
    return Format("%d和%d牙齿之间邻接面已经修补过！", fdi, neighbourFdi);
}
std::string AdjacentNoBorderText(int fdi, int neighbourFdi)
{
    return Format("%d和%d牙齿之间没有邻接边界，不能修补！", fdi, neighbourFdi);
}
