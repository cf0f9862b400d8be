// Rules of the control library that need no window.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZtDigitalValue.h"
#include "ZtMainPage.h"
#include "ZtMetroBarLayout.h"
#include "ZtResources.h"
#include "ZtRuntimeClass.h"
#include "ZtUIDisable.h"
#include "ZtUndoStack.h"

// ---------------------------------------------------------------- run-time classes

class TestShape : public ZtDynObject
{
    ZT_DECLARE_DYNCREATE(TestShape)
};
// A class registered with a factory and a base can be created from its run-time class or from its
// name. Its base link is what IsKindOf follows.
ZT_IMPLEMENT_DYNCREATE(TestShape, ZtDynObject)

class TestCircle : public TestShape
{
    ZT_DECLARE_DYNCREATE(TestCircle)
};
ZT_IMPLEMENT_DYNCREATE(TestCircle, TestShape)

// A class with a run-time class but no factory.
class TestPlaneTool : public ZtDynObject
{
    ZT_DECLARE_DYNAMIC(TestPlaneTool)
};
// This is the registration without a factory: the class has a run-time class and a name but can't
// be created.
ZT_IMPLEMENT_DYNAMIC(TestPlaneTool, ZtDynObject)

TEST(RuntimeClass, CreatesByClassAndByName)
{
    ZtRuntimeClass* cls = ZT_RUNTIME_CLASS(TestCircle);
    EXPECT_STREQ(cls->m_lpszClassName, "TestCircle");
    EXPECT_EQ(cls->m_wSchema, 0xFFFFu);
    EXPECT_EQ(cls->m_nObjectSize, int(sizeof(TestCircle)));
    EXPECT_EQ(cls->GetBaseClass(), ZT_RUNTIME_CLASS(TestShape));

    // CreateObject hands back a new object that the caller owns, so it is held in a unique_ptr.
    std::unique_ptr<ZtDynObject> a(cls->CreateObject());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetRuntimeClass(), cls);
    // IsKindOf follows the base chain TestCircle, TestShape, ZtDynObject. Both of the first two
    // checks are true; TestPlaneTool is not on that chain.
    EXPECT_TRUE(a->IsKindOf(ZT_RUNTIME_CLASS(TestShape)));
    EXPECT_TRUE(a->IsKindOf(ZT_RUNTIME_CLASS(ZtDynObject)));
    EXPECT_FALSE(a->IsKindOf(ZT_RUNTIME_CLASS(TestPlaneTool)));

    // Looking a class up by its registered name string gives the same run-time class object.
    EXPECT_EQ(ZtRuntimeClass::FromName("TestCircle"), cls);
    std::unique_ptr<ZtDynObject> b(ZtRuntimeClass::CreateObject("TestCircle"));
    ASSERT_NE(b, nullptr);
    EXPECT_NE(dynamic_cast<TestCircle*>(b.get()), nullptr);
    // CreateObjectAs<T> gives an object only when what the class creates is a T. A TestCircle is a
    // TestShape, so this one succeeds.
    std::unique_ptr<TestShape> c(cls->CreateObjectAs<TestShape>());
    EXPECT_NE(c, nullptr);
}

TEST(RuntimeClass, ClassWithoutFactoryOrNameCreatesNothing)
{
    ZtRuntimeClass* plane = ZT_RUNTIME_CLASS(TestPlaneTool);
    // Without a factory pointer, CreateObject yields nullptr. The class can still be found by
    // name.
    EXPECT_EQ(plane->m_pfnCreateObject, nullptr);
    EXPECT_EQ(plane->CreateObject(), nullptr);
    EXPECT_EQ(ZtRuntimeClass::FromName("TestPlaneTool"), plane);
    EXPECT_EQ(ZtRuntimeClass::CreateObject("TestPlaneTool"), nullptr);
    // An unregistered name gives nullptr, both from the lookup and from creation by name.
    EXPECT_EQ(ZtRuntimeClass::FromName("NoSuchPage"), nullptr);
    EXPECT_EQ(ZtRuntimeClass::CreateObject("NoSuchPage"), nullptr);
    // A class whose objects are not of the type asked for gives nothing.
    EXPECT_EQ(ZT_RUNTIME_CLASS(TestShape)->CreateObjectAs<TestCircle>(), nullptr);
}

// ---------------------------------------------------------------- undo stack

namespace {
// The record writes "undoN" when undone and "freeN" when destroyed. The log therefore shows the
// order of events and whether a record was undone before it was freed.
class LoggedRecord : public ZtUndoData
{
public:
    LoggedRecord(int id, std::vector<std::string>& log) : m_id(id), m_log(log) {}
    ~LoggedRecord() override { m_log.push_back("free" + std::to_string(m_id)); }
    void Undo() override { m_log.push_back("undo" + std::to_string(m_id)); }

private:
    int m_id;
    // This holds a reference, so the log must outlive every record that writes to it.
    std::vector<std::string>& m_log;
};
}  // namespace

TEST(UndoStack, UndoesNewestDropsOldestAndOwnsRecords)
{
    std::vector<std::string> log;
    {
        ZtUndoStack stack;
        // A null record is not stored: the stack stays empty.
        stack.Add(nullptr);
        EXPECT_TRUE(stack.Empty());
        for (int i = 1; i <= 4; ++i) stack.Add(new LoggedRecord(i, log));
        EXPECT_EQ(stack.Size(), 4u);
        // UndoNewest undoes record 4 and then frees it, returning true because there was a record.
        EXPECT_TRUE(stack.UndoNewest());
        EXPECT_EQ(log, (std::vector<std::string>{"undo4", "free4"}));
        log.clear();
        // DropOldest frees record 1 without undoing it.
        EXPECT_TRUE(stack.DropOldest());
        EXPECT_EQ(log, (std::vector<std::string>{"free1"})) << "dropped without undo";
        log.clear();
        stack.Add(new LoggedRecord(5, log));
        // After this, records 2 and 3 are the ones left.
        EXPECT_TRUE(stack.DropNewest());
        EXPECT_EQ(log, (std::vector<std::string>{"free5"})) << "the newest, dropped without undo";
        log.clear();
        EXPECT_EQ(stack.Size(), 2u);
        ASSERT_NE(stack.At(0), nullptr);
        // An index past the end gives nullptr.
        EXPECT_EQ(stack.At(5), nullptr);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"free3", "free2"})) << "destruction frees newest first, no undo";
}

TEST(UndoStack, EmptyStackDoesNothing)
{
    ZtUndoStack stack;
    // On an empty stack, each of the three operations returns false and touches nothing.
    EXPECT_FALSE(stack.UndoNewest());
    EXPECT_FALSE(stack.DropOldest());
    EXPECT_FALSE(stack.DropNewest());
    stack.Clear();
    EXPECT_EQ(stack.Newest(), nullptr);
}

TEST(UndoStack, RecordIsOffTheStackWhileItUndoes)
{
    // A record whose undo clears the stack (as a page's undo may) must not
    // delete itself through it.
    struct Clearing : ZtUndoData
    {
        ZtUndoStack* stack = nullptr;
        std::size_t* seen = nullptr;
        void Undo() override
        {
            *seen = stack->Size();
            // Clearing from inside Undo frees only what is still on the stack. The seen value of 1
            // proves the newest record had already been taken off before its Undo ran.
            stack->Clear();
        }
    };
    std::vector<std::string> log;
    ZtUndoStack stack;
    std::size_t seen = 99;
    stack.Add(new LoggedRecord(1, log));
    auto* newest = new Clearing;
    newest->stack = &stack;
    newest->seen = &seen;
    stack.Add(newest);
    EXPECT_TRUE(stack.UndoNewest());
    EXPECT_EQ(seen, 1u) << "only the older record is left while the newest undoes";
    EXPECT_TRUE(stack.Empty());
    EXPECT_EQ(log, (std::vector<std::string>{"free1"}));
}

namespace {
// A record that takes newer ones of its kind in (as mesh records do).
class FoldingRecord : public LoggedRecord
{
public:
    using LoggedRecord::LoggedRecord;
    // Only another FoldingRecord is taken in; its id is kept, and true tells the stack the newer
    // record is merged. Any other type returns false and stays a separate record.
    bool AbsorbNewer(ZtUndoData& newer) override
    {
        auto* other = dynamic_cast<FoldingRecord*>(&newer);
        if (!other) return false;
        m_taken.push_back(other->Id());
        return true;
    }
    int Id() const { return m_idCopy; }
    const std::vector<int>& Taken() const { return m_taken; }
    void SetId(int id) { m_idCopy = id; }

private:
    // LoggedRecord's id is private, so a copy set through SetId is what AbsorbNewer reads from the
    // newer record.
    int m_idCopy = 0;
    std::vector<int> m_taken;
};
}  // namespace

// Records sealed out of the user's reach (a stack kept within a length, a
// tool change) are undone only by UndoSealed, newest first, after the ones
// still in reach; a record put below everything is undone last.
TEST(UndoStack, SealedRecordsLeaveTheUsersUndoAndComeBackOnlyWithARevert)
{
    std::vector<std::string> log;
    ZtUndoStack stack;
    for (int i = 1; i <= 4; ++i) stack.Add(new LoggedRecord(i, log));
    // The record put below is sealed from the start, so SealedSize counts it even before any seal.
    stack.AddSealedBelow(new LoggedRecord(0, log));
    // SealOldest moves record 1, the oldest in reach, to the sealed records. That leaves 2, 3 and
    // 4 in reach, with 0 and 1 sealed.
    EXPECT_TRUE(stack.SealOldest());
    EXPECT_EQ(stack.Size(), 3u);
    EXPECT_EQ(stack.SealedSize(), 2u);
    EXPECT_TRUE(log.empty()) << "sealing neither undoes nor frees";
    // The loop ends when UndoNewest returns false, which happens after record 2 because sealed
    // records can't be reached.
    while (stack.UndoNewest()) {}
    EXPECT_EQ(log, (std::vector<std::string>{"undo4", "free4", "undo3", "free3", "undo2", "free2"}))
        << "the user's undo stops above the sealed records";
    log.clear();
    stack.Add(new LoggedRecord(5, log));
    // Seal moves every record in reach (here only record 5) to the sealed ones, leaving the user's
    // part empty.
    stack.Seal();
    EXPECT_TRUE(stack.Empty());
    // The order is the newest sealed first, 5 and then 1, with the record put below, 0, last.
    stack.UndoSealed();
    EXPECT_EQ(log, (std::vector<std::string>{"undo5", "free5", "undo1", "free1", "undo0", "free0"}));
    EXPECT_EQ(stack.SealedSize(), 0u);
    log.clear();
    stack.Add(new LoggedRecord(6, log));
    stack.Seal();
    stack.Clear();
    EXPECT_EQ(log, (std::vector<std::string>{"free6"})) << "clearing frees the sealed records without undo";
}

// Undo stopping at a point (a jaw change, a new start): the records the user
// could undo go without being undone; the sealed ones (what was changed for
// the page before it opened) stay for the revert.
TEST(UndoStack, ClearingTheUsersRecordsKeepsTheSealedOnes)
{
    std::vector<std::string> log;
    ZtUndoStack stack;
    stack.AddSealedBelow(new LoggedRecord(0, log));
    for (int i = 1; i <= 3; ++i) stack.Add(new LoggedRecord(i, log));
    // Record 1 is sealed above record 0. ClearUnsealed then frees 3 and 2 without undoing them.
    stack.SealOldest();
    stack.ClearUnsealed();
    EXPECT_EQ(log, (std::vector<std::string>{"free3", "free2"})) << "newest first, none undone";
    EXPECT_TRUE(stack.Empty());
    EXPECT_EQ(stack.SealedSize(), 2u);
    log.clear();
    stack.UndoSealed();
    EXPECT_EQ(log, (std::vector<std::string>{"undo1", "free1", "undo0", "free0"}));
}

// A sealed record takes the next sealed one in when it can, so records sealed
// again and again stay few; one that cannot stays a record of its own.
TEST(UndoStack, ASealedRecordAbsorbsTheNextWhenItCan)
{
    std::vector<std::string> log;
    ZtUndoStack stack;
    auto* first = new FoldingRecord(1, log);
    first->SetId(1);
    stack.Add(first);
    for (int i = 2; i <= 4; ++i)
    {
        auto* r = new FoldingRecord(i, log);
        r->SetId(i);
        stack.Add(r);
    }
    // When sealed, record 1 takes in 2, 3 and 4 in turn, and each absorbed record is freed. Record
    // 9 is not a FoldingRecord, so it stays separate, giving 2 sealed records.
    stack.Add(new LoggedRecord(9, log));
    stack.Seal();
    EXPECT_EQ(stack.SealedSize(), 2u);
    EXPECT_EQ(first->Taken(), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(log, (std::vector<std::string>{"free2", "free3", "free4"})) << "absorbed records are freed";
}

// ---------------------------------------------------------------- numeric edit rules

TEST(DigitalValue, StepsStayInRangeAndOnTheDecimals)
{
    struct Case
    {
        const char* name;
        // A negative value means SetDotPlaces is never called, so the decimals come from the step.
        int places;  // -1: not set
        double step, max, min, init;
        int steps;
        double expected;
        const char* text;
    };
    // Worked traces: 1.0 plus 3 steps of 0.05 gives 1.15. 0.1 minus 5 steps of 0.05 gives -0.15,
    // which is clamped to 0.01. 0.95 plus 2 steps of 0.1 gives 1.15, clamped to 1 and shown "1.0".
    // -1.99 minus 3 steps of 0.01 gives -2.02, clamped to -2 and shown "-2.00". A step of 0.01
    // gives two decimals and a step of 1 gives none.
    const Case cases[] = {
        {"jaw pre-processing up", 2, 0.05, 10, 0.01, 1.0, 3, 1.15, "1.15"},
        {"clamped at minimum", 2, 0.05, 10, 0.01, 0.1, -5, 0.01, "0.01"},
        {"clamped at maximum", 1, 0.1, 1, 0.1, 0.95, 2, 1.0, "1.0"},
        {"integer field", 0, 1, 500, 0, 10, -3, 7, "7"},
        {"decimals follow step when unset", -1, 0.01, 10, 0.1, 1.02, 1, 1.03, "1.03"},
        {"unset decimals from step 1", -1, 1, 100000, 1, 5, 2, 7, "7"},
        {"negative range", 2, 0.01, 5, -2, -1.99, -3, -2.0, "-2.00"},
        {"rotation field", 1, 0.1, 360, -360, 0, -1, -0.1, "-0.1"},
    };
    for (const Case& c : cases)
    {
        ZtDigitalValue v;
        if (c.places >= 0) v.SetDotPlaces(c.places);
        v.SetDeltaAndRange(c.step, c.max, c.min);
        v.SetInit(c.init);
        // Step takes a signed count of steps; negative counts go down. The result is clamped to
        // the range and shown with the field's decimals.
        v.Step(c.steps);
        EXPECT_DOUBLE_EQ(v.Value(), c.expected) << c.name;
        EXPECT_EQ(v.Text(), c.text) << c.name;
    }
}

TEST(DigitalValue, TypedInputIsLimitedByDecimalsAndSign)
{
    ZtDigitalValue depth;  // "深度(0,1]": two decimals, 0 to 1
    depth.SetDotPlaces(2);
    depth.SetDeltaAndRange(0.1, 1, 0);
    struct Case
    {
        const char* text;
        bool acceptable;
    };
    // Unfinished text such as "", "0." and ".5" is accepted while typing. A third decimal is
    // refused, as is a second point. A minus sign is refused because the minimum is not below
    // zero.
    const Case typing[] = {{"", true},     {"0", true},    {"0.", true},  {"0.25", true}, {"0.255", false},
                           {"-", false},   {"-0.5", false}, {"1.2.", false}, {"a", false},  {".5", true}};
    for (const Case& c : typing) EXPECT_EQ(depth.IsAcceptableInput(c.text), c.acceptable) << c.text;

    ZtDigitalValue facc;  // "FACC点上调": two decimals, -2 to 5
    facc.SetDotPlaces(2);
    facc.SetDeltaAndRange(0.01, 5, -2);
    // With a minimum below zero, a sign is allowed, even on its own while typing.
    EXPECT_TRUE(facc.IsAcceptableInput("-1.5"));
    EXPECT_TRUE(facc.IsAcceptableInput("-"));

    ZtDigitalValue count;  // no decimals: no point at all
    count.SetDotPlaces(0);
    // With zero decimals, a point is refused outright.
    EXPECT_FALSE(count.IsAcceptableInput("3."));
}

TEST(DigitalValue, ConfirmingClampsRoundsAndKeepsValueOnUnfinishedText)
{
    ZtDigitalValue v;
    v.SetDotPlaces(1);
    v.SetDeltaAndRange(0.1, 10, 0.1);
    v.SetInit(0.5);
    // Commit returns true and clamps: 25 becomes the maximum 10, and 0 becomes the minimum 0.1.
    EXPECT_TRUE(v.Commit("25"));
    EXPECT_DOUBLE_EQ(v.Value(), 10.0) << "above the maximum";
    EXPECT_TRUE(v.Commit("0"));
    EXPECT_DOUBLE_EQ(v.Value(), 0.1) << "below the minimum";
    // Empty text returns false and leaves the value alone.
    EXPECT_FALSE(v.Commit(""));
    EXPECT_DOUBLE_EQ(v.Value(), 0.1) << "empty text keeps the value";
    // For refused text, ValueOf gives back the current value instead of a parse of the text.
    EXPECT_DOUBLE_EQ(v.ValueOf("3.14"), 0.1) << "too many decimals: refused, the value is kept";
    EXPECT_DOUBLE_EQ(v.ValueOf("3.2"), 3.2);
    // A range given the wrong way round is taken the right way.
    ZtDigitalValue w;
    // The minimum and maximum are passed swapped (-5 and 5) and are stored in the right order.
    w.SetDeltaAndRange(1, -5, 5);
    EXPECT_DOUBLE_EQ(w.Minimum(), -5);
    EXPECT_DOUBLE_EQ(w.Maximum(), 5);
    // Zero never shows as "-0".
    ZtDigitalValue z;
    z.SetDotPlaces(1);
    // -0.01 rounded to one decimal gives "-0.0" before the sign is dropped.
    z.SetInit(-0.01);
    EXPECT_EQ(z.Text(), "0.0");
}

// ---------------------------------------------------------------- button bar arithmetic

TEST(MetroBarLayout, ButtonsStandOneStepApartAlongTheBar)
{
    // In a horizontal bar, button i starts at x = 42 × i. Index 2 is at 84, and four buttons make
    // a bar 168 long.
    ZtMetroBarLayout h(42, 42);
    for (UINT id : {1145u, 1148u, 1149u, 1151u}) h.AddButton(id, 0, "", 0);
    EXPECT_EQ(h.ButtonRect(2), QRect(84, 0, 42, 42));
    EXPECT_EQ(h.BarSize(), QSize(168, 42));
    // FindIndexByID gives the button's position in the bar, or -1 for an unknown id.
    EXPECT_EQ(h.FindIndexByID(1149), 2);
    EXPECT_EQ(h.FindIndexByID(9999), -1);

    ZtMetroBarLayout v(64, 64);
    v.SetOrientation(ZtMetroBarLayout::LAYOUT_VERTICAL);
    for (int i = 0; i < 10; ++i) v.AddButton(1000 + i, 0, "", 0);
    // Vertically, index 3 starts at y = 3 × 64 = 192.
    EXPECT_EQ(v.ButtonRect(3), QRect(0, 192, 64, 64));
    // Given a length, BarSize uses it along the bar (320) instead of the 640 that ten buttons
    // would take.
    EXPECT_EQ(v.BarSize(64 * 5), QSize(64, 320));
    // y = 200 falls in 192 to 256, so it hits index 3. x = 70 is past the 64-wide bar, so nothing
    // is hit.
    EXPECT_EQ(v.HitTest(QPoint(10, 200)), 3);
    EXPECT_EQ(v.HitTest(QPoint(70, 200)), -1);
}

TEST(MetroBarLayout, HidingPackingAndResetting)
{
    // The caption bar's collapse: upload (index 3) and settings (index 4) hidden, the rest packed.
    ZtMetroBarLayout bar(30, 30);
    for (int i = 0; i < 7; ++i) bar.AddButton(2000 + i, 0, "", 0);
    bar.Hide(3);
    bar.Hide(4);
    EXPECT_FALSE(bar.IsShown(3));
    EXPECT_EQ(bar.NaturalLength(), 7 * 30) << "hidden buttons keep their place until packed";
    // Packing moves the shown buttons together: 5 goes to slot 3 (x = 90) and 6 to slot 4 (x =
    // 120), and the length becomes 150.
    bar.PackShown();
    EXPECT_EQ(bar.ButtonRect(5).x(), 3 * 30);
    EXPECT_EQ(bar.ButtonRect(6).x(), 4 * 30);
    EXPECT_EQ(bar.NaturalLength(), 5 * 30);
    // x = 95 lies in 90 to 120, where button 5 now sits.
    EXPECT_EQ(bar.HitTest(QPoint(95, 5)), 5);
    // ResetAll shows every button again and puts each back at its own index.
    bar.ResetAll();
    EXPECT_TRUE(bar.IsShown(3));
    EXPECT_EQ(bar.ButtonRect(6).x(), 6 * 30);
}

TEST(MetroBarLayout, ScrollingColumnPlacesButtonsOnOffsets)
{
    // Left tool bar, 64-pixel buttons, V = 5 visible slots: up button, three
    // tool buttons, down button.
    ZtMetroBarLayout bar(64, 64);
    bar.SetOrientation(ZtMetroBarLayout::LAYOUT_VERTICAL);
    for (int i = 0; i < 10; ++i) bar.AddButton(1200 + i, 0, "", 0);
    // With V = 5, first is 1 and last is 1 + 5 - 3 = 3. Buttons 1 to 3 are the tool buttons, and 0
    // and 9 are the up and down buttons.
    const int V = 5, first = 1, last = first + V - 3;
    for (int i = 1; i < first; ++i) bar.Hide(i);
    // The first loop hides nothing because first is 1. This one hides buttons 4 to 8.
    for (int i = last + 1; i <= 8; ++i) bar.Hide(i);
    bar.PlaceOnOffset(0, 0);
    // The down button goes to the last slot, at 4 × 64 = 256. The tool buttons take 64, 128 and
    // 192.
    bar.PlaceOnOffset(9, (V - 1) * 64);
    for (int j = first; j <= last; ++j) bar.PlaceOnOffset(j, (j - first + 1) * 64);
    // y = 261 is in the last slot, which holds button 9. y = 133 is in 128 to 192, which holds
    // button 2.
    EXPECT_EQ(bar.HitTest(QPoint(5, 64 * 4 + 5)), 9);
    EXPECT_EQ(bar.HitTest(QPoint(5, 64 * 2 + 5)), 2);
    EXPECT_EQ(bar.NaturalLength(), V * 64);
    int shown = 0;
    for (int i = 0; i < bar.Count(); ++i) shown += bar.IsShown(i);
    // The buttons shown are 0, 1, 2, 3 and 9: five in all.
    EXPECT_EQ(shown, V);
}

// ---------------------------------------------------------------- user-interface disabling

TEST(UIDisable, NestedDisablesNeedAsManyEnables)
{
    ZtUIDisableCount count;
    // Apply returns whether the interface is enabled afterwards. Each false raises the count and
    // each true lowers it.
    EXPECT_FALSE(count.Apply(false));
    EXPECT_FALSE(count.Apply(false));
    EXPECT_FALSE(count.Apply(true)) << "two disables, one enable: still disabled";
    EXPECT_TRUE(count.Apply(true));
    // At zero the count stays at zero, so the next disable brings it to 1 and returns false.
    EXPECT_TRUE(count.Apply(true)) << "a surplus enable does nothing";
    EXPECT_EQ(count.Count(), 0);
    EXPECT_FALSE(count.Apply(false)) << "and is not banked for later";
}

TEST(UIDisable, HoldGivesBackOnlyWhatItTook)
{
    std::vector<bool> calls;
    auto enableUI = [&](bool e) { calls.push_back(e); };
    {
        // A hold that never disabled anything calls nothing when it is destroyed.
        ZtUIDisableHold never(enableUI);  // a dialog destroyed without being shown
    }
    EXPECT_TRUE(calls.empty());
    {
        ZtUIDisableHold hold(enableUI);
        // Two Disable calls pass false once, and two Release calls pass true once. The destructor
        // adds nothing after the release.
        hold.Disable();
        hold.Disable();
        EXPECT_TRUE(hold.IsHeld());
        hold.Release();
        hold.Release();
    }
    EXPECT_EQ(calls, (std::vector<bool>{false, true}));
    calls.clear();
    {
        ZtUIDisableHold hold(enableUI);
        hold.Disable();
    }
    EXPECT_EQ(calls, (std::vector<bool>{false, true})) << "the destructor gives back a held disable";
}

// ---------------------------------------------------------------- wide text

TEST(MainPage, WideToNarrowNeverOverflowsNorCutsACharacter)
{
    char buf[8];
    EXPECT_STREQ(ZtMainPage::w2c(buf, L"abc", sizeof buf), "abc");
    // "牙齿" is six UTF-8 bytes; with room for 7 bytes plus the end both fit.
    EXPECT_STREQ(ZtMainPage::w2c(buf, L"牙齿", sizeof buf), "牙齿");
    // "牙齿x" needs 7 bytes + end = 8: fits exactly; one more character does not.
    EXPECT_STREQ(ZtMainPage::w2c(buf, L"牙齿xy", sizeof buf), "牙齿x");
    char small[5];
    // "a" takes 1 byte and the next character 3, plus the end byte, which fills all 5 bytes.
    EXPECT_STREQ(ZtMainPage::w2c(small, L"a牙齿", sizeof small), "a牙") << "the second character would be cut";
    // A null source gives an empty string.
    EXPECT_STREQ(ZtMainPage::w2c(small, nullptr, sizeof small), "");
}
