/*
 * Builds the advice shown when tooth references are incomplete: ReferenceGaps names the unfixed
 * parts of one reference, ReferenceWaysOn gives the two ways on for one tooth, and
 * IncompleteReferencesAdvice sorts a store's incomplete references and joins one line per tooth
 * from both.
 */
#include "ReferenceAdvice.h"

#include <algorithm>
#include <vector>

#include "ZtModelEntities.h"
#include "ZtToothRef.h"

std::string ReferenceGaps(const ZtToothRef& ref)
{
    if (ref.IsComplete()) return {};
    std::string out;
    // Adds a part only when it is not fixed, with the separator before every name but the first.
    const auto add = [&out](bool fixed, const char* part) {
        if (fixed) return;
        if (!out.empty()) out += "、";
        out += part;
    };
    add(ref.HasToothSidePointFixed(), "牙侧点");
    add(ref.HasFaccPointFixed(), "FACC曲线");
    add(ref.HasMidCurvePointFixed(), "中间线");
    add(ref.HasFeaturePointFixed(), "特征点");
    return out;
}

std::string ReferenceWaysOn(const std::string& fdi)
{
    return "请在“牙齿基准&切分预览”的牙列图上选中牙位 " + fdi + "，按“清除”后在它牙冠两侧与邻牙的接触处重新点击；" +
           "或右键把牙位 " + fdi + " 标为“缺失”（可撤销），其余各牙照常切分";
}

std::string IncompleteReferencesAdvice(const ZtToothRefStore& refs)
{
    if (refs.GetAll().empty()) return "还没有牙齿基准：请在“牙齿基准&切分预览”中为每颗牙在牙冠两侧与邻牙的接触处各点击一次";
    std::vector<const ZtToothRef*> open;
    for (const auto& [id, ref] : refs.GetAll())
        if (ref && !ref->IsComplete()) open.push_back(ref);
    // Upper-jaw references come first; within a jaw they go by comparison index, which gives arch
    // order.
    std::sort(open.begin(), open.end(), [](const ZtToothRef* a, const ZtToothRef* b) {
        if (a->GetOwnJaw() != b->GetOwnJaw()) return a->GetOwnJaw() && a->GetOwnJaw()->IsUp();
        return a->GetFDIEx().GetCmpIndex() < b->GetFDIEx().GetCmpIndex();
    });
    std::string text;
    for (const ZtToothRef* ref : open) {
        const std::string fdi = ref->GetFDIEx().toString(0);
        text += (text.empty() ? "" : "\n") + ("牙位" + fdi + " 缺少" + ReferenceGaps(*ref) + "：" + ReferenceWaysOn(fdi));
    }
    return text;
}
