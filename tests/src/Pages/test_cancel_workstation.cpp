// "取消" means nothing changed: on a cut case (both jaws' teeth cut along the
// generator's labels, numbered, with their dentitions and gums), every tool
// page the window opens is opened from its button, given some work through
// its controls, and cancelled with its "取消"; the case saved from the
// caption bar afterwards is the case saved before, byte for byte (the version
// line aside). The pages whose opener deletes the teeth and gums (the user
// says yes) give them back, and long work stopped with the wait dialog's
// "取消" leaves the saved bytes as they were too.
#include <chrono>
#include <filesystem>
#include <functional>

#include "CAuxCtrlDlg.h"
#include "CLeftToolBar.h"
#include "CTeethCutDlg.h"
#include "CToothRepairDlg.h"
#include "CVirtualGumDlg.h"
#include "CVirtualRootDlg.h"
#include "CaseFixtures.h"
#include "CaseSnapshot.h"
#include "JawSimplifyDlg.h"
#include "JawTailorDlg.h"
#include "MeshDoctorDlg.h"
#include "ToolPageKit.h"
#include "ToothFixtures.h"
#include "TopBarRules.h"
#include "WorkstationFixture.h"
#include "ZtFileUtil.h"
#include "WaitCancelling.h"

namespace {

constexpr int kTriangles = 8000;

// One page: the button that opens it, its class, the work done on it before
// its cancel, and whether its opener asks to delete the teeth.
struct PageCase
{
    UINT button;
    const char* page;
    std::function<void(ZtPage*, ZtModel&)> work;
    bool asksToDelete = false;
    // The work runs behind the wait dialog, whose "取消" stops it.
    bool longWork = false;
    // The work changes the case (it is seen to before the cancel).
    bool changes = true;
};

class CancelWorkstation : public Workstation
{
protected:
    // The generated scans, each jaw's teeth cut from its faces of one label,
    // numbered, in their dentition, the jaw's faces labelled with them, and a
    // gum on each jaw; the tree filled and the jaws shown through their
    // teeth, as a cut case opens.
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
        CompleteReferences();
        dlg->GetModelTreeDlg()->ClearTree();
        dlg->FillModelTree();
        dlg->SetWholeJaws(true, true);
        dlg->UpdateToolBarStates();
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

// The pages and what each does before its cancel.
std::vector<PageCase> Pages()
{
    const auto none = [](ZtPage*, ZtModel&) {};
    const auto repairUpperJaw = [](ZtPage* p, ZtModel& m) {
        dynamic_cast<MeshDoctorDlg*>(p)->SetCurrentJaw(m.GetJaw(true));
        Press(p, MeshDoctorDlg::IDC_REPAIR);
    };
    const auto simplifyLowerJaw = [](ZtPage* p, ZtModel& m) {
        dynamic_cast<JawSimplifyDlg*>(p)->PickObject(m.GetJaw(false));
        Press(p, JawSimplifyDlg::ID_SIMPLIFY);
    };
    return {
        // Crown cut: the lines smoothed and the crowns cut again.
        {1159, "CTeethCutDlg",
         [](ZtPage* p, ZtModel&) {
             Press(p, 1353);
             Press(p, 1020);
         }},
        {1157, "CTeethBiteDlg", none, false, false, false},
        // Jaw axes: the page gives the jaws frames when it opens.
        {1265, "CJawsAxialDlg", none},
        {1025, "CVirtualRootDlg", [](ZtPage* p, ZtModel&) { Press(p, CVirtualRootDlg::IDC_GENERATE); }},
        {1025, "CVirtualRootDlg", [](ZtPage* p, ZtModel&) { Press(p, CVirtualRootDlg::IDC_GENERATE); },
         false, true},
        {1022, "CVirtualGumDlg", [](ZtPage* p, ZtModel&) { Press(p, CVirtualGumDlg::IDC_GENERATE); }},
        {1022, "CVirtualGumDlg", [](ZtPage* p, ZtModel&) { Press(p, CVirtualGumDlg::IDC_GENERATE); },
         false, true},
        // Collisions: the teeth cut from labels touch without overlapping: nothing to clear.
        {109, "CAuxCtrlDlg", [](ZtPage* p, ZtModel&) { Press(p, CAuxCtrlDlg::ID_CLEAR_COLLISIONS); }, false, false,
         false},
        {1163, "CToothRepairDlg", [](ZtPage* p, ZtModel&) { Press(p, CToothRepairDlg::IDC_REPAIR); }},
        // The reference page on a cut case deletes the teeth first.
        {1344, "CToothReferenceDlg", none, true},
        {2410, "MeshDoctorDlg", repairUpperJaw, true},
        {2410, "MeshDoctorDlg", repairUpperJaw, true, true},
        // Trimming: the plane through the middle of the case cuts the upper jaw.
        {2408, "JawTailorDlg", [](ZtPage* p, ZtModel&) { Press(p, JawTailorDlg::IDC_DELETE); }, true},
        {2409, "JawSimplifyDlg", simplifyLowerJaw, true},
        {2409, "JawSimplifyDlg", simplifyLowerJaw, true, true},
        {1317, "CJawSplitDlg", none, true},
        {1024, "CFillHolePage", none, false, false, false},
        {1026, "CSmoothDlg", none, false, false, false},
        {1028, "CCarveDlg", none, false, false, false},
        {2411, "CSkullGeneratePage", none, false, false, false},
        {2412, "AlignmentPage", none, false, false, false},
    };
}

}  // namespace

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
            c.work(page, Model());
            EXPECT_GE(cancel.dialogs, 1) << "the work showed the wait dialog";
            EXPECT_TRUE(FingerprintOfCase(Model()) == opened) << "the stopped work changed nothing";
        }
        else
        {
            c.work(page, Model());
            if (c.changes) EXPECT_FALSE(FingerprintOfCase(Model()) == unchanged) << "the work changed the case";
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
// the teeth and gums on a cut case).
TEST_F(CancelWorkstation, EveryLeftBarPagesCancelLeavesTheSavedCaseByteForByte) { CancelEachPage(false); }

// The pages of the tool box: mesh doctor, trimming, simplification and
// pre-processing (their openers delete the teeth and gums), holes, brushes,
// skull matching and alignment.
TEST_F(CancelWorkstation, EveryToolBoxPagesCancelLeavesTheSavedCaseByteForByte) { CancelEachPage(true); }
