// The tooth reference page without a display: its model (lookups, finishing
// the current reference, Apply and RevertAll, supernumerary teeth), the tooth
// chart (layout, states, menus, Space, a case of the lower jaw only) and the
// editing by clicks in a scripted 3D view (undo records, the next tooth, the
// vertex menu's distance rule, the keys).
#include <cmath>
#include <limits>

#include <QPoint>

#include "ReferenceStuff.h"
#include "ToothChartTables.h"
#include "ToothReferenceFixtures.h"
#include "ToothSideGeometry.h"
#include "ZtNurbsCurve.h"
#include "ZtAuxObjects.h"
#include "ZtTriangleTree.h"

using namespace toothreffx;
using namespace toothchart;

namespace {

// A complete reference of a labelled tooth (the crown-cut fixtures' placement).
std::unique_ptr<ZtToothRef> Complete(const toothcut::LabelledJaw& jaw, int fdi)
{
    return teethcutfx::CompleteReference(jaw, fdi);
}

}  // namespace

// ----- layout as pure functions ---------------------------------------------------------------

TEST(ToothChartLayout, ButtonsFollowTheArchStepByStep)
{
    const auto up = ChartButtonCorners(true);
    EXPECT_EQ(up[0], QPoint(10, 342));
    EXPECT_EQ(up[1], QPoint(11, 313));
    EXPECT_EQ(up[8], QPoint(10 + 1 + 3 + 6 + 7 + 11 + 20 + 23 + 29, 342 - 29 - 30 - 25 - 25 - 22 - 15 - 6));
    EXPECT_EQ(up[15], QPoint(184, 342));
    const auto low = ChartButtonCorners(false);
    EXPECT_EQ(low[0], QPoint(15, 195));
    EXPECT_EQ(low[15].y(), 195 + 31 + 30 + 30 + 23 + 18 + 8 + 2 + 0 - 3 - 8 - 19 - 24 - 32 - 31 - 31);
    // Supernumerary buttons: moved by the jaw's offset, 0.8 of the size, truncated.
    EXPECT_EQ(SupernumeraryRect(0, true, QRect(10, 342, 26, 26)), QRect(32, 334, 20, 20));
    EXPECT_EQ(SupernumeraryRect(14, false, QRect(100, 200, 27, 23)), QRect(85, 183, 21, 18));
    EXPECT_EQ(SupernumeraryRect(15, true, QRect(0, 0, 20, 20)), QRect());
}

TEST(ToothChartLayout, KindLabelsAndPointer)
{
    // An implant 16 (slot 2) shows "I" at its button's top right corner moved by (-35, 6).
    const QRect b(40, 280, 26, 26);
    const KindLabel implant = KindLabelOf(2, TOOTH_KIND_IMPLANT, b);
    EXPECT_TRUE(implant.shown);
    EXPECT_EQ(implant.letter, 'I');
    EXPECT_EQ(implant.at, QPoint(66 - 35, 280 + 6));
    // Tooth 21 (slot 8) marked deciduous shows 61 from its left edge.
    const KindLabel deciduous = KindLabelOf(8, TOOTH_KIND_DECIDUOUS, b);
    EXPECT_EQ(deciduous.number, 61);
    EXPECT_EQ(deciduous.at, QPoint(40 + 5, 280 - 15));
    EXPECT_EQ(KindLabelOf(8, TOOTH_KIND_PORCELAIN, b).letter, 'P');
    EXPECT_FALSE(KindLabelOf(8, TOOTH_KIND_NORMAL, b).shown);

    std::array<QPoint, 3> c;
    // Permanent row, left half: left + x of T0/T1/T2 entry i.
    ASSERT_TRUE(PointerCorners(0, true, false, b, c));
    EXPECT_EQ(c[0], QPoint(40 - 9, 280 + 11));
    EXPECT_EQ(c[2], QPoint(40 - 9, 280 + 20));
    // Right half of the lower jaw: right - x of entry 23 - i (entry 13 of T0 is (-5, 27)).
    ASSERT_TRUE(PointerCorners(10, false, false, b, c));
    EXPECT_EQ(c[0], QPoint(66 + 5, 280 + 27));
    // Supernumerary row with its offsets (index 4 upper: (-4, 15); entry 4 of T1 is (0, 5)).
    ASSERT_TRUE(PointerCorners(4, true, true, b, c));
    EXPECT_EQ(c[1], QPoint(66 - 0 - 4, 280 + 5 + 15));
    EXPECT_FALSE(PointerCorners(15, true, true, b, c)) << "index 15 has no supernumerary button";
    EXPECT_FALSE(PointerCorners(-1, true, false, b, c));
}

TEST(ToothChartLayout, SlotPictures)
{
    struct Case
    {
        int slot, kind, state;
        UINT image;
        bool enabled, treated;
    };
    const Case cases[] = {
        {7, TOOTH_KIND_NORMAL, SLOT_DONE, 737, true, true},
        {8, TOOTH_KIND_NORMAL, SLOT_FACC_FIXED, 834, true, false},
        {29, TOOTH_KIND_MISSING, SLOT_ABSENT, 759, false, false},
        {2, TOOTH_KIND_IMPLANT, SLOT_EMPTY, 796, true, false},
        {3, TOOTH_KIND_PORCELAIN, SLOT_DONE, 765, true, true},
        {8, TOOTH_KIND_DECIDUOUS, SLOT_EMPTY, 897, true, false},
        {5, TOOTH_KIND_MISSING, SLOT_EMPTY, 1234, true, false},  // no set of its own: the picture stays
    };
    for (const Case& c : cases) {
        const SlotLook look = LookOfSlot(c.slot, c.kind, c.state, 1234);
        EXPECT_EQ(look.image, c.image) << c.slot << " " << c.kind << " " << c.state;
        EXPECT_EQ(look.enabled, c.enabled) << c.slot;
        EXPECT_EQ(look.treated, c.treated) << c.slot;
    }
}

// ----- the page model ---------------------------------------------------------------------------

class ToothRefPage : public ToothRefTest
{
};

TEST_F(ToothRefPage, Lookups)
{
    MakeCase();
    Open();
    struct Case
    {
        int index;
        bool upper;
        int fdi, supernumeraryId;
    };
    for (const Case& c : {Case{0, true, 18, 1817}, Case{7, true, 11, 1121}, Case{8, true, 21, 2122},
                          Case{15, true, 28, 2828}, Case{0, false, 48, 4847}, Case{7, false, 41, 4131},
                          Case{-1, true, -1, -1}, Case{16, false, -1, -1}}) {
        EXPECT_EQ(toothchart::FdiAt(c.index, c.upper), c.fdi) << c.index;
        EXPECT_EQ(toothchart::SupernumeraryFdiAt(c.index, c.upper).GetID(), c.supernumeraryId) << c.index;
    }
    EXPECT_EQ(toothchart::SlotOfId(41, false), 23);
    EXPECT_EQ(toothchart::SlotOfId(1121, true), 7);
    EXPECT_EQ(toothchart::SlotOfId(1121, false), -1);
    EXPECT_EQ(toothchart::SlotOfId(99, false), -1);
    page->SetCurrentIndex(7, true);
    EXPECT_EQ(page->CurrentId(), 1121);
    page->SetCurrentIndex(7, false);
    EXPECT_EQ(page->CurrentId(), 11);
    page->SetCurrentIndex(-1, false);
    EXPECT_EQ(page->CurrentId(), -1);
}

TEST_F(ToothRefPage, OpensOnACaseWithoutReferences)
{
    MakeCase();
    page = std::make_unique<ToothReferencePage>(host);
    page->Open();
    EXPECT_EQ(host.lockDepth, 0) << "the page can be left while the workers run";
    EXPECT_EQ(host.selectTypes, std::vector<std::uint64_t>{8});
    ASSERT_FALSE(host.wholeJaws.empty());
    EXPECT_EQ(host.wholeJaws.front(), std::make_pair(false, true));
    // A click before the start-up has ended makes nothing.
    ClickVertex(Jaw(true)->GetVertex(0), ZtVector(0, 0, 1));
    EXPECT_EQ(host.model.GetReferences().Size(), 0);
    EXPECT_FALSE(page->OnCommand(ID_CLEAR));
    while (!page->OnStartupTick()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(host.lockDepth, 0);
    EXPECT_TRUE(ZtFindJawParameters(*Jaw(true)));
    EXPECT_TRUE(ZtFindJawParameters(*Jaw(false)));
    for (int s = 0; s < kSlots; ++s) {
        EXPECT_EQ(page->PositionSlot(s).state, SLOT_EMPTY) << s;
        EXPECT_TRUE(page->PositionSlot(s).enabled) << s;
        EXPECT_EQ(page->SupernumerarySlot(s).state, SLOT_ABSENT) << s;
        EXPECT_FALSE(page->SupernumerarySlot(s).enabled) << s;
    }
    EXPECT_TRUE(page->IsUpperShown());
    EXPECT_EQ(page->GetCurrentIndex(), 0);
    EXPECT_EQ(page->Set().GetPlace().step, STEP_TOOTH_SIDE);
    EXPECT_TRUE(Jaw(true)->IsVisible());
    EXPECT_FALSE(Jaw(false)->IsVisible());
    page->Close();
    EXPECT_FALSE(ZtFindJawParameters(*Jaw(true))) << "the page's end drops the jaws' data";
}

TEST_F(ToothRefPage, FinishCurrentStuffDropsOrTrimsTheUnfinishedReference)
{
    MakeCase();
    host.model.GetReferences().Add(Complete(upper, 12));
    // 13 with its FACC fixed but no feature points.
    std::unique_ptr<ZtToothRef> ref13 = Complete(upper, 13);
    ref13->ClearFeaturePoints();
    host.model.GetReferences().Add(std::move(ref13));
    Open();
    // A reference with only one tooth-side point goes.
    const auto points = SidePoints(14);
    page->ChartLButtonDown(IndexOf(14), -1);
    ClickVertex(points[0].first, points[0].second);
    ASSERT_NE(host.model.GetReferences().Get(14), nullptr);
    page->Set().FinishCurrent();
    EXPECT_EQ(host.model.GetReferences().Get(14), nullptr);
    EXPECT_EQ(page->FindStuff(14), nullptr);
    // FACC without feature points: FACC, mid curve and feature points are cleared, the side stays.
    page->ChartLButtonDown(IndexOf(13), -1);
    page->Set().FinishCurrent();
    const ZtToothRef* r13 = host.model.GetReferences().Get(13);
    ASSERT_NE(r13, nullptr);
    EXPECT_EQ(r13->GetFacc()->RefVertices().Size(), 0);
    EXPECT_EQ(r13->GetMidCurve()->RefVertices().Size(), 0);
    EXPECT_TRUE(r13->HasToothSidePointFixed());
    EXPECT_EQ(page->FindStuff(13)->GetMarkers().size(), 2u) << "only the side markers are left";
    // A complete reference is left as it is.
    page->ChartLButtonDown(IndexOf(12), -1);
    const ZtToothRef before = *host.model.GetReferences().Get(12);
    page->Set().FinishCurrent();
    EXPECT_TRUE(*host.model.GetReferences().Get(12) == before);
}

TEST_F(ToothRefPage, ApplyHandsThePreviewsOnByToothId)
{
    MakeCase();
    Open();
    // Apply without a preview: a line saved before for a tooth it does not cut goes.
    host.model.GetSavedCutLines().Set(11, ZtCutLine(Jaw(true), ZtPoint(), ZtVector(0, 0, 1)));
    page->Apply();
    EXPECT_EQ(host.model.GetSavedCutLines().Get(11), nullptr);

    MarkTooth(11);
    WaitForBuilds();
    ASSERT_NE(page->Set().Previews().count(11), 0u);
    const ZtCutLine preview = page->Set().Previews().at(11).line;
    ASSERT_FALSE(preview.IsEmpty());
    // A supernumerary tooth between 11 and 21, with a preview of its own.
    page->ChartRButtonUp(-1, 7);
    page->OnCommand(ID_ADD_SUPERNUMERARY);
    EXPECT_EQ(page->CurrentId(), 1121);
    // Clicked on a crown of its own (21's here: two teeth clicked on one
    // crown would be named, not previewed).
    for (const auto& [v, ray] : SidePoints(21)) ClickVertex(v, ray);
    WaitForBuilds();
    ASSERT_NE(page->Set().Previews().count(1121), 0u);
    EXPECT_TRUE(page->Set().Previews().at(11).line == preview) << "the supernumerary tooth never replaces its neighbour's preview";
    EXPECT_EQ(host.model.GetReferences().Get(1121)->GetFDI(), 11);

    page->Apply();
    const ZtCutLine* saved11 = host.model.GetSavedCutLines().Get(11);
    ASSERT_NE(saved11, nullptr);
    EXPECT_EQ(saved11->GetBorderVtx(), page->Set().Previews().at(11).line.GetBorderVtx());
    EXPECT_NE(host.model.GetSavedCutLines().Get(1121), nullptr);
}

TEST_F(ToothRefPage, RevertAllGivesBackExactlyTheReferencesOfPageEntry)
{
    MakeCase();
    host.model.GetReferences().Add(Complete(upper, 12));
    // A supernumerary tooth after 11 that has a reference at entry.
    std::unique_ptr<ZtToothRef> super = Complete(upper, 11);
    super->SetFDI(ZtFDI(11, 21, 1));
    const ZtToothRef superAtEntry = *super;
    host.model.GetReferences().Add(std::move(super));
    const ZtToothRef twelveAtEntry = *host.model.GetReferences().Get(12);
    Open();
    EXPECT_EQ(page->SupernumerarySlot(7).state, SLOT_DONE);
    EXPECT_EQ(page->PositionSlot(7).state, SLOT_EMPTY) << "11 itself has no reference";

    // 12 marked missing, 13 given a new reference, the supernumerary tooth removed.
    page->ChartRButtonUp(IndexOf(12), -1);
    page->OnCommand(ID_MISSING);
    EXPECT_EQ(host.model.GetReferences().Get(12)->GetToothKind(), TOOTH_KIND_MISSING);
    MarkTooth(13);
    page->ChartRButtonUp(-1, 7);
    page->OnCommand(ID_REMOVE_SUPERNUMERARY);
    EXPECT_EQ(host.model.GetReferences().Get(1121), nullptr);
    WaitForBuilds();

    page->RevertAll();
    const auto all = host.model.GetReferences().GetAll();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(*all.at(12) == twelveAtEntry);
    EXPECT_TRUE(*all.at(1121) == superAtEntry);
    EXPECT_EQ(all.count(11), 0u) << "the supernumerary copy never lands on its neighbour";
    EXPECT_EQ(all.count(13), 0u);
}

// ----- the chart ---------------------------------------------------------------------------------

TEST_F(ToothRefPage, ChartStatesFromTheReferences)
{
    MakeCase();
    host.model.GetReferences().Add(Complete(upper, 11));
    std::unique_ptr<ZtToothRef> r21 = Complete(upper, 21);
    r21->ClearFeaturePoints();
    host.model.GetReferences().Add(std::move(r21));
    auto missing = std::make_unique<ZtToothRef>(ZtFDI(36), Jaw(false));
    missing->SetToothKind(TOOTH_KIND_MISSING);
    host.model.GetReferences().Add(std::move(missing));
    auto implant = std::make_unique<ZtToothRef>(ZtFDI(16), Jaw(true));
    implant->SetToothKind(TOOTH_KIND_IMPLANT);
    host.model.GetReferences().Add(std::move(implant));
    Open();
    EXPECT_EQ(page->PositionSlot(7).image, 737u);
    EXPECT_TRUE(page->PositionSlot(7).treated);
    EXPECT_EQ(page->PositionSlot(8).image, 834u);
    EXPECT_EQ(page->PositionSlot(29).state, SLOT_ABSENT);
    EXPECT_FALSE(page->PositionSlot(29).enabled);
    EXPECT_EQ(page->PositionSlot(2).image, 796u);
    EXPECT_EQ(page->Set().KindOf(16), TOOTH_KIND_IMPLANT);
    EXPECT_EQ(page->Set().KindOf(36), TOOTH_KIND_MISSING);
    // A missing tooth gets no display.
    EXPECT_EQ(page->FindStuff(36), nullptr);
    EXPECT_NE(page->FindStuff(11), nullptr);
}

TEST_F(ToothRefPage, MenusByKindAndTheirCommands)
{
    MakeCase();
    Open();
    struct Case
    {
        int chart, supernumerary, popup;
    };
    // Normal tooth, then the same after each kind change.
    EXPECT_EQ(page->ChartRButtonUp(IndexOf(14), -1).popup, POPUP_KIND);
    page->OnCommand(ID_IMPLANT);
    EXPECT_EQ(page->Set().KindOf(14), TOOTH_KIND_IMPLANT);
    EXPECT_EQ(page->PositionSlot(4).image, IDB_IMPLANT + 4);
    EXPECT_EQ(page->ChartRButtonUp(IndexOf(14), -1).popup, POPUP_RESTORE_KIND);
    page->OnCommand(ID_RESTORE_KIND);
    EXPECT_EQ(page->Set().KindOf(14), TOOTH_KIND_NORMAL);
    page->ChartRButtonUp(IndexOf(21), -1);
    page->OnCommand(ID_DECIDUOUS);
    EXPECT_EQ(page->Set().KindOf(21), TOOTH_KIND_DECIDUOUS);
    page->ChartRButtonUp(IndexOf(22), -1);
    page->OnCommand(ID_CROWN);
    EXPECT_EQ(page->Set().KindOf(22), TOOTH_KIND_PORCELAIN);
    page->ChartRButtonUp(IndexOf(14), -1);
    page->OnCommand(ID_MISSING);
    EXPECT_EQ(page->ChartRButtonUp(IndexOf(14), -1).popup, POPUP_RESTORE_MISSING) << "a missing tooth offers 恢复";
    page->OnCommand(ID_RESTORE_MISSING);
    EXPECT_EQ(host.model.GetReferences().Get(14), nullptr);
    EXPECT_EQ(page->PositionSlot(4).state, SLOT_EMPTY);
    EXPECT_EQ(page->GetCurrentIndex(), 4);
    // Supernumerary buttons: disabled offers +多生牙, enabled -多生牙.
    EXPECT_EQ(page->ChartRButtonUp(-1, 3).popup, POPUP_ADD_SUPERNUMERARY);
    page->OnCommand(ID_ADD_SUPERNUMERARY);
    EXPECT_TRUE(page->SupernumerarySlot(3).enabled);
    EXPECT_TRUE(page->IsSupernumeraryRow());
    EXPECT_EQ(page->CurrentId(), 1514);
    EXPECT_EQ(page->ChartRButtonUp(-1, 3).popup, POPUP_REMOVE_SUPERNUMERARY);
    page->OnCommand(ID_REMOVE_SUPERNUMERARY);
    EXPECT_FALSE(page->SupernumerarySlot(3).enabled);
    // A right click away from every button shows nothing and changes nothing.
    EXPECT_EQ(page->ChartRButtonUp(-1, -1).popup, -1);
    page->OnCommand(ID_MISSING);
    EXPECT_EQ(host.model.GetReferences().Size(), 0);
}

TEST_F(ToothRefPage, ARightClickNeverChangesTheCurrentTooth)
{
    MakeCase();
    Open();
    page->ChartLButtonDown(IndexOf(13), -1);
    const int id = page->CurrentId();
    page->ChartRButtonUp(-1, 9);
    EXPECT_EQ(page->CurrentId(), id);
    EXPECT_FALSE(page->IsSupernumeraryRow());
}

TEST_F(ToothRefPage, MarkingTheCurrentToothMissingMovesOnAndUndoBringsItBack)
{
    MakeCase();
    host.model.GetReferences().Add(Complete(lower, 36));
    Open();
    page->OnCommand(ID_LOWER_JAW);
    page->ChartLButtonDown(IndexOf(36), -1);
    ASSERT_EQ(page->CurrentId(), 36);
    EXPECT_EQ(page->Set().GetPlace().step, STEP_DONE);
    page->ChartRButtonUp(IndexOf(36), -1);
    page->OnCommand(ID_MISSING);
    EXPECT_EQ(page->CurrentId(), 37) << "on to the next tooth lacking a tooth side";
    EXPECT_EQ(host.undo.Size(), 1u);
    page->Undo();
    const ZtToothRef* r = host.model.GetReferences().Get(36);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->IsComplete());
    EXPECT_EQ(r->GetToothKind(), TOOTH_KIND_NORMAL);
    EXPECT_EQ(page->PositionSlot(29).state, SLOT_DONE);
    EXPECT_EQ(page->CurrentId(), 36) << "the tooth current before is current again";
    EXPECT_NE(page->GetCurrentStuff(), nullptr);
}

TEST_F(ToothRefPage, SpaceWrapsRoundTheJaw)
{
    MakeCase();
    Open();
    page->SetCurrentIndex(14, false);
    page->SpaceCallback();
    EXPECT_EQ(page->GetCurrentIndex(), 15);
    page->SpaceCallback();
    EXPECT_EQ(page->GetCurrentIndex(), -1) << "no tooth is current after the last";
    page->SpaceCallback();
    EXPECT_EQ(page->GetCurrentIndex(), 0);
    // Space from the supernumerary row's last button leaves the row with no tooth current.
    page->SetCurrentIndex(15, true);
    page->SpaceCallback();
    EXPECT_EQ(page->GetCurrentIndex(), -1);
    EXPECT_FALSE(page->IsSupernumeraryRow());
}

TEST_F(ToothRefPage, ACaseWithTheLowerJawOnly)
{
    MakeCase(false, true);
    Open();
    EXPECT_FALSE(page->IsUpperShown());
    EXPECT_FALSE(page->IsUpperRadioEnabled());
    EXPECT_TRUE(page->IsLowerRadioEnabled());
    EXPECT_TRUE(Jaw(false)->IsVisible());
    EXPECT_EQ(page->CurrentId(), 48);
    page->OnCommand(ID_UPPER_JAW);
    EXPECT_FALSE(page->IsUpperShown()) << "there is no upper jaw to show";
    MarkTooth(46);
    EXPECT_NE(host.model.GetReferences().Get(46), nullptr);
}

TEST_F(ToothRefPage, AJawChangeClearsTheUndoStack)
{
    MakeCase();
    Open();
    MarkTooth(11);
    WaitForBuilds();
    EXPECT_EQ(host.undo.Size(), 2u);
    page->OnCommand(ID_LOWER_JAW);
    EXPECT_EQ(host.undo.Size(), 0u);
    EXPECT_FALSE(page->IsUpperShown());
    EXPECT_FALSE(Jaw(true)->IsVisible());
    EXPECT_TRUE(Jaw(false)->IsVisible());
    page->Undo();
    EXPECT_NE(host.model.GetReferences().Get(11), nullptr) << "undo reaches nothing across a jaw change";
    // G changes back.
    EXPECT_TRUE(page->OnKeyDown('G', false));
    EXPECT_TRUE(page->IsUpperShown());
}

// ----- editing by clicks ---------------------------------------------------------------------------

TEST_F(ToothRefPage, ClicksMakeTheToothSideAndUndoTakesThemBack)
{
    MakeCase();
    Open();
    page->ChartRButtonUp(IndexOf(11), -1);
    page->OnCommand(ID_CROWN);
    page->ChartLButtonDown(IndexOf(11), -1);
    const auto points = SidePoints(11);
    ClickVertex(points[0].first, points[0].second);
    ZtToothRef* ref = host.model.GetReferences().Get(11);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->GetOwnJaw(), Jaw(true));
    EXPECT_EQ(ref->GetToothKind(), TOOTH_KIND_PORCELAIN) << "the kind from the chart";
    ASSERT_NE(page->FindStuff(11), nullptr);
    EXPECT_EQ(page->FindStuff(11)->GetMarkers().size(), 1u);
    ASSERT_EQ(host.undo.Size(), 1u);
    // The same point again is refused and leaves no record.
    ClickVertex(points[0].first, points[0].second);
    EXPECT_EQ(host.undo.Size(), 1u);
    // The second point fixes the side: in progress while the preview that
    // proposes the rest is built, the next tooth current; done once it is.
    ClickVertex(points[1].first, points[1].second);
    EXPECT_TRUE(ref->HasToothSidePointFixed());
    EXPECT_EQ(page->PositionSlot(7).state, SLOT_FACC_FIXED);
    EXPECT_FALSE(page->PositionSlot(7).treated);
    EXPECT_EQ(page->CurrentId(), 21);
    ASSERT_EQ(host.undo.Size(), 2u);
    WaitForBuilds();
    EXPECT_EQ(page->Set().Previews().count(11), 1u);
    EXPECT_TRUE(ref->IsComplete());
    EXPECT_EQ(page->PositionSlot(7).state, SLOT_DONE);
    EXPECT_TRUE(page->PositionSlot(7).treated);

    // First undo: 11 current again with its one-point side, its slot from that reference, no preview.
    page->Undo();
    EXPECT_EQ(page->CurrentId(), 11);
    EXPECT_EQ(ref->GetToothSide()->RefVertices().Size(), 1);
    EXPECT_EQ(page->PositionSlot(7).state, SLOT_EMPTY);
    EXPECT_EQ(page->Set().Previews().count(11), 0u);
    EXPECT_EQ(page->FindStuff(11)->GetMarkers().size(), 1u);
    // Second undo: the reference and its display are gone.
    page->Undo();
    EXPECT_EQ(host.model.GetReferences().Get(11), nullptr);
    EXPECT_EQ(page->FindStuff(11), nullptr);
    EXPECT_EQ(host.undo.Size(), 0u);
}

// A click is read where it was pressed: the vertex the view picked under the
// press, or where it picked none the vertex of the face the press's ray
// meets; never the vertex the pointer hovered before (an earlier place the
// hover kept) nor where the release came.
struct PressCase
{
    const char* name;
    bool picked;        // the view picked a vertex under the press
    bool staleHover;    // the hover still holds the other side point
    bool releaseAway;   // the release comes elsewhere
};

class PressedClick : public ToothRefPage, public testing::WithParamInterface<PressCase>
{
};

TEST_P(PressedClick, TakesTheVertexUnderThePress)
{
    MakeCase();
    Open();
    page->ChartLButtonDown(IndexOf(11), -1);
    const auto points = SidePoints(11);
    ASSERT_EQ(points.size(), 2u);
    const Aim aim = AimAt(points[0].first.GetPos());
    ASSERT_GE(aim.face, 0);
    const QPoint screen = aim.screen;
    page->HoverVertex(GetParam().staleHover ? points[1].first : ZtVertex());
    Press(screen, GetParam().picked ? points[0].first : ZtVertex());
    page->LButtonDownCallback(screen);
    const QPoint release = GetParam().releaseAway ? QPoint(int(std::lround(points[1].first.GetPos().x)),
                                                           int(std::lround(points[1].first.GetPos().y)))
                                                  : screen;
    page->LButtonUpCallback(release);
    const ZtToothRef* ref = host.model.GetReferences().Get(11);
    ASSERT_NE(ref, nullptr);
    const auto side = ref->GetToothSide()->RefVertices().Items();
    ASSERT_EQ(side.size(), 1u);
    if (GetParam().picked) {
        EXPECT_EQ(side[0].id, points[0].first.GetVtxId());
    } else {
        const auto& face = Jaw(true)->GetFaceVtx(aim.face);
        EXPECT_NE(std::find(face.begin(), face.end(), side[0].id), face.end()) << "a vertex of the face under the press";
    }
    EXPECT_NE(side[0].id, points[1].first.GetVtxId());
    EXPECT_TRUE(host.tips.empty());
}

INSTANTIATE_TEST_SUITE_P(Page, PressedClick,
                         testing::Values(PressCase{"PickedUnderThePress", true, false, false},
                                         PressCase{"PickedWhileTheHoverIsElsewhere", true, true, false},
                                         PressCase{"PickedReleasedElsewhere", true, true, true},
                                         PressCase{"BetweenVerticesWhileTheHoverIsElsewhere", false, true, false},
                                         PressCase{"BetweenVerticesReleasedElsewhere", false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The step's hint says where to click and how many side points are in; a
// click the view picked no vertex for takes the vertex under it where its ray
// meets the shown jaw, and one that misses the jaw is told so.
TEST_F(ToothRefPage, TheHintGuidesTheSideClicksAndAClickOffTheJawIsTold)
{
    MakeCase();
    Open();
    page->SetCurrentIndex(-1, false);
    EXPECT_EQ(page->StepHint(), toothref::kPickToothHint);
    page->ChartLButtonDown(IndexOf(11), -1);
    const auto hintSays = [&](const std::string& tooth, int placed) {
        const std::string hint = page->StepHint();
        return hint.find("接触点") != std::string::npos && hint.find("牙位 " + tooth) != std::string::npos &&
               hint.find(std::to_string(placed) + "/2") != std::string::npos;
    };
    EXPECT_TRUE(hintSays("11", 0)) << page->StepHint();

    // Off the jaw: a tip, nothing made.
    page->HoverVertex({});
    host.ray = ZtVector(0, 0, 1);
    Press(QPoint(5000, 5000), {});
    page->LButtonDownCallback(QPoint(5000, 5000));
    page->LButtonUpCallback(QPoint(5000, 5000));
    // The tip names the tooth and its point; the hint keeps saying so.
    ASSERT_FALSE(host.tips.empty());
    EXPECT_NE(host.tips.back().find("牙位 11 的第 1 个牙侧点没有点上"), std::string::npos) << host.tips.back();
    EXPECT_EQ(host.tips.back(), page->MissedClickText());
    EXPECT_EQ(host.model.GetReferences().Get(11), nullptr);
    EXPECT_TRUE(hintSays("11", 0));
    EXPECT_NE(page->StepHint().find(page->MissedClickText()), std::string::npos) << page->StepHint();

    // On the jaw between vertices (none hovered): the vertex of the face the ray meets first.
    const auto points = SidePoints(11);
    ASSERT_EQ(points.size(), 2u);
    const ZtPoint at = points[0].first.GetPos();
    const Aim aim = AimAt(at);
    ASSERT_GE(aim.face, 0);
    const QPoint screen = aim.screen;
    const size_t tips = host.tips.size();
    page->HoverVertex({});
    Press(screen, {});
    page->LButtonDownCallback(screen);
    page->LButtonUpCallback(screen);
    EXPECT_EQ(host.tips.size(), tips) << "no tip for a click on the jaw";
    const ZtToothRef* ref = host.model.GetReferences().Get(11);
    ASSERT_NE(ref, nullptr);
    const auto side = ref->GetToothSide()->GetAllRefVtx();
    ASSERT_EQ(side.size(), 1u);
    const ZtVertex taken = side.begin()->first;
    const auto& face = Jaw(true)->GetFaceVtx(aim.face);
    EXPECT_NE(std::find(face.begin(), face.end(), taken.GetVtxId()), face.end()) << "a vertex of the face under the click";
    EXPECT_TRUE(hintSays("11", 1)) << page->StepHint();
    EXPECT_EQ(page->StepHint().find("没有点上"), std::string::npos) << "the miss is made good";

    // The rubber band towards the second point: the side's outline, laid on
    // the jaw; also when the view looks at the jaw through its open base (the
    // cursor ray the other way round).
    std::vector<ZtPoint> forward;
    for (const double way : {1.0, -1.0}) {
        const ZtPoint to = points[1].first.GetPos();
        const QPoint cursor(int(std::lround(to.x)), int(std::lround(to.y)));
        host.ray = (to - ZtPoint(cursor.x(), cursor.y(), 100)).Normalized() * way;
        page->GetWorkingSideTube()->SetPoints({});
        page->HoverVertex(points[1].first);
        page->MouseMoveCallback(cursor);
        ZtAuxPipeLine* band = page->GetWorkingSideTube();
        ASSERT_NE(band, nullptr);
        EXPECT_TRUE(band->IsVisible());
        ASSERT_FALSE(band->GetPoints().empty());
        const ZtTriangleTree tree(*Jaw(true));
        for (const ZtPoint& q : band->GetPoints()) {
            ZtTriangleTree::Nearest n;
            ASSERT_TRUE(tree.FindNearest(*Jaw(true), q, n));
            EXPECT_LT(std::sqrt(n.dist2), 0.3) << "the rubber band lies on the jaw";
        }
        // Round the crown: it reaches as far as the two points are apart.
        double reach = 0;
        for (const ZtPoint& q : band->GetPoints()) reach = std::max(reach, q.DistanceToPoint(at));
        EXPECT_GT(reach, at.DistanceToPoint(to)) << way;
        // Whichever way the view looks at the jaw, the same outline.
        if (way > 0) {
            forward = band->GetPoints();
        } else {
            ASSERT_EQ(band->GetPoints().size(), forward.size());
            for (size_t i = 0; i < forward.size(); ++i)
                EXPECT_LT(band->GetPoints()[i].DistanceToPoint(forward[i]), 1e-6) << i;
        }
    }

    // The second point: the side is fixed, the next tooth is current and the hint names it.
    ClickVertex(points[1].first, points[1].second);
    ASSERT_TRUE(ref->HasToothSidePointFixed());
    EXPECT_EQ(page->CurrentId(), 21);
    EXPECT_TRUE(hintSays("21", 0)) << page->StepHint();
    WaitForBuilds();
}

TEST_F(ToothRefPage, ARefusedFirstClickLeavesNoEmptyReference)
{
    MakeCase();
    Open();
    page->ChartLButtonDown(IndexOf(12), -1);
    // A click whose view ray is undefined (a degenerate view) fixes nothing.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ClickVertex(SidePoints(12)[0].first, ZtVector(nan, nan, nan));
    EXPECT_EQ(host.model.GetReferences().Get(12), nullptr);
    EXPECT_EQ(page->FindStuff(12), nullptr);
    EXPECT_EQ(page->GetCurrentStuff(), nullptr);
    EXPECT_EQ(host.undo.Size(), 0u);
    // A vertex of the other jaw is never hovered.
    page->HoverVertex(Jaw(false)->GetVertex(0));
    EXPECT_FALSE(page->GetHoverVertex().IsValid());
}

TEST_F(ToothRefPage, ClearAndUndoBringTheReferenceBack)
{
    MakeCase();
    host.model.GetReferences().Add(Complete(upper, 21));
    Open();
    page->ChartLButtonDown(IndexOf(21), -1);
    const ZtToothRef before = *host.model.GetReferences().Get(21);
    page->OnCommand(ID_CLEAR);
    EXPECT_EQ(host.model.GetReferences().Get(21), nullptr);
    EXPECT_EQ(page->PositionSlot(8).state, SLOT_EMPTY);
    EXPECT_EQ(page->CurrentId(), 21) << "the tooth stays current";
    page->Undo();
    ASSERT_NE(host.model.GetReferences().Get(21), nullptr);
    EXPECT_TRUE(*host.model.GetReferences().Get(21) == before);
    EXPECT_EQ(page->GetCurrentStuff(), page->FindStuff(21));
    EXPECT_FALSE(page->FindStuff(21)->GetMarkers().empty());
    EXPECT_EQ(page->PositionSlot(8).state, SLOT_DONE);
}

// The next tooth after a side is fixed, in arch order over both rows.
struct AdvanceCase
{
    const char* name;
    int from;
    bool fromRow;
    std::vector<int> missing;        // chart indexes marked missing
    std::vector<int> supernumerary;  // supernumerary indexes present
    std::vector<int> sideFixed;      // permanent indexes whose side is fixed
    int step;
    int index;
    bool row;
};

class ToothRefAdvance : public ToothRefTest, public ::testing::WithParamInterface<AdvanceCase>
{
};

TEST_P(ToothRefAdvance, NextToothInArchOrder)
{
    const AdvanceCase& c = GetParam();
    MakeCase();
    for (int i : c.sideFixed) {
        auto ref = std::make_unique<ZtToothRef>(ZtFDI(toothchart::ChartFdiTable[size_t(i)]), Jaw(true));
        for (const auto& [v, ray] : SidePoints(toothchart::ChartFdiTable[size_t(i)]))
            ref->GetToothSide()->AddRefVtx(v, ray);
        host.model.GetReferences().Add(std::move(ref));
    }
    Open();
    for (int i : c.missing) {
        page->ChartRButtonUp(i, -1);
        page->OnCommand(ID_MISSING);
    }
    for (int i : c.supernumerary) {
        page->ChartRButtonUp(-1, i);
        page->OnCommand(ID_ADD_SUPERNUMERARY);
    }
    page->SetCurrentIndex(c.from, c.fromRow);
    page->Set().SetStep(c.step);
    page->AdvanceToNextTooth();
    EXPECT_EQ(page->GetCurrentIndex(), c.index);
    EXPECT_EQ(page->IsSupernumeraryRow(), c.row);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToothRefAdvance,
    ::testing::Values(AdvanceCase{"NextPermanent", 3, false, {}, {}, {}, STEP_TOOTH_SIDE, 4, false},
                      AdvanceCase{"SupernumeraryBetween", 3, false, {}, {3}, {}, STEP_TOOTH_SIDE, 3, true},
                      AdvanceCase{"FromSupernumerary", 3, true, {}, {3}, {}, STEP_TOOTH_SIDE, 4, false},
                      AdvanceCase{"SkipsMissing", 3, false, {4, 5}, {}, {}, STEP_TOOTH_SIDE, 6, false},
                      AdvanceCase{"SkipsSideFixed", 3, false, {}, {}, {4}, STEP_TOOTH_SIDE, 5, false},
                      AdvanceCase{"PastTheLast", 15, false, {}, {}, {}, STEP_TOOTH_SIDE, -1, false},
                      AdvanceCase{"FromNone", -1, false, {0}, {}, {1}, STEP_TOOTH_SIDE, 2, false},
                      AdvanceCase{"StepDone", 3, false, {}, {}, {}, STEP_DONE, -1, false}),
    [](const ::testing::TestParamInfo<AdvanceCase>& info) { return std::string(info.param.name); });

TEST_F(ToothRefPage, TheVertexMenuOnlyNearTheMidCurve)
{
    MakeCase();
    host.model.GetReferences().Add(Complete(upper, 11));
    Open();
    page->ChartLButtonDown(IndexOf(11), -1);
    ReferenceStuff* stuff = page->GetCurrentStuff();
    ASSERT_NE(stuff, nullptr);
    const ZtToothRef* ref = stuff->GetToothRef();
    const ZtBSplineCurve* curve = ref->GetMidCurve()->GetCurve();
    ASSERT_NE(curve, nullptr);
    // Jaw vertices of tooth 11 by their distance from the mid curve.
    int near = -1, far = -1;
    for (int v : toothcut::LabelVertices(*Jaw(true), upper.labels, 11)) {
        double t = 0;
        ZtPoint p;
        curve->FindNearestPoint(Jaw(true)->GetPos(v), t, p);
        const double d = p.DistanceToPoint(Jaw(true)->GetPos(v));
        if (!ref->GetMidCurve()->IsMidCurveVtx(Jaw(true)->GetVertex(v)) && d > 0.5 && d < 1.9) near = v;
        if (d > 2.5 && d < 4) far = v;
    }
    ASSERT_GE(near, 0);
    ASSERT_GE(far, 0);
    page->HoverVertex(Jaw(true)->GetVertex(far));
    EXPECT_TRUE(page->RButtonUpCallback(QPoint()).empty()) << "more than 2 mm away: no menu";
    page->HoverVertex(Jaw(true)->GetVertex(near));
    EXPECT_EQ(page->RButtonUpCallback(QPoint()), std::vector<UINT>{ID_ADD_VERTEX});
    page->MenuShown();
    const int before = ref->GetMidCurve()->RefVertices().Size();
    page->OnCommand(ID_ADD_VERTEX);
    EXPECT_EQ(ref->GetMidCurve()->RefVertices().Size(), before + 1);
    EXPECT_FALSE(page->IsVertexMenuOpen());
    EXPECT_EQ(host.undo.Size(), 1u);
    // On a marker: only a mid-curve vertex that is no base vertex offers 删除.
    const ZtVertex added = Jaw(true)->GetVertex(near);
    ZtAuxPoint* marker = stuff->FindMarkerOfVertex(added);
    ASSERT_NE(marker, nullptr);
    host.hit = marker;
    page->HoverVertex(added);
    EXPECT_EQ(page->RButtonUpCallback(QPoint()), std::vector<UINT>{ID_DELETE_VERTEX});
    page->OnCommand(ID_DELETE_VERTEX);
    EXPECT_EQ(ref->GetMidCurve()->RefVertices().Size(), before);
    const ZtVertex base = Jaw(true)->GetVertex(ref->GetMidCurve()->RefVertices().Items().front().id);
    host.hit = stuff->FindMarkerOfVertex(base);
    page->HoverVertex(base);
    EXPECT_TRUE(page->RButtonUpCallback(QPoint()).empty()) << "a base vertex is not deleted";
    host.hit = nullptr;
    page->Undo();
    EXPECT_EQ(ref->GetMidCurve()->RefVertices().Size(), before + 1) << "the delete is undone";
}

// A reference whose mid curve a proposal left out: the chart shows it in
// progress at once, and the vertex menu places the points anywhere on the
// tooth's jaw, in curve order, the middle one the mid vertex; then it is done.
TEST_F(ToothRefPage, TheVertexMenuPlacesTheMidCurvePointsAProposalLeftOut)
{
    MakeCase();
    std::unique_ptr<ZtToothRef> r11 = Complete(upper, 11);
    ASSERT_NE(r11, nullptr);
    r11->SetMidCurve(ZtMidCurve());
    host.model.GetReferences().Add(std::move(r11));
    Open();
    EXPECT_EQ(page->PositionSlot(7).state, SLOT_FACC_FIXED) << "in progress, not done";
    EXPECT_FALSE(page->PositionSlot(7).treated);
    page->ChartLButtonDown(IndexOf(11), -1);
    ReferenceStuff* stuff = page->GetCurrentStuff();
    ASSERT_NE(stuff, nullptr);
    const ZtToothRef* ref = stuff->GetToothRef();
    // The crown's two ends along the arch and its middle.
    const auto sides = ref->GetAcrVtxs();
    const ZtVector along = (sides[1].GetPos() - sides[0].GetPos()).Normalized();
    const std::vector<int> crown = toothcut::LabelVertices(*Jaw(true), upper.labels, 11);
    ZtPoint centre;
    for (int v : crown) centre += Jaw(true)->GetPos(v).ToVector() / double(crown.size());
    const auto at = [&](double offset) {
        int best = -1;
        double d = 1e300;
        for (int v : crown) {
            const double e = Jaw(true)->GetPos(v).DistanceToPoint(centre + along * offset);
            if (e < d) d = e, best = v;
        }
        return Jaw(true)->GetVertex(best);
    };
    const ZtVertex first = at(-2.5), last = at(2.5), middle = at(0);
    // Placed end, end, middle: the middle goes between them.
    for (const ZtVertex& v : {first, last, middle}) {
        page->HoverVertex(v);
        ASSERT_EQ(page->RButtonUpCallback(QPoint()), std::vector<UINT>{ID_ADD_VERTEX});
        page->MenuShown();
        page->OnCommand(ID_ADD_VERTEX);
    }
    const auto& items = ref->GetMidCurve()->RefVertices().Items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].id, middle.GetVtxId());
    EXPECT_EQ(ref->GetMidCurve()->GetMidVtxId(), middle.GetVtxId());
    EXPECT_NE(ref->GetMidCurve()->GetCurve(), nullptr);
    EXPECT_TRUE(ref->IsComplete());
    EXPECT_EQ(page->PositionSlot(7).state, SLOT_DONE);
    EXPECT_TRUE(page->PositionSlot(7).treated);
    EXPECT_EQ(host.undo.Size(), 3u);
    page->Undo();
    EXPECT_EQ(ref->GetMidCurve()->RefVertices().Size(), 2);
    EXPECT_EQ(page->PositionSlot(7).state, SLOT_FACC_FIXED);
}

// "完成" with references left incomplete asks first, naming each tooth and
// what it lacks; no keeps the page as it was, yes finishes.
TEST_F(ToothRefPage, FinishingAsksAboutIncompleteReferencesNamingTheTeethAndWhatEachLacks)
{
    MakeCase();
    host.model.GetReferences().Add(Complete(upper, 11));
    // 21 has its side points: the finish cuts its crown with the others and
    // completes it. 22 has none: nothing can complete it.
    std::unique_ptr<ZtToothRef> r21 = Complete(upper, 21);
    r21->SetMidCurve(ZtMidCurve());
    host.model.GetReferences().Add(std::move(r21));
    std::unique_ptr<ZtToothRef> r22 = Complete(upper, 22);
    r22->GetToothSide()->RefVertices().Clear();
    r22->ClearFeaturePoints();
    r22->SetMidCurve(ZtMidCurve());
    host.model.GetReferences().Add(std::move(r22));
    Open();
    page->ChartLButtonDown(IndexOf(11), -1);
    host.answerYes = false;
    EXPECT_FALSE(page->Apply());
    ASSERT_EQ(host.questions.size(), 1u);
    // The chart's teeth still without their two side points, of the jaw
    // being worked on (22 among them, 11 and 21 not, the lower jaw's none),
    // then the incomplete reference with what it lacks.
    const std::string& q = host.questions[0];
    const size_t without = q.find(toothref::kWithoutSidePointsHead);
    ASSERT_NE(without, std::string::npos);
    const std::string listed = q.substr(without, q.find('\n', without) - without) + " ";
    for (const char* fdi : {" 12 ", " 22 ", " 28 ", " 18 "}) EXPECT_NE(listed.find(fdi), std::string::npos) << fdi;
    for (const char* fdi : {" 11 ", " 21 ", " 48 ", " 31 "}) EXPECT_EQ(listed.find(fdi), std::string::npos) << fdi;
    // Each with its ways on: back to it, or marked missing, the rest cut all the same.
    char ways[512];
    std::snprintf(ways, sizeof ways, toothref::kIncompleteWaysOn, "22", "22", "22");
    EXPECT_NE(q.find(std::string(kIncompleteHead) + "\n牙位22 缺少牙侧点、中间线、特征点：" + ways + "\n" + kIncompleteTail),
              std::string::npos)
        << q;
    EXPECT_EQ(host.model.GetReferences().Size(), 3) << "nothing is dropped";
    ASSERT_NE(host.model.GetReferences().Get(21), nullptr);
    EXPECT_TRUE(host.model.GetReferences().Get(21)->IsComplete()) << ReferenceGaps(*host.model.GetReferences().Get(21));
    host.answerYes = true;
    EXPECT_TRUE(page->Apply());
    EXPECT_EQ(host.questions.size(), 2u);
    // Every reference complete: only the chart's teeth without side points are named.
    page->Set().Clear(22);
    const std::string left = page->IncompleteReferencesText();
    EXPECT_EQ(left.find(kIncompleteHead), std::string::npos);
    EXPECT_NE(left.find(toothref::kWithoutSidePointsHead), std::string::npos);
    // Every other tooth of the jaw marked missing: nothing to ask.
    for (int i = 0; i < toothchart::kButtons; ++i) {
        const int fdi = toothchart::FdiAt(i, true);
        if (fdi == 11 || fdi == 21) continue;
        page->ChartRButtonUp(i, -1);
        page->OnCommand(ID_MISSING);
    }
    EXPECT_TRUE(page->IncompleteReferencesText().empty()) << page->IncompleteReferencesText();
    EXPECT_TRUE(page->Apply());
    EXPECT_EQ(host.questions.size(), 2u);
}

TEST_F(ToothRefPage, KeysTuneTheToothSideAndLeaveEscapeAndUndoToTheMainWindow)
{
    MakeCase();
    Open();
    MarkTooth(13);
    WaitForBuilds();
    page->ChartLButtonDown(IndexOf(13), -1);
    const auto& side = host.model.GetReferences().Get(13)->GetToothSide();
    double a0 = 0, b0 = 0;
    side->GetFactor(a0, b0);
    const int locksBefore = host.locks;
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(page->OnKeyDown('E', false));
    double a = 0, b = 0;
    side->GetFactor(a, b);
    EXPECT_NEAR(a, a0 + 0.6, 1e-12);
    EXPECT_EQ(b, b0);
    EXPECT_EQ(host.locks - locksBefore, 3) << "each key restarts the preview";
    page->OnKeyDown('S', false);
    page->OnKeyDown('F', false);
    page->OnKeyDown('F', false);
    page->OnKeyDown('D', false);
    side->GetFactor(a, b);
    EXPECT_NEAR(a, a0 + 0.4, 1e-12);
    EXPECT_NEAR(b, b0 + 0.2, 1e-12);
    WaitForBuilds();
    // Without a current reference the keys change nothing.
    page->SetCurrentIndex(-1, false);
    const int locks = host.locks;
    EXPECT_TRUE(page->OnKeyDown('E', false));
    EXPECT_EQ(host.locks, locks);
    // Escape and the undo keys go on to the main window.
    EXPECT_FALSE(page->OnKeyDown(VK_ESCAPE, false));
    EXPECT_FALSE(page->OnKeyDown('Z', true));
    EXPECT_FALSE(page->OnKeyDown(VK_F11, true));
    EXPECT_TRUE(page->OnKeyDown('Z', false)) << "a plain Z stays with the page";
}

TEST_F(ToothRefPage, ADragMovesAMarkerWithOneUndoRecord)
{
    MakeCase();
    Open();
    MarkTooth(12);
    WaitForBuilds();
    page->ChartLButtonDown(IndexOf(12), -1);
    ReferenceStuff* stuff = page->GetCurrentStuff();
    ASSERT_NE(stuff, nullptr);
    // The side marker of the first point, dragged to a neighbouring vertex.
    const ZtVertex first = SidePoints(12)[0].first;
    ZtAuxPoint* marker = stuff->FindMarkerOfVertex(first);
    ASSERT_NE(marker, nullptr);
    int a = -1, b = -1;
    ZtEdge(Jaw(true), first.GetNearEdgeId()[0]).Get2VtxId(a, b);
    const int target = a == first.GetVtxId() ? b : a;
    ASSERT_GE(target, 0);
    const size_t records = host.undo.Size();
    host.hit = marker;
    page->LButtonDownCallback(QPoint());
    for (int k = 0; k < 3; ++k) {
        page->HoverVertex(Jaw(true)->GetVertex(target));
        page->MouseMoveCallback(QPoint(2, 2));
    }
    EXPECT_EQ(host.undo.Size(), records + 1) << "one record for the whole drag";
    EXPECT_TRUE(page->IsDragging());
    const int locks = host.locks;
    page->LButtonUpCallback(QPoint(2, 2));
    host.hit = nullptr;
    EXPECT_FALSE(page->IsDragging());
    EXPECT_TRUE(host.model.GetReferences().Get(12)->GetToothSide()->RefVertices().Contains(target));
    EXPECT_EQ(host.locks, locks + 1) << "releasing a side marker restarts the preview";
    WaitForBuilds();
    page->Undo();
    EXPECT_TRUE(host.model.GetReferences().Get(12)->GetToothSide()->RefVertices().Contains(first.GetVtxId()));
}

// Every refusal of the partition is named with its tooth and what to click
// again; a tooth cut without fault is named nowhere.
TEST(ToothRefCrownChecks, EveryRefusalNamesItsTooth)
{
    struct Case
    {
        ztseg::CrownStatus status;
        int gumClick;
        const char* says;  // a piece of the message; null: no message
    };
    const Case cases[] = {
        {ztseg::CrownStatus::ClicksOnOtherCrown, -1, "牙位 24 的牙冠上"},
        {ztseg::CrownStatus::ClicksTooFarApart, -1, "相距 22 毫米"},
        {ztseg::CrownStatus::NoCrown, -1, "未能切出牙冠"},
        {ztseg::CrownStatus::OpenLine, -1, "牙冠边界没有闭合"},
        {ztseg::CrownStatus::Cut, 1, "第 2 个牙侧点落在牙龈上"},
        {ztseg::CrownStatus::Cut, -1, nullptr},
    };
    for (const Case& c : cases) {
        ztseg::ReferenceSet::CrownCheck check;
        check.id = 25;
        check.status = c.status;
        check.other = 24;
        check.gumClick = c.gumClick;
        check.clickDistance = 22;
        const std::string text = ToothReferencePage::CrownCheckText(check);
        if (!c.says) {
            EXPECT_TRUE(text.empty()) << text;
            continue;
        }
        EXPECT_NE(text.find("牙位 25"), std::string::npos) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
}
