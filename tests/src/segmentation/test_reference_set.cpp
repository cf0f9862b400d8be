#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReferenceSet.h"
#include "SegFixtures.h"
#include "ZtModel.h"
#include "ZtUndoData.h"

using namespace segtest;

namespace {

// What the view saw of an undo, in order.
struct SeenView
{
    std::vector<std::string> calls;
    ztseg::ReferenceSet::Restored last;
    ztseg::ReferenceSet::View View(const ZtToothRefStore& refs)
    {
        return {[this, &refs](int id) {
                    // Let go while the reference is still as the command left it.
                    calls.push_back("letGo " + std::to_string(id) + (refs.Get(id) ? " held" : " none"));
                },
                [this, &refs](const ztseg::ReferenceSet::Restored& what) {
                    calls.push_back("restored " + std::to_string(what.id) + (refs.Get(what.id) ? " held" : " none"));
                    last = what;
                }};
    }
};

ZtToothRef SideRef(int fdi, ZtJaw* jaw, std::vector<int> side)
{
    ZtToothRef ref(ZtFDI(fdi), jaw);
    for (int v : side) ref.GetToothSide()->AddRefVtx(jaw->GetVertex(v), ZtVector(0, 0, -1));
    return ref;
}

}  // namespace

// A command's record gives back the tooth's reference as it was before the
// command: its content in the same object when the tooth still has one, a
// new one when the command took it away, none when the command made it;
// the view lets go of the tooth before the change and is handed the tooth,
// its row, its kind and the place after it.
TEST(ReferenceSet, UndoGivesTheToothsReferenceAndThePlaceBackThroughTheSet)
{
    struct Case
    {
        const char* name;
        std::vector<int> before;  // side points before the command; empty with `absentBefore`
        bool absentBefore;
        bool absentAfter;          // the command took the reference away
    } cases[] = {
        {"a point added to a held reference", {3}, false, false},
        {"a reference cleared", {3, 4}, false, true},
        {"a reference made by the first click", {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZtModel model;
        ZtJaw* jaw = AddGridJaw(model, Range(4), Range(4));
        ZtToothRefStore& refs = model.GetReferences();
        ztseg::ReferenceSet set(refs);
        SeenView seen;
        set.SetView(seen.View(refs));

        ZtToothRef* live = nullptr;
        if (!c.absentBefore) {
            refs.Add(std::make_unique<ZtToothRef>(SideRef(1121, jaw, c.before)));
            live = refs.Get(1121);
        }
        ztseg::ReferenceSet::Place place;
        place.currentId = 12;
        place.currentSupernumerary = false;
        place.step = 0;
        std::unique_ptr<ZtUndoData> record = set.Record(1121, true, live, 5, place);

        // The command.
        if (c.absentAfter) {
            refs.Remove(1121);
        } else if (live) {
            live->GetToothSide()->AddRefVtx(jaw->GetVertex(9), ZtVector(0, 0, -1));
        } else {
            refs.Add(std::make_unique<ZtToothRef>(SideRef(1121, jaw, {9})));
        }
        ZtToothRef* afterCommand = refs.Get(1121);

        record->Undo();
        ZtToothRef* back = refs.Get(1121);
        if (c.absentBefore) {
            EXPECT_EQ(back, nullptr);
        } else {
            ASSERT_NE(back, nullptr);
            EXPECT_TRUE(*back == SideRef(1121, jaw, c.before));
            if (afterCommand) EXPECT_EQ(back, afterCommand) << "what points at the reference stays valid";
        }
        const std::string held = c.absentAfter ? " none" : " held";
        EXPECT_EQ(seen.calls, (std::vector<std::string>{"letGo 1121" + held,
                                                        std::string("restored 1121") + (c.absentBefore ? " none" : " held")}));
        EXPECT_EQ(seen.last.id, 1121);
        EXPECT_TRUE(seen.last.supernumerary);
        ASSERT_TRUE(seen.last.kind.has_value());
        EXPECT_EQ(*seen.last.kind, 5);
        EXPECT_EQ(seen.last.place.currentId, 12);
    }
}

// The record is a copy: a change after it was taken does not leak into what
// it gives back, and it holds the set alone (the view can change between the
// command and its undo).
TEST(ReferenceSet, RecordHoldsACopyAndTheSetNotTheView)
{
    ZtModel model;
    ZtJaw* jaw = AddGridJaw(model, Range(4), Range(4));
    ZtToothRefStore& refs = model.GetReferences();
    ztseg::ReferenceSet set(refs);
    refs.Add(std::make_unique<ZtToothRef>(SideRef(11, jaw, {1})));
    std::unique_ptr<ZtUndoData> record = set.Record(11, false, refs.Get(11), std::nullopt, {});
    refs.Get(11)->GetToothSide()->AddRefVtx(jaw->GetVertex(2), ZtVector(0, 0, -1));
    SeenView later;
    set.SetView(later.View(refs));
    record->Undo();
    EXPECT_EQ(refs.Get(11)->GetToothSide()->RefVertices().Size(), 1);
    EXPECT_EQ(later.calls.size(), 2u);
    EXPECT_FALSE(later.last.kind.has_value());
}
