#include "ToolOpeners.h"

#include <vector>

#include "ToolPageTable.h"
#include "ZtModel.h"

void RunToolOpener(int tool, ToolOpenerHost& host)
{
    const ToolPageRow* row = FindToolPage(tool);
    if (!row) return;
    const ToolOpener& opener = row->opener;
    // Whether a test passed; otherwise the user is told why, in a warning
    // (or, for the tools that say so, an error) box.
    const auto require = [&](bool ok, const char* text, bool errorBox) {
        if (ok) return true;
        if (errorBox)
            host.ShowOpenerError(text);
        else
            host.ShowOpenerWarning(text);
        return false;
    };
    const bool errors = opener.errorBoxes;
    using S = OpenerStep;
    for (S step : opener.steps)
    {
        bool goOn = true;
        switch (step)
        {
        case S::Layout: host.RecalcLayout(); break;
        case S::References:
            if (host.IsReferenceComplete()) break;
            goOn = false;
            // The refusal, then the teeth that stop it and what to do.
            if (const std::string blockers = host.ReferenceBlockers(); !blockers.empty())
                host.ShowOpenerWarning(std::string(opener.references) + "\n" + blockers);
            else
                host.ShowOpenerWarning(opener.references);
            break;
        case S::BiteTeeth: goOn = require(host.HasLiveTeethInBothJaws(), opener.teeth, false); break;
        case S::NoPage: goOn = !host.HasOpenPage(); break;
        case S::ConfirmDelete: goOn = host.ConfirmDeleteTeeth(); break;
        case S::TeethExist: goOn = require(host.HasTeeth(), opener.teeth, errors); break;
        case S::DentitionExists: goOn = require(host.HasLiveDentition(), opener.teeth, errors); break;
        case S::AllNamed: goOn = require(host.IsAllToothNamed(), opener.named, errors); break;
        case S::RestoreRecycled: goOn = host.RestoreRecycleBinForToothCut(); break;
        case S::Switch: host.SwitchToToolPage(tool); break;
        case S::SwitchChecked: host.SwitchToCheckedToolPage(tool); break;
        }
        if (!goOn) return;
    }
}

// ---------------------------------------------------------------- page checks

namespace {

bool IsUsable(const ZtJaw* jaw) { return jaw && !jaw->IsDeleted() && !jaw->IsEmpty(); }

// A tooth of the jaw that is not deleted; with `present`, one that is not
// marked missing either (the teeth the bite uses).
bool HasLiveToothOn(const ZtModel& model, const ZtJaw* jaw, bool present = false)
{
    constexpr int kMissing = 4;
    for (ZtTooth* t : model.GetTeeth())
        if (!t->IsDeleted() && t->GetParent() == jaw && !(present && t->GetToothKind() == kMissing)) return true;
    return false;
}

PreconditionFailure Fail(int stringId) { return {stringId, BitePreconditionText(stringId)}; }

// The jaws' part of the bite and alignment checks: both jaws present, neither
// deleted nor empty.
PreconditionFailure BiteJawsFailure(const ZtModel& model)
{
    const ZtJaw* upper = model.GetJaw(true);
    const ZtJaw* lower = model.GetJaw(false);
    const bool upperMissing = !upper || upper->IsDeleted();
    const bool lowerMissing = !lower || lower->IsDeleted();
    if (upperMissing && lowerMissing) return Fail(BITE_NO_JAWS);
    if (upperMissing) return Fail(BITE_NO_UPPER);
    if (lowerMissing) return Fail(BITE_NO_LOWER);
    if (upper->IsEmpty() && lower->IsEmpty()) return Fail(BITE_BOTH_EMPTY);
    if (upper->IsEmpty()) return Fail(BITE_UPPER_EMPTY);
    if (lower->IsEmpty()) return Fail(BITE_LOWER_EMPTY);
    return {};
}

}  // namespace

PreconditionFailure JawsAxialPreconditionFailure(const ZtModel& model)
{
    const std::vector<ZtJaw*> jaws = model.GetJaws();
    const bool ok = (jaws.size() == 1 && IsUsable(jaws[0])) ||
                    (jaws.size() == 2 && (IsUsable(jaws[0]) || IsUsable(jaws[1])));
    if (ok) return {};
    return {0, "牙颌模型不存在，无法调整牙颌轴向！"};
}

const char* BitePreconditionText(int stringId)
{
    switch (stringId)
    {
    case BITE_NO_JAWS: return "不能进行咬合!   缺少上、下牙颌数据，请导入模型！";
    case BITE_NO_UPPER: return "不能进行咬合!   缺少上牙颌数据，请导入模型！";
    case BITE_NO_LOWER: return "不能进行咬合!   缺少下牙颌数据，请导入模型！";
    case BITE_UPPER_EMPTY: return "不能咬合! 上牙颌没有数据！";
    case BITE_LOWER_EMPTY: return "不能咬合! 下牙颌没有数据！";
    case BITE_BOTH_EMPTY: return "不能咬合! 上、下牙颌都没有数据！";
    default: return "";
    }
}

PreconditionFailure TeethBitePreconditionFailure(const ZtModel& model)
{
    PreconditionFailure f = BiteJawsFailure(model);
    if (f.Failed()) return f;
    // The bite works with the lower teeth that are not marked missing: a jaw
    // of missing teeth only gives it nothing to bite with.
    if (!HasLiveToothOn(model, model.GetJaw(false), true)) return {0, "下牙颌没有牙齿！"};
    return {};
}

PreconditionFailure AlignmentPreconditionFailure(const ZtModel& model)
{
    PreconditionFailure f = BiteJawsFailure(model);
    if (f.Failed()) return f;
    // The alignment page moves whole jaws and counts every tooth, whatever its
    // kind; the upper jaw is asked about first.
    if (!HasLiveToothOn(model, model.GetJaw(true))) return {0, "上牙颌没有牙齿！"};
    if (!HasLiveToothOn(model, model.GetJaw(false))) return {0, "下牙颌没有牙齿！"};
    return {};
}
