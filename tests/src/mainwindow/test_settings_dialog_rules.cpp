// The settings dialog's rules: its pages, the parameter page's fields bound
// to the settings table, the scroll arithmetic and the server-path check.
#include <set>

#include <gtest/gtest.h>

#include "SettingsDialogRules.h"
#include "TempDir.h"
#include "VarnelloSettings.h"

using namespace optiondlg;

TEST(SettingsDialogRules, EveryFieldIsBoundToItsSettingInTheTable)
{
    std::set<int> controls;
    for (const NumericField& f : ParameterFields())
    {
        // A false second member from insert means two fields share a control.
        EXPECT_TRUE(controls.insert(f.control).second) << f.control;
        const auto row = std::find_if(SettingsTable().begin(), SettingsTable().end(),
                                      [&](const SettingRow& r) { return r.id == f.setting; });
        // Every field's setting must have a row in the table, and that row must name the same
        // control.
        ASSERT_NE(row, SettingsTable().end()) << f.label;
        EXPECT_EQ(row->control, f.control) << f.label;
        EXPECT_LT(f.minimum, f.maximum) << f.label;
        EXPECT_GT(f.step, 0) << f.label;
    }
    // The parameter page holds 32 numeric fields.
    EXPECT_EQ(ParameterFields().size(), 32u);
    for (const CheckField& c : ParameterChecks())
    {
        const auto row = std::find_if(SettingsTable().begin(), SettingsTable().end(),
                                      [&](const SettingRow& r) { return r.id == c.setting; });
        ASSERT_NE(row, SettingsTable().end());
        EXPECT_EQ(row->control, c.control);
        // Check boxes must be bound to boolean settings.
        EXPECT_EQ(row->type, CFG_TYPE_BOOL);
    }
    // Every control of the table belongs to one page of the dialog.
    const std::set<int> others = {1378, 1379, 1380, ID_AUTO_SAVE_ENABLE};
    for (const SettingRow& r : SettingsTable())
        if (r.control >= 0)
            EXPECT_TRUE(controls.count(r.control) || others.count(r.control) || r.control == 1405) << r.key;
}

TEST(SettingsDialogRules, RangesOfTheFieldsThatNeedThem)
{
    // A control that is not found gives a default NumericField, so a missing field fails the
    // comparisons below rather than crashing.
    const auto field = [](int control) {
        for (const NumericField& f : ParameterFields())
            if (f.control == control) return f;
        return NumericField{};
    };
    // "深度(0,1]" takes 0 and shows two decimals; "FACC点上调" goes down to -2.
    EXPECT_EQ(field(1404).minimum, 0);
    EXPECT_EQ(field(1404).decimals, 2);
    EXPECT_EQ(field(2407).minimum, -2);
    EXPECT_EQ(field(2405).decimals, 3);
    EXPECT_EQ(field(1407).decimals, 0);
    EXPECT_EQ(field(1402).maximum, 100000);
    // -1 means the field keeps the decimals of its control.
    EXPECT_EQ(field(1381).decimals, -1) << "the control's own decimals";
    EXPECT_EQ(OptionPages().size(), 3u);
    EXPECT_EQ(OptionPages()[0].pageId, 1248u);
    EXPECT_EQ(OptionPages()[2].templateId, 604u);
}

TEST(SettingsDialogRules, ScrollArithmetic)
{
    // ScrollMaximum is empty up to 288 pixels; past that it counts 20-pixel units, so 289 gives 0
    // and 900 gives 612 / 20 = 30, rounded down.
    EXPECT_FALSE(ScrollMaximum(288)) << "a page that fits shows no bar";
    EXPECT_EQ(ScrollMaximum(289), 0);
    EXPECT_EQ(ScrollMaximum(900), (900 - 288) / 20);
    const int max = 30;
    // ScrollTo keeps the position within 0 to max: a thumb at 99 with max 30 gives 30.
    EXPECT_EQ(ScrollTo(SB_LINEUP, 0, 0, max), 0) << "held at the top";
    EXPECT_EQ(ScrollTo(SB_LINEDOWN, max, 0, max), max) << "held at the bottom";
    EXPECT_EQ(ScrollTo(SB_LINEDOWN, 3, 0, max), 4);
    EXPECT_EQ(ScrollTo(SB_THUMBPOSITION, 3, 17, max), 17);
    EXPECT_EQ(ScrollTo(SB_THUMBPOSITION, 3, 99, max), max);
    EXPECT_EQ(ScrollTo(SB_TOP, 12, 0, max), 0);
    EXPECT_EQ(ScrollTo(SB_BOTTOM, 12, 0, max), max);
    // These codes give no position, so the scroll stays as it was.
    for (int code : {SB_PAGEUP, SB_PAGEDOWN, SB_THUMBTRACK, SB_ENDSCROLL}) EXPECT_FALSE(ScrollTo(code, 5, 9, max));
    EXPECT_EQ(ScrollPixels(2, 5), -60);
    // One notch of 120 moves half of a range of 30, 15 lines, and a reversed notch moves the other
    // way; half a notch on a range of 3 moves nothing.
    EXPECT_EQ(WheelLines(120, 30), 15) << "one notch moves half the range";
    EXPECT_EQ(WheelLines(-120, 30), -15);
    EXPECT_EQ(WheelLines(60, 3), 0);
}

TEST(SettingsDialogRules, ServerPathMustExist)
{
    TempDir dir;
    EXPECT_TRUE(IsServerPathValid(dir.Path().string()));
    EXPECT_FALSE(IsServerPathValid((dir.Path() / "missing").string()));
    // An empty path is refused as well as a missing one.
    EXPECT_FALSE(IsServerPathValid(""));
}
