// The tooth reference page's cut previews (built on a worker, applied on the
// user-interface thread, one per tooth) with the visibility of previews and
// displays per jaw and the previews of saved cut lines at start-up; and the
// AI segmentation handed to the stand-in program (tools/aiseg), which answers
// from the generated jaws' labels, with its failure, time-out and cancel paths.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <filesystem>

#include "CrownGraph.h"
#include "AiAnswerFixtures.h"
#include "AiSegmentation.h"
#include "AutoCutAllTeeth.h"
#include "CutLineEdits.h"
#include "CutLinePreview.h"
#include "ToothChartTables.h"
#include "ToothPreviewBuild.h"
#include "ToothReferenceFixtures.h"
#include "ZtAiSegExchange.h"
#include "ZtFileUtil.h"
#include "ZtProgramRunner.h"
#include "ZtToothCutCommandV2.h"

using namespace toothreffx;
using namespace toothchart;
namespace fs = std::filesystem;

namespace {

// The share of a line's vertices that lie on faces labelled with the tooth.
double OnTooth(const toothcut::LabelledJaw& jaw, int fdi, const ZtCutLine& line)
{
    const std::vector<int> tooth = toothcut::LabelVertices(*jaw.jaw, jaw.labels, fdi);
    int on = 0;
    for (int v : line.GetBorderVtx()) on += std::binary_search(tooth.begin(), tooth.end(), v);
    return line.IsEmpty() ? 0 : double(on) / line.Size();
}

// The line a build makes of the reference as it stands.
// The preview of a reference as the page builds it: among the teeth of its
// jaw clicked so far.
ZtCutLine DirectLine(const ZtToothRefStore& store, const ZtToothRef& ref)
{
    ZtToothRef copy(ref);
    ztseg::ArchPreview arch;
    std::vector<ZtToothRef*> refs;
    if (ref.GetOwnJaw()) arch.teeth = CrownTeethOfJaw(store, *ref.GetOwnJaw(), &refs);
    arch.index = refs.size();
    for (size_t i = 0; i < refs.size(); ++i)
        if (refs[i]->GetID() == ref.GetID()) arch.index = i;
    ztseg::ToothPreview out;
    ztseg::BuildToothPreview(copy, ZtToothCutCommandV2::kDefaultCutDepth, out,
                             arch.index < arch.teeth.size() ? &arch : nullptr);
    return out.line;
}

ZtPoint Centre(const toothcut::LabelledJaw& jaw, const std::vector<int>& vertices)
{
    ZtPoint sum;
    for (int v : vertices) sum += jaw.jaw->GetPos(v);
    return vertices.empty() ? sum : sum / double(vertices.size());
}

// The feature points of a reference carry the types of its tooth type, each
// where it belongs on the labelled crown: the cusps on the crown (within a
// millimetre), buccal ones further from the arch's middle than lingual ones,
// a molar's mesio-buccal cusp nearer its mesial neighbour than its
// disto-buccal one.
void ExpectTypedFeaturePoints(const toothcut::LabelledJaw& jaw, const ZtToothRef& ref)
{
    const int fdi = ref.GetFDI();
    std::map<int, ZtPoint> byType;
    for (const ZtFeaturePoint& f : ref.GetFeaturePoint()) byType[f.GetFeaturePointType()] = f.GetVtx().GetPos();
    for (int type : FeaturePointTypesOf(ref.GetToothType()))
        ASSERT_EQ(byType.count(type), 1u) << fdi << " has no feature point of type " << type;
    EXPECT_EQ(byType.count(FEATURE_UNTYPED), 0u) << fdi;
    const std::vector<int> crown = toothcut::LabelVertices(*jaw.jaw, jaw.labels, fdi);
    std::vector<int> teeth;
    for (int t : jaw.teeth) {
        const std::vector<int> c = toothcut::LabelVertices(*jaw.jaw, jaw.labels, t);
        teeth.insert(teeth.end(), c.begin(), c.end());
    }
    const ZtPoint middle = Centre(jaw, teeth);
    const auto onCrown = [&](const ZtPoint& p) {
        double best = 1e300;
        for (int v : crown) best = std::min(best, jaw.jaw->GetPos(v).DistanceToPoint(p));
        return best;
    };
    // Distances to the arch's middle across the occlusal plane (z is along the roots here).
    const auto outward = [&](const ZtPoint& p) { return std::hypot(p.x - middle.x, p.y - middle.y); };
    for (const auto& [type, p] : byType) EXPECT_LT(onCrown(p), 1.0) << fdi << " type " << type;
    switch (ref.GetToothType()) {
    case TOOTH_TYPE_PREMOLAR:
        EXPECT_GT(outward(byType[FEATURE_CUSP]), outward(byType[FEATURE_MESIOLINGUAL])) << fdi;
        break;
    case TOOTH_TYPE_MOLAR: {
        EXPECT_GT(outward(byType[FEATURE_MESIOBUCCAL]), outward(byType[FEATURE_MESIOLINGUAL])) << fdi;
        EXPECT_GT(outward(byType[FEATURE_DISTOBUCCAL]), outward(byType[FEATURE_DISTOLINGUAL])) << fdi;
        const ZtPoint mesialNeighbour = Centre(jaw, toothcut::LabelVertices(*jaw.jaw, jaw.labels, fdi - 1));
        EXPECT_LT(byType[FEATURE_MESIOBUCCAL].DistanceToPoint(mesialNeighbour),
                  byType[FEATURE_DISTOBUCCAL].DistanceToPoint(mesialNeighbour))
            << fdi << ": the mesio-buccal cusp lies mesially";
        EXPECT_LT(byType[FEATURE_MESIOLINGUAL].DistanceToPoint(mesialNeighbour),
                  byType[FEATURE_DISTOLINGUAL].DistanceToPoint(mesialNeighbour))
            << fdi;
        break;
    }
    default: break;
    }
}

}  // namespace

class ToothRefPreview : public ToothRefTest
{
};

// The feature points a reference made by clicks is given carry their types,
// on both sides of the arch (the mesial direction turns with the quadrant).
TEST_F(ToothRefPreview, TheProposedFeaturePointsCarryTheirTypes)
{
    MakeCase();
    Open();
    const int teeth[] = {11, 13, 15, 16, 17, 24, 26, 27};
    for (int fdi : teeth) ASSERT_NO_FATAL_FAILURE(MarkTooth(fdi));
    WaitForBuilds();
    for (int fdi : teeth) {
        const ZtToothRef* ref = host.model.GetReferences().Get(fdi);
        ASSERT_NE(ref, nullptr) << fdi;
        EXPECT_TRUE(ref->IsComplete()) << fdi << " lacks " << ReferenceGaps(*ref);
        EXPECT_EQ(ref->GetFeaturePoint().size(), FeaturePointTypesOf(ref->GetToothType()).size()) << fdi;
        ExpectTypedFeaturePoints(upper, *ref);
    }
}

TEST_F(ToothRefPreview, ABuildProposesThePointsAndALaterOneReplacesThem)
{
    MakeCase();
    Open();
    MarkTooth(16);
    EXPECT_GE(page->PendingBuilds() + int(page->Set().Previews().count(16)), 1) << "the click does not wait";
    WaitForBuilds();
    ASSERT_EQ(page->Set().Previews().count(16), 1u);
    const ztseg::ReferenceSet::Preview first = page->Set().Previews().at(16);
    EXPECT_TRUE(first.closed);
    EXPECT_GT(OnTooth(upper, 16, first.line), 0.7) << "the outline runs round the crown of 16";
    ZtToothRef* ref = host.model.GetReferences().Get(16);
    EXPECT_EQ(ref->GetFacc()->RefVertices().Size(), 2);
    EXPECT_EQ(ref->GetMidCurve()->RefVertices().Size(), 3);
    EXPECT_GE(ref->GetMidCurve()->GetMidVtxId(), 0);
    EXPECT_EQ(ref->GetFeaturePoint().size(), 4u) << "a molar's four cusps";
    EXPECT_TRUE(ref->IsComplete());
    EXPECT_NE(ref->GetFacc()->GetCurve(), nullptr);
    EXPECT_EQ(page->PositionSlot(2).state, SLOT_DONE);

    // A second build (the side widened) clears the first proposal before adding its own.
    page->ChartLButtonDown(IndexOf(16), -1);
    page->OnKeyDown('E', false);
    WaitForBuilds();
    ASSERT_EQ(page->Set().Previews().count(16), 1u);
    EXPECT_EQ(ref->GetFacc()->RefVertices().Size(), 2);
    EXPECT_EQ(ref->GetFeaturePoint().size(), 4u);
    EXPECT_EQ(page->FindStuff(16)->GetMarkers().size(), 2u + 2u + 3u + 4u);
    EXPECT_EQ(host.lockDepth, 0);
    EXPECT_EQ(page->GetLockCount(), 0);
}

TEST_F(ToothRefPreview, AFailedBuildKeepsTheOldPreview)
{
    MakeCase();
    Open();
    MarkTooth(14);
    WaitForBuilds();
    ASSERT_EQ(page->Set().Previews().count(14), 1u);
    const ZtCutLine line = page->Set().Previews().at(14).line;
    ZtToothRef* ref = host.model.GetReferences().Get(14);
    const ZtToothRef points = *ref;
    // A reference of unset kind builds nothing.
    ref->SetToothKind(TOOTH_KIND_UNSET);
    page->ChartLButtonDown(IndexOf(14), -1);
    const int locks = host.locks;
    page->OnKeyDown('F', false);
    WaitForBuilds();
    EXPECT_EQ(host.locks, locks + 1);
    EXPECT_EQ(host.lockDepth, 0) << "the page is unlocked again";
    ASSERT_EQ(page->Set().Previews().count(14), 1u);
    EXPECT_TRUE(page->Set().Previews().at(14).line == line);
    EXPECT_TRUE(ref->GetFacc()->RefVertices() == points.GetFacc()->RefVertices());
    EXPECT_EQ(ref->GetFeaturePoint().size(), points.GetFeaturePoint().size());
}

TEST_F(ToothRefPreview, OverlappingBuildsOfOneToothKeepOnlyTheNewest)
{
    MakeCase();
    Open();
    MarkTooth(26);
    // A second build of 26 while the first may still run.
    page->ChartLButtonDown(IndexOf(26), -1);
    page->OnKeyDown('E', false);
    EXPECT_EQ(host.maxLockDepth, 2) << "locked once per running build";
    WaitForBuilds();
    EXPECT_EQ(host.lockDepth, 0);
    EXPECT_EQ(page->GetLockCount(), 0);
    ASSERT_EQ(page->Set().Previews().count(26), 1u);
    // The preview is the one of the reference as the newest build saw it.
    ZtToothRef seen = *host.model.GetReferences().Get(26);
    const ZtCutLine expected = DirectLine(host.model.GetReferences(), seen);
    ASSERT_FALSE(expected.IsEmpty());
    EXPECT_EQ(page->Set().Previews().at(26).line.GetBorderVtx(), expected.GetBorderVtx());
}

TEST_F(ToothRefPreview, ThePageWaitsForARunningBuildBeforeItGoes)
{
    MakeCase();
    Open();
    MarkTooth(27);
    EXPECT_GT(page->PendingBuilds(), 0);
    page.reset();  // with the build running: it is joined, its result dropped
    EXPECT_EQ(host.model.GetSavedCutLines().Size(), 0);
    EXPECT_NE(host.model.GetReferences().Get(27), nullptr);
}

TEST_F(ToothRefPreview, HidingAJawHidesItsPreviewsAndDisplaysOnly)
{
    MakeCase();
    Open();
    MarkTooth(11);
    page->OnCommand(ID_LOWER_JAW);
    MarkTooth(31);
    WaitForBuilds();
    ASSERT_EQ(page->Set().Previews().size(), 2u);
    Jaw(true)->SetVisible(true);
    Jaw(false)->SetVisible(true);
    page->ChangeEntityVisibleCallback({Jaw(true), Jaw(false)});
    Jaw(true)->SetVisible(false);
    page->ChangeEntityVisibleCallback({Jaw(true)});
    const auto shown = [&](int id) {
        return page->FindPreview(id)->GetBorderPolyline()->IsVisible();
    };
    EXPECT_FALSE(shown(11));
    EXPECT_TRUE(shown(31));
    for (const auto& [m, info] : page->FindStuff(11)->GetMarkers()) EXPECT_FALSE(m->IsVisible());
    for (const auto& [m, info] : page->FindStuff(31)->GetMarkers()) EXPECT_TRUE(m->IsVisible());
}

TEST_F(ToothRefPreview, SavedCutLinesComeBackAsPreviewsAtStartUp)
{
    MakeCase();
    Open();
    MarkTooth(12);
    WaitForBuilds();
    page->Apply();
    page.reset();
    ASSERT_NE(host.model.GetSavedCutLines().Get(12), nullptr);
    // A line saved without border for 13 gives an open preview.
    std::unique_ptr<ZtToothRef> r13 = teethcutfx::CompleteReference(upper, 13);
    host.model.GetReferences().Add(std::move(r13));
    host.model.GetSavedCutLines().Set(13, ZtCutLine(Jaw(true), ZtPoint(), ZtVector(0, 0, 18)));
    auto missing = std::make_unique<ZtToothRef>(ZtFDI(15), Jaw(true));
    missing->SetToothKind(TOOTH_KIND_MISSING);
    host.model.GetReferences().Add(std::move(missing));
    // The jaws' data are there already: no worker is needed.
    for (bool up : {true, false}) {
        ZtJawParameters(*Jaw(up));
        ztseg::JawCrownGraph(*Jaw(up));
    }
    Open();
    ASSERT_EQ(page->Set().Previews().count(12), 1u);
    const ztseg::ReferenceSet::Preview& p12 = page->Set().Previews().at(12);
    EXPECT_TRUE(p12.closed);
    EXPECT_EQ(p12.line.GetBorderVtx(), host.model.GetSavedCutLines().Get(12)->GetBorderVtx());
    ASSERT_EQ(page->Set().Previews().count(13), 1u);
    EXPECT_FALSE(page->Set().Previews().at(13).closed);
    EXPECT_EQ(page->Set().KindOf(15), TOOTH_KIND_MISSING);
    EXPECT_EQ(page->FindStuff(15), nullptr);
}

// "完成" keeps the saved line of every tooth it cut and of no other: a line
// kept from before (from teeth deleted since) of a tooth it does not cut goes,
// a tooth whose clicks it refuses keeps none, and its own lines are marked as
// its for the jaw as it is, the lines the crown cut takes.
TEST_F(ToothRefPreview, FinishKeepsTheLinesOfTheTeethItCutAndNoOther)
{
    MakeCase();
    ZtCutLine old(Jaw(true), ZtPoint(), ZtVector(0, 0, 18));
    old.SetBorderVtx({0, 1, 2});
    for (int id : {12, 14, 21}) host.model.GetSavedCutLines().Set(id, old);
    Open();
    MarkTooth(12);
    MarkTooth(13);
    // 15's two points on 13's crown: the solve refuses one of the two.
    page->ChartLButtonDown(IndexOf(15), -1);
    for (const auto& [v, ray] : SidePoints(13)) ClickVertex(v, ray);
    WaitForBuilds();
    host.answerYes = true;
    ASSERT_TRUE(page->Apply());
    const SavedCutLines& saved = host.model.GetSavedCutLines();
    std::vector<int> previews;
    for (const auto& [id, preview] : page->Set().Previews()) previews.push_back(id);
    EXPECT_EQ(saved.Ids(), previews) << "the lines saved are the crowns cut, a refused tooth keeps none";
    EXPECT_EQ(previews.size(), 2u) << "one of the two teeth on one crown was refused";
    EXPECT_EQ(saved.Get(14), nullptr);
    EXPECT_EQ(saved.Get(21), nullptr);
    for (int id : previews) {
        const ZtCutLine* line = saved.GetFinished(id);
        ASSERT_NE(line, nullptr) << id;
        EXPECT_EQ(line->GetBorderVtx(), page->Set().Previews().at(id).line.GetBorderVtx()) << id;
    }
}

// ----- AI segmentation with the stand-in program -----------------------------------------------------

class ToothRefAi : public ToothRefTest
{
protected:
    void SetUp() override
    {
        ToothRefTest::SetUp();
        const fs::path program = home.Path() / toothref::kAiProgram;
        fs::copy_file(VARNELLO_AISEG_PROGRAM, program);
        fs::create_directories(truth);
        for (bool up : {true, false}) ASSERT_TRUE(jawgen::WriteJaw(teethcutfx::GeneratedJaw(up, kTriangles), truth));
        ::setenv("VARNELLO_AISEG_TRUTH", truth.c_str(), 1);
    }
    void TearDown() override
    {
        for (const char* v : {"VARNELLO_AISEG_TRUTH", "VARNELLO_AISEG_EXIT", "VARNELLO_AISEG_DELAY_MS",
                              "VARNELLO_AISEG_LANDMARKS"})
            ::unsetenv(v);
        ToothRefTest::TearDown();
    }
    // The references as they stand, by id.
    std::map<int, ZtToothRef> References() const
    {
        std::map<int, ZtToothRef> out;
        for (const auto& [id, ref] : host.model.GetReferences().GetAll()) out.emplace(id, *ref);
        return out;
    }
    // A failed run changes nothing of the page and tells the user (unless cancelled).
    void ExpectFailedRun(bool message)
    {
        const auto before = References();
        const size_t displays = page->GetDisplays().size();
        host.warnings.clear();
        page->OnCommand(ID_AI);
        EXPECT_EQ(References(), before);
        EXPECT_EQ(page->GetDisplays().size(), displays);
        if (message) {
            ASSERT_EQ(host.warnings.size(), 1u);
            EXPECT_EQ(host.warnings[0], kAiFailedText);
        } else {
            EXPECT_TRUE(host.warnings.empty());
        }
    }

    fs::path truth = home.Path() / "truth";
};

TEST_F(ToothRefAi, TheAnswerBecomesEveryToothsReferenceAndPreview)
{
    MakeCase();
    auto missing = std::make_unique<ZtToothRef>(ZtFDI(36), Jaw(false));
    missing->SetToothKind(TOOTH_KIND_MISSING);
    host.model.GetReferences().Add(std::move(missing));
    Open();
    page->ChartRButtonUp(IndexOf(16), -1);
    page->OnCommand(ID_IMPLANT);
    page->ChartRButtonUp(IndexOf(21), -1);
    page->OnCommand(ID_DECIDUOUS);
    MarkTooth(11);  // undo history and a preview that the run discards
    WaitForBuilds();

    page->OnCommand(ID_AI);
    EXPECT_TRUE(host.warnings.empty()) << (host.warnings.empty() ? "" : host.warnings[0]);
    EXPECT_EQ(host.waits, 1);
    const auto all = host.model.GetReferences().GetAll();
    EXPECT_EQ(all.size(), 32u) << "every FDI number of both jaws has a reference";
    int found = 0;
    for (const auto& [id, ref] : all) {
        const bool wisdom = id % 10 == 8;
        EXPECT_EQ(ref->GetToothKind() == TOOTH_KIND_MISSING, wisdom) << id;
        EXPECT_EQ(ref->GetOwnJaw(), Jaw(id / 10 <= 2)) << id;
        if (wisdom) continue;
        ++found;
        EXPECT_TRUE(ref->HasFaccPointFixed()) << id;
        EXPECT_TRUE(ref->HasMidCurvePointFixed()) << id;
        EXPECT_GE(ref->GetFeaturePoint().size(), 2u) << id;
        // The tooth side too: the crown cut takes the reference as it is.
        EXPECT_TRUE(ref->HasToothSidePointFixed()) << id;
        EXPECT_TRUE(ref->IsComplete()) << id << " lacks " << ReferenceGaps(*ref);
        // Its points at the crown's two ends along the arch, a crown's width apart.
        const toothcut::LabelledJaw& labelled = id / 10 <= 2 ? upper : lower;
        const toothcut::ToothClicks contacts = toothcut::ClickPlanner(labelled).ContactClicks(id);
        const std::vector<ZtVertex> side = ref->GetAcrVtxs();
        ASSERT_EQ(side.size(), 2u) << id;
        ASSERT_EQ(contacts.points.size(), 2u) << id;
        EXPECT_GT(std::fabs((side[1].GetPos() - side[0].GetPos()) % contacts.along), 3.0) << id;
        for (const ZtVertex& v : side) {
            const double d = std::min(v.GetPos().DistanceToPoint(contacts.points[0]),
                                      v.GetPos().DistanceToPoint(contacts.points[1]));
            EXPECT_LT(d, 2.5) << id << ": a side point near a contact";
        }
        ASSERT_EQ(page->Set().Previews().count(id), 1u) << id;
        const ztseg::ReferenceSet::Preview& preview = page->Set().Previews().at(id);
        EXPECT_TRUE(preview.closed) << id;
        EXPECT_EQ(preview.line.GetSmoothTime(), 0) << id;
        const toothcut::LabelledJaw& jaw = id / 10 <= 2 ? upper : lower;
        EXPECT_GT(OnTooth(jaw, id, preview.line), 0.9) << "the line follows the crown's margin " << id;
        ExpectTypedFeaturePoints(jaw, *ref);
        if (id % 10 == 7) EXPECT_EQ(ref->GetFeaturePoint().size(), 4u) << "a second molar's four cusps " << id;
    }
    EXPECT_EQ(found, 28);
    EXPECT_EQ(all.at(16)->GetToothKind(), TOOTH_KIND_IMPLANT) << "kinds are kept";
    EXPECT_EQ(all.at(21)->GetToothKind(), TOOTH_KIND_DECIDUOUS);
    EXPECT_EQ(all.at(36)->GetToothKind(), TOOTH_KIND_NORMAL) << "a found tooth marked missing comes back";
    EXPECT_EQ(host.undo.Size(), 0u);
    EXPECT_EQ(page->GetDisplays().size(), 28u);
    EXPECT_EQ(page->PositionSlot(7).state, SLOT_DONE) << "11's reference is complete";
    EXPECT_FALSE(page->PositionSlot(0).enabled) << "18 is missing";

    // Cancel gives back the references of page entry, not the run's.
    page->RevertAll();
    const auto back = host.model.GetReferences().GetAll();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back.at(36)->GetToothKind(), TOOTH_KIND_MISSING);
}

// The segmentation library's run on its own: the references and preview
// lines of every tooth come back in the result with a log line, the case's
// references untouched; a program that ends without answering is a failure
// with its reason in the log.
TEST_F(ToothRefAi, TheHeadlessRunGivesItsTeethAndALogLine)
{
    MakeCase();
    host.model.GetReferences().Add(teethcutfx::CompleteReference(upper, 11));
    ztseg::AiSegmentationOptions options;
    options.programFolder = home.Path();
    int waits = 0;
    const ztseg::AiWaitRunner wait = [&](const std::function<bool(const ZtCancelCheck&)>& work) {
        ++waits;
        work([] { return false; });
    };
    ztseg::AiSegmentationResult r = ztseg::RunAiSegmentation(host.model, options, wait);
    ASSERT_TRUE(r.IsOk()) << r.log;
    EXPECT_EQ(waits, 1);
    EXPECT_NE(r.log.find("28 teeth"), std::string::npos) << r.log;
    ASSERT_EQ(r.teeth.size(), 32u);
    for (const ztseg::AiTooth& t : r.teeth) {
        ASSERT_TRUE(t.reference) << t.fdi;
        EXPECT_EQ(t.reference->GetFDI(), t.fdi);
        EXPECT_EQ(t.jaw, Jaw(t.fdi / 10 <= 2)) << t.fdi;
        EXPECT_EQ(t.found, t.fdi % 10 != 8) << t.fdi;
        EXPECT_EQ(bool(t.preview), t.found) << t.fdi;
        if (!t.found) continue;
        EXPECT_TRUE(t.reference->IsComplete()) << t.fdi << " lacks " << ReferenceGaps(*t.reference);
        EXPECT_EQ(t.preview->GetReference(), t.reference.get()) << t.fdi;
        EXPECT_TRUE(t.preview->IsClosed()) << t.fdi;
    }
    EXPECT_EQ(host.model.GetReferences().Size(), 1) << "the run leaves the case's references to its caller";

    ::setenv("VARNELLO_AISEG_EXIT", "3", 1);
    r = ztseg::RunAiSegmentation(host.model, options);
    EXPECT_EQ(r.status, ZtOpStatus::Failed);
    EXPECT_FALSE(r.cancelled);
    EXPECT_TRUE(r.teeth.empty());
    EXPECT_NE(r.log.find("no answer"), std::string::npos) << r.log;
}

TEST_F(ToothRefAi, FailuresChangeNothing)
{
    MakeCase();
    host.model.GetReferences().Add(teethcutfx::CompleteReference(upper, 11));
    Open();
    // The program ends without answering; a stale answer of an earlier run is not read.
    ::setenv("VARNELLO_AISEG_EXIT", "3", 1);
    {
        const fs::path res = home.Path() / toothref::kAiResultFolder;
        for (bool up : {true, false}) {
            ztai::JawAnswer stale;
            stale.faceLabels.assign(size_t(Jaw(up)->GetFaceCount()), 0);
            ASSERT_TRUE(ztai::WriteAnswer(res, up ? ztai::kUpperName : ztai::kLowerName, *Jaw(up), stale));
        }
    }
    ExpectFailedRun(true);
    EXPECT_FALSE(fs::exists(ztai::SegPath(home.Path() / toothref::kAiResultFolder, ztai::kUpperName)));
    ::unsetenv("VARNELLO_AISEG_EXIT");
    // Too few landmarks for the teeth found.
    ::setenv("VARNELLO_AISEG_LANDMARKS", "4", 1);
    ExpectFailedRun(true);
    ::unsetenv("VARNELLO_AISEG_LANDMARKS");
    // No program in the program folder.
    fs::remove(home.Path() / toothref::kAiProgram);
    ExpectFailedRun(true);
}

TEST_F(ToothRefAi, ASlowProgramIsStoppedByTheTimeLimitOrTheUser)
{
    MakeCase();
    Open();
    ::setenv("VARNELLO_AISEG_DELAY_MS", "20000", 1);
    page->SetAiTimeout(300);
    const auto start = std::chrono::steady_clock::now();
    ExpectFailedRun(true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    page->SetAiTimeout(toothref::kAiTimeoutMs);
    host.cancelWait = true;
    ExpectFailedRun(false);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(ToothRefAi, AOneJawCaseIsRefusedBeforeAnythingIsWritten)
{
    MakeCase(true, false);
    Open();
    ExpectFailedRun(true);
    EXPECT_EQ(host.waits, 0) << "the program is not started";
    EXPECT_FALSE(fs::exists(home.Path() / toothref::kAiInputFolder));
}

// The program's answers of a first run, with every outline made dense and
// ragged: 4,000 points a tooth, each off the margin alternately inwards and
// outwards, so that the nearest jaw vertices zigzag. A program answering so
// froze the window for minutes; the outlines are bounded as they are read.
TEST_F(ToothRefAi, ADenseRaggedAnswerCostsNoMoreThanAToothNeeds)
{
    MakeCase();
    Open();
    page->OnCommand(ID_AI);
    ASSERT_TRUE(host.warnings.empty());
    const fs::path res = home.Path() / toothref::kAiResultFolder;
    ASSERT_EQ(aifx::WriteDenseRaggedAnswer(res, home.Path() / "prepared"), 4000u);
    // The program now answers with those files.
    ASSERT_TRUE(aifx::AnswerWithPreparedFiles(home.Path() / toothref::kAiProgram));

    page->OnCommand(ID_AI);
    EXPECT_TRUE(host.warnings.empty()) << (host.warnings.empty() ? "" : host.warnings[0]);
    EXPECT_EQ(host.model.GetReferences().GetAll().size(), 32u);
    EXPECT_EQ(page->Set().Previews().size(), 28u) << "every tooth but the wisdom teeth found";
    // A tooth is built from no more points than it needs, however many the answer gave.
    const size_t bound = ztseg::AiSegmentationOptions{}.maxBuildOutlinePoints;
    for (const auto& [fdi, preview] : page->Set().Previews()) {
        EXPECT_LE(preview.line.Size(), int(bound)) << fdi;
        EXPECT_GT(preview.line.Size(), int(toothref::kMinOutlinePoints) / 2) << fdi;
    }
}

// The teeth are built from the answer inside the wait (the window is never
// held up by them), and the wait's cancel, asked between the teeth, stops
// them: nothing comes back.
TEST_F(ToothRefAi, TheTeethAreBuiltInsideTheWaitWhoseCancelStopsThem)
{
    MakeCase();
    ztseg::AiSegmentationOptions options;
    options.programFolder = home.Path();
    bool inWait = false;
    int builtInside = 0, builtOutside = 0, stopAfter = 3;
    options.toothBuilt = [&](int, int all) {
        EXPECT_EQ(all, 32);
        ++(inWait ? builtInside : builtOutside);
    };
    const ztseg::AiWaitRunner wait = [&](const std::function<bool(const ZtCancelCheck&)>& work) {
        inWait = true;
        work([&] { return stopAfter > 0 && builtInside >= stopAfter; });
        inWait = false;
    };
    ztseg::AiSegmentationResult r = ztseg::RunAiSegmentation(host.model, options, wait);
    EXPECT_TRUE(r.cancelled) << r.log;
    EXPECT_EQ(r.status, ZtOpStatus::Failed);
    EXPECT_TRUE(r.teeth.empty());
    EXPECT_EQ(builtInside, 3) << "stopped at the next tooth";
    EXPECT_EQ(builtOutside, 0);

    stopAfter = 0;
    builtInside = 0;
    r = ztseg::RunAiSegmentation(host.model, options, wait);
    ASSERT_TRUE(r.IsOk()) << r.log;
    EXPECT_EQ(builtInside, 32);
    EXPECT_EQ(builtOutside, 0) << "no tooth is built after the wait";
    EXPECT_EQ(r.teeth.size(), 32u);
}

// An answer whose outlines do not lie on their jaw (every point far out, as
// a broken program could give them) is refused: the page changes nothing.
// One such outline only makes its own tooth missing.
TEST_F(ToothRefAi, OutlinesThatDoNotLieOnTheirJawAreRefused)
{
    MakeCase();
    host.model.GetReferences().Add(teethcutfx::CompleteReference(upper, 11));
    Open();
    const fs::path res = home.Path() / toothref::kAiResultFolder;
    const fs::path prepared = home.Path() / "prepared";
    const fs::path program = home.Path() / toothref::kAiProgram;
    // The stand-in's answer of a first run, reshaped; the program then answers with it.
    const auto answerReshaped = [&](const aifx::AnswerReshape& reshape) {
        fs::copy_file(VARNELLO_AISEG_PROGRAM, program, fs::copy_options::overwrite_existing);
        host.warnings.clear();
        page->OnCommand(ID_AI);
        ASSERT_TRUE(host.warnings.empty());
        ASSERT_GT(aifx::WriteReshapedAnswer(res, prepared, reshape), 0u);
        ASSERT_TRUE(aifx::AnswerWithPreparedFiles(program));
    };
    for (const double scale : {1e300, 1e6}) {
        SCOPED_TRACE(scale);
        ASSERT_NO_FATAL_FAILURE(answerReshaped([scale](int, std::vector<ZtPoint>& outline, std::vector<ZtPoint>&) {
            for (ZtPoint& p : outline) p = ZtPoint(p.x * scale, p.y * scale, p.z * scale);
        }));
        ExpectFailedRun(true);
    }
    // One outline far off its crown: that tooth is missing, the others found.
    ASSERT_NO_FATAL_FAILURE(answerReshaped([](int label, std::vector<ZtPoint>& outline, std::vector<ZtPoint>&) {
        if (label == 3)
            for (ZtPoint& p : outline) p = p + ZtVector(200, 0, 0);
    }));
    host.warnings.clear();
    page->OnCommand(ID_AI);
    EXPECT_TRUE(host.warnings.empty()) << (host.warnings.empty() ? "" : host.warnings[0]);
    EXPECT_EQ(page->Set().Previews().size(), 26u) << "13 and 33 missing besides the wisdom teeth";
    EXPECT_EQ(page->Set().Previews().count(13), 0u);
    EXPECT_EQ(page->Set().Previews().count(33), 0u);
}

// Outlines of one jaw seen along its plane: two neighbours that touch, or
// overlap a little where the scan joins them, are two teeth; one outline on
// another's crown (the same crown twice, a small one inside a large one, or
// most of one inside the other) is two teeth on one crown.
TEST(AiSegOverlap, OutlinesOnOneCrownArePairedNeighboursAreNot)
{
    // A square crown margin of side `side` mm at (x, y), tilted with the jaw's plane.
    const ZtVector normal = ZtVector(0.2, -0.1, 1).Normalized();
    ZtVector u = (ZtVector(1, 0, 0) - normal * (ZtVector(1, 0, 0) % normal)).Normalized();
    const ZtVector v = normal * u;
    const auto square = [&](double x, double y, double side) {
        std::vector<ZtPoint> pts;
        for (int k = 0; k < 40; ++k) {
            const double t = k / 10.0;
            const int edge = k / 10;
            const double f = t - edge;
            const double a = edge == 0 ? f : edge == 1 ? 1 : edge == 2 ? 1 - f : 0;
            const double b = edge == 0 ? 0 : edge == 1 ? f : edge == 2 ? 1 : 1 - f;
            pts.push_back(ZtPoint(0, 0, 5) + u * (x + a * side) + v * (y + b * side) + normal * (0.3 * std::sin(k)));
        }
        return pts;
    };
    const struct
    {
        const char* name;
        std::vector<ZtPoint> second;
        bool overlap;
    } rows[] = {
        {"a neighbour touching it", square(8, 0, 8), false},
        {"a neighbour a fifth over it", square(6.4, 0, 8), false},
        {"the same crown", square(0, 0, 8), true},
        {"a small outline inside it", square(2, 2, 3), true},
        {"most of it over it", square(1.5, 1, 8), true},
    };
    for (const auto& r : rows) {
        const std::map<int, std::vector<ZtPoint>> outlines = {{1, square(0, 0, 8)}, {2, r.second}, {9, square(-30, 0, 8)}};
        const auto pairs = ztseg::OverlappingOutlines(outlines, normal, 0.5);
        const std::vector<std::pair<int, int>> expected =
            r.overlap ? std::vector<std::pair<int, int>>{{1, 2}} : std::vector<std::pair<int, int>>{};
        EXPECT_EQ(pairs, expected) << r.name;
    }
}

namespace {
// An answer that labels each face of a generated jaw as its tooth (nonamespace {
// An answer that labels each face of a generated jaw as its tooth (no
// outline, no landmark yet).
ztai::JawAnswer AnswerOfLabels(const jawgen::Jaw& gen)
{
    ztai::JawAnswer answer;
    answer.faceLabels.assign(size_t(gen.mesh.GetFaceCount()), 0);
    for (size_t f = 0; f < gen.labels.size(); ++f) answer.faceLabels[f] = ztai::FdiToLabel(gen.labels[f]);
    return answer;
}
}  // namespace

TEST(AiSegExchange, AnAnswerIsCheckedAsItIsRead)
{
    TempDir dir;
    const jawgen::Jaw& gen = teethcutfx::GeneratedJaw(true, kTriangles);
    ztai::JawAnswer answer = AnswerOfLabels(gen);
    answer.outlines[1] = {ZtPoint(1, 2, 3), ZtPoint(4, 5, 6)};
    answer.landmarksByLabel[1] = {ZtPoint(7, 8, 9)};
    ASSERT_TRUE(ztai::WriteAnswer(dir.Path(), "u.stl", gen.mesh, answer));
    ztai::Outlines outlines;
    ztai::Landmarks landmarks;
    ztai::ToothMeshes meshes;
    ASSERT_TRUE(FuncOutPutCutToothData::InPutData(ztai::LabelledJawPath(dir.Path(), "u.stl").string(),
                                                  ztai::SegPath(dir.Path(), "u.stl").string(), outlines, landmarks,
                                                  meshes));
    EXPECT_EQ(outlines.at(1).size(), 2u);
    EXPECT_EQ(landmarks.at(0), std::vector<ZtPoint>{ZtPoint(7, 8, 9)}) << "label k's landmarks under k - 1";
    EXPECT_EQ(meshes.size(), 14u) << "one mesh per labelled tooth";
    EXPECT_EQ(ztai::LabelToFdi(1, true), 11);
    EXPECT_EQ(ztai::LabelToFdi(16, true), 28);
    EXPECT_EQ(ztai::LabelToFdi(9, false), 41);
    EXPECT_EQ(ztai::LabelToFdi(17, false), -1);
    // Damaged answers are refused as a whole.
    const std::string bad[] = {
        "not json",
        R"({"format":"varnello-aiseg","version":2,"teeth":[]})",
        R"({"format":"varnello-aiseg","version":1,"teeth":[{"label":17,"outline":[],"landmarks":[]}]})",
        R"({"format":"varnello-aiseg","version":1,"teeth":[{"label":1,"outline":[[1,2]],"landmarks":[]}]})",
        R"({"format":"varnello-aiseg","version":1,"teeth":[{"label":1,"outline":[[1,2,"x"]],"landmarks":[]}]})",
    };
    for (const std::string& text : bad) {
        ASSERT_TRUE(ztfile::WriteFileAtomically(ztai::SegPath(dir.Path(), "u.stl"), text));
        ztai::Outlines o;
        ztai::Landmarks l;
        ztai::ToothMeshes m;
        EXPECT_FALSE(FuncOutPutCutToothData::InPutData(ztai::LabelledJawPath(dir.Path(), "u.stl").string(),
                                                       ztai::SegPath(dir.Path(), "u.stl").string(), o, l, m))
            << text;
        EXPECT_TRUE(o.empty());
    }
}

// Labels 1..8 are the first FDI quadrant of either jaw, 9..16 the second: on
// the lower jaw 1..8 are 31..38 (the patient's left), as the stand-in and the
// exchange's description have it.
TEST(AiSegExchange, LabelsNameTheFirstQuadrantThenTheSecondOnEitherJaw)
{
    for (int label = 1; label <= ztai::kMaxLabel; ++label) {
        const int position = label <= 8 ? label : label - 8;
        EXPECT_EQ(ztai::LabelToFdi(label, true), (label <= 8 ? 10 : 20) + position) << label;
        EXPECT_EQ(ztai::LabelToFdi(label, false), (label <= 8 ? 30 : 40) + position) << label;
        EXPECT_EQ(ztai::FdiToLabel(ztai::LabelToFdi(label, true)), label);
        EXPECT_EQ(ztai::FdiToLabel(ztai::LabelToFdi(label, false)), label);
    }
    EXPECT_EQ(ztai::LabelToFdi(1, false), 31);
    EXPECT_EQ(ztai::LabelToFdi(16, false), 48);
    EXPECT_EQ(ztai::LabelToFdi(0, false), -1);
    EXPECT_EQ(ztai::FdiToLabel(19), 0);
    EXPECT_EQ(ztai::FdiToLabel(51), 0);
}

TEST(AiSegExchange, AClosedOutlineIsResampledEvenlyAlongItself)
{
    // A 4 by 2 rectangle: 12 units round, so 6 points fall every 2 units.
    const std::vector<ZtPoint> rect = {ZtPoint(0, 0, 0), ZtPoint(4, 0, 0), ZtPoint(4, 2, 0), ZtPoint(0, 2, 0)};
    const std::vector<ZtPoint> six = ztai::ResampleClosedPolyline(rect, 6);
    const std::vector<ZtPoint> expected = {ZtPoint(0, 0, 0), ZtPoint(2, 0, 0), ZtPoint(4, 0, 0),
                                           ZtPoint(4, 2, 0), ZtPoint(2, 2, 0), ZtPoint(0, 2, 0)};
    ASSERT_EQ(six.size(), expected.size());
    for (size_t i = 0; i < six.size(); ++i) EXPECT_LT(six[i].DistanceToPoint(expected[i]), 1e-12) << i;
    // Fewer points than given: still evenly along it, the closing side included.
    const std::vector<ZtPoint> three = ztai::ResampleClosedPolyline(rect, 3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_LT(three[1].DistanceToPoint(ZtPoint(4, 0, 0)), 1e-12);
    EXPECT_LT(three[2].DistanceToPoint(ZtPoint(2, 2, 0)), 1e-12);
    // Repeated points take no share of the length.
    const std::vector<ZtPoint> repeated = {rect[0], rect[0], rect[1], rect[2], rect[2], rect[3]};
    const std::vector<ZtPoint> again = ztai::ResampleClosedPolyline(repeated, 6);
    ASSERT_EQ(again.size(), 6u);
    for (size_t i = 0; i < again.size(); ++i) EXPECT_LT(again[i].DistanceToPoint(expected[i]), 1e-12) << i;
}

namespace {
std::string SegText(const std::vector<std::pair<int, std::pair<size_t, size_t>>>& teeth)
{
    // Each tooth: label, outline points (on a circle of radius 5), landmarks.
    std::string s = R"({"format":"varnello-aiseg","version":1,"teeth":[)";
    for (const auto& [label, counts] : teeth) {
        if (s.back() != '[') s += ",";
        s += R"({"label":)" + std::to_string(label) + R"(,"outline":[)";
        for (size_t i = 0; i < counts.first; ++i) {
            const double a = 2 * M_PI * double(i) / double(counts.first);
            s += (i ? ",[" : "[") + std::to_string(5 * std::cos(a)) + "," + std::to_string(5 * std::sin(a)) + ",1]";
        }
        s += R"(],"landmarks":[)";
        for (size_t i = 0; i < counts.second; ++i) s += i ? ",[0,0,1]" : "[0,0,1]";
        s += "]}";
    }
    return s + "]}";
}
}  // namespace

// The labelled jaw answers for the jaw that was sent: one of more
// triangles than that jaw has is refused before it is read, so an answer
// costs no more memory than its jaw.
TEST(AiSegExchange, ALabelledJawLargerThanTheJawSentIsRefused)
{
    TempDir dir;
    const jawgen::Jaw& gen = teethcutfx::GeneratedJaw(true, kTriangles);
    ztai::JawAnswer answer = AnswerOfLabels(gen);
    answer.outlines[1] = {ZtPoint(1, 2, 3), ZtPoint(4, 5, 6)};
    ASSERT_TRUE(ztai::WriteAnswer(dir.Path(), "u.stl", gen.mesh, answer));
    const fs::path stl = ztai::LabelledJawPath(dir.Path(), "u.stl");
    const fs::path seg = ztai::SegPath(dir.Path(), "u.stl");
    const size_t faces = size_t(gen.mesh.GetFaceCount());
    ztai::JawAnswerRead read;
    EXPECT_TRUE(ztai::ReadAnswer(stl, seg, read, {}, faces));
    EXPECT_FALSE(ztai::ReadAnswer(stl, seg, read, {}, faces - 1));
    // A count field that claims more than the file holds is refused too.
    std::string bytes = ztfile::ReadWholeFile(stl).value_or("");
    ASSERT_GT(bytes.size(), 84u);
    const std::uint32_t claimed = 0x7fffffff;
    std::memcpy(bytes.data() + 80, &claimed, 4);
    ASSERT_TRUE(ztfile::WriteFileAtomically(stl, bytes));
    EXPECT_FALSE(ztai::ReadAnswer(stl, seg, read));
}

// The outside program's output goes into a bounded log of its own, never
// into this program's output, however much it writes; the log keeps its
// start and its end.
TEST(ProgramRunner, AFloodingProgramWritesIntoABoundedLog)
{
    TempDir dir;
    const fs::path program = dir.Path() / "flood";
    ASSERT_TRUE(ztfile::WriteFileAtomically(
        program, "#!/bin/sh\necho first line\nhead -c 30000000 /dev/zero | tr '\\0' x\necho last line >&2\n"));
    fs::permissions(program, fs::perms::owner_all);
    ZtProgramRun run;
    run.program = program;
    run.outputLog = dir.Path() / "flood.log";
    run.outputLimit = 64 << 10;
    run.timeout = std::chrono::seconds(60);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const ZtProgramResult r = ZtRunProgram(run);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.status, ZtProgramStatus::Finished) << r.message;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(out.empty()) << out.size() << " bytes in our own output";
    EXPECT_TRUE(err.empty()) << err.size() << " bytes in our own error output";
    EXPECT_EQ(r.outputBytes, 30000000u + 11u + 10u);
    const std::string log = ztfile::ReadWholeFile(run.outputLog).value_or("");
    EXPECT_LT(log.size(), size_t(256) << 10) << "bounded";
    EXPECT_EQ(log.rfind("first line\n", 0), 0u);
    EXPECT_NE(log.find("bytes of output dropped"), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 10), "last line\n");
}

// An outline denser than a tooth needs is resampled as it is read; limits
// of a list refuse the answer; the wait dialog's cancel stops the reading.
TEST(AiSegExchange, ReadingIsBoundedAndCanBeCancelled)
{
    TempDir dir;
    const jawgen::Jaw& gen = teethcutfx::GeneratedJaw(true, kTriangles);
    ztai::JawAnswer answer;
    answer.faceLabels.assign(size_t(gen.mesh.GetFaceCount()), 0);
    ASSERT_TRUE(ztai::WriteAnswer(dir.Path(), "u.stl", gen.mesh, answer));
    const fs::path stl = ztai::LabelledJawPath(dir.Path(), "u.stl");
    const fs::path seg = ztai::SegPath(dir.Path(), "u.stl");
    const auto read = [&](const std::string& text, ztai::JawAnswerRead& out,
                          const std::function<bool()>& cancelled = {}) {
        EXPECT_TRUE(ztfile::WriteFileAtomically(seg, text));
        return ztai::ReadAnswer(stl, seg, out, cancelled);
    };

    ztai::JawAnswerRead r;
    ASSERT_TRUE(read(SegText({{1, {4000, 7}}, {2, {30, 5}}}), r));
    ASSERT_EQ(r.outlines.at(1).size(), ztai::kMaxOutlinePoints);
    for (const ZtPoint& p : r.outlines.at(1)) EXPECT_NEAR(std::hypot(p.x, p.y), 5.0, 1e-5);
    EXPECT_EQ(r.outlines.at(2).size(), 30u) << "an outline within the limit stays as it is";
    EXPECT_EQ(r.landmarks.at(0).size(), 7u);

    const struct
    {
        const char* what;
        std::string text;
        bool ok;
    } limits[] = {
        {"outline at the limit", SegText({{3, {ztai::kMaxPointsPerList, 5}}}), true},
        {"outline over the limit", SegText({{3, {ztai::kMaxPointsPerList + 1, 5}}}), false},
        {"landmarks at the limit", SegText({{3, {30, ztai::kMaxLandmarks}}}), true},
        {"landmarks over the limit", SegText({{3, {30, ztai::kMaxLandmarks + 1}}}), false},
        {"trailing text", SegText({{3, {30, 5}}}) + "x", false},
        {"a number too large", R"({"format":"varnello-aiseg","version":1,"teeth":[{"label":1,"outline":[[1e999,0,0]],"landmarks":[]}]})", false},
        {"members in any order, unknown ones skipped", R"({"teeth":[{"landmarks":[],"x":{"y":[1,"\u00e9",null]},"outline":[[1,2,3]],"label":4}],"version":1,"format":"varnello-aiseg"})", true},
    };
    for (const auto& c : limits) {
        ztai::JawAnswerRead out;
        EXPECT_EQ(read(c.text, out), c.ok) << c.what;
        EXPECT_FALSE(out.cancelled) << c.what;
    }

    // A cancel asked while the answer is read stops it: nothing is given.
    const std::string large = SegText({{1, {150000, 7}}, {2, {150000, 7}}});
    ASSERT_GT(large.size(), size_t(3) << 20);
    int polls = 0;
    ztai::JawAnswerRead cancelled;
    cancelled.outlines[9] = {ZtPoint(1, 1, 1)};
    EXPECT_FALSE(read(large, cancelled, [&] { return ++polls >= 3; }));  // the jaw once, the text twice
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(cancelled.outlines.size(), 1u) << "the maps stay as they were";
    EXPECT_EQ(polls, 3);
    ztai::JawAnswerRead whole;
    EXPECT_TRUE(read(large, whole, [] { return false; }));
    EXPECT_FALSE(whole.cancelled);
    EXPECT_EQ(whole.outlines.size(), 2u);
}
