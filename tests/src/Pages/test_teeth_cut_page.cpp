// The crown-cut page's rules without a display, on a generated upper arch with
// complete references: opening and closing, the hit codes and the modes they
// set, hover rules, menus, the reference for a new line, the edits with their
// undo records, and the commands (extract, cut, smooth, check, the autosave).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "ArchNumbering.h"
#include "AutoSaveMgr.h"
#include "CrownGraph.h"
#include "CutLineAutosave.h"
#include "CutLinePreview.h"
#include "CutRefStuff.h"
#include "TeethCutFixtures.h"
#include "TeethCutTexts.h"
#include "TempDir.h"
#include "ToothFaceIndex.h"
#include "VarnelloSettings.h"
#include "ZtConfigMgr.h"
#include "ZtFileUtil.h"
#include "ZtOpenGLSelect.h"
#include "ZtShortestPath.h"

using namespace teethcut;
using teethcutfx::FakeHost;
namespace fs = std::filesystem;

namespace {

class NumberClient : public AutoSaveClient
{
public:
    bool QueryCase(std::string& n) override
    {
        n = "4321";
        return true;
    }
    std::unique_ptr<AutoSaveSnapshot> TakeCaseSnapshot() override { return nullptr; }
    void NotifyPageAboutToSave(bool) override {}
    std::string GetPatientNumber() override { return "4321"; }
};

class TeethCutPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZtShortestPath::ResetInstance();
        ZtConfigMgr::ResetInstance();
        AutoSaveMgr::ResetInstance();
        ZtConfigMgr::GetInstance().SetStoreFile(home / "settings.ini");
        RegisterSettingsTable();
        ZtConfigMgr::GetInstance().SetStringValue(CFG_AUTO_SAVE_DIR, (home / "AutoSave").string());
        AutoSaveMgr::GetInstance().SetClient(&client);
        host.autoSaveService = &AutoSaveMgr::GetInstance();  // the service the tests set up

        const jawgen::Jaw& gen = teethcutfx::GeneratedJaw(true);
        toothcut::MakeLabelledJaw(gen.mesh, gen.labels, true, upper);
        jaw = upper.jaw.get();
        jaw->InitFace2ToothIndex();
        host.model.AddEntity(jaw);
        for (int fdi : upper.teeth)
            if (auto ref = teethcutfx::CompleteReference(upper, fdi)) host.model.GetReferences().Add(std::move(ref));
        ASSERT_TRUE(host.model.GetReferences().AllRefComplete());
    }
    void TearDown() override
    {
        page.reset();
        host.model.Clear();
        (void)upper.jaw.release();  // the model deleted it
        AutoSaveMgr::GetInstance().SetClient(nullptr);
        AutoSaveMgr::ResetInstance();
        ZtShortestPath::ResetInstance();
        ZtConfigMgr::ResetInstance();
    }

    void Open()
    {
        page = std::make_unique<TeethCutPage>(host);
        page->Open();
    }
    TeethCutStuff* LineOf(int fdi) const
    {
        for (auto* list : {&page->GetNewLines(), &page->GetToothLines()})
            for (TeethCutStuff* l : *list)
                if (l->GetReference() && l->GetReference()->GetFDI() == fdi) return l;
        return nullptr;
    }
    CutLinePreview& Preview(const TeethCutStuff* line) const { return *PreviewOf(*line); }
    // The first border index of the line with that type; -1 for none.
    static int IndexOfType(const TeethCutStuff* line, ZtPointType_e type)
    {
        const ZtCutLine& c = *line->GetCutLine();
        for (int i = 0; i < c.Size(); ++i)
            if (c.GetTypeByIndex(i) == type) return i;
        return -1;
    }
    // A press and release on an overlay object, without moving.
    void Click(ZtAuxObject* object, int point = -1)
    {
        host.hit = object;
        host.hitPoint = point;
        page->LButtonDownCallback(QPoint(0, 0));
        page->LButtonUpCallback(QPoint(0, 0));
    }
    // Hovering a jaw vertex, as the 3D view reports it.
    void Hover(int vertex)
    {
        ZtVertexObject hovered(jaw, vertex);
        page->HighLightObjectCallback(&hovered);
    }
    std::vector<int> FacesOwnedBy(int toothId) const
    {
        std::vector<int> out;
        const auto& index = jaw->GetFace2ToothIndex();
        for (int f = 0; f < int(index.size()); ++f)
            if (index[size_t(f)] == toothId) out.push_back(f);
        return out;
    }

    TempDir home;
    NumberClient client;
    FakeHost host;
    toothcut::LabelledJaw upper;
    ZtJaw* jaw = nullptr;
    std::unique_ptr<TeethCutPage> page;
};

}  // namespace

// ----- opening and closing ----------------------------------------------------------------

TEST_F(TeethCutPageTest, OpeningRegistersTheJawsAndClosingTakesEverythingAway)
{
    const fs::path cutFile = home / "AutoSave" / "m4321.teethcut.autosave";
    fs::create_directories(cutFile.parent_path());
    std::ofstream(cutFile) << "old";
    Open();
    EXPECT_EQ(host.selectTypes, kPickVerticesAndJaws);
    EXPECT_TRUE(ZtShortestPath::GetInstance()->IsMeshInMap(jaw));
    EXPECT_EQ(host.wholeJaws.front(), std::make_pair(false, true));
    ASSERT_EQ(page->GetRefDisplays().size(), upper.teeth.size());
    for (CutRefStuff* d : page->GetRefDisplays()) EXPECT_FALSE(d->GetMidTube()->IsVisible());
    EXPECT_EQ(page->GetMode(), MODE_IDLE);
    ASSERT_TRUE(page->ExtractCutLines());
    EXPECT_FALSE(host.overlays.empty());

    page.reset();
    EXPECT_FALSE(ZtShortestPath::GetInstance()->IsMeshInMap(jaw));
    EXPECT_TRUE(host.overlays.empty()) << "every line and display left the view";
    EXPECT_EQ(host.tips.back(), "");
    EXPECT_EQ(host.wholeJaws.back(), std::make_pair(true, true));
    EXPECT_FALSE(fs::exists(cutFile));
}

// ----- extraction and the cut ----------------------------------------------------------------

// Every tooth's outline is extracted behind the wait dialog: its "取消"
// keeps the page as it was, without lines or a record; the next press extracts.
TEST_F(TeethCutPageTest, ACancelledExtractionLeavesNoLine)
{
    Open();
    host.cancelWait = true;
    const int waits = host.waits;
    EXPECT_FALSE(page->ExtractCutLines());
    EXPECT_EQ(host.waits, waits + 1) << "the extraction ran behind the wait dialog";
    EXPECT_TRUE(page->GetNewLines().empty());
    EXPECT_EQ(host.undo.Size(), 0u);
    EXPECT_TRUE(host.errors.empty());
    host.cancelWait = false;
    EXPECT_TRUE(page->ExtractCutLines());
    EXPECT_EQ(page->GetNewLines().size(), upper.teeth.size());
}

// "取消" pressed while the crowns are solved stops the solve: the extraction
// asks the wait dialog between its steps, and the page stays as it was.
TEST_F(TeethCutPageTest, CancelPressedDuringTheSolveStopsTheExtraction)
{
    Open();
    host.cancelOnCheck = 2;  // the second asking: inside the solve
    EXPECT_FALSE(page->ExtractCutLines());
    EXPECT_GE(host.cancelChecks, 2) << "the solve asked";
    EXPECT_TRUE(page->GetNewLines().empty());
    EXPECT_TRUE(page->GetToothLines().empty());
    EXPECT_EQ(host.undo.Size(), 0u);
    EXPECT_TRUE(host.errors.empty());
    EXPECT_TRUE(FacesOwnedBy(-1).size() == size_t(jaw->GetFaceCount())) << "no face was given to a tooth";
}

TEST_F(TeethCutPageTest, ExtractedLinesCutTheCrownsOfTheirLabelsAndBothStepsUndo)
{
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    ASSERT_EQ(page->GetNewLines().size(), upper.teeth.size());
    for (const TeethCutStuff* l : page->GetNewLines()) EXPECT_TRUE(l->IsClosed());
    EXPECT_FALSE(page->GetSharedPoints().empty()) << "neighbours share their contact";
    EXPECT_EQ(host.undo.Size(), 1u);

    ASSERT_TRUE(page->CutTeeth()) << (host.warnings.empty() ? "" : host.warnings.back());
    EXPECT_EQ(host.autosaveWaits, 1) << "the cut waits for a running autosave";
    ASSERT_EQ(page->GetToothLines().size(), upper.teeth.size());
    EXPECT_TRUE(page->GetNewLines().empty());
    ASSERT_EQ(host.model.GetTeeth().size(), upper.teeth.size());
    std::vector<int> owners(size_t(jaw->GetFaceCount()), 0);
    int good = 0;
    for (const TeethCutStuff* l : page->GetToothLines()) {
        const ZtTooth* tooth = l->GetTooth();
        ASSERT_NE(tooth, nullptr);
        EXPECT_EQ(FacesOwnedBy(tooth->GetID()), [&] {
            auto f = l->GetFaceIds();
            std::sort(f.begin(), f.end());
            return f;
        }()) << "the face index names the tooth's own faces";
        for (int f : l->GetFaceIds()) ++owners[size_t(f)];
        const double dice = teethcutfx::ToothDice(upper, tooth->GetFDI(), l->GetFaceIds());
        EXPECT_GT(dice, 0.8) << tooth->GetFDI();
        good += dice > 0.9;
    }
    EXPECT_GE(good, int(upper.teeth.size()) - 2);
    EXPECT_TRUE(std::none_of(owners.begin(), owners.end(), [](int n) { return n > 1; }));

    // Undo of the cut: the teeth go, the lines are new lines again.
    page->Undo();
    EXPECT_TRUE(host.model.GetTeeth().empty());
    EXPECT_EQ(page->GetNewLines().size(), upper.teeth.size());
    EXPECT_TRUE(FacesOwnedBy(0).empty());
    EXPECT_EQ(std::count(jaw->GetFace2ToothIndex().begin(), jaw->GetFace2ToothIndex().end(), -1),
              jaw->GetFaceCount());
    // Undo of the extraction: no line is left.
    page->Undo();
    EXPECT_TRUE(page->GetNewLines().empty());
    EXPECT_TRUE(page->GetSharedPoints().empty());
}

// Lines the cut cannot take (an open one, one that runs twice through a
// vertex) are left alone and named with their teeth, and every other tooth is
// cut; the box names every tooth left uncut, each under its kind of failure,
// and each is marked in the view.
TEST_F(TeethCutPageTest, CutLeavesOpenAndFaultyLinesAloneCutsTheRestAndNamesEveryUncutTooth)
{
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    TeethCutStuff* l11 = LineOf(11);
    TeethCutStuff* l21 = LineOf(21);
    TeethCutStuff* l14 = LineOf(14);
    ASSERT_TRUE(l11 && l21 && l14);
    const ZtCutLine keep = *l11->GetCutLine();

    // 11 open, 14 running twice through a vertex.
    l11->SetClosed(false);
    std::vector<int> ids = l14->GetCutLine()->GetBorderVtx();
    ids.insert(ids.begin() + 3, ids[1]);
    l14->GetCutLine()->SetBorderVtx(ids);
    EXPECT_FALSE(page->CutTeeth());
    ASSERT_FALSE(host.warnings.empty());
    EXPECT_EQ(host.warnings.back(), "部分切牙线未封闭，切分失败！\n请检查以下牙齿: 11 \n牙位14 切分线有重复点")
        << "one box, the open lines first, then the check's faults";
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(host.model.GetTeeth().size(), upper.teeth.size() - 2) << "every other tooth is cut";
    EXPECT_EQ(page->GetLastUncutTeeth(), (std::vector<int>{11, 14}));
    ASSERT_EQ(page->GetCutFaultMarkers().size(), 2u);
    // 14 is marked at its repeated point, 11 (an open line: no place) on its reference's mid vertex.
    const auto marked = [&](const ZtPoint& p) {
        return std::any_of(page->GetCutFaultMarkers().begin(), page->GetCutFaultMarkers().end(),
                           [&](const ZtAuxPoint& m) { return m.IsVisible() && m.GetPos().DistanceToPoint(p) < 1e-9; });
    };
    EXPECT_TRUE(marked(l14->GetCutLine()->GetBorderPts()[1]));
    EXPECT_TRUE(marked(host.model.GetReferences().Get(11)->GetMidCurve()->GetMidVtx().GetPos()));
    // Each drawn over the scan, with its tooth's number beside it.
    ASSERT_EQ(page->GetCutFaultLabels().size(), 2u);
    std::set<std::string> labels;
    for (const ZtAuxText& t : page->GetCutFaultLabels()) labels.insert(t.GetText().toStdString());
    EXPECT_EQ(labels, (std::set<std::string>{"11", "14"}));
    host.drawn.clear();
    page->Draw();
    for (const ZtAuxPoint& m : page->GetCutFaultMarkers()) {
        EXPECT_TRUE(m.IsFront());
        EXPECT_NE(std::find(host.drawn.begin(), host.drawn.end(), &m), host.drawn.end());
    }
    for (const ZtAuxText& t : page->GetCutFaultLabels())
        EXPECT_NE(std::find(host.drawn.begin(), host.drawn.end(), &t), host.drawn.end());
    EXPECT_NE(std::find(page->GetNewLines().begin(), page->GetNewLines().end(), l11), page->GetNewLines().end());

    // Both mended: the next cut takes them, and nothing is left to name.
    l11->SetClosed(true);
    ids.erase(ids.begin() + 3);
    l14->GetCutLine()->SetBorderVtx(ids);
    EXPECT_TRUE(page->CutTeeth()) << page->GetLastCutReport();
    EXPECT_EQ(host.model.GetTeeth().size(), upper.teeth.size());
    EXPECT_TRUE(page->GetCutFaultMarkers().empty());
    EXPECT_TRUE(page->GetLastCutReport().empty());
    page->Undo();  // back to the first cut's state: 11 and 14 uncut again
    EXPECT_EQ(host.model.GetTeeth().size(), upper.teeth.size() - 2);

    // 21 takes the border of 11: filled from 21's own crown, outside that
    // border, the region is the rest of the jaw and 21's re-cut fails (its
    // tooth stays as it was); 11's line is deleted, so its reference has no
    // tooth. Every uncut tooth is named, each kind with its
    // teeth, in the order of the messages.
    page->Set().UnshareLine(l11);
    page->Set().UnshareLine(l21);
    *l21->GetCutLine() = keep;
    l21->GetCutLine()->SetBorderVtxType(std::vector<ZtPointType_e>(size_t(keep.Size()), ZT_PT_PATH));
    host.hit = Preview(l11).GetCentreMarker();
    ASSERT_EQ(page->HitTestCutStuff(), HIT_CENTRE);
    page->DeleteCutLine();
    l14->SetClosed(false);
    EXPECT_FALSE(page->CutTeeth());
    EXPECT_EQ(host.warnings.back(),
              "部分切牙线未封闭，切分失败！\n请检查以下牙齿: 14 \n"
              "切牙失败，边界未包含中心线上的顶点!\n请检查以下牙齿: 21 \n"
              "基准为 11 未创建牙齿");
    EXPECT_EQ(page->GetCutFaultMarkers().size(), 3u);
    ASSERT_NE(l21->GetTooth(), nullptr);
    EXPECT_EQ(FacesOwnedBy(l21->GetTooth()->GetID()).size(), l21->GetFaceIds().size());
}

// "切分" cuts the crowns on a worker, each line against the faces the lines
// before it took: every tooth gets exactly the faces the cut of its line on
// the spot gives, one line after another on a copy of the jaw (the second of
// two lines over one crown finds it taken). "取消" leaves everything as it was.
TEST_F(TeethCutPageTest, TheCrownsAreCutOnAWorkerAsOneLineAfterAnotherWouldCutThem)
{
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    // A second line over 11's crown, added after the others.
    TeethCutStuff* l11 = LineOf(11);
    ASSERT_NE(l11, nullptr);
    auto twin = std::make_unique<TeethCutStuff>(l11->GetReference(), jaw, ZtVertex(), ZtVector(0, 0, 1));
    *twin->GetCutLine() = *l11->GetCutLine();
    twin->SetClosed(true);
    // What one cut after another on the spot gives.
    std::vector<const TeethCutStuff*> order(page->GetNewLines().begin(), page->GetNewLines().end());
    order.push_back(twin.get());
    const auto expected = teethcutfx::CutsOneAfterAnother(*jaw, order);
    ASSERT_EQ(expected.count(twin.get()), 0u) << "the twin finds its crown taken";
    ASSERT_GE(expected.size(), page->GetNewLines().size() - 1);
    // Into the page's lines as a line drawn there goes (its set owns it).
    TeethCutStuff* twinLine = page->Set().Adopt(std::move(twin));
    page->Set().newLines.push_back(twinLine);

    // Cancelled at once: no tooth, every line where it was.
    const size_t lines = page->GetNewLines().size();
    host.cancelLongWork = true;
    EXPECT_FALSE(page->CutTeeth(false));
    EXPECT_EQ(host.longWorks, 1);
    EXPECT_TRUE(page->GetToothLines().empty());
    EXPECT_EQ(page->GetNewLines().size(), lines);
    EXPECT_TRUE(host.model.GetTeeth().empty());
    EXPECT_TRUE(std::all_of(jaw->GetFace2ToothIndex().begin(), jaw->GetFace2ToothIndex().end(),
                            [](int owner) { return owner == -1; }));

    host.cancelLongWork = false;
    page->CutTeeth(false);
    EXPECT_EQ(host.longWorks, 2);
    ASSERT_EQ(host.workerIds.size(), 2u);
    EXPECT_NE(host.workerIds.back(), std::this_thread::get_id());
    EXPECT_EQ(page->GetToothLines().size(), expected.size());
    for (const TeethCutStuff* l : page->GetToothLines()) {
        ASSERT_TRUE(expected.count(l)) << l->GetReference()->GetFDI();
        EXPECT_EQ(l->GetFaceIds(), expected.at(l)) << l->GetReference()->GetFDI();
        std::vector<int> owned = FacesOwnedBy(l->GetTooth()->GetID());
        std::vector<int> faces = l->GetFaceIds();
        std::sort(faces.begin(), faces.end());
        EXPECT_EQ(owned, faces) << l->GetReference()->GetFDI();
    }
    EXPECT_NE(std::find(page->GetNewLines().begin(), page->GetNewLines().end(), twinLine), page->GetNewLines().end())
        << "the twin stays a line";
    EXPECT_NE(page->GetLastCutReport().find(CutFailureMessage(ztseg::Status::Overlap)), std::string::npos)
        << page->GetLastCutReport();
}

// The check of the numbers against the arch after "切分" runs on the cut's
// worker, the jaw's crown graph made there when the jaw has none (after an
// open or a move of the jaw), and tells what the check of the case as the cut
// leaves it tells, for new teeth and re-cut ones alike.
TEST_F(TeethCutPageTest, TheArchCheckAfterTheCutRunsOnTheWorkerAndTellsWhatTheCutCaseHolds)
{
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    // 12's crown left to the gum: its line deleted, its reference marked missing.
    host.hit = Preview(LineOf(12)).GetCentreMarker();
    ASSERT_EQ(page->HitTestCutStuff(), HIT_CENTRE);
    page->DeleteCutLine();
    host.model.GetReferences().Get(12)->SetToothKind(TOOTH_KIND_MISSING);
    // The check on this thread, of the case as it stands.
    const auto checkOfCase = [&] {
        std::map<int, int> fdiOf;
        for (const ZtTooth* t : host.model.GetTeeth())
            if (!t->IsDeleted()) fdiOf[t->GetID()] = t->GetFDI();
        std::vector<int> toothOfFace(jaw->GetFace2ToothIndex().size(), -1);
        for (size_t f = 0; f < toothOfFace.size(); ++f)
            if (const auto it = fdiOf.find(jaw->GetFace2ToothIndex()[f]); it != fdiOf.end()) toothOfFace[f] = it->second;
        std::string text;
        for (const ztseg::NumberingFinding& f : ztseg::CheckCutTeeth(*jaw, host.model.GetReferences(), toothOfFace))
            text += "\n" + f.text;
        return text;
    };
    for (const char* round : {"new teeth", "re-cut teeth"}) {
        ztseg::DropJawCrownGraph(*jaw);
        bool graphOnWorker = false;
        host.afterLongWork = [&] { graphOnWorker = ztseg::FindJawCrownGraph(*jaw) != nullptr; };
        page->CutTeeth(false);
        host.afterLongWork = nullptr;
        EXPECT_TRUE(graphOnWorker) << round;
        const std::string expected = checkOfCase();
        ASSERT_FALSE(expected.empty()) << round << ": the check finds the crown left to the gum";
        const std::string& report = page->GetLastCutReport();
        const size_t head = report.find(ztseg::kArchCheckHead);
        ASSERT_NE(head, std::string::npos) << round << ": " << report;
        EXPECT_EQ(report.substr(head + std::strlen(ztseg::kArchCheckHead)), expected) << round;
    }
}

// A reference whose line was never made (not extracted, or deleted) is named
// with every other such reference in one line, each marked on its crown.
TEST_F(TeethCutPageTest, EveryReferenceWithoutALineIsNamed)
{
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    for (int fdi : {12, 24}) {
        host.hit = Preview(LineOf(fdi)).GetCentreMarker();
        ASSERT_EQ(page->HitTestCutStuff(), HIT_CENTRE);
        page->DeleteCutLine();
    }
    EXPECT_FALSE(page->CutTeeth());
    EXPECT_EQ(host.warnings.back(), "基准为 12 24 未创建牙齿");
    EXPECT_EQ(page->GetLastUncutTeeth(), (std::vector<int>{12, 24}));
    ASSERT_EQ(page->GetCutFaultMarkers().size(), 2u);
    EXPECT_LT(page->GetCutFaultMarkers()[0].GetPos().DistanceToPoint(
                  host.model.GetReferences().Get(12)->GetMidCurve()->GetMidVtx().GetPos()),
              1e-9);
}

// A cut that fails for some teeth names them and marks, on each, where it
// failed (here the reference point that lies outside the crown); the next
// cut that succeeds takes the crosses away.
TEST_F(TeethCutPageTest, ACutThatFailsMarksWhereOnEachToothItNames)
{
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    ZtToothRef* r11 = host.model.GetReferences().Get(11);
    ZtToothRef* r13 = host.model.GetReferences().Get(13);
    ASSERT_TRUE(r11 && r13);
    // Each reference given a point on a crown far from its own.
    const ZtVertex away11 = jaw->GetVertex(toothcut::LabelVertices(*jaw, upper.labels, 16).front());
    const ZtVertex away13 = jaw->GetVertex(toothcut::LabelVertices(*jaw, upper.labels, 26).front());
    ASSERT_TRUE(r11->AddFeaturePoint(away11, FEATURE_LINGUAL));
    ASSERT_TRUE(r13->AddFeaturePoint(away13, FEATURE_LINGUAL));
    EXPECT_FALSE(page->CutTeeth());
    const std::string said = host.warnings.back();
    EXPECT_EQ(said.rfind(CutFailureMessage(ztseg::Status::ReferenceOutside), 0), 0u) << said;
    EXPECT_NE(said.find("11 "), std::string::npos) << said;
    EXPECT_NE(said.find("13 "), std::string::npos) << said;
    ASSERT_EQ(page->GetCutFaultMarkers().size(), 2u);
    std::vector<ZtPoint> at;
    for (const ZtAuxPoint& m : page->GetCutFaultMarkers()) {
        EXPECT_TRUE(m.IsVisible());
        EXPECT_EQ(m.GetStyle(), AUX_POINT_CROSS);
        at.push_back(m.GetPos());
    }
    const auto marked = [&](const ZtPoint& p) {
        return std::any_of(at.begin(), at.end(), [&](const ZtPoint& q) { return q.DistanceToPoint(p) < 1e-9; });
    };
    EXPECT_TRUE(marked(away11.GetPos()));
    EXPECT_TRUE(marked(away13.GetPos()));
    host.drawn.clear();
    page->Draw();
    for (const ZtAuxPoint& m : page->GetCutFaultMarkers())
        EXPECT_NE(std::find(host.drawn.begin(), host.drawn.end(), &m), host.drawn.end());

    ASSERT_TRUE(r11->RemoveFeaturePoint(away11));
    ASSERT_TRUE(r13->RemoveFeaturePoint(away13));
    EXPECT_TRUE(page->CutTeeth()) << (host.warnings.empty() ? "" : host.warnings.back());
    EXPECT_TRUE(page->GetCutFaultMarkers().empty());
}

TEST_F(TeethCutPageTest, AFailedReCutGivesTheFacesBackToTheTeethNotCutAgain)
{
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    ASSERT_TRUE(page->CutTeeth());
    const std::vector<TeethCutStuff*> lines = page->GetToothLines();
    std::map<const TeethCutStuff*, int> owned;
    for (const TeethCutStuff* l : lines) owned[l] = int(FacesOwnedBy(l->GetTooth()->GetID()).size());
    // The first tooth's line loses its seed: its re-cut fails and ends the pass.
    TeethCutStuff* first = lines.front();
    ZtCutLine broken = *first->GetCutLine();
    std::vector<int> ids = broken.GetBorderVtx();
    ids.erase(ids.begin() + 1, ids.begin() + ids.size() / 3);  // a gap
    first->GetCutLine()->SetBorderVtx(ids);
    EXPECT_FALSE(page->CutTeeth());
    for (const TeethCutStuff* l : lines)
        EXPECT_EQ(int(FacesOwnedBy(l->GetTooth()->GetID()).size()), owned[l])
            << l->GetReference()->GetFDI() << ": the faces are the tooth's again";
}

// ----- hit codes, modes, menus -----------------------------------------------------------------

TEST_F(TeethCutPageTest, HitCodesSelectLinesAndSetTheModes)
{
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    TeethCutStuff* line = LineOf(13);
    ASSERT_NE(line, nullptr);
    const int plain = IndexOfType(line, ZT_PT_PATH), control = IndexOfType(line, ZT_PT_CONTROL),
              adjacent = IndexOfType(line, ZT_PT_ADJACENT);
    ASSERT_GE(plain, 0);
    ASSERT_GE(control, 0);
    ASSERT_GE(adjacent, 0);
    // An anchor on a plain point of its own, after the first.
    const ZtCutLine& cut = *line->GetCutLine();
    int second = plain + 1;
    while (second < cut.Size() && cut.GetTypeByIndex(second) != ZT_PT_PATH) ++second;
    ASSERT_LT(second, cut.Size());
    line->GetCutLine()->SetBorderVtxType(second, ZT_PT_ANCHOR);
    const int anchor = IndexOfType(line, ZT_PT_ANCHOR);

    struct Case
    {
        ZtAuxObject* hit;
        int point;
        CutHitCode code;
        CutEditMode mode;
        bool selected;
    };
    ZtAuxPoint stranger;  // a reference marker, say: no line owns it
    const std::vector<Case> cases = {
        {Preview(line).GetCentreMarker(), -1, HIT_CENTRE, MODE_LINE_SELECTED, true},
        {Preview(line).GetBorderPolyline(), plain, HIT_BORDER_POINT, MODE_LINE_SELECTED, true},
        {Preview(line).GetBorderPolyline(), control, HIT_CONTROL_POINT, MODE_LINE_SELECTED, true},
        {Preview(line).GetBorderPolyline(), adjacent, HIT_CONTROL_POINT, MODE_LINE_SELECTED, true},
        {Preview(line).GetBorderPolyline(), anchor, HIT_NONE, MODE_LINE_SELECTED, true},
        {&stranger, -1, HIT_NONE, MODE_LINE_SELECTED, false},
        {nullptr, -1, HIT_NONE, MODE_IDLE, false},
        {nullptr, -1, HIT_NONE, MODE_IDLE, false},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        host.hit = cases[k].hit;
        host.hitPoint = cases[k].point;
        EXPECT_EQ(page->HitTestCutStuff(), cases[k].code) << k;
        EXPECT_EQ(page->GetMode(), cases[k].mode) << k;
        EXPECT_EQ(page->GetSelectedLine(), cases[k].selected ? line : nullptr) << k;
        EXPECT_EQ(line->IsSelected(), cases[k].selected) << k;
    }
}

TEST_F(TeethCutPageTest, MenusOfferWhatSuitsThePointUnderTheCursor)
{
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    TeethCutStuff* line = LineOf(14);
    auto menu = [&](ZtAuxObject* hit, int point) {
        host.hit = hit;
        host.hitPoint = point;
        const ContextMenu m = page->RButtonUpCallback(QPoint());
        EXPECT_EQ(host.hit, nullptr) << "the hit object is let go";
        return std::make_pair(m.popup, m.items);
    };
    using Items = std::vector<unsigned>;
    EXPECT_EQ(menu(Preview(line).GetCentreMarker(), -1), std::make_pair(0, Items{ID_DELETE_LINE, ID_MANUAL_PATH}));
    EXPECT_EQ(menu(Preview(line).GetBorderPolyline(), IndexOfType(line, ZT_PT_CONTROL)),
              std::make_pair(1, Items{ID_DELETE_POINT}));
    EXPECT_EQ(menu(Preview(line).GetBorderPolyline(), IndexOfType(line, ZT_PT_PATH)),
              std::make_pair(1, Items{ID_ADD_POINT}));
    EXPECT_EQ(menu(nullptr, -1), std::make_pair(-1, Items{}));
    // A line with a tooth is not drawn by hand again.
    ASSERT_TRUE(page->CutTeeth());
    EXPECT_EQ(menu(Preview(line).GetCentreMarker(), -1), std::make_pair(0, Items{ID_DELETE_LINE}));
}

// ----- new lines -------------------------------------------------------------------------------

TEST_F(TeethCutPageTest, TheReferenceOfANewLineIsTheNearestFreeOneWithinSevenMillimetres)
{
    Open();
    const ZtToothRef* r11 = host.model.GetReferences().Get(11);
    const ZtVertex onMid = r11->GetMidCurve()->GetMidVtx();
    EXPECT_EQ(page->FindReferenceForNewLine(onMid), r11);
    // Far from every mid curve: a gum vertex at the back of the arch.
    int far = -1;
    for (int v = 0; v < jaw->GetVertexCount() && far < 0; ++v) {
        bool away = true;
        for (const auto& [id, ref] : host.model.GetReferences().GetAll())
            if (jaw->GetPos(v).DistanceToPoint(ref->GetMidCurve()->GetMidVtx().GetPos()) < 12) away = false;
        if (away) far = v;
    }
    ASSERT_GE(far, 0);
    EXPECT_EQ(page->FindReferenceForNewLine(jaw->GetVertex(far)), nullptr);
    // A missing tooth, or one that has a line, is passed over.
    host.model.GetReferences().Get(11)->SetToothKind(TOOTH_KIND_MISSING);
    EXPECT_NE(page->FindReferenceForNewLine(onMid), r11);
    host.model.GetReferences().Get(11)->SetToothKind(TOOTH_KIND_NORMAL);
    page->PlaceNewLine(onMid, QPoint(int(onMid.GetPos().x), int(onMid.GetPos().y)));
    ASSERT_EQ(page->GetNewLines().size(), 1u);
    EXPECT_NE(page->FindReferenceForNewLine(onMid), r11);
}

// A click places the new line where it was pressed: the view's pick under
// the press, whatever the pointer hovered before it (the window may come to
// a press late, after the pointer moved on).
TEST_F(TeethCutPageTest, ANewLineStartsAtTheVertexUnderThePressNotTheHover)
{
    Open();
    const ZtVertex at12 = host.model.GetReferences().Get(12)->GetMidCurve()->GetMidVtx();
    const ZtVertex at21 = host.model.GetReferences().Get(21)->GetMidCurve()->GetMidVtx();
    Hover(at21.GetVtxId());
    host.press.point = QPoint(3, 4);
    host.press.ray = host.GetCursorRay(host.press.point);
    host.press.vertex = at12;
    host.press.serial = 1;
    page->LButtonDownCallback(QPoint(3, 4));
    page->LButtonUpCallback(QPoint(60, 70));
    ASSERT_EQ(page->GetNewLines().size(), 1u);
    EXPECT_EQ(page->GetNewLines().front()->GetReference(), host.model.GetReferences().Get(12));
    page->EscapeCallback();
    // A press on no vertex places nothing, though a vertex is hovered.
    host.press.vertex = ZtVertex();
    host.press.serial = 2;
    page->LButtonDownCallback(QPoint(3, 4));
    page->LButtonUpCallback(QPoint(3, 4));
    EXPECT_TRUE(page->GetNewLines().empty());
}

TEST_F(TeethCutPageTest, ANewLineIsPlacedSizedAndWithdrawnByEscape)
{
    Open();
    const ZtToothRef* r12 = host.model.GetReferences().Get(12);
    const ZtVertex mid = r12->GetMidCurve()->GetMidVtx();
    Hover(mid.GetVtxId());
    ASSERT_EQ(page->GetHoverVertex(), mid);
    // A click places the line and waits for its radius; nothing is picked meanwhile.
    page->LButtonDownCallback(QPoint(0, 0));
    page->LButtonUpCallback(QPoint(0, 0));
    ASSERT_EQ(page->GetNewLines().size(), 1u);
    TeethCutStuff* line = page->GetNewLines().front();
    EXPECT_EQ(line->GetReference(), r12);
    EXPECT_EQ(page->GetMode(), MODE_SIZING);
    EXPECT_EQ(host.selectTypes, kPickNothing);
    EXPECT_EQ(page->GetSelectedLine(), line);
    // Escape takes it back.
    page->EscapeCallback();
    EXPECT_TRUE(page->GetNewLines().empty());
    EXPECT_EQ(page->GetMode(), MODE_IDLE);
    EXPECT_EQ(host.selectTypes, kPickVerticesAndJaws);
    EXPECT_FALSE(page->GetRadiusCircle().IsVisible());

    // Again, and a radius from the cursor: the crown-outline command closes the line.
    page->LButtonDownCallback(QPoint(0, 0));
    page->LButtonUpCallback(QPoint(0, 0));
    ASSERT_EQ(page->GetMode(), MODE_SIZING);
    const ZtPoint c = page->GetNewLines().front()->GetCutLine()->GetPtCenter();
    page->MouseMoveCallback(QPoint(int(c.x + 4), int(c.y)));
    ASSERT_TRUE(page->GetRadiusCircle().IsVisible());
    EXPECT_NEAR(page->GetRadiusCircle().GetRadius(), 4.0, 1.0);
    page->LButtonDownCallback(QPoint(0, 0));
    page->LButtonUpCallback(QPoint(0, 0));
    line = page->GetNewLines().front();
    EXPECT_EQ(page->GetMode(), MODE_LINE_SELECTED);
    EXPECT_TRUE(line->IsClosed());
    EXPECT_GT(line->GetCutLine()->Size(), 20);
    EXPECT_EQ(host.selectTypes, kPickVerticesAndJaws);
    // One undo gives the open line back, in the sizing mode it had.
    page->Undo();
    EXPECT_FALSE(line->IsClosed());
    EXPECT_TRUE(line->GetCutLine()->IsEmpty());
    EXPECT_EQ(page->GetMode(), MODE_SIZING);
    EXPECT_EQ(host.selectTypes, kPickNothing);
}

TEST_F(TeethCutPageTest, AManualPathStartsAtTheAnchorAndClosesAtItsFirstPoint)
{
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    TeethCutStuff* line = LineOf(15);
    ZtToothRef* ref = line->GetReference();
    host.hit = Preview(line).GetCentreMarker();
    ASSERT_EQ(page->HitTestCutStuff(), HIT_CENTRE);
    const size_t shared = page->GetSharedPoints().size();
    page->StartManualPath();
    EXPECT_EQ(page->GetMode(), MODE_MANUAL_PATH);
    const int anchor = ref->GetAcrVtxs().front().GetVtxId();
    ASSERT_EQ(line->GetCutLine()->GetBorderVtx(), std::vector<int>{anchor});
    EXPECT_LT(page->GetSharedPoints().size(), shared) << "the line no longer shares its contacts";

    // Hover rules of the path: a vertex of the border is refused unless it is
    // the first; one more than 15 mm from the centre is refused.
    Hover(anchor);
    EXPECT_EQ(page->GetHoverVertex().GetVtxId(), anchor);
    const ZtPoint centre = line->GetCutLine()->GetPtCenter();
    int far = -1;
    for (int v = 0; v < jaw->GetVertexCount() && far < 0; ++v)
        if (jaw->GetPos(v).DistanceToPoint(centre) > kEditReach + 1) far = v;
    Hover(far);
    EXPECT_FALSE(page->GetHoverVertex().IsValid());

    // Four clicks round the crown, then the anchor again.
    const ZtPoint a = jaw->GetPos(anchor);
    const std::vector<ZtVertex> side = ref->GetAcrVtxs();
    const ZtPoint b = side[1].GetPos();
    const ZtVector half = (b - a) * 0.5;
    const ZtVector across = (half * ZtVector(0, 0, 1)).Normalized() * half.Magnitude();
    const ZtPoint m = a + half;
    for (const ZtPoint& p : {m + across, b, m - across}) {
        int v = -1;
        double best = 1e300;
        for (int k = 0; k < jaw->GetVertexCount(); ++k)
            if (const double d = jaw->GetPos(k).SquaredDistanceToPoint(p); d < best) best = d, v = k;
        Hover(v);
        ASSERT_TRUE(page->GetHoverVertex().IsValid());
        Click(nullptr);
        EXPECT_EQ(page->GetMode(), MODE_MANUAL_PATH);
    }
    const int points = line->GetCutLine()->Size();
    // Escape withdraws the last step.
    page->EscapeCallback();
    EXPECT_LT(line->GetCutLine()->Size(), points);
    EXPECT_EQ(page->GetMode(), MODE_MANUAL_PATH);
    Hover(line->GetCutLine()->GetLastControlPtId() == anchor ? anchor : line->GetCutLine()->GetLastControlPtId());
    Click(nullptr);  // the point again: nothing changes (it is refused)
    const std::vector<int> border = line->GetCutLine()->GetBorderVtx();
    Hover(anchor);
    Click(nullptr);
    EXPECT_TRUE(line->IsClosed());
    EXPECT_EQ(page->GetMode(), MODE_LINE_SELECTED);
    const auto& ids = line->GetCutLine()->GetBorderVtx();
    EXPECT_GT(ids.size(), border.size());
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_GE(jaw->GetEdgeIdFromVertex(ids[i], ids[(i + 1) % ids.size()]), 0) << "a walk along edges";
}

TEST_F(TeethCutPageTest, ALineDrawnNextToItsNeighbourJoinsItAlongOneStretch)
{
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    TeethCutStuff* p = LineOf(13);
    TeethCutStuff* b = LineOf(12);
    // 13's line drawn anew through its held points moved three rings inwards,
    // starting from the one farthest from 12: near the neighbours' lines,
    // not on them (the paths between the points keep off them too).
    page->Set().UnshareLine(p);
    const ZtCutLine old = *p->GetCutLine();
    const auto onOther = [&](int v) {
        for (TeethCutStuff* o : page->GetNewLines())
            if (o != p && o->GetCutLine()->ToIndex(v) >= 0) return true;
        return false;
    };
    const auto inward = [&](int from) {
        std::vector<int> around;
        jaw->GetAdjacentVertices(from, around);
        int inner = -1;
        double best = 1e300;
        for (int v : around) {
            const double d = jaw->GetPos(v).DistanceToPoint(old.GetPtCenter());
            if (!onOther(v) && old.ToIndex(v) < 0 && d < best) best = d, inner = v;
        }
        return inner;
    };
    std::vector<int> controls;
    for (int i = 0; i < old.Size(); ++i) {
        if (old.GetTypeByIndex(i) == ZT_PT_PATH) continue;
        int inner = inward(old.GetIdByIndex(i));
        for (int ring = 1; ring < 3 && inner >= 0; ++ring)
            if (const int further = inward(inner); further >= 0) inner = further;
        if (inner >= 0 && std::find(controls.begin(), controls.end(), inner) == controls.end()) controls.push_back(inner);
    }
    ASSERT_GT(controls.size(), 6u);
    const auto farthest = std::max_element(controls.begin(), controls.end(), [&](int x, int y) {
        return jaw->GetPos(x).DistanceToPoint(b->GetCutLine()->GetPtCenter()) <
               jaw->GetPos(y).DistanceToPoint(b->GetCutLine()->GetPtCenter());
    });
    std::rotate(controls.begin(), farthest, controls.end());
    p->GetCutLine()->Clear();
    p->SetClosed(false);
    for (int v : controls) p->AddPoint(v);
    p->AddPoint(controls.front());
    ASSERT_TRUE(p->IsClosed());
    ASSERT_TRUE(page->Set().SharedPointsBetween(p, b).empty());
    page->ShareBorderWithNeighbours(p);
    const std::vector<SharedBorderPoint> shared = page->Set().SharedPointsBetween(p, b);
    ASSERT_GE(shared.size(), 2u);
    for (const SharedBorderPoint& s : shared) {
        const int v = s.GetVertex().GetVtxId();
        EXPECT_EQ(s.GetIndexOn(p), p->GetCutLine()->ToIndex(v));
        EXPECT_EQ(s.GetIndexOn(b), b->GetCutLine()->ToIndex(v));
        EXPECT_EQ(p->GetCutLine()->GetTypeByIndex(s.GetIndexOn(p)), ZT_PT_ADJACENT);
        EXPECT_EQ(b->GetCutLine()->GetTypeByIndex(s.GetIndexOn(b)), ZT_PT_ADJACENT);
    }
    // Between the outer shared points both lines run through the same vertices.
    SharedBorderPoint s0, s1;
    ASSERT_TRUE(page->Set().FindSharedStretchEnds(p, b, s0, s1));
    auto stretch = [](const TeethCutStuff* l, int from, int to) {
        std::set<int> ids;
        const ZtCutLine& c = *l->GetCutLine();
        int i = from, j = to;
        if (j < i) std::swap(i, j);
        if (j - i > c.Size() / 2) std::swap(i, j);
        for (int k = i; k != j; k = (k + 1) % c.Size()) ids.insert(c.GetIdByIndex(k));
        ids.insert(c.GetIdByIndex(j));
        return ids;
    };
    EXPECT_EQ(stretch(p, s0.GetIndexOn(p), s1.GetIndexOn(p)), stretch(b, s0.GetIndexOn(b), s1.GetIndexOn(b)));
    EXPECT_EQ(page->CheckCutLines(true, nullptr, false), 0);
}

// ----- control points ------------------------------------------------------------------------

TEST_F(TeethCutPageTest, DraggingASharedPointMovesItOnBothLinesAndUndoPutsItBack)
{
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    ASSERT_FALSE(page->GetSharedPoints().empty());
    const SharedBorderPoint s = page->GetSharedPoints().front();
    TeethCutStuff* a = s.GetLine(0);
    TeethCutStuff* b = s.GetLine(1);
    const ZtCutLine beforeA = *a->GetCutLine(), beforeB = *b->GetCutLine();
    const size_t records = host.undo.Size();

    // Press on the shared point of a, move to a neighbouring vertex off both
    // borders, release.
    host.hit = Preview(a).GetBorderPolyline();
    host.hitPoint = a->GetCutLine()->ToIndex(s.GetVertex().GetVtxId());
    page->LButtonDownCallback(QPoint(0, 0));
    ASSERT_EQ(page->GetDragVertex(), s.GetVertex());
    std::vector<int> around;
    jaw->GetAdjacentVertices(s.GetVertex().GetVtxId(), around);
    int target = -1;
    for (int v : around)
        if (a->GetCutLine()->ToIndex(v) < 0 && b->GetCutLine()->ToIndex(v) < 0) target = v;
    ASSERT_GE(target, 0);
    page->MouseMoveCallback(QPoint(1, 1));  // the drag starts: its undo group is pushed
    EXPECT_EQ(host.undo.Size(), records + 1);
    // The part of the border the drag keeps cannot take the point.
    const int keptPoint = a->GetCutLine()->GetIdByIndex(
        (a->GetCutLine()->ToIndex(s.GetVertex().GetVtxId()) + a->GetCutLine()->Size() / 2) % a->GetCutLine()->Size());
    Hover(keptPoint);
    EXPECT_FALSE(page->GetHoverVertex().IsValid());
    Hover(target);
    ASSERT_TRUE(page->GetHoverVertex().IsValid());
    page->MouseMoveCallback(QPoint(2, 2));
    EXPECT_EQ(page->GetDragVertex().GetVtxId(), target);
    EXPECT_GE(a->GetCutLine()->ToIndex(target), 0);
    EXPECT_GE(b->GetCutLine()->ToIndex(target), 0);
    EXPECT_LT(a->GetCutLine()->ToIndex(s.GetVertex().GetVtxId()), 0);
    ASSERT_GE(page->Set().FindSharedPointAt(jaw->GetVertex(target)), 0);
    const SharedBorderPoint moved = page->GetSharedPoints()[size_t(page->Set().FindSharedPointAt(jaw->GetVertex(target)))];
    EXPECT_EQ(moved.GetIndexOn(a), a->GetCutLine()->ToIndex(target));
    EXPECT_EQ(moved.GetIndexOn(b), b->GetCutLine()->ToIndex(target));
    page->LButtonUpCallback(QPoint(2, 2));
    EXPECT_FALSE(page->IsLeftButtonDown());

    page->Undo();
    EXPECT_EQ(*a->GetCutLine(), beforeA);
    EXPECT_EQ(*b->GetCutLine(), beforeB);
    EXPECT_GE(page->Set().FindSharedPointAt(s.GetVertex()), 0);
}

TEST_F(TeethCutPageTest, AMoveThatFindsNoPathLeavesTheLinesAndTheSharedPointAlone)
{
    // A loose triangle lifted over the crowns: no path on the jaw reaches it.
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    const SharedBorderPoint s = page->GetSharedPoints().front();
    TeethCutStuff* a = s.GetLine(0);
    TeethCutStuff* b = s.GetLine(1);
    std::vector<ZtPoint> pos = jaw->GetPositions();
    std::vector<ZtTriangle> faces = jaw->GetTriangles();
    const ZtPoint p = s.GetVertex().GetPos() + ZtVector(0.3, 0.3, 3.0);
    const int island = int(pos.size());
    for (const ZtVector& d : {ZtVector(0, 0, 0), ZtVector(0.2, 0, 0), ZtVector(0, 0.2, 0)}) pos.push_back(p + d);
    faces.push_back({island, island + 1, island + 2});
    ASSERT_TRUE(jaw->SetGeometry(pos, faces));
    jaw->InitFace2ToothIndex();
    ZtShortestPath::GetInstance()->AddItem(jaw);
    const ZtCutLine beforeA = *a->GetCutLine(), beforeB = *b->GetCutLine();

    host.hit = Preview(a).GetBorderPolyline();
    host.hitPoint = a->GetCutLine()->ToIndex(s.GetVertex().GetVtxId());
    page->LButtonDownCallback(QPoint(0, 0));
    page->MouseMoveCallback(QPoint(1, 1));
    Hover(island);
    ASSERT_TRUE(page->GetHoverVertex().IsValid());
    page->MouseMoveCallback(QPoint(2, 2));
    EXPECT_EQ(*a->GetCutLine(), beforeA);
    EXPECT_EQ(*b->GetCutLine(), beforeB);
    EXPECT_EQ(page->GetDragVertex(), s.GetVertex()) << "the drag still holds the point";
    EXPECT_GE(page->Set().FindSharedPointAt(s.GetVertex()), 0) << "the record stays where the lines are";
    EXPECT_LT(page->Set().FindSharedPointAt(jaw->GetVertex(island)), 0);
    page->LButtonUpCallback(QPoint(2, 2));
}

TEST_F(TeethCutPageTest, AddingAndDeletingPointsOfASelectedLine)
{
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    TeethCutStuff* line = LineOf(16);
    host.hit = Preview(line).GetBorderPolyline();
    // A plain point becomes a control point (no other line has it).
    int plain = -1;
    for (int i = 0; i < line->GetCutLine()->Size() && plain < 0; ++i)
        if (line->GetCutLine()->GetTypeByIndex(i) == ZT_PT_PATH &&
            page->Set().LinesWithVertexOfType(line, line->GetCutLine()->GetIdByIndex(i), ZT_PT_PATH).empty())
            plain = i;
    ASSERT_GE(plain, 0);
    host.hitPoint = plain;
    ASSERT_EQ(page->HitTestCutStuff(), HIT_BORDER_POINT);
    const ZtCutLine before = *line->GetCutLine();
    const int v = line->GetCutLine()->GetIdByIndex(plain);
    page->OnCommand(ID_ADD_POINT_KEY);
    EXPECT_EQ(line->GetCutLine()->GetTypeByIndex(plain), ZT_PT_CONTROL);
    // Delete removes it again: the border reroutes between its neighbours.
    host.hit = Preview(line).GetBorderPolyline();
    host.hitPoint = plain;
    page->OnCommand(ID_DELETE_KEY);
    const int at = line->GetCutLine()->ToIndex(v);
    EXPECT_TRUE(at < 0 || line->GetCutLine()->GetTypeByIndex(at) == ZT_PT_PATH);
    page->Undo();
    EXPECT_EQ(line->GetCutLine()->GetTypeByIndex(plain), ZT_PT_CONTROL);
    page->Undo();
    EXPECT_EQ(*line->GetCutLine(), before);

    // Deleting a shared point takes it from both lines and drops the record.
    const SharedBorderPoint s = page->GetSharedPoints().front();
    TeethCutStuff* a = s.GetLine(0);
    TeethCutStuff* b = s.GetLine(1);
    host.hit = Preview(a).GetBorderPolyline();
    host.hitPoint = a->GetCutLine()->ToIndex(s.GetVertex().GetVtxId());
    ASSERT_EQ(page->HitTestCutStuff(), HIT_CONTROL_POINT);
    page->DeleteBorderPoint();
    EXPECT_LT(page->Set().FindSharedPointAt(s.GetVertex()), 0);
    for (TeethCutStuff* l : {a, b}) {
        const int at = l->GetCutLine()->ToIndex(s.GetVertex().GetVtxId());
        EXPECT_TRUE(at < 0 || l->GetCutLine()->GetTypeByIndex(at) == ZT_PT_PATH);
    }
}

// ----- the stroke -------------------------------------------------------------------------------

TEST_F(TeethCutPageTest, AStrokeReplacesTheSectionBetweenItsEndsThatHoldsItsMiddle)
{
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    TeethCutStuff* line = LineOf(16);
    // The line alone on the jaw, so that no neighbour joins it afterwards.
    for (TeethCutStuff* other : std::vector<TeethCutStuff*>(page->GetNewLines())) {
        if (other == line) continue;
        host.hit = Preview(other).GetCentreMarker();
        page->HitTestCutStuff();
        page->DeleteCutLine();
    }
    ASSERT_EQ(page->GetNewLines(), std::vector<TeethCutStuff*>{line});
    const ZtCutLine start = *line->GetCutLine();
    const int n = start.Size();
    ASSERT_GT(n, 60);

    // Border indices walked from `from`, `count` steps of `step` (negative:
    // backwards), kept 0.6 mm or more apart as the stroke keeps them.
    auto walk = [&](int from, int count, int step) {
        std::vector<int> out;
        for (int k = 0; k < count; ++k) {
            const int i = ((from + k * step) % n + n) % n;
            if (out.empty() || start.GetBorderPts()[size_t(out.back())].DistanceToPoint(start.GetBorderPts()[size_t(i)]) > 0.6)
                out.push_back(i);
        }
        return out;
    };
    auto held = [&](const ZtCutLine& c) {
        std::set<int> ids;
        for (int i = 0; i < c.Size(); ++i)
            if (c.GetTypeByIndex(i) != ZT_PT_PATH) ids.insert(c.GetIdByIndex(i));
        return ids;
    };
    struct Case
    {
        const char* what;
        std::vector<int> stroke;  // border indices
        bool keepsInside;         // the old points strictly between S and T stay
    };
    const std::vector<Case> cases = {
        {"forwards, its middle between its ends", walk(n / 8, n / 4, 2), false},
        {"backwards, its middle between its ends", walk(n / 8 + n / 2 - 2, n / 4, -2), false},
        {"across the start of the border, its middle outside its ends", walk(n / 8, n / 8, -2), true},
    };
    for (const Case& k : cases) {
        ASSERT_GT(k.stroke.size(), 3u) << k.what;
        const int S = k.stroke.front(), T = k.stroke.back();
        const size_t records = host.undo.Size();
        host.hit = Preview(line).GetCentreMarker();
        page->HitTestCutStuff();
        // Ctrl held with a line selected: a press on nothing keeps the selection.
        host.hit = nullptr;
        page->SetCtrlDown(true);
        page->LButtonDownCallback(QPoint(0, 0));
        ASSERT_EQ(page->GetSelectedLine(), line);
        Hover(start.GetIdByIndex(S));
        page->MouseMoveCallback(QPoint(1, 1));  // the drag starts on the stroke's first vertex
        for (int i : k.stroke) {
            Hover(start.GetIdByIndex(i));
            page->MouseMoveCallback(QPoint(2, 2));
            page->MouseMoveCallback(QPoint(3, 3));  // a second move over the same vertex adds no marker
        }
        EXPECT_EQ(page->GetStrokeMarkers().size(), k.stroke.size()) << k.what;
        page->SetCtrlDown(false);
        page->LButtonUpCallback(QPoint(3, 3));
        EXPECT_TRUE(page->GetStrokeMarkers().empty());

        std::set<int> expected;
        for (int i : k.stroke) expected.insert(start.GetIdByIndex(i));
        const int lo = std::min(S, T), hi = std::max(S, T);
        for (int i = 0; i < n; ++i) {
            if (start.GetTypeByIndex(i) == ZT_PT_PATH) continue;
            const bool inside = i > lo && i < hi;
            if (inside == k.keepsInside) expected.insert(start.GetIdByIndex(i));
        }
        EXPECT_EQ(held(*line->GetCutLine()), expected) << k.what;
        const auto& ids = line->GetCutLine()->GetBorderVtx();
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_GE(jaw->GetEdgeIdFromVertex(ids[i], ids[(i + 1) % ids.size()]), 0) << k.what;
        // The stroke, and the smoothing once when the line passes the check.
        EXPECT_EQ(line->GetCutLine()->GetSmoothTime(), page->CheckCutLines(false, nullptr, false) == 0 ? 1 : 0);
        EXPECT_GE(host.undo.Size(), records + 1);
        while (host.undo.Size() > records) page->Undo();
        EXPECT_EQ(*line->GetCutLine(), start) << k.what;
    }
}

// ----- deleting lines ---------------------------------------------------------------------------

TEST_F(TeethCutPageTest, DeletingAToothsLineTakesTheToothAndOneUndoBringsItAllBack)
{
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    ASSERT_TRUE(page->CutTeeth());
    TeethCutStuff* line = LineOf(23);
    const int id = line->GetTooth()->GetID();
    const std::vector<int> faces = FacesOwnedBy(id);
    ASSERT_FALSE(faces.empty());
    const size_t shared = page->GetSharedPoints().size();
    host.hit = Preview(line).GetCentreMarker();
    ASSERT_EQ(page->HitTestCutStuff(), HIT_CENTRE);
    page->OnCommand(ID_DELETE_KEY);
    EXPECT_EQ(host.model.GetEntityByID(id), nullptr);
    EXPECT_EQ(host.model.GetTeeth().size(), upper.teeth.size() - 1);
    EXPECT_EQ(page->GetDeletedToothLines(), std::vector<TeethCutStuff*>{line});
    EXPECT_EQ(page->GetSelectedLine(), nullptr);
    EXPECT_EQ(page->GetMode(), MODE_LINE_SELECTED);
    EXPECT_TRUE(FacesOwnedBy(id).empty());
    EXPECT_LT(page->GetSharedPoints().size(), shared);

    page->Undo();
    ASSERT_NE(line->GetTooth(), nullptr);
    EXPECT_EQ(line->GetTooth()->GetID(), id);
    EXPECT_EQ(host.model.GetTeeth().size(), upper.teeth.size());
    EXPECT_TRUE(page->GetDeletedToothLines().empty());
    EXPECT_EQ(FacesOwnedBy(id), faces) << "the tooth owns its faces again";
    EXPECT_EQ(page->GetSharedPoints().size(), shared);

    // The last tooth of the jaw gone: its dentition goes too.
    ASSERT_NE(host.model.GetToothList(true), nullptr);
    for (TeethCutStuff* l : std::vector<TeethCutStuff*>(page->GetToothLines())) {
        host.hit = Preview(l).GetCentreMarker();
        page->HitTestCutStuff();
        page->DeleteCutLine();
    }
    EXPECT_TRUE(host.model.GetTeeth().empty());
    EXPECT_EQ(host.model.GetToothList(true), nullptr);
}

// ----- smoothing and the check --------------------------------------------------------------

TEST_F(TeethCutPageTest, SmoothingStopsAtItsLimitWithATipForOneLine)
{
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    TeethCutStuff* line = LineOf(17);
    host.hit = Preview(line).GetCentreMarker();
    page->HitTestCutStuff();
    const size_t records = host.undo.Size();
    page->OnCommand(ID_SMOOTH_SELECTED);
    EXPECT_EQ(line->GetCutLine()->GetSmoothTime(), 1);
    EXPECT_EQ(host.undo.Size(), records + 1);
    line->GetCutLine()->SetSmoothTime(kSmoothLimit);
    page->OnCommand(ID_SMOOTH_SELECTED);
    EXPECT_EQ(host.tips.back(), "已经达到了光滑限制");
    EXPECT_EQ(host.undo.Size(), records + 1) << "no group for nothing done";
    EXPECT_EQ(line->GetCutLine()->GetSmoothTime(), kSmoothLimit);
    // All lines: no tip for the one at its limit, the others smoothed.
    host.tips.clear();
    page->OnCommand(ID_SMOOTH_ALL);
    EXPECT_TRUE(std::none_of(host.tips.begin(), host.tips.end(), [](const std::string& t) { return !t.empty(); }));
    EXPECT_EQ(LineOf(16)->GetCutLine()->GetSmoothTime(), 1);
}

TEST_F(TeethCutPageTest, TheCheckReportsTheWorstFaultOfEachLineInArchOrder)
{
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    EXPECT_EQ(page->CheckCutLines(true, nullptr, false), 0);
    TeethCutStuff* l12 = LineOf(12);
    TeethCutStuff* l25 = LineOf(25);
    // 12: a repeated plain point; 25: an adjacent point no record names.
    std::vector<int> ids = l12->GetCutLine()->GetBorderVtx();
    const int plain = IndexOfType(l12, ZT_PT_PATH);
    ids.insert(ids.begin() + plain + 2, ids[size_t(plain)]);
    std::vector<ZtPointType_e> types = l12->GetCutLine()->GetBorderVtxType();
    types.insert(types.begin() + plain + 2, ZT_PT_PATH);
    l12->GetCutLine()->SetBorderVtx(ids);
    l12->GetCutLine()->SetBorderVtxType(types);
    const int lone = IndexOfType(l25, ZT_PT_PATH);
    l25->GetCutLine()->SetBorderVtxType(lone, ZT_PT_ADJACENT);

    std::map<TeethCutStuff*, std::vector<int>> wrong;
    std::string message;
    // Without show every line is checked; the last faulty line's code stays.
    EXPECT_EQ(page->CheckCutLines(true, &wrong, false, &message), -3);
    EXPECT_EQ(message, "牙位25 切分线有错误的邻接点");
    EXPECT_EQ(wrong.size(), 1u);
    EXPECT_EQ(wrong[l25], std::vector<int>{lone});
    // With show the first faulty line in arch order ends the check, at the cursor.
    EXPECT_EQ(page->CheckCutLines(true, nullptr, true), -2);
    EXPECT_EQ(host.tips.back(), "牙位12 切分线有重复点");
    EXPECT_TRUE(page->GetFaultMarker().IsVisible());
    EXPECT_LT(page->GetFaultMarker().GetPos().DistanceToPoint(l12->GetCutLine()->GetBorderPts()[size_t(plain)]), 1e-9);
    // An adjacent point twice beats a repeated point.
    const int adjacent = IndexOfType(l12, ZT_PT_ADJACENT);
    ASSERT_GE(adjacent, 0);
    ids = l12->GetCutLine()->GetBorderVtx();
    types = l12->GetCutLine()->GetBorderVtxType();
    ids.insert(ids.begin() + adjacent + 2, ids[size_t(adjacent)]);
    types.insert(types.begin() + adjacent + 2, ZT_PT_ADJACENT);
    l12->GetCutLine()->SetBorderVtx(ids);
    l12->GetCutLine()->SetBorderVtxType(types);
    EXPECT_EQ(page->CheckCutLines(true, nullptr, true), -1);
    EXPECT_EQ(host.tips.back(), "牙位12 切分线有重复点邻接点");
    // Only the selected line after a click; none selected: 0.
    host.hit = nullptr;
    page->HitTestCutStuff();
    EXPECT_EQ(page->CheckCutLines(false, nullptr, true), 0);
}

// ----- the cut-line autosave -------------------------------------------------------------------

TEST_F(TeethCutPageTest, TheFlushIsHeldBackDuringAPressForAtMostThreeHundredSeconds)
{
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    page->UpdateAutosaveSnapshot();
    const fs::path file = home / "AutoSave" / "m4321.teethcut.autosave";
    page->SetClockForTest(1000000);
    ASSERT_TRUE(page->AboutToSave(false));
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(page->GetLastAboutToSaveTime(), 1000000);
    fs::remove(file);

    host.hit = nullptr;
    page->LButtonDownCallback(QPoint(0, 0));
    ASSERT_TRUE(page->IsLeftButtonDown());
    page->SetClockForTest(1000000 + kAboutToSaveGate - 1);
    page->AboutToSave(false);
    EXPECT_FALSE(fs::exists(file)) << "a press holds the flush back";
    EXPECT_EQ(page->GetLastAboutToSaveTime(), 1000000);
    page->SetClockForTest(1000000 + kAboutToSaveGate);
    page->AboutToSave(false);
    EXPECT_TRUE(fs::exists(file)) << "but not for longer than 300 s";
    EXPECT_EQ(page->GetLastAboutToSaveTime(), 1000000 + kAboutToSaveGate);
}

// A save while the page is open cuts what can be cut and never stops: the
// uncut teeth are named, and every line, cut or not, is kept in the cut-line
// autosave, which outlives the page.
TEST_F(TeethCutPageTest, AboutToSaveCutsWhatItCanNeverStopsTheSaveAndKeepsEveryLine)
{
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    LineOf(11)->SetClosed(false);
    EXPECT_TRUE(page->AboutToSave(true)) << "a tooth left uncut never stops the save";
    ASSERT_FALSE(host.warnings.empty());
    EXPECT_EQ(host.warnings.back().rfind("部分切牙线未封闭，切分失败！\n请检查以下牙齿: 11 ", 0), 0u) << host.warnings.back();
    EXPECT_NE(host.warnings.back().find(kMsgSavedWithCutTeeth), std::string::npos);
    EXPECT_TRUE(AutoSaveMgr::GetInstance().IsEnabled()) << "the autosave is on again";
    EXPECT_EQ(host.model.GetTeeth().size(), upper.teeth.size() - 1);
    const fs::path file = home / "AutoSave" / "m4321.teethcut.autosave";
    const auto bytes = ztfile::ReadWholeFile(file);
    ASSERT_TRUE(bytes) << "the lines are kept at the save";
    EXPECT_EQ(*bytes, page->GetKeptRecord());
    std::vector<std::unique_ptr<TeethCutStuff>> lines;
    ASSERT_EQ(ztseg::ParseCutLineAutosave(*bytes, &host.model, lines), ztseg::Status::Done);
    EXPECT_EQ(lines.size(), upper.teeth.size()) << "cut and uncut";

    // Work after the save reaches the autosave; the page's close puts back the
    // lines as they were saved with the case.
    host.hit = Preview(LineOf(13)).GetCentreMarker();
    ASSERT_EQ(page->HitTestCutStuff(), HIT_CENTRE);
    page->DeleteCutLine();
    page->UpdateAutosaveSnapshot();
    ASSERT_TRUE(page->AboutToSave(false));
    EXPECT_NE(*ztfile::ReadWholeFile(file), *bytes);
    page.reset();
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(*ztfile::ReadWholeFile(file), *bytes);
}

// "完成" with a tooth left uncut asks, naming it: no keeps the page open
// (the apply-failed flag) with its lines as they are; yes finishes with the
// teeth that were cut, gives them their frames, and keeps the uncut line,
// which the next visit brings back.
TEST_F(TeethCutPageTest, FinishingWithUncutTeethAsksAndKeepsTheirLines)
{
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    TeethCutStuff* l13 = LineOf(13);
    l13->SetClosed(false);
    host.answerYes = false;
    page->Apply();
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions.back().rfind("部分切牙线未封闭，切分失败！\n请检查以下牙齿: 13 ", 0), 0u);
    EXPECT_NE(host.questions.back().find(kAskFinishWithCutTeeth), std::string::npos);
    EXPECT_TRUE(host.warnings.empty()) << "the question names the teeth; no box before it";
    EXPECT_EQ(host.applyFailed, 1) << "no: the page stays";
    EXPECT_EQ(page->GetNewLines(), std::vector<TeethCutStuff*>{l13});
    EXPECT_FALSE(l13->IsClosed());
    EXPECT_TRUE(page->GetKeptRecord().empty());

    host.applyFailed = 0;
    host.answerYes = true;
    page->Apply();
    EXPECT_EQ(host.questions.size(), 2u);
    EXPECT_EQ(host.applyFailed, 0) << "yes: the page finishes";
    EXPECT_EQ(host.model.GetTeeth().size(), upper.teeth.size() - 1);
    for (const TeethCutStuff* l : page->GetToothLines())
        EXPECT_FALSE(l->GetTooth()->GetFrame() == ZtFrame()) << l->GetReference()->GetFDI() << " has its frame";
    EXPECT_NE(host.model.GetReferences().Get(13), nullptr) << "the uncut tooth's reference stays";
    ASSERT_FALSE(page->GetKeptRecord().empty());
    page.reset();
    const fs::path file = home / "AutoSave" / "m4321.teethcut.autosave";
    ASSERT_TRUE(fs::exists(file)) << "the uncut line is kept for the next visit";

    // The next visit: the teeth as the case has them, 13's line among the new lines.
    host.tips.clear();
    Open();
    EXPECT_EQ(page->GetToothLines().size(), upper.teeth.size() - 1);
    ASSERT_EQ(page->GetNewLines().size(), 1u);
    EXPECT_EQ(page->GetNewLines().front()->GetReference()->GetFDI(), 13);
    EXPECT_FALSE(page->GetNewLines().front()->IsClosed());
    ASSERT_FALSE(host.tips.empty());
    EXPECT_EQ(host.tips.front(), kMsgLinesRestored);
}

// "完成" when every tooth is cut asks nothing and keeps no record.
TEST_F(TeethCutPageTest, FinishingWithEveryToothCutAsksNothing)
{
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    page->Apply();
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(host.applyFailed, 0);
    EXPECT_TRUE(page->GetKeptRecord().empty());
    page.reset();
    EXPECT_FALSE(fs::exists(home / "AutoSave" / "m4321.teethcut.autosave"));
}

// The kept lines come back only to the case they were kept with: a tooth
// cut again since (its faces are not those of the record), a tooth the
// record holds no line of, or a jaw moved since leave them out, and the page
// starts from the case's teeth.
TEST_F(TeethCutPageTest, KeptLinesComeBackOnlyToTheCaseTheyBelongTo)
{
    const fs::path file = home / "AutoSave" / "m4321.teethcut.autosave";
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    LineOf(21)->SetClosed(false);
    ASSERT_TRUE(page->AboutToSave(true));
    const std::string kept = page->GetKeptRecord();
    ASSERT_FALSE(kept.empty());
    const size_t cut = host.model.GetTeeth().size();
    ASSERT_EQ(cut, upper.teeth.size() - 1);
    page.reset();

    ZtTooth* some = host.model.GetTeeth().front();
    const int someFdi = some->GetFDI();
    const int face = ztseg::FacesOfTooth(*jaw, some->GetID()).front();
    ZtMatrix move;
    move.SetTranslation(ZtVector(2, 0, 0));
    ZtMatrix back;
    back.SetTranslation(ZtVector(-2, 0, 0));
    struct Change
    {
        const char* what;
        std::function<void()> make, undo;
    };
    const std::vector<Change> changes{
        {"a tooth cut again since (its faces are others)", [&] { jaw->GetFace2ToothIndex()[size_t(face)] = -1; },
         [&] { jaw->GetFace2ToothIndex()[size_t(face)] = some->GetID(); }},
        {"a tooth the record holds no line of", [&] { some->SetFDI(48); }, [&] { some->SetFDI(someFdi); }},
        {"the jaw moved", [&] { jaw->TransformGeoPos(move); }, [&] { jaw->TransformGeoPos(back); }},
    };
    for (const Change& c : changes) {
        c.make();
        Open();
        EXPECT_TRUE(page->GetNewLines().empty()) << c.what;
        EXPECT_EQ(page->GetToothLines().size(), cut) << c.what << ": the lines of the case's teeth";
        EXPECT_TRUE(page->GetKeptRecord().empty()) << c.what;
        page.reset();
        c.undo();
        ASSERT_TRUE(ztfile::WriteFileAtomically(file, kept));
    }
    Open();
    ASSERT_EQ(page->GetNewLines().size(), 1u) << "as saved: the lines come back";
    EXPECT_EQ(page->GetNewLines().front()->GetReference()->GetFDI(), 21);
    EXPECT_EQ(page->GetToothLines().size(), cut);
    EXPECT_EQ(page->GetKeptRecord(), kept);
}

TEST_F(TeethCutPageTest, ARestoredCaseTakesItsLinesFromTheCutLineAutosave)
{
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    // A hand-made change the autosave must carry: 14's line smoothed.
    host.hit = Preview(LineOf(14)).GetCentreMarker();
    page->HitTestCutStuff();
    page->OnCommand(ID_SMOOTH_SELECTED);
    const ZtCutLine smoothed = *LineOf(14)->GetCutLine();
    const size_t shared = page->GetSharedPoints().size();
    ASSERT_TRUE(page->AboutToSave(false));
    const fs::path file = home / "AutoSave" / "m4321.teethcut.autosave";
    const auto bytes = ztfile::ReadWholeFile(file);
    ASSERT_TRUE(bytes);
    page.reset();
    ASSERT_FALSE(fs::exists(file));

    // Opened again on a case recovered from its autosave: the lines come back.
    ASSERT_TRUE(ztfile::WriteFileAtomically(file, *bytes));
    AutoSaveMgr::GetInstance().SetRestoredCase(true);
    Open();
    EXPECT_EQ(page->GetNewLines().size(), upper.teeth.size());
    ASSERT_NE(LineOf(14), nullptr);
    EXPECT_EQ(*LineOf(14)->GetCutLine(), smoothed);
    EXPECT_EQ(page->GetSharedPoints().size(), shared);
    EXPECT_TRUE(host.actionEnabled);
    // A file whose count is out of range restores nothing.
    page.reset();
    std::string bad = *bytes;
    const std::int32_t count = 33;
    std::memcpy(bad.data(), &count, 4);
    ASSERT_TRUE(ztfile::WriteFileAtomically(file, bad));
    Open();
    EXPECT_TRUE(page->GetNewLines().empty());
}

// ----- reference displays ---------------------------------------------------------------------

TEST_F(TeethCutPageTest, AReferencePointDraggedOnItsDisplayComesBackWithOneUndo)
{
    Open();
    // The check box shows every display whose jaw is visible; unchecked they hide and go inactive.
    ASSERT_TRUE(page->OnCommand(ID_SHOW_REFERENCE, true));
    for (CutRefStuff* d : page->GetRefDisplays()) EXPECT_TRUE(d->GetMidTube()->IsVisible());
    CutRefStuff* display = nullptr;
    for (CutRefStuff* d : page->GetRefDisplays())
        if (d->GetToothRef()->GetFDI() == 13) display = d;
    ASSERT_NE(display, nullptr);
    ZtToothRef* ref = display->GetToothRef();
    const ZtToothRef before = *ref;
    ZtAuxPoint* marker = nullptr;
    for (const auto& [m, info] : display->GetMarkers())
        if (info.first == CutRefStuff::kFacc) marker = m;
    ASSERT_NE(marker, nullptr);

    // Press on the FACC marker: its display becomes active; drag it to a
    // neighbouring vertex and let go.
    host.hit = marker;
    page->LButtonDownCallback(QPoint(0, 0));
    EXPECT_TRUE(display->IsActive());
    ASSERT_TRUE(page->IsLeftButtonDown());
    const int from = display->GetMarkers().at(marker).second.GetVtxId();
    std::vector<int> around;
    jaw->GetAdjacentVertices(from, around);
    ASSERT_FALSE(around.empty());
    Hover(around.front());
    const size_t records = host.undo.Size();
    page->MouseMoveCallback(QPoint(1, 1));
    page->MouseMoveCallback(QPoint(2, 2));
    EXPECT_EQ(host.undo.Size(), records + 1) << "one record for the whole drag";
    page->LButtonUpCallback(QPoint(2, 2));
    const auto facc = ref->GetFacc()->GetAllRefVtx();
    EXPECT_NE(std::find(facc.begin(), facc.end(), jaw->GetVertex(around.front())), facc.end());
    EXPECT_EQ(std::find(facc.begin(), facc.end(), jaw->GetVertex(from)), facc.end());
    EXPECT_EQ(marker->GetPos(), jaw->GetPos(around.front()));

    // Undo: the reference as it was, its display active; the mode untouched.
    const CutEditMode mode = page->GetMode();
    page->Undo();
    EXPECT_EQ(*ref, before);
    EXPECT_TRUE(display->IsActive());
    EXPECT_EQ(page->GetMode(), mode);

    ASSERT_TRUE(page->OnCommand(ID_SHOW_REFERENCE, false));
    for (CutRefStuff* d : page->GetRefDisplays()) {
        EXPECT_FALSE(d->GetMidTube()->IsVisible());
        EXPECT_FALSE(d->IsActive());
    }
}

TEST_F(TeethCutPageTest, UndoOfADeletedNewLineAndOfARecutBringTheirStateBack)
{
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    // A new line deleted and brought back, shared points and all.
    TeethCutStuff* line = LineOf(24);
    const size_t shared = page->GetSharedPoints().size();
    host.hit = Preview(line).GetCentreMarker();
    page->HitTestCutStuff();
    page->DeleteCutLine();
    EXPECT_EQ(page->GetDeletedNewLines(), std::vector<TeethCutStuff*>{line});
    EXPECT_FALSE(Preview(line).GetBorderPolyline()->IsVisible());
    page->Undo();
    EXPECT_TRUE(page->GetDeletedNewLines().empty());
    EXPECT_NE(std::find(page->GetNewLines().begin(), page->GetNewLines().end(), line), page->GetNewLines().end());
    EXPECT_TRUE(Preview(line).GetBorderPolyline()->IsVisible());
    EXPECT_EQ(page->GetSharedPoints().size(), shared);

    // A tooth cut again after its line moved: undo gives the old tooth and faces back.
    ASSERT_TRUE(page->CutTeeth());
    const ZtTooth old = *line->GetTooth();
    const std::vector<int> oldFaces = FacesOwnedBy(old.GetID());
    host.hit = Preview(line).GetCentreMarker();
    page->HitTestCutStuff();
    page->OnCommand(ID_SMOOTH_SELECTED);
    ASSERT_TRUE(page->CutTeeth());
    EXPECT_EQ(line->GetTooth()->GetID(), old.GetID());
    page->Undo();
    EXPECT_EQ(line->GetTooth()->GetID(), old.GetID());
    EXPECT_EQ(line->GetTooth()->GetPositions(), old.GetPositions());
    // The line is still the selected one (its faces are released while it
    // is); a press on nothing lets it go, and the tooth owns its old faces.
    host.hit = nullptr;
    page->HitTestCutStuff();
    EXPECT_EQ(FacesOwnedBy(old.GetID()), oldFaces);
}

// ----- revert ------------------------------------------------------------------------------

TEST_F(TeethCutPageTest, RevertAllGivesBackTheTeethLinesAndReferencesOfStartUp)
{
    // A case with teeth: cut once on a first page.
    Open();
    ASSERT_TRUE(page->ExtractCutLines());
    ASSERT_TRUE(page->CutTeeth());
    page.reset();
    const size_t teeth = host.model.GetTeeth().size();
    std::map<int, std::vector<int>> faces;
    for (ZtTooth* t : host.model.GetTeeth()) faces[t->GetFDI()] = FacesOwnedBy(t->GetID());

    Open();
    ASSERT_EQ(page->GetToothLines().size(), teeth);
    // Deleting a tooth, cutting again after a smoothing, moving a reference point.
    host.hit = Preview(LineOf(22)).GetCentreMarker();
    page->HitTestCutStuff();
    page->DeleteCutLine();
    host.hit = Preview(LineOf(13)).GetCentreMarker();
    page->HitTestCutStuff();
    page->OnCommand(ID_SMOOTH_SELECTED);
    EXPECT_FALSE(page->CutTeeth());  // 22 has no tooth now
    ZtToothRef* r13 = host.model.GetReferences().Get(13);
    const ZtToothRef before = *r13;
    const ZtVertex old = r13->GetFeaturePoint().front().GetVtx();
    r13->ModifyFeaturePoint(old, jaw->GetVertex((old.GetVtxId() + 1) % jaw->GetVertexCount()));

    page->RevertAll();
    EXPECT_EQ(page->GetMode(), MODE_IDLE);
    EXPECT_TRUE(host.undo.Empty());
    EXPECT_EQ(host.model.GetTeeth().size(), teeth);
    for (ZtTooth* t : host.model.GetTeeth()) EXPECT_EQ(FacesOwnedBy(t->GetID()), faces[t->GetFDI()]) << t->GetFDI();
    EXPECT_EQ(page->GetToothLines().size(), teeth);
    EXPECT_TRUE(page->GetDeletedToothLines().empty());
    EXPECT_EQ(*host.model.GetReferences().Get(13), before) << "the reference moved on the page is back";
    EXPECT_EQ(LineOf(13)->GetCutLine()->GetSmoothTime(), 0);
}
