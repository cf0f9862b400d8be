#include "ToolOpeners.h"

#include <vector>

#include "PageHostRules.h"
#include "ZtModel.h"

namespace {

// The steps an opener runs, in its order.
enum Step
{
    LAYOUT,           // recalculate the layout (also when the opener then refuses)
    REFERENCES,       // tooth references complete, else the reference warning
    BITE_TEETH,       // a live tooth in each jaw, else the teeth message
    NO_PAGE,          // stop without a word while a page is open
    CONFIRM_DELETE,   // the question whether teeth and gums may go
    TEETH_EXIST,      // the case has teeth, else the teeth message
    DENTITION_EXISTS, // a live dentition, else the teeth message
    ALL_NAMED,        // every tooth numbered, else the numbering message
    RESTORE_RECYCLED, // the recycle-bin restore of the tooth-cut page
    SWITCH,           // open the tool's page
    SWITCH_CHECKED,   // open what the page's own check answers
};

struct Opener
{
    std::vector<Step> steps;
    const char* references = nullptr;  // the reference warning
    const char* teeth = nullptr;       // missing teeth or dentition
    const char* named = nullptr;       // unnumbered teeth
    bool errorBoxes = false;           // teeth and numbering messages as errors
};

const Opener* FindOpener(int tool)
{
    static const char* const kAxisRefs = "基准未完成，牙颌轴向调整不可用";
    static const char* const kBiteRefs = "基准未完成，牙颌咬合不可用";
    static const Opener openers[kLastTool + 1] = {
        /* 0 jaw axis */ {{LAYOUT, REFERENCES, NO_PAGE, SWITCH_CHECKED}, kAxisRefs},
        /* 1 bite */
        {{LAYOUT, REFERENCES, BITE_TEETH, NO_PAGE, SWITCH_CHECKED}, kBiteRefs, "牙齿缺失，牙颌咬合不可用"},
        /* 2 tooth cut */
        {{LAYOUT, REFERENCES, NO_PAGE, RESTORE_RECYCLED, SWITCH}, "基准未完成，牙冠切分不可用"},
        /* 3 numbering */ {},
        /* 4 adjacent-surface repair */
        {{LAYOUT, NO_PAGE, TEETH_EXIST, ALL_NAMED, SWITCH}, nullptr, "请完成牙齿切分后，再进行修补邻接面操作",
         "请完成牙齿编号后，再进行修补邻接面操作", true},
        /* 5 virtual gum */
        {{LAYOUT, REFERENCES, NO_PAGE, DENTITION_EXISTS, ALL_NAMED, SWITCH}, "基准未完成，虚拟牙龈不可用",
         "模型未进行切牙，不能执行虚拟牙龈操作", "请完成牙齿编号后，再进行虚拟牙龈操作"},
        /* 6 hole filling */ {{LAYOUT, NO_PAGE, SWITCH}},
        /* 7 virtual root */
        {{LAYOUT, REFERENCES, NO_PAGE, TEETH_EXIST, ALL_NAMED, SWITCH}, "基准未完成，虚拟压根不可用",
         "请完成牙齿切分后，再进行生成牙根操作", "请完成牙齿编号后，再进行生成牙根操作"},
        /* 8 smoothing */ {{LAYOUT, NO_PAGE, SWITCH}},
        /* 9 carving */ {{LAYOUT, NO_PAGE, SWITCH}},
        /* 10 jaw plane */ {{LAYOUT, NO_PAGE, SWITCH}},
        /* 11 jaw pre-processing */ {{LAYOUT, NO_PAGE, CONFIRM_DELETE, SWITCH}},
        /* 12 tooth reference */ {{LAYOUT, NO_PAGE, CONFIRM_DELETE, SWITCH}},
        /* 13 skull */ {{TEETH_EXIST, SWITCH}, nullptr, "牙齿未完成，头颅匹配不可用"},
        /* 14 trimming */ {{NO_PAGE, CONFIRM_DELETE, SWITCH}},
        /* 15 simplification */ {{NO_PAGE, CONFIRM_DELETE, SWITCH}},
        /* 16 alignment */ {{LAYOUT, REFERENCES, NO_PAGE, SWITCH_CHECKED}, kBiteRefs},
        /* 17 collision */ {{TEETH_EXIST, SWITCH}, nullptr, "牙齿未完成，碰撞检测不可用"},
        /* 18 mesh doctor */ {{NO_PAGE, CONFIRM_DELETE, SWITCH}},
    };
    if (tool < 0 || tool > kLastTool || tool == TOOL_TOOTH_NUMBERING) return nullptr;
    return &openers[tool];
}

}  // namespace

void RunToolOpener(int tool, ToolOpenerHost& host)
{
    const Opener* opener = FindOpener(tool);
    if (!opener) return;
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
    const bool errors = opener->errorBoxes;
    for (Step step : opener->steps)
    {
        bool goOn = true;
        switch (step)
        {
        case LAYOUT: host.RecalcLayout(); break;
        case REFERENCES: goOn = require(host.IsReferenceComplete(), opener->references, false); break;
        case BITE_TEETH: goOn = require(host.HasLiveTeethInBothJaws(), opener->teeth, false); break;
        case NO_PAGE: goOn = !host.HasOpenPage(); break;
        case CONFIRM_DELETE: goOn = host.ConfirmDeleteTeeth(); break;
        case TEETH_EXIST: goOn = require(host.HasTeeth(), opener->teeth, errors); break;
        case DENTITION_EXISTS: goOn = require(host.HasLiveDentition(), opener->teeth, errors); break;
        case ALL_NAMED: goOn = require(host.IsAllToothNamed(), opener->named, errors); break;
        case RESTORE_RECYCLED: goOn = host.RestoreRecycleBinForToothCut(); break;
        case SWITCH: host.SwitchToToolPage(tool); break;
        case SWITCH_CHECKED: host.SwitchToCheckedToolPage(tool); break;
        }
        if (!goOn) return;
    }
}

// ---------------------------------------------------------------- page checks

namespace {

bool IsUsable(const ZtJaw* jaw) { return jaw && !jaw->IsDeleted() && !jaw->IsEmpty(); }

bool HasLiveToothOn(const ZtModel& model, const ZtJaw* jaw)
{
    for (ZtTooth* t : model.GetTeeth())
        if (!t->IsDeleted() && t->GetParent() == jaw) return true;
    return false;
}

PreconditionFailure Fail(int stringId) { return {stringId, BitePreconditionText(stringId)}; }

}  // namespace

std::string JawsAxialPreconditionFailure(const ZtModel& model)
{
    const std::vector<ZtJaw*> jaws = model.GetJaws();
    const bool ok = (jaws.size() == 1 && IsUsable(jaws[0])) ||
                    (jaws.size() == 2 && (IsUsable(jaws[0]) || IsUsable(jaws[1])));
    return ok ? std::string() : std::string("牙颌模型不存在，无法调整牙颌轴向！");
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
    if (!HasLiveToothOn(model, lower)) return {0, "下牙颌没有牙齿！"};
    return {};
}

PreconditionFailure AlignmentPreconditionFailure(const ZtModel& model)
{
    PreconditionFailure f = TeethBitePreconditionFailure(model);
    if (f.Failed()) return f;
    if (!HasLiveToothOn(model, model.GetJaw(true))) return {0, "上牙颌没有牙齿！"};
    return {};
}
