// "取消" means nothing changed: on a cut case (both jaws' teeth cut along the
// generator's labels, numbered, with their dentitions and gums), every tool
// page the window opens is opened from its button, given its work through
// its controls and the 3D view, and cancelled with its "取消"; the case saved
// from the caption bar afterwards is the case saved before, byte for byte
// (the version line aside). The pages whose opener deletes the teeth and
// gums (the user says yes) give them back, the reference page after "AI分牙"
// too; more edits than the user's undo keeps are all taken back; and long
// work stopped with the wait dialog's "取消" leaves the saved bytes as they
// were.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>

#include "CAuxCtrlDlg.h"
#include "CDigitalEdit.h"
#include "CFillHolePage.h"
#include "CJawSplitDlg.h"
#include "CLeftToolBar.h"
#include "CSkullGeneratePage.h"
#include "CTeethBiteDlg.h"
#include "CTeethCutDlg.h"
#include "CToothReferenceDlg.h"
#include "CToothRepairDlg.h"
#include "CVirtualGumDlg.h"
#include "CVirtualRootDlg.h"
#include "CaseFixtures.h"
#include "CaseSnapshot.h"
#include "CJawsAxialDlg.h"
#include "JawSimplifyDlg.h"
#include "JawTailorDlg.h"
#include "MeshDoctorDlg.h"
#include "SkullMatchRules.h"
#include "ToolPageKit.h"
#include "ToothFixtures.h"
#include "ToothReferencePage.h"
#include "TopBarRules.h"
#include "WaitCancelling.h"
#include "WorkstationFixture.h"
#include "ZtAuxFrame.h"
#include "ZtAuxObjects.h"
#include "ZtFileUtil.h"
#include "ZtMeshRefresh.h"

namespace {

constexpr int kTriangles = 8000;
constexpr UINT kAiButton = 2346;

// The tube the pre-processing page opens again and again: along x behind the
// upper arch, its rings every 0.25 mm.
constexpr double kTubeRadius = 2.0, kTubeLength = 20.0, kTubeStep = 0.25;

class CancelWorkstation;

// One page: the button that opens it, its class, the work done on it before
// its cancel, and whether its opener asks to delete the teeth.
struct PageCase
{
    UINT button;
    const char* page;
    std::function<void(ZtPage*)> work;
    bool asksToDelete = false;
    // The work runs behind the wait dialog, whose "取消" stops it.
    bool longWork = false;
};

class CancelWorkstation : public Workstation
{
protected:
    void TearDown() override
    {
        ::unsetenv("VARNELLO_AISEG_TRUTH");
        Workstation::TearDown();
    }
    // The generated scans, each jaw's teeth cut from its faces of one label,
    // numbered, in their dentition, the jaw's faces labelled with them, and a
    // gum on each jaw; the tree filled and the jaws shown through their
    // teeth, as a cut case opens. Tooth 12 stands a little into 11 (the
    // collision page has work), and the upper scan holds a thin tube behind
    // its arch (the pre-processing page has joins to open).
    void MakeCutCase()
    {
        ChooseGeneratedCase(false, kTriangles);
        for (bool upper : {true, false})
        {
            jawgen::Options o;
            o.triangles = kTriangles;
            const jawgen::Jaw gen = jawgen::Generate(upper, o);
            ZtJaw* jaw = Model().GetJaw(upper);
            ASSERT_NE(jaw, nullptr);
            ASSERT_EQ(jaw->GetFaceCount(), gen.mesh.GetFaceCount()) << "the scan keeps the generator's faces";
            if (upper) AddTube(*jaw);
            Model().AddEntity(new ZtToothList(jaw));
            jaw->InitFace2ToothIndex();
            for (const auto& info : gen.teeth)
            {
                auto tooth = fixtures::LabelledTooth(gen, info.fdi);
                tooth->SetParent(jaw);
                const int id = Model().AddEntity(tooth.release());
                for (int f = 0; f < int(gen.labels.size()); ++f)
                    if (gen.labels[size_t(f)] == info.fdi) jaw->GetFace2ToothIndex()[size_t(f)] = id;
            }
            ZtGum* gum = casefx::AddGum(Model(), jaw);
            gum->SetUp(upper);
        }
        PushInto(12, 11, 0.3);
        CompleteReferences();
        dlg->GetModelTreeDlg()->ClearTree();
        dlg->FillModelTree();
        dlg->SetWholeJaws(true, true);
        dlg->UpdateToolBarStates();
        // "AI分牙" runs the stand-in, which answers from the case's labelled scans.
        const fs::path home = ZtConfigMgr::GetInstance().GetInstallPath();
        fs::copy_file(VARNELLO_AISEG_PROGRAM, home / toothref::kAiProgram, fs::copy_options::overwrite_existing);
        ::setenv("VARNELLO_AISEG_TRUTH", phase.c_str(), 1);
        // "影像加工" starts the imaging program's stand-in, which leaves a skull.
        ZtConfigMgr::GetInstance().SetStringValue(CFG_3DMODEL_PROGRAM, VARNELLO_3DMODEL);
        fs::remove(skullmatch::WorkFolder() / skullmatch::kSkullFile);
    }
    void AddTube(ZtJaw& jaw)
    {
        const ZtBBox box = jaw.GetBBox();
        m_tubeCentre = ZtPoint((box.GetMin().x + box.GetMax().x) / 2, box.GetMax().y + 6, box.GetMax().z - 4);
        std::vector<ZtPoint> pos = jaw.GetPositions();
        std::vector<ZtTriangle> faces = jaw.GetTriangles();
        const int first = int(pos.size()), rings = int(std::lround(kTubeLength / kTubeStep)), around = 32;
        for (int k = 0; k <= rings; ++k)
            for (int s = 0; s < around; ++s)
            {
                const double t = 2 * M_PI * s / around;
                pos.emplace_back(m_tubeCentre.x - kTubeLength / 2 + kTubeStep * k,
                                 m_tubeCentre.y + kTubeRadius * std::cos(t), m_tubeCentre.z + kTubeRadius * std::sin(t));
            }
        for (int k = 0; k < rings; ++k)
            for (int s = 0; s < around; ++s)
            {
                const int p = first + k * around + s, q = first + k * around + (s + 1) % around;
                faces.push_back({p, q, q + around});
                faces.push_back({p, q + around, p + around});
            }
        jaw.SetGeometry(std::move(pos), std::move(faces));
        ZtRefreshMesh(jaw, ZT_MESH_FACES);
    }
    // Tooth `fdi` moved `depth` towards its neighbour `into`.
    void PushInto(int fdi, int into, double depth)
    {
        ZtTooth* a = Model().GetTooth(fdi);
        ZtTooth* b = Model().GetTooth(into);
        ASSERT_TRUE(a && b);
        const ZtVector towards = (b->GetBBox().Center() - a->GetBBox().Center()).Normalized() * depth;
        for (int v = 0; v < a->GetVertexCount(); ++v) a->SetVertex(v, a->GetPos(v) + towards);
        ZtRefreshMesh(*a, ZT_MESH_POSITIONS);
    }
    // The case saved from the caption bar as its model file; the file's
    // bytes after the version line.
    std::string SavedCase()
    {
        const fs::path file = phase / "m10001.ztm";
        chosen.clear();
        chosen.push_back(file.string());
        ClickCaption(captionbar::ID_SAVE);
        chosen.clear();
        const std::optional<std::string> bytes = ztfile::ReadWholeFile(file);
        EXPECT_TRUE(bytes.has_value()) << "the case was saved";
        if (!bytes) return {};
        const size_t line = bytes->find('\n');
        EXPECT_NE(line, std::string::npos);
        return bytes->substr(line == std::string::npos ? 0 : line + 1);
    }
    // Every page of the left tool bar or of the tool box, on the cut case:
    // opened, worked on, cancelled, and the case saved as before.
    void CancelEachPage(bool toolBox);
    std::vector<PageCase> Pages();
    bool InToolBox(UINT id) const { return dlg->GetLeftToolBar()->GetToolBox()->GetDlgItem(int(id)) != nullptr; }
    // A page opened from its button on the left tool bar or in the tool box.
    ZtPage* OpenFromButton(UINT id)
    {
        CToolBox* toolBox = dlg->GetLeftToolBar()->GetToolBox();
        if (toolBox->GetDlgItem(int(id)))
        {
            QWidget* boxButton = ToolButton(1346);
            QTest::mouseMove(boxButton, boxButton->rect().center());
            EXPECT_TRUE(PumpUntil([&] { return toolBox->isVisible(); }, 2000)) << "the box pops out on hover";
            Click(toolBox->GetDlgItem(int(id)));
        }
        else
        {
            Click(ToolButton(id));
        }
        return dlg->GetCurrentPage();
    }
    // A value typed into the 3D view's number box for the gizmo's arrow or ring.
    void TypeGizmoStep(ZtAuxFrame* gizmo, int clickObject, double value)
    {
        ASSERT_TRUE(gizmo && gizmo->IsVisible()) << "the picked jaw shows its gizmo";
        gizmo->SetClickObject(clickObject);
        View()->OnDimensionValue(value);
    }
    // A brush stroke dragged across tooth 21 (the jaw is shown through its teeth).
    void StrokeAcrossATooth(ZtPage* page)
    {
        ZtTooth* tooth = Model().GetTooth(21);
        ASSERT_TRUE(tooth);
        LookAt(tooth->GetBBox());
        const QPoint a = PointOnMesh(tooth, 7);
        ASSERT_GE(a.x(), 0);
        DragInView({a, a + QPoint(3, 0), a + QPoint(6, 1), a + QPoint(9, 2)});
        EXPECT_EQ(page->GetUndoCount(), 1u) << "one stroke, one step";
        Click(dlg->GetTopViewBar()->GetDlgItem(int(viewbar::ID_FIT)));
    }
    // The pre-processing page opens the tube's joins one after another:
    // more than its undo keeps, so the oldest are sealed below the user's reach.
    void OpenTheTubeAtTwentyOnePlaces(ZtPage* p)
    {
        auto* page = dynamic_cast<CJawSplitDlg*>(p);
        ASSERT_TRUE(page);
        ASSERT_EQ(page->GetCurrentJaw(), Model().GetJaw(true));
        CDigitalEdit* influence = page->GetInfluenceEdit();
        influence->selectAll();
        QTest::keyClicks(influence, "0.30");
        QTest::keyClick(influence, Qt::Key_Return);
        ZtViewManager::GetInstance().ViewLookAt(Region(), m_tubeCentre, ZtVector(0, 0, -1), ZtVector(0, 1, 0));
        const ZtVector half(kTubeLength / 2 + 1, kTubeRadius + 2, kTubeRadius + 1);
        LookAt(ZtBBox(m_tubeCentre - half, m_tubeCentre + half));
        const int joins = CJawSplitDlg::kMaxUndo + 1;
        for (int k = 0; k < joins; ++k)
        {
            const double x = m_tubeCentre.x - kTubeLength / 2 + 0.6 + 0.9 * k;
            const QPoint from = Screen(ZtPoint(x, m_tubeCentre.y + 3.5, m_tubeCentre.z + kTubeRadius));
            const QPoint to = Screen(ZtPoint(x, m_tubeCentre.y - 3.5, m_tubeCentre.z + kTubeRadius));
            ClickView(from);
            MoveInView((from + to) / 2);
            ClickView(to);
            ASSERT_FALSE(page->GetRegion().empty()) << "join " << k << ": "
                                                    << (answers->Texts().empty() ? "" : answers->Texts().back());
            Click(page->GetDlgItem(CJawSplitDlg::IDC_PROCESS));
        }
        EXPECT_EQ(page->GetUndoCount(), size_t(CJawSplitDlg::kMaxUndo));
        EXPECT_GE(page->GetSealedUndoCount(), 2u) << "the teeth the opener deleted, and the oldest join";
        Click(dlg->GetTopViewBar()->GetDlgItem(int(viewbar::ID_FIT)));
    }
    // The skull page's imaging program leaves a skull, which is loaded,
    // thinned and cut along four points clicked round it.
    void LoadThinAndCutASkull(ZtPage* p)
    {
        auto* page = dynamic_cast<CSkullGeneratePage*>(p);
        ASSERT_TRUE(page);
        const fs::path skullFile = skullmatch::WorkFolder() / skullmatch::kSkullFile;
        Click(page->GetDlgItem(CSkullGeneratePage::ID_IMAGING));
        ASSERT_TRUE(PumpUntil([&] { return fs::exists(skullFile); }, 5000)) << "the imaging program wrote the skull";
        Click(page->GetDlgItem(CSkullGeneratePage::ID_LOAD));
        ZtSkull* skull = Model().GetSkull();
        ASSERT_NE(skull, nullptr);
        const int vertices = skull->GetVertexCount();
        Click(page->GetDlgItem(CSkullGeneratePage::ID_SIMPLIFY));
        EXPECT_LT(skull->GetVertexCount(), vertices);
        Click(dlg->GetTopViewBar()->GetDlgItem(int(viewbar::ID_FIT)));
        QWidget* volumeCut = page->GetDlgItem(CSkullGeneratePage::ID_VOLUME_CUT);
        QTest::mouseClick(volumeCut, Qt::LeftButton, {}, QPoint(8, volumeCut->height() / 2));
        const QRect area = View()->rect().adjusted(8, 8, -8, -8);
        for (const QPoint& at : {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()})
            QTest::mouseClick(View(), Qt::LeftButton, {}, at);
        const int faces = skull->GetFaceCount();
        answers->Push(IDOK);
        Click(page->GetDlgItem(CSkullGeneratePage::ID_CUT));
        EXPECT_LT(skull->GetFaceCount(), faces) << "the skull was cut";
        EXPECT_TRUE(page->IsUndoEmpty()) << "the skull's load, thinning and cut are no steps of the user's undo";
    }

    ZtPoint m_tubeCentre;
};

// Where two byte strings first differ.
size_t FirstDifference(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return i;
    return n;
}

// A click on a control of the page.
void Press(ZtPage* page, UINT id) { Click(page->GetDlgItem(int(id))); }

}  // namespace

// The pages and what each does before its cancel.
std::vector<PageCase> CancelWorkstation::Pages()
{
    ZtModel& m = Model();
    const auto repairUpperJaw = [&m](ZtPage* p) {
        dynamic_cast<MeshDoctorDlg*>(p)->SetCurrentJaw(m.GetJaw(true));
        Press(p, MeshDoctorDlg::IDC_REPAIR);
    };
    const auto simplifyLowerJaw = [&m](ZtPage* p) {
        dynamic_cast<JawSimplifyDlg*>(p)->PickObject(m.GetJaw(false));
        Press(p, JawSimplifyDlg::ID_SIMPLIFY);
    };
    // The lower jaw picked, moved 1.5 mm along its gizmo's Z arrow and
    // turned 4 degrees about its X axis (a turn and its undo that went back
    // by the inverse would leave every vertex off by round-off).
    const auto moveLowerJaw = [this, &m](ZtPage* p) {
        auto* page = dynamic_cast<CTeethBiteDlg*>(p);
        page->DoSelect(m.GetJaw(false));
        TypeGizmoStep(page->GetGizmo(), CLICK_MOVE_Z, 1.5);
        TypeGizmoStep(page->GetGizmo(), CLICK_ROTATE_X, 4.0);
    };
    return {
        // Crown cut: the lines smoothed and the crowns cut again.
        {1159, "CTeethCutDlg",
         [](ZtPage* p) {
             Press(p, 1353);
             Press(p, 1020);
         }},
        // Bite: the jaws bitten, then the lower jaw moved.
        {1157, "CTeethBiteDlg",
         [moveLowerJaw](ZtPage* p) {
             Press(p, CTeethBiteDlg::ID_BITE);
             moveLowerJaw(p);
         }},
        // Jaw axes: the page gives the jaws frames when it opens; the upper one is turned.
        {1265, "CJawsAxialDlg",
         [this, &m](ZtPage* p) {
             auto* page = dynamic_cast<CJawsAxialDlg*>(p);
             page->DoSelect(m.GetJaw(true));
             TypeGizmoStep(page->GetGizmo(), CLICK_ROTATE_Z, 12.5);
         }},
        {1025, "CVirtualRootDlg", [](ZtPage* p) { Press(p, CVirtualRootDlg::IDC_GENERATE); }},
        {1025, "CVirtualRootDlg", [](ZtPage* p) { Press(p, CVirtualRootDlg::IDC_GENERATE); }, false, true},
        {1022, "CVirtualGumDlg", [](ZtPage* p) { Press(p, CVirtualGumDlg::IDC_GENERATE); }},
        {1022, "CVirtualGumDlg", [](ZtPage* p) { Press(p, CVirtualGumDlg::IDC_GENERATE); }, false, true},
        // Collisions: 12 pushed out of 11.
        {109, "CAuxCtrlDlg", [](ZtPage* p) { Press(p, CAuxCtrlDlg::ID_CLEAR_COLLISIONS); }},
        {1163, "CToothRepairDlg", [](ZtPage* p) { Press(p, CToothRepairDlg::IDC_REPAIR); }},
        // The reference page on a cut case deletes the teeth first; the
        // lower jaw chosen, then the AI's references of both jaws taken.
        {1344, "CToothReferenceDlg",
         [this, &m](ZtPage* p) {
             auto* page = dynamic_cast<CToothReferenceDlg*>(p);
             ASSERT_TRUE(PumpUntil([&] { return page->GetRules()->IsStarted(); }, 20000));
             Press(p, 1327);
             answers->Clear();
             Press(p, kAiButton);
             EXPECT_TRUE(answers->Texts().empty()) << answers->Texts().front();
             EXPECT_EQ(m.GetReferences().GetAll().size(), 32u) << "every tooth of both jaws";
             EXPECT_FALSE(page->GetRules()->Set().Previews().empty());
         },
         true},
        {2410, "MeshDoctorDlg", repairUpperJaw, true},
        {2410, "MeshDoctorDlg", repairUpperJaw, true, true},
        // Trimming: the plane through the middle of the case cuts the upper jaw.
        {2408, "JawTailorDlg", [](ZtPage* p) { Press(p, JawTailorDlg::IDC_DELETE); }, true},
        {2409, "JawSimplifyDlg", simplifyLowerJaw, true},
        {2409, "JawSimplifyDlg", simplifyLowerJaw, true, true},
        {1317, "CJawSplitDlg", [this](ZtPage* p) { OpenTheTubeAtTwentyOnePlaces(p); }, true},
        // Holes: tooth 21's margin closed.
        {1024, "CFillHolePage",
         [&m](ZtPage* p) {
             auto* page = dynamic_cast<CFillHolePage*>(p);
             page->DoSelect(m.GetTooth(21));
             ASSERT_EQ(page->GetHoles().size(), 1u) << "the crown's margin";
             page->GetHoleOutlines().front()->SetSelected(true);
             Press(p, CFillHolePage::IDC_FILL);
             EXPECT_TRUE(page->GetHoles().empty());
         }},
        {1026, "CSmoothDlg", [this](ZtPage* p) { StrokeAcrossATooth(p); }},
        {1028, "CCarveDlg", [this](ZtPage* p) { StrokeAcrossATooth(p); }},
        {2411, "CSkullGeneratePage", [this](ZtPage* p) { LoadThinAndCutASkull(p); }},
        {2412, "AlignmentPage", moveLowerJaw},
    };
}

void CancelWorkstation::CancelEachPage(bool toolBox)
{
    ASSERT_NO_FATAL_FAILURE(MakeCutCase());
    const std::string before = SavedCase();
    ASSERT_FALSE(before.empty());
    const size_t teeth = Model().GetTeeth().size(), gums = Model().GetGums().size();
    ASSERT_GT(teeth, 20u);
    ASSERT_EQ(gums, 2u);
    {
        const std::string again = SavedCase();
        ASSERT_TRUE(again == before) << "saving again changes nothing: from byte " << FirstDifference(again, before);
    }
    std::string opened = before;  // as the page opened
    for (const PageCase& c : Pages())
    {
        if (InToolBox(c.button) != toolBox) continue;
        SCOPED_TRACE(std::string(c.page) + (c.longWork ? ", its long work stopped" : ""));
        answers->Clear();
        const CaseFingerprint unchanged = FingerprintOfCase(Model());
        ZtPage* page = OpenFromButton(c.button);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(PageClass(), c.page);
        if (c.asksToDelete)
        {
            ASSERT_FALSE(answers->Texts().empty());
            EXPECT_EQ(answers->Texts().front(), kAskDeleteTeethAndGums);
            EXPECT_TRUE(Model().GetTeeth().empty()) << "the user said yes";
        }
        if (c.longWork)
        {
            const CaseFingerprint opened = FingerprintOfCase(Model());
            CancelEveryWait cancel;
            c.work(page);
            EXPECT_GE(cancel.dialogs, 1) << "the work showed the wait dialog";
            EXPECT_TRUE(FingerprintOfCase(Model()) == opened) << "the stopped work changed nothing";
        }
        else
        {
            c.work(page);
            EXPECT_FALSE(FingerprintOfCase(Model()) == unchanged) << "the work changed the case";
        }
        CancelPage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(Model().GetTeeth().size(), teeth);
        EXPECT_EQ(Model().GetGums().size(), gums);
        const std::string after = SavedCase();
        EXPECT_TRUE(after == opened) << "the saved case differs from byte " << FirstDifference(after, opened) << " on ("
                                     << after.size() << " bytes, " << opened.size() << " before)";
        opened = after;
    }
    EXPECT_TRUE(opened == before);
    // Ctrl+Z after a cancel has nothing to bring back: the case is as it was.
    QTest::keyClick(dlg.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(SavedCase() == before);
}

// The pages of the left tool bar: the crown cut, bite, jaw axes, roots, gums,
// collisions, adjacent repair and the reference page (whose opener deletes
// the teeth and gums on a cut case, and whose "AI分牙" replaces every
// reference).
TEST_F(CancelWorkstation, EveryLeftBarPagesCancelLeavesTheSavedCaseByteForByte) { CancelEachPage(false); }

// The pages of the tool box: mesh doctor, trimming, simplification and
// pre-processing (their openers delete the teeth and gums; the
// pre-processing keeps the newest twenty of its steps for the user's undo),
// holes, brushes, skull matching and alignment.
TEST_F(CancelWorkstation, EveryToolBoxPagesCancelLeavesTheSavedCaseByteForByte) { CancelEachPage(true); }
