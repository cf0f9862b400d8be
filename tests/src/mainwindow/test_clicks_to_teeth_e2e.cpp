// From a scan to cut teeth the way a technician does it, in the running
// workstation on an X display (xvfb): the scans come in through the case
// selection (the demo case) or through "导入模型" (the real scan); on the
// tooth reference page every tooth is chosen on the chart and its two side
// points are clicked with the mouse on the 3D view, at the crown's contact
// points computed from the labels (or moved by up to a millimetre); the page
// completes every reference; "完成", "提取", "切分" cut every tooth; the later
// pages each do their main action; the case is saved, closed and opened again
// from the recent list, with its teeth. Through "AI分牙" the same road starts
// from the stand-in segmentation program's answer. On the real scan the root
// page merges the standard roots (RealRoots on) and "显示真实牙根" shows them.
// The real scan's references, clicked first, stay on their crowns through a
// smooth hole fill, the mesh doctor's repair and a plane trim of the gum, on
// the reference page and in the saved case.
// The recorded clicks at the real scan's contacts are replayed as mouse
// events at their screen pixels in a main window filling their display:
// every tooth is cut, and the case is kept.
// Pictures of every step go to build/artifacts.
#include <cstdlib>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "CAuxCtrlDlg.h"
#include "CFillHolePage.h"
#include "CJawsAxialDlg.h"
#include "CMenuEx.h"
#include "CModelTreeDlg.h"
#include "CTeethBiteDlg.h"
#include "CToothRepairDlg.h"
#include "CVirtualGumDlg.h"
#include "CVirtualRootDlg.h"
#include "CWelcomeDlg.h"
#include "JawTailorDlg.h"
#include "MeshDoctorDlg.h"
#include "ModelTree.h"
#include "ReferenceClicking.h"
#include "UiStallProbe.h"
#include "TeethCutPage.h"
#include "ToothChartLayout.h"
#include "ToolPageTable.h"
#include "ViewResources.h"
#include "ZtAuxObjects.h"
#include "ZtAuxRender.h"
#include "ZtViewManager.h"
#include "ZtSelfIntersection.h"
#include "ZtJawSurface.h"
#include "ZtStdRoot.h"
#include "ZtButtons.h"

namespace fs = std::filesystem;

namespace {

// The demo case's generator seed, on smaller scans than the demo's own.
constexpr std::uint64_t kDemoSeed = 7;
constexpr int kDemoTriangles = 60000;

fs::path RealScan() { return fs::path(VARNELLO_SHARED_DATA) / "real" / "upper_arch_a.stl"; }

class ClicksToTeeth : public ClickingWorkstation
{
protected:
    void SetUp() override
    {
        ClickingWorkstation::SetUp();
    }
    void TearDown() override
    {
        ::unsetenv("VARNELLO_AISEG_TRUTH");
        ZtStdRootMgr::ResetInstance();
        ClickingWorkstation::TearDown();
    }

    // The demo case's two scans in the case folder, chosen in the case selection.
    void ChooseDemoCase(bool label = true)
    {
        ASSERT_NO_FATAL_FAILURE(WriteDemoScans(true, true));
        ChooseCase(true);
        if (!label) return;
        for (bool upper : {true, false})
            ASSERT_NO_FATAL_FAILURE(Label(upper, phase / (upper ? "u.stl" : "l.stl"), phase / (upper ? "u.fdi" : "l.fdi")));
    }
    // The demo case's scans written into the case folder (one jaw or both).
    void WriteDemoScans(bool upper, bool lower)
    {
        fs::create_directories(phase);
        jawgen::Options o;
        o.triangles = kDemoTriangles;
        o.seed = kDemoSeed;
        o.occlusion = true;
        for (bool up : {true, false}) {
            if ((up && !upper) || (!up && !lower)) continue;
            std::string error;
            ASSERT_TRUE(jawgen::WriteJaw(jawgen::Generate(up, o), phase, &error)) << error;
        }
    }
    // The real upper scan through "导入模型" into case 10001 (its patient
    // record lets it be saved): the case's own upper scan deleted first
    // through the model tree's menu, then the real one imported in its place.
    void ImportRealScan()
    {
        ASSERT_NO_FATAL_FAILURE(ChooseDemoCase(false));
        CModelTreeDlg* panel = dlg->GetModelTreeDlg();
        ModelTree& tree = panel->GetTree();
        QTreeWidgetItem* row =
            panel->GetTreeCtrl()->WidgetItem(tree.FindItemByEntityId(tree.GetRootItem(), Model().GetJaw(true)->GetID()));
        ASSERT_NE(row, nullptr);
        panel->GetTreeCtrl()->SetMenuRunner([](const ModelTreeMenu&, const QPoint&, bool) { return ID_TREE_DELETE_JAW; });
        answers->Push(IDYES);
        const QRect r = panel->GetTreeCtrl()->visualItemRect(row);
        QTest::mouseClick(panel->GetTreeCtrl()->viewport(), Qt::RightButton, {}, r.center());
        panel->GetTreeCtrl()->SetMenuRunner(nullptr);
        ASSERT_TRUE(Model().GetJaw(true)->IsDeleted());
        chosen.push_back(RealScan().string());
        WhenModal<CFileImportDlg>([&](CFileImportDlg* d) {
            Click(d->GetDlgItem(CFileImportDlg::ID_UPPER_BROWSE));
            Click(d->GetDlgItem(IDOK));
        });
        ClickCaption(1169);
        ASSERT_NE(Model().GetJaw(true), nullptr);
        ASSERT_FALSE(Model().GetJaw(true)->IsDeleted());
        ASSERT_NO_FATAL_FAILURE(Label(true, RealScan(), fs::path(RealScan()).replace_extension(".fdi")));
        ASSERT_EQ(Model().GetJaw(true)->GetFaceCount(), labelled[0].jaw->GetFaceCount());
    }
    // The real upper scan through "导入模型" into case 10001 in place of the
    // case's own, the case's lower scan hidden in the model tree, so that
    // the view can be fitted to the real scan alone.
    void ImportRealScanAlone()
    {
        ASSERT_NO_FATAL_FAILURE(ImportRealScan());
        ASSERT_NO_FATAL_FAILURE(HideLowerJaw());
    }
    // The case's lower jaw hidden by its box in the model tree (a case saved
    // so keeps it hidden).
    void HideLowerJaw()
    {
        if (!Model().GetJaw(false)->IsVisible()) return;
        CModelTreeDlg* panel = dlg->GetModelTreeDlg();
        ModelTree& tree = panel->GetTree();
        QTreeWidgetItem* lower =
            panel->GetTreeCtrl()->WidgetItem(tree.FindItemByEntityId(tree.GetRootItem(), Model().GetJaw(false)->GetID()));
        ASSERT_NE(lower, nullptr);
        QTest::mouseClick(panel->GetTreeCtrl()->viewport(), Qt::LeftButton, {},
                          panel->GetTreeCtrl()->CheckBoxRect(lower).center());
        ASSERT_FALSE(Model().GetJaw(false)->IsVisible());
    }
    // The labels of a case jaw, read from the scan's label file, on the
    // jaw's own vertices (where the view shows them).
    void Label(bool upper, const fs::path& stl, const fs::path& fdi)
    {
        toothcut::LabelledJaw read;
        std::string error;
        ASSERT_TRUE(toothcut::LoadLabelledJaw(stl.string(), fdi.string(), read, error)) << error;
        const ZtJaw* jaw = Model().GetJaw(upper);
        ASSERT_NE(jaw, nullptr);
        ASSERT_EQ(jaw->GetFaceCount(), read.jaw->GetFaceCount()) << "the case keeps the scan's faces";
        toothcut::LabelledJaw& l = labelled[upper ? 0 : 1];
        toothcut::MakeLabelledJaw(*jaw, read.labels, upper, l);
    }
    std::vector<int> AllTeeth() const
    {
        std::vector<int> out;
        for (const toothcut::LabelledJaw& l : labelled) out.insert(out.end(), l.teeth.begin(), l.teeth.end());
        return out;
    }

    // "完成" on the reference page, then "提取" and "切分" on the crown-cut
    // page: every tooth cut, close to its label.
    void FinishAndCut(CToothReferenceDlg* page, const std::string& name, double dice)
    {
        answers->Clear();
        CTeethCutDlg* cut = FinishToCrownCut(page);
        ASSERT_NE(cut, nullptr);
        EXPECT_TRUE(answers->Texts().empty()) << answers->Texts().front();
        const size_t teeth = AllTeeth().size();
        Click(cut->GetDlgItem(1348));  // "提取"
        ASSERT_EQ(cut->GetRules()->GetNewLines().size(), teeth);
        Screenshot(name + "_extracted.png");
        Click(cut->GetDlgItem(1020));  // "切分"
        EXPECT_TRUE(answers->Texts().empty()) << "the cut takes the extracted lines: " << answers->Texts().front();
        EXPECT_FALSE(cut->GetRules()->GetFaultMarker().IsVisible());
        ASSERT_EQ(cut->GetRules()->GetToothLines().size(), teeth) << "every tooth cut";
        for (const TeethCutStuff* l : cut->GetRules()->GetToothLines()) {
            ASSERT_NE(l->GetTooth(), nullptr);
            const int fdi = l->GetTooth()->GetFDI();
            const toothcut::LabelledJaw& jaw = labelled[fdi / 10 == 1 || fdi / 10 == 2 ? 0 : 1];
            std::vector<int> truth, faces = l->GetFaceIds();
            for (int f = 0; f < jaw.jaw->GetFaceCount(); ++f)
                if (jaw.labels[size_t(f)] == fdi) truth.push_back(f);
            std::sort(faces.begin(), faces.end());
            faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
            EXPECT_GT(toothcut::Dice(truth, faces), dice) << fdi;
        }
        Screenshot(name + "_cut.png");
        Click(cut->GetDlgItem(IDOK));
        ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 10000));
        ASSERT_EQ(Model().GetTeeth().size(), teeth);
    }
    // A page opened from its tool-bar button, its main action, "完成".
    template <class Page>
    Page* OpenPage(UINT button)
    {
        dlg->UpdateToolBarStates();
        Click(ToolButton(button));
        auto* page = dynamic_cast<Page*>(dlg->GetCurrentPage());
        EXPECT_NE(page, nullptr) << PageClass() << (answers->Texts().empty() ? "" : " " + answers->Texts().back());
        return page;
    }
    void FinishPage()
    {
        Click(dlg->GetCurrentPage()->GetDlgItem(ZTPAGE_ID_FINISH));
        ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 10000));
    }
    // `realRoots`: the standard roots read from the install folder and the
    // RealRoots setting on, so that the root page merges them.
    void LaterPages(bool bite, const std::string& name, bool realRoots = false)
    {
        if (bite) {
            ASSERT_NE(OpenPage<ZtPage>(1265), nullptr);  // the jaw axes the bite starts from
            ASSERT_NO_FATAL_FAILURE(FinishPage());
            ASSERT_NO_FATAL_FAILURE(ExpectFramesFromReferences());
            auto* page = OpenPage<CTeethBiteDlg>(1157);
            ASSERT_NE(page, nullptr);
            // The baselines: the dental midline and the lines through the
            // cusps of 15, 13, 23 and 25.
            QWidget* box = page->GetDlgItem(CTeethBiteDlg::ID_BASELINES);
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));  // on its mark
            EXPECT_EQ(page->GetBaselinePoints().size(), 5u) << "the midline, the canine and the premolar lines";
            for (size_t i = 1; i < page->GetBaselinePoints().size(); ++i) {
                const int fdi = std::array<int, 4>{15, 13, 23, 25}[i - 1];
                EXPECT_LT(CrownDistance(labelled[0], fdi, page->GetBaselinePoints()[i]), 1.0)
                    << "the line of " << fdi << " runs through its crown";
            }
            Screenshot(name + "_baselines.png");
            // The demo's jaws are scanned in occlusion: the bite keeps them
            // where they stand (the standard pose would throw their bite
            // away), says so and leaves nothing to undo.
            const ZtJaw* upper = Model().GetJaw(true);
            const ZtJaw* lower = Model().GetJaw(false);
            const std::vector<ZtPoint> upperBefore = upper->GetPositions(), lowerBefore = lower->GetPositions();
            answers->Clear();
            Click(page->GetDlgItem(CTeethBiteDlg::ID_BITE));
            ASSERT_EQ(answers->Texts().size(), 1u);
            EXPECT_EQ(answers->Texts().back().rfind("已咬合：", 0), 0u) << answers->Texts().back();
            EXPECT_EQ(page->GetActionCounter(), 0);
            EXPECT_TRUE(page->IsUndoEmpty());
            EXPECT_EQ(upper->GetPositions(), upperBefore);
            EXPECT_EQ(lower->GetPositions(), lowerBefore);
            ASSERT_NO_FATAL_FAILURE(FinishPage());
        }
        {
            auto* page = OpenPage<CAuxCtrlDlg>(109);
            ASSERT_NE(page, nullptr);
            ASSERT_TRUE(PumpUntil([&] { return page->HasPlannedGaps(); }, 10000));
            Click(page->GetDlgItem(CAuxCtrlDlg::ID_CLEAR_COLLISIONS));
            Screenshot(name + "_collisions.png");
            ASSERT_NO_FATAL_FAILURE(FinishPage());
        }
        {
            auto* page = OpenPage<CToothRepairDlg>(1163);
            ASSERT_NE(page, nullptr);
            answers->Clear();
            Click(page->GetDlgItem(CToothRepairDlg::IDC_REPAIR));
            ASSERT_FALSE(answers->Texts().empty());
            ASSERT_NO_FATAL_FAILURE(FinishPage());
        }
        {
            if (realRoots) {
                fs::create_directories(m_home.Path() / "Root");
                fs::copy_file(VARNELLO_ROOT_DATA, m_home.Path() / "Root" / "root.vrt", fs::copy_options::overwrite_existing);
                ASSERT_TRUE(ZtStdRootMgr::GetInstance().Read(m_home.Path() / "Root" / "root.vrt"));
                ZtConfigMgr::GetInstance().SetBoolValue(CFG_REAL_ROOTS, true);
            }
            auto* page = OpenPage<CVirtualRootDlg>(1025);
            ASSERT_NE(page, nullptr);
            answers->Clear();
            Click(page->GetDlgItem(CVirtualRootDlg::IDC_GENERATE));
            EXPECT_EQ(page->GetUndoCount(), 1u);
            if (realRoots) {
                EXPECT_TRUE(answers->Texts().empty()) << "every tooth takes its standard root: " << answers->Texts().front();
                for (const ZtTooth* t : Model().GetTeeth()) {
                    EXPECT_NE(t->GetBackupRoot(), nullptr) << t->GetFDI();
                    // The scan's own defects and holes stay; the root's faces meet nothing.
                    for (const auto& [a, b] : ztgeom::FindSelfIntersections(*t).pairs)
                        EXPECT_TRUE(t->GetFaceStyle(a) != FACE_STYLE_ROOT && t->GetFaceStyle(b) != FACE_STYLE_ROOT)
                            << t->GetFDI() << ": " << a << " meets " << b;
                }
                // The roots seen from the left ("左视图"), the lower jaw hidden by its box in the model tree.
                CModelTreeDlg* panel = dlg->GetModelTreeDlg();
                ModelTree& tree = panel->GetTree();
                QTreeWidgetItem* lower = panel->GetTreeCtrl()->WidgetItem(
                    tree.FindItemByEntityId(tree.GetRootItem(), Model().GetJaw(false)->GetID()));
                ASSERT_NE(lower, nullptr);
                QTest::mouseClick(panel->GetTreeCtrl()->viewport(), Qt::LeftButton, {},
                                  panel->GetTreeCtrl()->CheckBoxRect(lower).center());
                EXPECT_FALSE(Model().GetJaw(false)->IsVisible());
                ASSERT_NO_FATAL_FAILURE(LookFrom(1158));
                dlg->RedrawNow();
                Screenshot(name + "_standard_roots.png");
                QWidget* box = page->GetDlgItem(CVirtualRootDlg::IDC_SHOW_REAL_ROOTS);
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
                EXPECT_EQ(page->GetRealRoots().size(), Model().GetTeeth().size());
                dlg->RedrawNow();
                Screenshot(name + "_standard_roots_shown.png");
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
                QTest::mouseClick(panel->GetTreeCtrl()->viewport(), Qt::LeftButton, {},
                                  panel->GetTreeCtrl()->CheckBoxRect(lower).center());
            }
            ASSERT_NO_FATAL_FAILURE(FinishPage());
            for (const ZtTooth* t : Model().GetTeeth()) EXPECT_TRUE(t->HasResistanceCenter()) << t->GetFDI();
        }
        {
            auto* page = OpenPage<CVirtualGumDlg>(1022);
            ASSERT_NE(page, nullptr);
            Click(page->GetDlgItem(CVirtualGumDlg::IDC_GENERATE));
            EXPECT_NE(Model().GetGum(true), nullptr);
            Screenshot(name + "_gum.png");
            ASSERT_NO_FATAL_FAILURE(FinishPage());
        }
    }
    // The distance from a point to the nearest vertex of a labelled crown.
    static double CrownDistance(const toothcut::LabelledJaw& jaw, int fdi, const ZtPoint& p)
    {
        double best = 1e300;
        for (int v : toothcut::LabelVertices(*jaw.jaw, jaw.labels, fdi))
            best = std::min(best, jaw.jaw->GetPos(v).DistanceToPoint(p));
        return best;
    }
    static ZtPoint CrownCentre(const toothcut::LabelledJaw& jaw, int fdi)
    {
        ZtPoint sum;
        const std::vector<int> vs = toothcut::LabelVertices(*jaw.jaw, jaw.labels, fdi);
        for (int v : vs) sum += jaw.jaw->GetPos(v);
        return vs.empty() ? sum : sum / double(vs.size());
    }
    // The jaw axis page gave each jaw the automatic frame of its references
    // (the incisors' and the premolar's contacts, the second molars'
    // disto-buccal cusps), not the principal-axes frame it falls back to: its
    // X axis runs from the second molars towards the incisors.
    void ExpectFramesFromReferences()
    {
        for (bool upper : {true, false}) {
            const ZtJaw* jaw = Model().GetJaw(upper);
            ASSERT_NE(jaw, nullptr);
            ZtFrame expected;
            ASSERT_TRUE(CJawsAxialDlg::ComputeAutoFrame(Model().GetReferences(), jaw, expected)) << (upper ? "upper" : "lower");
            const ZtFrame& frame = jaw->GetFrame();
            EXPECT_LT(frame.GetOrigin().DistanceToPoint(expected.GetOrigin()), 1e-6);
            EXPECT_GT(frame.DirX() % expected.DirX(), 0.999999);
            EXPECT_GT(frame.DirY() % expected.DirY(), 0.999999);
            const toothcut::LabelledJaw& l = labelled[upper ? 0 : 1];
            const int q = upper ? 10 : 30;
            const ZtPoint molars = ScalePoint(CrownCentre(l, q + 7) + CrownCentre(l, q + 17).ToVector(), 0.5);
            const ZtPoint incisors = ScalePoint(CrownCentre(l, q + 1) + CrownCentre(l, q + 11).ToVector(), 0.5);
            EXPECT_GT(frame.DirX() % (incisors - molars).Normalized(), 0.95) << "X points mesially";
        }
    }
    // Saved into `file`, closed, opened again from the welcome screen's
    // recent list: the teeth are there with their faces.
    void SaveCloseReopen(const fs::path& file, const std::string& name)
    {
        std::map<int, int> faces;
        for (const ZtTooth* t : Model().GetTeeth()) faces[t->GetFDI()] = t->GetFaceCount();
        chosen.push_back(file.string());
        ClickCaption(1171);
        ASSERT_TRUE(fs::exists(file));
        answers->Push(IDNO);
        Click(ZtCtrl::Find(dlg->GetGraphicDispDlg(), IDC_VIEW_CLOSE_CASE));
        ASSERT_FALSE(dlg->Cases().IsCaseOpen());
        for (toothcut::LabelledJaw& l : labelled) l.jaw.reset();
        CWelcomeDlg* welcome = dlg->GetWelcomeDlg();
        ASSERT_TRUE(PumpUntil([&] { return welcome->isVisible(); }, 3000));
        Screenshot(name + "_recent.png");
        QTest::mouseClick(welcome->GetLink(0), Qt::LeftButton);
        ASSERT_TRUE(PumpUntil([&] { return dlg->Cases().IsCaseOpen(); }, 30000));
        std::map<int, int> back;
        for (const ZtTooth* t : Model().GetTeeth()) back[t->GetFDI()] = t->GetFaceCount();
        EXPECT_EQ(back, faces) << "the recent list opens the case with its teeth";
        Screenshot(name + "_reopened.png");
    }

    // The mesh tools: the tool box pops out while the pointer rests on its
    // button; a click in it opens the page.
    template <class Page>
    Page* OpenToolBoxPage(int tool)
    {
        QWidget* boxButton = ToolButton(kToolBoxButton);
        QTest::mouseMove(boxButton, boxButton->rect().center());
        CToolBox* box = dlg->GetLeftToolBar()->GetToolBox();
        EXPECT_TRUE(PumpUntil([&] { return box->isVisible(); }, 2000)) << "the box pops out on hover";
        Click(box->GetDlgItem(int(FindToolPage(tool)->button.id)));
        auto* page = dynamic_cast<Page*>(dlg->GetCurrentPage());
        EXPECT_NE(page, nullptr) << PageClass();
        return page;
    }
    static ZtViewRegion* Region() { return ZtViewManager::GetInstance().GetActiveView(); }
    static QPoint OnScreen(const ZtPoint& p) { return Region()->ModelToScreen(p).toPoint(); }
    // The view along `direction` onto a box of the model, centred on it.
    void LookAt(const ZtBBox& box, const ZtVector& direction, const ZtVector& up)
    {
        ZtViewManager::GetInstance().ViewLookAt(Region(), box.Center(), direction, up);
        ZtViewManager::GetInstance().FitView(Region(), box);
        dlg->GetGraphicDispDlg()->Invalidate();
        QApplication::processEvents();
    }
    // A click of the 3D view: the pointer comes there, a press and a release.
    void ClickViewAt(const QPoint& at)
    {
        QWidget* view = dlg->GetGraphicDispDlg();
        QTest::mouseMove(view, at + QPoint(1, 0));
        QTest::mouseMove(view, at);
        SendMouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        SendMouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    // Where every point of every reference of the jaw lies, by tooth.
    std::map<int, std::vector<ZtPoint>> ReferencePlaces(const ZtJaw* jaw)
    {
        std::map<int, std::vector<ZtPoint>> out;
        for (const auto& [id, ref] : Model().GetReferences().GetAll()) {
            // (The chart's missing marks hold no place.)
            if (ref->GetOwnJaw() != jaw || ref->GetToothKind() == TOOTH_KIND_MISSING) continue;
            std::vector<ZtPoint>& places = out[ref->GetFDI()];
            for (const auto& list : {ref->GetAcrVtxs(), ref->GetRelatedVtxs()})
                for (const ZtVertex& v : list) places.push_back(v.GetPos());
        }
        return out;
    }
    // The references of the jaw are those of `before`, complete, each point
    // where it was.
    void ExpectReferencesAt(const std::map<int, std::vector<ZtPoint>>& before, const std::string& when)
    {
        const ZtJaw* jaw = Model().GetJaw(true);
        ASSERT_NE(jaw, nullptr);
        const auto now = ReferencePlaces(jaw);
        ASSERT_EQ(now.size(), before.size()) << when;
        for (const auto& [fdi, places] : before) {
            const ZtToothRef* ref = Model().GetReferences().Get(fdi);
            ASSERT_NE(ref, nullptr) << fdi << " " << when;
            EXPECT_TRUE(ref->IsComplete()) << fdi << " " << when << " lacks " << ReferenceGaps(*ref);
            ASSERT_EQ(now.at(fdi).size(), places.size()) << fdi << " " << when;
            for (size_t i = 0; i < places.size(); ++i)
                EXPECT_LT(now.at(fdi)[i].DistanceToPoint(places[i]), 1e-6) << fdi << " point " << i << " " << when;
        }
    }

    toothcut::LabelledJaw labelled[2];  // upper, lower
};

}  // namespace

// The real scan through "导入模型", every tooth clicked at its contact points.
TEST_F(ClicksToTeeth, RealScanImportedClickedCutAndKept)
{
    if (!fs::exists(RealScan())) GTEST_SKIP() << "no real scan";
    ASSERT_NO_FATAL_FAILURE(ImportRealScan());
    CToothReferenceDlg* page = OpenReferencePage();
    ASSERT_NE(page, nullptr);
    // The upper arch seen onto its crowns (its roots point along +z): "后视图".
    ASSERT_NO_FATAL_FAILURE(LookFrom(1164));
    ASSERT_NO_FATAL_FAILURE(ArrangeView(page, ContactPoints(labelled[0])));
    Screenshot("real_scan_reference_page.png");
    ASSERT_NO_FATAL_FAILURE(ClickJaw(page, labelled[0], 0.0));
    ASSERT_NO_FATAL_FAILURE(ExpectCompleteReferences(page, AllTeeth()));
    Screenshot("real_scan_references.png");
    ASSERT_NO_FATAL_FAILURE(FinishAndCut(page, "real_scan", 0.9));
    ASSERT_NO_FATAL_FAILURE(LaterPages(false, "real_scan", true));
    ASSERT_NO_FATAL_FAILURE(SaveCloseReopen(phase / "m10001.ztm", "real_scan"));
}

// The recorded click files on the real scan, replayed as the pointer's
// clicks at their screen pixels (rounded as the accuracy tool and the shell
// replay round them) in a main window filling their display, as the window
// system delivers them: teeth marked missing through the chart's menu, each
// tooth's two side points clicked, then "完成", "提取", "切分". Twice: once
// waiting for every preview (each tooth chosen on the chart), once at a
// technician's pace (a click a second by the window system's clock, the page
// advancing by itself, each click given while the previews of the ones
// before it are still building; see ReplayClicks). Both times every click
// takes the vertex under its own pixel and every tooth is cut (each crown
// measured against the labelled tooth it lies on, whatever number the clicks
// gave it); the crowns are the same both times; the case is kept.
//
// The technician's pace is set by the events' own times, not by waiting:
// the page and Qt read the times (double clicks, the order of the clicks),
// and the previews are still building at the next press because the next
// click is queued before the page handles the one before it. So the replay
// takes the time the window needs, not 28 seconds a file.
class ClickFileReplay : public ClicksToTeeth, public ::testing::WithParamInterface<const char*>
{
protected:
    // The case saved with the real scan imported and nothing else done, the
    // lower jaw hidden: both replays start from it.
    void PrepareCase(const RecordedClicks& file)
    {
        dlg->setGeometry(QRect(QPoint(0, 0), file.display));
        ASSERT_TRUE(PumpUntil([&] { return dlg->size() == file.display; }, 3000));
        ASSERT_NO_FATAL_FAILURE(ImportRealScanAlone());
        chosen.push_back(Start().string());
        ClickCaption(1171);
        ASSERT_TRUE(fs::exists(Start()));
    }
    fs::path Start() const { return phase / "m10001.ztm"; }
    // The saved start opened again from the welcome screen's recent list, its
    // lower jaw hidden in the model tree.
    void ReopenStart()
    {
        answers->Push(IDNO);
        Click(ZtCtrl::Find(dlg->GetGraphicDispDlg(), IDC_VIEW_CLOSE_CASE));
        ASSERT_FALSE(dlg->Cases().IsCaseOpen());
        for (toothcut::LabelledJaw& l : labelled) l.jaw.reset();
        CWelcomeDlg* welcome = dlg->GetWelcomeDlg();
        ASSERT_TRUE(PumpUntil([&] { return welcome->isVisible(); }, 3000));
        QTest::mouseClick(welcome->GetLink(0), Qt::LeftButton);
        ASSERT_TRUE(PumpUntil([&] { return dlg->Cases().IsCaseOpen(); }, 30000));
        ASSERT_NO_FATAL_FAILURE(Label(true, RealScan(), fs::path(RealScan()).replace_extension(".fdi")));
        ASSERT_NO_FATAL_FAILURE(HideLowerJaw());
    }
    // The file's clicks on the reference page, then "完成", "提取" and
    // "切分": each tooth's crown (its faces, by its number).
    void ClickAndCut(const RecordedClicks& file, bool wait, std::map<int, std::vector<int>>& crowns)
    {
        const std::string name = fs::path(GetParam()).stem().string() + (wait ? "_waiting" : "_technician");
        CToothReferenceDlg* page = OpenReferencePage();
        ASSERT_NE(page, nullptr);
        // The view an import into an empty window leaves: from the front, fitted.
        ASSERT_NO_FATAL_FAILURE(LookFrom(1162));
        Screenshot(name + "_view.png");
        ASSERT_NO_FATAL_FAILURE(MarkMissingOnChart(page, file.missing));
        std::map<int, std::vector<ZtVertex>> under;
        for (int fdi : file.order)
            for (const QPointF& p : file.pixels.at(fdi)) {
                const QPoint local = ViewPoint(RecordedClicks::Pixel(p));
                ASSERT_TRUE(dlg->GetGraphicDispDlg()->rect().contains(local)) << fdi;
                under[fdi].push_back(VertexUnder(page, local));
                ASSERT_TRUE(under[fdi].back().IsValid()) << fdi << ": the click meets the shown jaw";
            }
        ReplayLog log;
        UiStallProbe probe;
        probe.Start();
        ASSERT_NO_FATAL_FAILURE(ReplayClicks(page, file, wait, log));
        probe.Stop();
        std::printf("[ replay   ] %s: user-interface thread while clicking: %s\n", name.c_str(), probe.Summary().c_str());
        std::fflush(stdout);
        RecordProperty(name + "_longest_stall_ms", int(std::lround(probe.LongestMs())));
        for (size_t k = 0; k < log.currentAtPress.size(); ++k) {
            const int fdi = file.order[k / 2];
            EXPECT_EQ(log.currentAtPress[k], fdi) << "click " << k << " meant for " << fdi;
            // The click after one that fixed a side came while its previews built.
            if (!wait && k % 2 == 0 && k > 0) EXPECT_GT(log.pendingAtPress[k], 0) << "click " << k;
        }
        ASSERT_NO_FATAL_FAILURE(ExpectSidePointsAt(file, under));
        Screenshot(name + "_clicked.png");

        answers->Clear();
        CTeethCutDlg* cut = FinishToCrownCut(page);
        ASSERT_NE(cut, nullptr);
        EXPECT_TRUE(answers->Texts().empty()) << "every reference complete: " << answers->Texts().front();
        Click(cut->GetDlgItem(1348));  // "提取"
        ASSERT_EQ(cut->GetRules()->GetNewLines().size(), file.order.size());
        Click(cut->GetDlgItem(1020));  // "切分"
        EXPECT_TRUE(answers->Texts().empty()) << "no tooth refused: " << answers->Texts().front();
        ASSERT_EQ(cut->GetRules()->GetToothLines().size(), file.order.size()) << "every tooth cut";
        const toothcut::LabelledJaw& jaw = labelled[0];
        std::set<int> matched;
        for (const TeethCutStuff* l : cut->GetRules()->GetToothLines()) {
            ASSERT_NE(l->GetTooth(), nullptr);
            std::vector<int> faces = l->GetFaceIds();
            std::sort(faces.begin(), faces.end());
            faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
            crowns[l->GetTooth()->GetFDI()] = faces;
            std::map<int, int> votes;
            for (int f : faces) ++votes[jaw.labels[size_t(f)]];
            int label = 0;
            for (const auto& [l2, n] : votes)
                if (l2 > 0 && (label == 0 || n > votes[label])) label = l2;
            std::vector<int> truth;
            for (int f = 0; f < jaw.jaw->GetFaceCount(); ++f)
                if (jaw.labels[size_t(f)] == label) truth.push_back(f);
            EXPECT_GT(toothcut::Dice(truth, faces), 0.85) << l->GetTooth()->GetFDI() << " on " << label << ", " << name;
            EXPECT_TRUE(matched.insert(label).second) << "two crowns on " << label << ", " << name;
        }
        Screenshot(name + "_cut.png");
        Click(cut->GetDlgItem(IDOK));
        ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 10000));
        ASSERT_EQ(Model().GetTeeth().size(), file.order.size());
    }
};

TEST_P(ClickFileReplay, EveryToothIsCutAndTheSameWaitingForPreviewsAndAtATechniciansPace)
{
    const fs::path path = fs::path(VARNELLO_SHARED_DATA) / "real" / GetParam();
    if (!fs::exists(RealScan()) || !fs::exists(path)) GTEST_SKIP() << "no real scan or click file";
    RecordedClicks file;
    ASSERT_TRUE(file.Read(path.string()));
    ASSERT_NO_FATAL_FAILURE(PrepareCase(file));
    std::map<int, std::vector<int>> waiting, technician;
    ASSERT_NO_FATAL_FAILURE(ClickAndCut(file, true, waiting));
    ASSERT_NO_FATAL_FAILURE(ReopenStart());
    ASSERT_NO_FATAL_FAILURE(ClickAndCut(file, false, technician));
    for (const auto& [fdi, faces] : waiting) {
        ASSERT_TRUE(technician.count(fdi)) << fdi;
        EXPECT_EQ(technician.at(fdi), faces) << fdi << ": the same crown at a technician's pace";
    }
    ASSERT_NO_FATAL_FAILURE(SaveCloseReopen(Start(), fs::path(GetParam()).stem().string()));
}

// Clicks made while the window is busy: a long job holds the event loop,
// and meanwhile the technician clicks the first teeth of the recorded file
// and moves the pointer on after each click (the window system queues it
// all, with its times). When the window comes to them, every press is taken,
// each at its own pixel: the teeth get the vertices under their own clicks,
// in order, none dropped and none read from where the pointer went since.
TEST_F(ClicksToTeeth, ClicksMadeWhileTheWindowIsBusyAreEachTakenWhereTheyWereMade)
{
    const fs::path path = fs::path(VARNELLO_SHARED_DATA) / "real" / "clicks-contacts.json";
    if (!fs::exists(RealScan()) || !fs::exists(path)) GTEST_SKIP() << "no real scan or click file";
    RecordedClicks file;
    ASSERT_TRUE(file.Read(path.string()));
    file.order.resize(3);
    dlg->setGeometry(QRect(QPoint(0, 0), file.display));
    ASSERT_TRUE(PumpUntil([&] { return dlg->size() == file.display; }, 3000));
    ASSERT_NO_FATAL_FAILURE(ImportRealScanAlone());
    CToothReferenceDlg* page = OpenReferencePage();
    ASSERT_NE(page, nullptr);
    ASSERT_NO_FATAL_FAILURE(LookFrom(1162));
    ASSERT_NO_FATAL_FAILURE(MarkMissingOnChart(page, file.missing));
    ASSERT_NO_FATAL_FAILURE(ClickChart(page, file.order.front()));
    std::map<int, std::vector<ZtVertex>> under;
    std::vector<QPoint> pixels;
    for (int fdi : file.order)
        for (const QPointF& p : file.pixels.at(fdi)) {
            pixels.push_back(RecordedClicks::Pixel(p));
            under[fdi].push_back(VertexUnder(page, ViewPoint(pixels.back())));
            ASSERT_TRUE(under[fdi].back().IsValid()) << fdi;
        }
    int taken = 0;
    QueueWork([&] {
        QElapsedTimer busy;
        busy.start();
        for (size_t k = 0; k < pixels.size(); ++k) {
            // A click made while the job runs, then the pointer off towards
            // the far side of the arch.
            QueueClick(pixels[k], NextClickTime(600), {}, [&] { ++taken; });
            QueuePointer(QEvent::MouseMove, QPoint(file.display.width() - pixels[k].x(), pixels[k].y()), Qt::NoButton,
                         Qt::NoButton, QTest::lastMouseTimestamp - 400);
        }
        while (busy.elapsed() < 400) {}
    });
    ASSERT_TRUE(PumpUntil([&] { return taken == int(pixels.size()); }, 30000));
    ASSERT_TRUE(PumpUntil([&] { return page->GetRules()->PendingBuilds() == 0 && !page->IsLocked(); }, 60000));
    ASSERT_NO_FATAL_FAILURE(ExpectSidePointsAt(file, under));
    EXPECT_EQ(page->GetRules()->CurrentId(), 14) << "the page went on to the next tooth after the three";
}

INSTANTIATE_TEST_SUITE_P(RealScan, ClickFileReplay,
                         ::testing::Values("clicks-contacts.json", "clicks-new-user.json", "clicks-new-user-1px.json"),
                         [](const auto& info) {
                             std::string n = fs::path(info.param).stem().string();
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

// The demo case: both jaws, every click moved by up to a millimetre from the
// contact point, the bite among the later pages.
TEST_F(ClicksToTeeth, DemoCaseClickedAMillimetreOffCutAndKept)
{
    ASSERT_NO_FATAL_FAILURE(ChooseDemoCase());
    CToothReferenceDlg* page = OpenReferencePage();
    ASSERT_NE(page, nullptr);
    // The upper crowns face down ("后视图"), the lower ones up ("前视图").
    ASSERT_NO_FATAL_FAILURE(LookFrom(1164));
    ASSERT_NO_FATAL_FAILURE(ArrangeView(page, ContactPoints(labelled[0])));
    ASSERT_NO_FATAL_FAILURE(ClickJaw(page, labelled[0], 1.0));
    Screenshot("demo_upper_references.png");
    ASSERT_TRUE(PumpUntil([&] { return !page->IsLocked(); }, 20000));
    Click(page->GetDlgItem(1327));
    ASSERT_NO_FATAL_FAILURE(LookFrom(1162));
    ASSERT_NO_FATAL_FAILURE(ArrangeView(page, ContactPoints(labelled[1])));
    ASSERT_NO_FATAL_FAILURE(ClickJaw(page, labelled[1], 1.0));
    ASSERT_NO_FATAL_FAILURE(ExpectCompleteReferences(page, AllTeeth()));
    Screenshot("demo_lower_references.png");
    ASSERT_NO_FATAL_FAILURE(FinishAndCut(page, "demo", 0.8));
    ASSERT_NO_FATAL_FAILURE(LaterPages(true, "demo"));
    ASSERT_NO_FATAL_FAILURE(SaveCloseReopen(phase / "m10001.ztm", "demo"));
}

// "AI分牙" on the demo case: the stand-in program answers from the scans'
// labels; every reference complete without a click on the jaw.
TEST_F(ClicksToTeeth, DemoCaseThroughAiSegmentationCutAndKept)
{
    ASSERT_NO_FATAL_FAILURE(ChooseDemoCase());
    ::setenv("VARNELLO_AISEG_TRUTH", phase.c_str(), 1);
    fs::copy_file(VARNELLO_AISEG_PROGRAM, m_home.Path() / toothref::kAiProgram, fs::copy_options::overwrite_existing);
    CToothReferenceDlg* page = OpenReferencePage();
    ASSERT_NE(page, nullptr);
    answers->Clear();
    Click(page->GetDlgItem(2346));  // "AI分牙"
    ASSERT_TRUE(PumpUntil([&] { return !page->IsLocked() && !QApplication::activeModalWidget(); }, 60000));
    EXPECT_TRUE(answers->Texts().empty()) << answers->Texts().front();
    ASSERT_NO_FATAL_FAILURE(ExpectCompleteReferences(page, AllTeeth()));
    Screenshot("ai_references.png");
    ASSERT_NO_FATAL_FAILURE(FinishAndCut(page, "ai", 0.8));
    ASSERT_NO_FATAL_FAILURE(LaterPages(true, "ai"));
    ASSERT_NO_FATAL_FAILURE(SaveCloseReopen(phase / "m10001.ztm", "ai"));
}

// The real scan through "导入模型", six teeth clicked on the reference page;
// then a hole filled smoothly on the hole-filling page, the jaw repaired by
// the mesh doctor and its gum trimmed by a plane through three clicked gum
// points (the repair and the trim number the jaw's vertices anew): the
// reference page shows every reference complete where it was clicked, and so
// does the case saved, closed and opened again from the recent list.
TEST_F(ClicksToTeeth, RealScanReferencesStayThroughFillRepairAndTrim)
{
    if (!fs::exists(RealScan())) GTEST_SKIP() << "no real scan";
    ASSERT_NO_FATAL_FAILURE(ImportRealScan());
    toothcut::LabelledJaw& upper = labelled[0];
    const std::vector<int> all = upper.teeth;
    upper.teeth.clear();
    for (int fdi : {16, 14, 11, 21, 23, 26})
        if (std::find(all.begin(), all.end(), fdi) != all.end()) upper.teeth.push_back(fdi);
    ASSERT_GE(upper.teeth.size(), 4u);
    ASSERT_NO_FATAL_FAILURE(MarkByClicks(upper, 1164));
    ZtJaw* jaw = Model().GetJaw(true);
    const auto clicked = ReferencePlaces(jaw);
    ASSERT_EQ(clicked.size(), upper.teeth.size());
    Model().GetJaw(false)->SetVisible(false);

    // ---- a small closed hole filled smoothly, its outline clicked in the view
    // zoomed onto it
    auto* fill = OpenToolBoxPage<CFillHolePage>(TOOL_FILL_HOLE);
    ASSERT_NE(fill, nullptr);
    LookAt(jaw->GetBBox(), ZtVector(0, 0, 1), ZtVector(0, -1, 0));
    int top = 0;
    for (int v = 0; v < jaw->GetVertexCount(); ++v)
        if (jaw->GetPos(v).z < jaw->GetPos(top).z) top = v;
    ClickViewAt(OnScreen(jaw->GetPos(top)));
    ASSERT_EQ(fill->GetCurrentMesh(), jaw) << "the jaw is picked by a click";
    Click(fill->GetDlgItem(CFillHolePage::IDC_SURFACE_FILL));
    size_t chosenHole = fill->GetHoles().size();
    for (size_t i = 0; i < fill->GetHoles().size() && chosenHole == fill->GetHoles().size(); ++i) {
        const auto& h = fill->GetHoles()[i];
        if (h.size() >= 5 && h.size() <= 30 && jaw->GetEdgeIdFromVertex(h.front(), h.back()) >= 0) chosenHole = i;
    }
    ASSERT_LT(chosenHole, fill->GetHoles().size()) << "a small closed hole";
    const std::vector<int> hole = fill->GetHoles()[chosenHole];
    ZtAuxPolyline* outline = fill->GetHoleOutlines()[chosenHole];
    ZtBBox around;
    for (int v : hole) around.Add(jaw->GetPos(v));
    around.Add(around.GetMin() - ZtVector(0.5, 0.5, 0.5));
    around.Add(around.GetMax() + ZtVector(0.5, 0.5, 0.5));
    ZtVector normal;
    for (int v : hole) normal += jaw->GetVertexNormal(v);
    ZtVector up = normal * ZtVector(1, 0, 0);
    if (!up.Normalize()) up = ZtVector(0, 1, 0);
    LookAt(around, -normal.Normalized(), up);
    QPoint at(-1, -1);
    const auto& pts = outline->GetPoints();
    for (size_t k = 0; k + 1 < pts.size() && at.x() < 0; ++k) {
        const QPoint p = OnScreen((pts[k] + pts[k + 1]) * 0.5);
        if (ZtRenderStatus::GetInstance().GetAuxRender()->HitTest(p) == outline) at = p;
    }
    ASSERT_GE(at.x(), 0) << "the outline can be clicked";
    ClickViewAt(at);
    ASSERT_TRUE(outline->IsSelected());
    answers->Clear();
    const int facesBeforeFill = jaw->GetFaceCount();
    Click(fill->GetDlgItem(CFillHolePage::IDC_FILL));
    EXPECT_TRUE(answers->Texts().empty()) << answers->Texts().front();
    EXPECT_GT(jaw->GetFaceCount(), facesBeforeFill) << "the hole is filled";
    Screenshot("references_kept_fill.png");
    Click(fill->GetDlgItem(ZTPAGE_ID_FINISH));
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 3000));
    ASSERT_NO_FATAL_FAILURE(ExpectReferencesAt(clicked, "after the fill"));

    // ---- the mesh doctor's repair, the jaw picked by a click
    auto* doctor = OpenToolBoxPage<MeshDoctorDlg>(TOOL_MESH_DOCTOR);
    ASSERT_NE(doctor, nullptr);
    // (On the tip of another crown than the last click: two clicks at one
    // place are a double click.)
    ZtPoint tip(0, 0, 1e300);
    for (int v : toothcut::LabelVertices(*upper.jaw, upper.labels, upper.teeth.back()))
        if (upper.jaw->GetPos(v).z < tip.z) tip = upper.jaw->GetPos(v);
    LookAt(jaw->GetBBox(), ZtVector(0, 0, 1), ZtVector(0, -1, 0));
    ClickViewAt(OnScreen(tip));
    ASSERT_EQ(doctor->GetCurrentJaw(), jaw);
    const int verticesBeforeRepair = jaw->GetVertexCount();
    answers->Clear();
    Click(doctor->GetDlgItem(MeshDoctorDlg::IDC_REPAIR));
    EXPECT_TRUE(answers->Texts().empty()) << answers->Texts().front();
    EXPECT_NE(jaw->GetVertexCount(), verticesBeforeRepair) << "the repair numbers the vertices anew";
    Click(doctor->GetDlgItem(ZTPAGE_ID_FINISH));
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 3000));
    ASSERT_NO_FATAL_FAILURE(ExpectReferencesAt(clicked, "after the repair"));

    // ---- a plane through gum points 3 mm beyond the crowns of 16, 11 and 26
    // (the crowns point down), each clicked looking straight at it; the side
    // beyond it goes
    auto* trim = OpenToolBoxPage<JawTailorDlg>(TOOL_JAW_TRIM);
    ASSERT_NE(trim, nullptr);
    ASSERT_TRUE(trim->IsWorkingJawUpper());
    for (int fdi : {16, 11, 26}) {
        const std::vector<int> crown = toothcut::LabelVertices(*upper.jaw, upper.labels, fdi);
        ASSERT_FALSE(crown.empty()) << fdi;
        ZtPoint centre;
        double margin = -1e300;
        for (int v : crown) {
            centre += upper.jaw->GetPos(v);
            margin = std::max(margin, upper.jaw->GetPos(v).z);
        }
        centre = centre / double(crown.size());
        const ZtPoint want(centre.x, centre.y, margin + 3.0);
        int gum = -1;
        for (int v = 0; v < jaw->GetVertexCount(); ++v)
            if (jaw->GetVertexFaceCount(v) > 0 &&
                (gum < 0 || jaw->GetPos(v).DistanceToPoint(want) < jaw->GetPos(gum).DistanceToPoint(want)))
                gum = v;
        ASSERT_GE(gum, 0);
        // Never where the last click was (two clicks at one place are a
        // double click): the view centred a little beside the point.
        const ZtPoint p = jaw->GetPos(gum);
        ZtVector side = jaw->GetVertexNormal(gum) * ZtVector(0, 0, 1);
        if (!side.Normalize()) side = ZtVector(1, 0, 0);
        const ZtPoint beside = p + side * (1.0 + 1.5 * double(trim->GetPickedPoints().size()));
        ZtBBox box;
        box.Add(beside - ZtVector(4, 4, 4));
        box.Add(beside + ZtVector(4, 4, 4));
        LookAt(box, -jaw->GetVertexNormal(gum), side);
        ClickViewAt(OnScreen(p));
    }
    ASSERT_EQ(trim->GetPickedPoints().size(), 3u);
    Click(trim->GetDlgItem(JawTailorDlg::IDC_ALIGN));
    const ZtPlane plane = trim->GetCuttingPlane();
    const bool crownsAbove = plane.DistanceToPoint(clicked.begin()->second.front()) > 0;
    trim->GetDlgItemAs<QComboBox>(JawTailorDlg::IDC_SIDE)->setCurrentIndex(crownsAbove ? 0 : 1);
    const int verticesBeforeTrim = jaw->GetVertexCount();
    answers->Clear();
    Click(trim->GetDlgItem(JawTailorDlg::IDC_DELETE));
    EXPECT_TRUE(answers->Texts().empty()) << answers->Texts().front();
    EXPECT_LT(jaw->GetVertexCount(), verticesBeforeTrim) << "the gum beyond the plane goes";
    LookAt(jaw->GetBBox(), ZtVector(-1, 0, 0), ZtVector(0, 0, 1));
    Screenshot("references_kept_trim.png");
    Click(trim->GetDlgItem(ZTPAGE_ID_FINISH));
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 3000));
    ASSERT_NO_FATAL_FAILURE(ExpectReferencesAt(clicked, "after the trim"));

    // ---- the reference page shows them: every clicked tooth done on the
    // chart, drawn with its FACC and mid curves; the same in the case saved,
    // closed and opened again (the file keeps the points, not the curves)
    std::map<int, std::array<std::vector<ZtPoint>, 2>> drawn;  // FACC, mid curve, as first shown
    const auto showReferences = [&](const std::string& picture) {
        CToothReferenceDlg* page = OpenReferencePage();
        ASSERT_NE(page, nullptr);
        ASSERT_NO_FATAL_FAILURE(LookFrom(1164));
        ASSERT_NO_FATAL_FAILURE(ExpectCompleteReferences(page, upper.teeth));
        const bool first = drawn.empty();
        for (int fdi : upper.teeth) {
            const ReferenceStuff* shown = page->GetRules()->FindStuff(fdi);
            ASSERT_NE(shown, nullptr) << fdi;
            const std::array<const ZtAuxPipeLine*, 2> tubes{shown->GetFaccTube(), shown->GetMidTube()};
            for (size_t k = 0; k < tubes.size(); ++k) {
                const auto& pts = tubes[k]->GetPoints();
                EXPECT_TRUE(tubes[k]->IsVisible() && pts.size() >= 2)
                    << fdi << (k ? " mid curve" : " FACC curve") << " not drawn in " << picture;
                if (first) {
                    drawn[fdi][k] = pts;
                } else if (pts.size() >= 2 && drawn[fdi][k].size() >= 2) {
                    // Made again from the same points: the same ends (the
                    // jaw's vertices were numbered anew since, not moved).
                    EXPECT_LT(pts.front().DistanceToPoint(drawn[fdi][k].front()), 0.05) << fdi << " " << k;
                    EXPECT_LT(pts.back().DistanceToPoint(drawn[fdi][k].back()), 0.05) << fdi << " " << k;
                }
            }
        }
        Screenshot(picture);
        ASSERT_NO_FATAL_FAILURE(CancelPage());
        ASSERT_NO_FATAL_FAILURE(ExpectReferencesAt(clicked, "after the reference page"));
    };
    ASSERT_NO_FATAL_FAILURE(showReferences("references_kept_reference_page.png"));
    ASSERT_NO_FATAL_FAILURE(SaveCloseReopen(phase / "m10001.ztm", "references_kept"));
    ASSERT_NO_FATAL_FAILURE(ExpectReferencesAt(clicked, "in the case opened again"));
    ASSERT_NO_FATAL_FAILURE(showReferences("references_kept_reopened.png"));
}
