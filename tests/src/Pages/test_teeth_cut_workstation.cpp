// The crown-cut page in the running workstation on an X display (xvfb),
// opened from its tool-bar button on a generated case whose upper teeth carry
// complete references: the outlines extracted and drawn (a picture is kept
// for review), the crowns cut and compared with the generator's labels,
// applied, saved and opened again; the adjacent regions repaired on applying
// or from their own tool-bar button,
// roots and the gum grown from their tool-bar buttons, undone, saved and
// opened again; and a workstation killed in the middle of
// an edit, whose cut-line autosave brings the lines back when the case is
// recovered in a new one.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <QProcess>

#include "CDigitalEdit.h"
#include "CTeethCutDlg.h"
#include "CToothRepairDlg.h"
#include "CVirtualGumDlg.h"
#include "CVirtualRootDlg.h"
#include "CWelcomeDlg.h"
#include "KeyRouting.h"
#include "TeethCutTexts.h"
#include "ZtButtons.h"
#include "ViewResources.h"
#include "CutLinePreview.h"
#include "CutRefStuff.h"
#include "ZtAuxObjects.h"
#include "TeethCutFixtures.h"
#include "WaitCancelling.h"
#include "ReferenceClicking.h"
#include "ZtAdjacentRegion.h"
#include "ZtAuxRender.h"
#include "ZtFileUtil.h"
#include "ZtAuxFrame.h"
#include "ZtMeshCheck.h"
#include "ZtOpenGLRender.h"
#include "ZtRenderStatus.h"
#include "ZtRoot.h"
#include "ZtStdRoot.h"
#include "ToothSideGeometry.h"
#include "CDimensionInputWnd.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTriangles = 30000;
// The kill test only needs lines: a coarser case.
constexpr int kKillTriangles = 12000;
// The child workstation of the kill test: its shared folder.
constexpr const char* kChildFolderVariable = "VARNELLO_TEETHCUT_CHILD_FOLDER";

class TeethCutWorkstation : public ClickingWorkstation
{
protected:
    void SetUp() override
    {
        if (const char* shared = std::getenv(kChildFolderVariable)) {
            server = fs::path(shared) / "cases";
            phase = server / "10001" / "Data1";
        }
        ClickingWorkstation::SetUp();
        if (const char* shared = std::getenv(kChildFolderVariable))
            ZtConfigMgr::GetInstance().SetStringValue(CFG_AUTO_SAVE_DIR, (fs::path(shared) / "AutoSave").string());
    }
    void TearDown() override
    {
        if (labelled.jaw) (void)labelled.jaw.release();  // the case model's
        ClickingWorkstation::TearDown();
    }

    // The upper teeth marked on the reference page by clicks at their
    // contact points, as a technician marks them, and "完成".
    void MarkUpperReferences(int triangles = kTriangles) { MarkReferences(true, triangles); }
    // The same for the teeth of one jaw.
    void MarkReferences(bool upperJaw, int triangles = kTriangles)
    {
        const jawgen::Jaw& gen = teethcutfx::GeneratedJaw(upperJaw, triangles);
        ZtJaw* upper = Model().GetJaw(upperJaw);
        ASSERT_NE(upper, nullptr);
        ASSERT_EQ(upper->GetFaceCount(), gen.mesh.GetFaceCount()) << "the scan keeps the generator's faces";
        for (int f : {0, upper->GetFaceCount() / 2, upper->GetFaceCount() - 1})
            for (int k = 0; k < 3; ++k)
                ASSERT_LT(upper->GetPos(upper->GetFaceVtx(f)[size_t(k)])
                              .DistanceToPoint(gen.mesh.GetPos(gen.mesh.GetFaceVtx(f)[size_t(k)])),
                          1e-4);
        toothcut::MakeLabelledJaw(gen.mesh, gen.labels, upperJaw, labelled);
        labelled.jaw.reset(upper);  // the labels on the case's own jaw
        // The upper crowns face down ("后视图"), the lower ones up ("前视图").
        ASSERT_NO_FATAL_FAILURE(MarkByClicks(labelled, upperJaw ? 1164 : 1162));
        ASSERT_TRUE(dlg->Openers().IsReferenceComplete());
        dlg->UpdateToolBarStates();
    }
    CTeethCutDlg* OpenCrownCutPage()
    {
        Click(ToolButton(1159));
        auto* page = dynamic_cast<CTeethCutDlg*>(dlg->GetCurrentPage());
        EXPECT_NE(page, nullptr) << PageClass();
        return page;
    }
    void SaveCaseAs(const fs::path& file)
    {
        chosen.push_back(file.string());
        ClickCaption(1171);
        ASSERT_TRUE(fs::exists(file));
    }
    // The case saved as its model file from the caption bar, closed with the
    // view's close button and opened again from the caption bar.
    void SaveCloseAndOpenAgain()
    {
        const fs::path file = phase / "m10001.ztm";
        SaveCaseAs(file);
        answers->Push(IDNO);
        Click(ZtCtrl::Find(dlg->GetGraphicDispDlg(), IDC_VIEW_CLOSE_CASE));
        ASSERT_FALSE(dlg->Cases().IsCaseOpen());
        (void)labelled.jaw.release();  // it went with the case
        chosen.push_back(file.string());
        ClickCaption(1021);
        ASSERT_TRUE(dlg->Cases().IsCaseOpen());
    }

    // The upper crowns cut from the crown-cut page: outlines extracted, cut, applied.
    void CutUpperCrowns()
    {
        CTeethCutDlg* cut = OpenCrownCutPage();
        ASSERT_NE(cut, nullptr);
        Click(cut->GetDlgItem(1348));
        Click(cut->GetDlgItem(1020));
        Click(cut->GetDlgItem(IDOK));
        ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 5000));
        ASSERT_EQ(Model().GetTeeth().size(), labelled.teeth.size())
            << (answers->Texts().empty() ? std::string() : answers->Texts().front());
        dlg->UpdateToolBarStates();
    }
    // A click on a check box's box, where a technician ticks it.
    static void Tick(QWidget* box)
    {
        ASSERT_TRUE(box->isVisible() && box->isEnabled());
        const QPoint at(8, box->height() / 2);
        QTest::mouseMove(box, at);
        QTest::mouseClick(box, Qt::LeftButton, {}, at);
    }
    // Mouse events of the 3D view at a client point.
    void ViewMouse(QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        SendMouse(dlg->GetGraphicDispDlg(), type, at, button, held);
    }
    // A click of the 3D view: the pointer comes there, then press and release without a move.
    void ClickView(const QPoint& at)
    {
        QTest::mouseMove(dlg->GetGraphicDispDlg(), at + QPoint(1, 0));
        QTest::mouseMove(dlg->GetGraphicDispDlg(), at);
        ViewMouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        ViewMouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    // A point of the tooth's crown the view shows unhidden.
    bool ShownPointOf(const ZtTooth& tooth, QPoint& at)
    {
        ZtOpenGLRender* render = ZtRenderStatus::GetInstance().GetRender();
        for (int f = 0; f < tooth.GetFaceCount(); f += 7) {
            if (tooth.GetFaceStyle(f) != FACE_STYLE_CROWN) continue;
            const auto& t = tooth.GetFaceVtx(f);
            const ZtPoint p = tooth.GetPos(t[0]) + ((tooth.GetPos(t[1]) - tooth.GetPos(t[0])) + (tooth.GetPos(t[2]) - tooth.GetPos(t[0]))) / 3;
            bool visible = false;
            const QPoint q = render->MapModelPointToScreen(p, &visible);
            if (visible && render->MapScreenPointToModel(q).DistanceToPoint(p) < 0.2) {
                at = q;
                return true;
            }
        }
        return false;
    }
    // A point of the gizmo's ring about an axis the view shows, where the
    // gizmo takes a press, and the way along the ring there on the screen.
    bool RingPoint(ZtAuxFrame* gizmo, int axis, QPoint& at, QPointF* along = nullptr)
    {
        ZtOpenGLRender* render = ZtRenderStatus::GetInstance().GetRender();
        QWidget* view = dlg->GetGraphicDispDlg();
        const std::vector<ZtPoint> ring = gizmo->Ring(axis);
        for (size_t i = 0; i < ring.size(); ++i) {
            const QPoint q = render->MapModelPointToScreen(ring[i]);
            if (!view->rect().adjusted(60, 60, -60, -60).contains(q)) continue;
            if (!gizmo->HitTest(q.x(), q.y()) || gizmo->GetHitIndex() != axis) continue;
            const QPointF d = QPointF(render->MapModelPointToScreen(ring[(i + 1) % ring.size()]) - q);
            const double len = std::hypot(d.x(), d.y());
            if (len < 1) continue;
            at = q;
            if (along) *along = d / len;
            return true;
        }
        return false;
    }
    // Pixels of the 3D view in the shown roots' colour (a tan, lit or shaded).
    int RootColouredPixels(const QImage& shot) const
    {
        return ViewPixels(shot, [](const QColor& c) {
            return c.red() > 60 && c.red() - c.blue() > 45 && c.green() - c.blue() > 20 && c.red() > c.green();
        });
    }

    toothcut::LabelledJaw labelled;
};

// The records of a cut-line autosave file; -1 when there is none.
int CutLineRecords(const fs::path& file)
{
    const auto bytes = ztfile::ReadWholeFile(file);
    if (!bytes || bytes->size() < 4) return -1;
    std::int32_t count = 0;
    std::memcpy(&count, bytes->data(), 4);
    return count;
}

}  // namespace

TEST_F(TeethCutWorkstation, TheToolBarButtonOpensThePageThatCutsTheCrownsOfTheirLabels)
{
    ChooseGeneratedCase(false, kTriangles);
    MarkUpperReferences();
    CTeethCutDlg* page = OpenCrownCutPage();
    ASSERT_NE(page, nullptr);
    TeethCutPage* rules = page->GetRules();
    ASSERT_NE(rules, nullptr);
    for (UINT id : {1348u, 1353u, 1019u, 1020u, 1413u}) EXPECT_NE(page->GetDlgItem(int(id)), nullptr) << id;
    const int blueBefore = BluePixels(GrabDrawnScreen(dlg.get()));

    // "提取": one closed outline per tooth, drawn over the view.
    Click(page->GetDlgItem(1348));
    ASSERT_EQ(rules->GetNewLines().size(), labelled.teeth.size());
    for (const TeethCutStuff* l : rules->GetNewLines()) EXPECT_TRUE(l->IsClosed());
    dlg->RedrawNow();
    const QImage shot = GrabDrawnScreen(dlg.get());
    const fs::path dir = VARNELLO_ARTIFACT_DIR;
    fs::create_directories(dir);
    const fs::path picture = dir / "teeth_cut_page.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(picture.string())));
    EXPECT_GT(BluePixels(shot), blueBefore + 200) << "the outlines are drawn; picture in " << picture.string();

    // What cutting one line after another on the spot gives.
    const std::map<const TeethCutStuff*, std::vector<int>> expected = teethcutfx::CutsOneAfterAnother(
        *labelled.jaw, {rules->GetNewLines().begin(), rules->GetNewLines().end()});

    // "切分" runs behind the wait dialog, whose "取消" leaves every line a line.
    {
        CancelEveryWait cancel;
        Click(page->GetDlgItem(1020));
        EXPECT_GE(cancel.dialogs, 1);
    }
    EXPECT_TRUE(rules->GetToothLines().empty());
    EXPECT_EQ(rules->GetNewLines().size(), labelled.teeth.size());
    EXPECT_TRUE(Model().GetTeeth().empty());

    // "切分": the crowns, each close to its label, no face in two teeth, each
    // exactly the faces its line cuts on the spot.
    Click(page->GetDlgItem(1020));
    ASSERT_EQ(rules->GetToothLines().size(), labelled.teeth.size());
    for (const TeethCutStuff* l : rules->GetToothLines()) {
        ASSERT_TRUE(expected.count(l)) << l->GetReference()->GetFDI();
        EXPECT_EQ(l->GetFaceIds(), expected.at(l)) << l->GetReference()->GetFDI();
    }
    std::vector<int> owners(size_t(labelled.jaw->GetFaceCount()), 0);
    int good = 0;
    for (const TeethCutStuff* l : rules->GetToothLines()) {
        const double dice = teethcutfx::ToothDice(labelled, l->GetTooth()->GetFDI(), l->GetFaceIds());
        EXPECT_GT(dice, 0.8) << l->GetTooth()->GetFDI();
        good += dice > 0.9;
        for (int f : l->GetFaceIds()) ++owners[size_t(f)];
    }
    EXPECT_GE(good, int(labelled.teeth.size()) - 2);
    EXPECT_TRUE(std::none_of(owners.begin(), owners.end(), [](int n) { return n > 1; }));
    EXPECT_EQ(Model().GetTeeth().size(), labelled.teeth.size());

    // "完成": applied (every tooth gets its frame), the page closes.
    Click(page->GetDlgItem(IDOK));
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 5000));
    for (const ZtTooth* t : Model().GetTeeth()) EXPECT_TRUE(t->GetFrame().IsValid()) << t->GetFDI();

    // Saved, closed, opened again: the teeth are there with their faces.
    std::map<int, int> faces;
    for (const ZtTooth* t : Model().GetTeeth()) faces[t->GetFDI()] = t->GetFaceCount();
    ASSERT_NO_FATAL_FAILURE(SaveCloseAndOpenAgain());
    ASSERT_EQ(Model().GetTeeth().size(), faces.size());
    for (const ZtTooth* t : Model().GetTeeth()) EXPECT_EQ(t->GetFaceCount(), faces[t->GetFDI()]) << t->GetFDI();
}

// The child workstation of the next test: it saves the case, opens the page,
// extracts the outlines and deletes 21's line, then waits with the autosave
// running until it is killed.
TEST_F(TeethCutWorkstation, ChildEditsUntilKilled)
{
    const char* shared = std::getenv(kChildFolderVariable);
    if (!shared) GTEST_SKIP() << "run by the kill test";
    ChooseGeneratedCase(false, kKillTriangles);
    MarkUpperReferences(kKillTriangles);
    SaveCaseAs(phase / "m10001.ztm");
    CTeethCutDlg* page = OpenCrownCutPage();
    ASSERT_NE(page, nullptr);
    Click(page->GetDlgItem(1348));
    TeethCutPage* rules = page->GetRules();
    ASSERT_EQ(rules->GetNewLines().size(), labelled.teeth.size());
    // Delete on 21's centre marker.
    TeethCutStuff* l21 = nullptr;
    for (TeethCutStuff* l : rules->GetNewLines())
        if (l->GetReference()->GetFDI() == 21) l21 = l;
    ASSERT_NE(l21, nullptr);
    ZtRenderStatus::GetInstance().GetAuxRender()->SetHitObject(PreviewOf(*l21)->GetCentreMarker());
    page->RunCommand(teethcut::ID_DELETE_KEY);
    ASSERT_EQ(rules->GetNewLines().size(), labelled.teeth.size() - 1);

    ZtConfigMgr::GetInstance().SetIntValue(CFG_AUTO_SAVE_INTERVAL, 0);
    ZtConfigMgr::GetInstance().SetIntValue(CFG_AUTO_SAVE_INTERVAL_CUTLINE, 0);
    // The autosave thread again, ticking ten times a second.
    dlg->AutoSave().StopAutoSave();
    AutoSaveMgr::GetInstance().SetTickPeriod(std::chrono::milliseconds(100));
    dlg->AutoSave().StartAutoSave();
    const fs::path autosave = fs::path(shared) / "AutoSave";
    ASSERT_TRUE(PumpUntil(
        [&] {
            return fs::exists(autosave / "m10001.ztm.autosave") &&
                   CutLineRecords(autosave / "m10001.teethcut.autosave") == int(labelled.teeth.size()) - 1;
        }));
    std::ofstream(fs::path(shared) / "ready") << "ready";
    PumpUntil([] { return false; });  // until the parent kills it
}

TEST_F(TeethCutWorkstation, AKilledWorkstationsLinesComeBackWithTheRecoveredCase)
{
    if (std::getenv(kChildFolderVariable)) GTEST_SKIP() << "the parent's own test";
    const fs::path shared = m_home.Path() / "shared";
    fs::create_directories(shared);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildFolderVariable, QString::fromStdString(shared.string()));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QString::fromStdString(fs::read_symlink("/proc/self/exe").string()),
                {"--gtest_filter=TeethCutWorkstation.ChildEditsUntilKilled"});
    ASSERT_TRUE(child.waitForStarted(-1));
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(shared / "ready") || child.state() == QProcess::NotRunning; }));
    ASSERT_TRUE(fs::exists(shared / "ready")) << "the child did not get to its edit";
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished(-1);
    ASSERT_TRUE(fs::exists(shared / "AutoSave" / "m10001.teethcut.autosave"));

    // A new workstation on the same folders recovers the case from its autosave.
    server = shared / "cases";
    phase = server / "10001" / "Data1";
    ZtConfigMgr::GetInstance().SetStringValue(CFG_SERVER_PATH, server.string());
    ZtConfigMgr::GetInstance().SetStringValue(CFG_AUTO_SAVE_DIR, (shared / "AutoSave").string());
    answers->Push(IDYES);  // recover
    ChooseCase(false);
    const auto texts = answers->Texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.rfind(kAskRecoverAutoSave, 0) == 0; }));
    EXPECT_TRUE(AutoSaveMgr::GetInstance().IsRestoredCase());
    ASSERT_TRUE(dlg->Openers().IsReferenceComplete()) << "the references came back with the case";
    dlg->UpdateToolBarStates();
    CTeethCutDlg* page = OpenCrownCutPage();
    ASSERT_NE(page, nullptr);
    const TeethCutPage* rules = page->GetRules();
    // The teeth of the references (the chart's missing marks are none).
    size_t teeth = 0;
    for (const auto& [id, ref] : Model().GetReferences().GetAll()) teeth += ref->GetToothKind() != TOOTH_KIND_MISSING;
    EXPECT_EQ(rules->GetNewLines().size(), teeth - 1) << "the lines of the edit, 21's deleted";
    for (const TeethCutStuff* l : rules->GetNewLines()) {
        EXPECT_NE(l->GetReference()->GetFDI(), 21);
        EXPECT_TRUE(l->IsClosed());
    }
    EXPECT_FALSE(rules->GetSharedPoints().empty());
}

// No trap on the crown-cut page: a line left open and a tooth whose line was
// deleted. "切分" cuts every other tooth and names both in one box, each
// marked in the view; "完成" asks, and "否" keeps the page open with its
// lines; the case saved from the caption bar while the page is open is
// written with the teeth cut so far, and every line is kept; closed and
// opened again from the welcome screen's recent list, the page brings the
// lines back; the open line closed, "完成" with "是" finishes with the teeth
// that could be cut, the reference without a line left for later.
TEST_F(TeethCutWorkstation, AToothThatCannotBeCutNeverTrapsTheCase)
{
    ChooseGeneratedCase(false, kTriangles);
    MarkUpperReferences();
    const fs::path file = phase / "m10001.ztm";
    ASSERT_NO_FATAL_FAILURE(SaveCaseAs(file));
    chosen.clear();
    const size_t teeth = labelled.teeth.size();
    const fs::path kept = m_home.Path() / "AutoSave" / "m10001.teethcut.autosave";

    CTeethCutDlg* page = OpenCrownCutPage();
    ASSERT_NE(page, nullptr);
    TeethCutPage* rules = page->GetRules();
    Click(page->GetDlgItem(1348));  // "提取"
    ASSERT_EQ(rules->GetNewLines().size(), teeth);
    const auto lineOf = [&](int fdi) -> TeethCutStuff* {
        for (TeethCutStuff* l : rules->GetNewLines())
            if (l->GetReference()->GetFDI() == fdi) return l;
        return nullptr;
    };
    // 13's line left open (as a hand-drawn line not closed yet); 21's deleted
    // with the Delete key on its centre marker.
    ASSERT_NE(lineOf(13), nullptr);
    lineOf(13)->SetClosed(false);
    ZtRenderStatus::GetInstance().GetAuxRender()->SetHitObject(PreviewOf(*lineOf(21))->GetCentreMarker());
    page->RunCommand(teethcut::ID_DELETE_KEY);
    ASSERT_EQ(lineOf(21), nullptr);

    answers->Clear();
    Click(page->GetDlgItem(1020));  // "切分"
    ASSERT_EQ(answers->Texts().size(), 1u) << "one box";
    EXPECT_EQ(answers->Texts().front(), "部分切牙线未封闭，切分失败！\n请检查以下牙齿: 13 \n基准为 21 未创建牙齿");
    EXPECT_EQ(Model().GetTeeth().size(), teeth - 2) << "every other tooth is cut";
    EXPECT_EQ(rules->GetCutFaultMarkers().size(), 2u) << "both teeth marked in the view";
    dlg->RedrawNow();
    Screenshot("teeth_cut_uncut_named.png");

    // "完成" asks; no: the page stays with its lines.
    answers->Clear();
    answers->Push(IDNO);
    Click(page->GetDlgItem(IDOK));
    ASSERT_TRUE(PumpUntil([&] { return !answers->Texts().empty(); })) << "the page asks";
    PumpPending();
    ASSERT_EQ(dlg->GetCurrentPage(), page) << "no: the page stays open";
    ASSERT_EQ(answers->Texts().size(), 1u);
    EXPECT_NE(answers->Texts().front().find("请检查以下牙齿: 13"), std::string::npos);
    EXPECT_NE(answers->Texts().front().find("基准为 21 未创建牙齿"), std::string::npos);
    EXPECT_NE(answers->Texts().front().find(kAskFinishWithCutTeeth), std::string::npos);
    ASSERT_NE(lineOf(13), nullptr);
    EXPECT_FALSE(lineOf(13)->IsClosed());

    // Saved from the caption bar while the page is open: written, with the
    // teeth cut so far; every line kept.
    const auto before = fs::last_write_time(file);
    answers->Clear();
    chosen.push_back(file.string());
    ClickCaption(1171);
    chosen.clear();
    EXPECT_GT(fs::last_write_time(file), before) << "the case file is written";
    ASSERT_FALSE(answers->Texts().empty());
    EXPECT_NE(answers->Texts().back().find(kMsgSavedWithCutTeeth), std::string::npos);
    EXPECT_EQ(CutLineRecords(kept), int(teeth) - 1) << "the cut teeth's lines and 13's";
    EXPECT_EQ(dlg->GetCurrentPage(), page);

    // Closed (its unsaved work not saved again) and opened from the recent list.
    answers->Push(IDNO);
    Click(ZtCtrl::Find(dlg->GetGraphicDispDlg(), IDC_VIEW_CLOSE_CASE));
    ASSERT_FALSE(dlg->Cases().IsCaseOpen());
    (void)labelled.jaw.release();  // it went with the case
    EXPECT_EQ(CutLineRecords(kept), int(teeth) - 1) << "the lines outlive the case's close";
    CWelcomeDlg* welcome = dlg->GetWelcomeDlg();
    ASSERT_TRUE(PumpUntil([&] { return welcome->isVisible(); }, 3000));
    QTest::mouseClick(welcome->GetLink(0), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return dlg->Cases().IsCaseOpen(); }, 30000));
    EXPECT_EQ(Model().GetTeeth().size(), teeth - 2) << "the case as it was saved";
    dlg->UpdateToolBarStates();

    page = OpenCrownCutPage();
    ASSERT_NE(page, nullptr);
    rules = page->GetRules();
    EXPECT_EQ(rules->GetToothLines().size(), teeth - 2);
    ASSERT_EQ(rules->GetNewLines().size(), 1u) << "13's line came back";
    TeethCutStuff* l13 = rules->GetNewLines().front();
    EXPECT_EQ(l13->GetReference()->GetFDI(), 13);
    EXPECT_FALSE(l13->IsClosed());
    EXPECT_FALSE(rules->GetSharedPoints().empty()) << "with its neighbours' shared points";
    dlg->RedrawNow();
    Screenshot("teeth_cut_lines_back.png");

    // 13's line closed; "完成" asks about 21 only, yes: finished with the cut teeth.
    l13->SetClosed(true);
    answers->Clear();
    answers->Push(IDYES);
    Click(page->GetDlgItem(IDOK));
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 5000)) << "yes: the page finishes";
    ASSERT_EQ(answers->Texts().size(), 1u);
    EXPECT_EQ(answers->Texts().front().rfind("基准为 21 未创建牙齿", 0), 0u) << answers->Texts().front();
    EXPECT_EQ(Model().GetTeeth().size(), teeth - 1);
    EXPECT_NE(Model().GetReferences().Get(21), nullptr) << "21's reference stays";
    for (const ZtTooth* t : Model().GetTeeth()) EXPECT_TRUE(t->GetFrame().IsValid()) << t->GetFDI();
    EXPECT_FALSE(fs::exists(kept)) << "no line was left uncut: nothing to keep";
}

// The crowns cut and applied: "完成" closed the adjacent regions of the
// neighbours. Then the virtual root page from its tool-bar button grows a root
// on every tooth, twice, undone twice with Ctrl+Z and grown again; applied,
// every tooth has its centre of resistance; saved and opened again, the roots
// are there. The gum page from its button builds the upper gum, undoes to
// none and builds it again; after the reload it is there too.
TEST_F(TeethCutWorkstation, CutTeethAreRepairedAndGrowRootsFromTheVirtualRootButton)
{
    ChooseGeneratedCase(false, kTriangles);
    MarkUpperReferences();
    CTeethCutDlg* cut = OpenCrownCutPage();
    ASSERT_NE(cut, nullptr);
    Click(cut->GetDlgItem(1348));
    Click(cut->GetDlgItem(1020));
    Click(cut->GetDlgItem(IDOK));
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 5000));
    // The finished page's steps went with it: Ctrl+Z takes nothing back and says so.
    const std::size_t cutTeeth = Model().GetTeeth().size();
    dlg->Notices().ShowTip(QString(), 0);
    dlg->GetGraphicDispDlg()->setFocus();
    QTest::keyClick(dlg->GetGraphicDispDlg(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Model().GetTeeth().size(), cutTeeth);
    QApplication::processEvents();
    EXPECT_EQ(dlg->Notices().GetTipText().toStdString(), kMsgNothingToUndo);
    auto countStyle = [](const ZtTooth& t, int style) {
        int n = 0;
        for (int f = 0; f < t.GetFaceCount(); ++f) n += t.GetFaceStyle(f) == style;
        return n;
    };
    const std::vector<ZtTooth*> teeth = Model().GetTeeth();
    ASSERT_EQ(teeth.size(), labelled.teeth.size());
    int walled = 0;
    for (const ZtTooth* t : teeth) walled += countStyle(*t, kAdjacentFaceStyle) > 0;
    EXPECT_GE(walled, int(teeth.size()) - 2) << "neighbours that touched carry walls";

    dlg->UpdateToolBarStates();
    Click(ToolButton(1025));
    auto* page = dynamic_cast<CVirtualRootDlg*>(dlg->GetCurrentPage());
    ASSERT_NE(page, nullptr) << PageClass();
    std::map<int, int> crown;
    for (const ZtTooth* t : teeth) crown[t->GetFDI()] = t->GetFaceCount();
    Click(page->GetDlgItem(CVirtualRootDlg::IDC_GENERATE));
    ASSERT_EQ(page->GetUndoCount(), 1u);
    for (const ZtTooth* t : teeth) {
        EXPECT_GT(countStyle(*t, FACE_STYLE_ROOT), 0) << t->GetFDI();
        EXPECT_EQ(t->GetBoundaryEdgeCount(), 0) << t->GetFDI() << ": crown and root closed";
    }
    std::map<int, int> rooted;
    for (const ZtTooth* t : teeth) rooted[t->GetFDI()] = t->GetFaceCount();
    dlg->RedrawNow();
    const fs::path pictures = VARNELLO_ARTIFACT_DIR;
    fs::create_directories(pictures);
    EXPECT_TRUE(GrabDrawnScreen(dlg.get()).save(QString::fromStdString((pictures / "virtual_roots.png").string())));
    Click(page->GetDlgItem(CVirtualRootDlg::IDC_GENERATE));
    ASSERT_EQ(page->GetUndoCount(), 2u) << "each press is one step for all teeth";
    dlg->GetGraphicDispDlg()->setFocus();
    QTest::keyClick(dlg->GetGraphicDispDlg(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(page->GetUndoCount(), 1u);
    for (const ZtTooth* t : teeth) EXPECT_EQ(t->GetFaceCount(), rooted[t->GetFDI()]) << t->GetFDI();
    QTest::keyClick(dlg->GetGraphicDispDlg(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(page->GetUndoCount(), 0u);
    for (const ZtTooth* t : teeth) {
        EXPECT_EQ(t->GetFaceCount(), crown[t->GetFDI()]) << t->GetFDI() << ": the crown as before";
        EXPECT_EQ(countStyle(*t, FACE_STYLE_ROOT), 0);
    }
    Click(page->GetDlgItem(CVirtualRootDlg::IDC_GENERATE));
    Click(page->GetDlgItem(ZTPAGE_ID_FINISH));
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 5000));
    for (const ZtTooth* t : Model().GetTeeth()) {
        EXPECT_TRUE(t->HasResistanceCenter()) << t->GetFDI();
        // Beyond the crown's border along the root.
        double deepest = -1e300;
        for (int v : t->GetToothBorder()) deepest = std::max(deepest, (t->GetPos(v) - t->GetFrame().GetOrigin()) % t->GetFrame().DirZ());
        EXPECT_GT((t->GetResistanceCenter() - t->GetFrame().GetOrigin()) % t->GetFrame().DirZ(), deepest) << t->GetFDI();
    }

    // The gum of the upper jaw from its tool-bar button: built, rebuilt with
    // another height, undone twice (back to no gum at all) and built again.
    dlg->UpdateToolBarStates();
    Click(ToolButton(1022));
    auto* gumPage = dynamic_cast<CVirtualGumDlg*>(dlg->GetCurrentPage());
    ASSERT_NE(gumPage, nullptr) << PageClass();
    ASSERT_EQ(Model().GetGum(true), nullptr);
    auto* height = dynamic_cast<CDigitalEdit*>(gumPage->GetDlgItem(CVirtualGumDlg::IDC_BASE_HEIGHT));
    ASSERT_NE(height, nullptr);
    height->SetInit(4.0);
    answers->Clear();
    Click(gumPage->GetDlgItem(CVirtualGumDlg::IDC_GENERATE));
    ZtGum* gum = Model().GetGum(true);
    ASSERT_NE(gum, nullptr);
    EXPECT_EQ(gum->GetBoundaryEdgeCount(), 0) << "a closed gum";
    EXPECT_GT(gum->GetFaceCount(), 1000);
    const ZtBBox low = gum->GetBBox();
    EXPECT_EQ(answers->Texts().back(), "请检查并确认烤瓷牙、种植牙是否标记！");
    height->SetInit(8.0);
    Click(gumPage->GetDlgItem(CVirtualGumDlg::IDC_GENERATE));
    ASSERT_EQ(gumPage->GetUndoCount(), 2u);
    EXPECT_GT(Model().GetGum(true)->GetBBox().GetMax().z, low.GetMax().z + 3.0) << "the base 4 mm further along the roots";
    const std::size_t shown = answers->Count();
    Click(gumPage->GetDlgItem(CVirtualGumDlg::IDC_GENERATE));
    EXPECT_EQ(gumPage->GetUndoCount(), 2u) << "the same values build nothing";
    EXPECT_EQ(answers->Count(), shown) << "and shows nothing at all";
    dlg->GetGraphicDispDlg()->setFocus();
    QTest::keyClick(dlg->GetGraphicDispDlg(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(gumPage->GetUndoCount(), 1u);
    EXPECT_NEAR(Model().GetGum(true)->GetBBox().GetMax().z, low.GetMax().z, 1e-9);
    EXPECT_EQ(height->GetCurrentValue(), 4.0);
    dlg->Notices().ShowTip(QString(), 0);
    QTest::keyClick(dlg->GetGraphicDispDlg(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Model().GetGum(true), nullptr) << "the jaw had no gum when the page opened";
    QApplication::processEvents();
    EXPECT_FALSE(dlg->Notices().IsTipShown()) << "that undo did something";
    QTest::keyClick(dlg->GetGraphicDispDlg(), Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(dlg->Notices().GetTipText().toStdString(), kMsgNothingToUndo) << "the page's stack is empty";
    Click(gumPage->GetDlgItem(CVirtualGumDlg::IDC_GENERATE));
    ASSERT_NE(Model().GetGum(true), nullptr);
    const int gumFaces = Model().GetGum(true)->GetFaceCount();
    dlg->RedrawNow();
    EXPECT_TRUE(GrabDrawnScreen(dlg.get()).save(QString::fromStdString((pictures / "virtual_gum.png").string())));
    Click(gumPage->GetDlgItem(ZTPAGE_ID_FINISH));
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 5000));

    std::map<int, int> faces;
    for (const ZtTooth* t : Model().GetTeeth()) faces[t->GetFDI()] = t->GetFaceCount();
    ASSERT_NO_FATAL_FAILURE(SaveCloseAndOpenAgain());
    ASSERT_EQ(Model().GetTeeth().size(), faces.size());
    for (const ZtTooth* t : Model().GetTeeth()) {
        EXPECT_EQ(t->GetFaceCount(), faces[t->GetFDI()]) << t->GetFDI();
        EXPECT_GT(countStyle(*t, FACE_STYLE_ROOT), 0) << t->GetFDI() << ": the root came back";
    }
    ASSERT_NE(Model().GetGum(true), nullptr);
    EXPECT_EQ(Model().GetGum(true)->GetFaceCount(), gumFaces) << "the gum came back";
}

TEST_F(TeethCutWorkstation, StandardRootsMergeFramesTurnByTheGizmoAndCurvesFollowOnApply)
{
    ChooseGeneratedCase(false, kTriangles);
    MarkUpperReferences();
    CutUpperCrowns();
    // The standard roots the program reads from its install folder at start,
    // and the RealRoots setting on.
    fs::create_directories(m_home.Path() / "Root");
    fs::copy_file(VARNELLO_ROOT_DATA, m_home.Path() / "Root" / "root.vrt");
    ASSERT_TRUE(ZtStdRootMgr::GetInstance().Read(m_home.Path() / "Root" / "root.vrt"));
    ZtConfigMgr::GetInstance().SetBoolValue(CFG_REAL_ROOTS, true);

    Click(ToolButton(1025));
    auto* page = dynamic_cast<CVirtualRootDlg*>(dlg->GetCurrentPage());
    ASSERT_NE(page, nullptr) << PageClass();
    QWidget* realRoots = page->GetDlgItem(CVirtualRootDlg::IDC_SHOW_REAL_ROOTS);
    ASSERT_TRUE(realRoots->isVisible()) << "the box shows with RealRoots on";
    std::map<int, int> crowns;
    for (const ZtTooth* t : Model().GetTeeth()) crowns[t->GetFDI()] = t->GetFaceCount();
    answers->Clear();
    Click(page->GetDlgItem(CVirtualRootDlg::IDC_GENERATE));
    ASSERT_EQ(page->GetUndoCount(), 1u);
    EXPECT_TRUE(answers->Texts().empty()) << answers->Texts().front();
    for (const ZtTooth* t : Model().GetTeeth()) {
        SCOPED_TRACE(t->GetFDI());
        ASSERT_NE(t->GetBackupRoot(), nullptr) << "a standard root merged";
        const ZtMeshCheckResult check = ZtMeshCheck(*t);
        EXPECT_EQ(check.intersections, 0);
        EXPECT_EQ(check.nonManifoldEdges, 0);
        EXPECT_EQ(check.holes, 0) << "one closed tooth";
        EXPECT_EQ(check.invertedNormals, 0);
    }
    {
        // The view turned with the middle button, to see the roots from the side.
        const QPoint middle = dlg->GetGraphicDispDlg()->rect().center();
        ViewMouse(QEvent::MouseButtonPress, middle, Qt::MiddleButton, Qt::MiddleButton);
        for (int k = 1; k <= 10; ++k)
            ViewMouse(QEvent::MouseMove, middle + QPoint(0, -25 * k), Qt::NoButton, Qt::MiddleButton);
        ViewMouse(QEvent::MouseButtonRelease, middle + QPoint(0, -250), Qt::MiddleButton, Qt::NoButton);
    }
    dlg->RedrawNow();
    const QImage merged = Screenshot("standard_roots.png");

    // "显示真实牙根": a copy of every merged root, drawn in its own colour.
    Tick(realRoots);
    ASSERT_EQ(page->GetRealRoots().size(), Model().GetTeeth().size());
    EXPECT_TRUE(ZtRenderStatus::GetInstance().IsShowBackupRoot());
    dlg->RedrawNow();
    const QImage shown = Screenshot("standard_roots_shown.png");
    EXPECT_GT(RootColouredPixels(shown), RootColouredPixels(merged) + 500);
    Tick(realRoots);
    EXPECT_TRUE(page->GetRealRoots().empty());
    EXPECT_FALSE(ZtRenderStatus::GetInstance().IsShowBackupRoot());

    // A tooth picked in the view shows the gizmo on its frame.
    ZtTooth* tooth = nullptr;
    QPoint on;
    for (int fdi : {11, 21, 12, 22, 13, 23})
        if ((tooth = Model().GetTooth(fdi)) && ShownPointOf(*tooth, on)) break;
    ASSERT_NE(tooth, nullptr);
    ClickView(on);
    ASSERT_EQ(page->GetCurrentTooth(), tooth);
    ASSERT_TRUE(page->GetGizmo()->IsVisible());
    EXPECT_FALSE(page->IsAllTeethMode());
    const ZtFrame first = tooth->GetFrame();
    dlg->RedrawNow();
    Screenshot("root_frame_gizmo.png");

    // A drag of the ring about X turns the frame about X; one undo step.
    QPoint ring;
    QPointF along;
    ASSERT_TRUE(RingPoint(page->GetGizmo(), 0, ring, &along));
    QTest::mouseMove(dlg->GetGraphicDispDlg(), ring);
    ViewMouse(QEvent::MouseButtonPress, ring, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(page->IsDragging());
    QPoint to = ring;
    for (int k = 1; k <= 6; ++k) {
        to = ring + (along * 8.0 * k).toPoint();
        ViewMouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    }
    ViewMouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(page->GetUndoCount(), 2u);
    const double turned = std::acos(std::clamp(tooth->GetFrame().DirZ() % first.DirZ(), -1.0, 1.0)) * 180 / M_PI;
    EXPECT_GT(turned, 2.0);
    EXPECT_NEAR(tooth->GetFrame().DirX() % first.DirX(), 1.0, 1e-9) << "about the X axis";
    EXPECT_LT(tooth->GetFrame().GetOrigin().DistanceToPoint(first.GetOrigin()), 1e-9);
    dlg->GetGraphicDispDlg()->setFocus();
    QTest::keyClick(dlg->GetGraphicDispDlg(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(page->GetUndoCount(), 1u);
    EXPECT_TRUE(tooth->GetFrame() == first) << "the drag undone";

    // A click on the ring that does not move opens the angle popup and
    // leaves no record; a typed angle turns the frame, one undo step.
    ASSERT_TRUE(RingPoint(page->GetGizmo(), 0, ring));
    ClickView(ring);
    EXPECT_EQ(page->GetUndoCount(), 1u);
    CDimensionInputWnd* popup = dlg->GetGraphicDispDlg()->GetDimensionInput();
    ASSERT_NE(popup, nullptr);
    popup->GetEdit()->setFocus();
    popup->GetEdit()->selectAll();
    QTest::keyClicks(popup->GetEdit(), "12");
    QTest::keyClick(popup->GetEdit(), Qt::Key_Return);
    ASSERT_EQ(page->GetUndoCount(), 2u);
    EXPECT_NEAR(std::acos(std::clamp(tooth->GetFrame().DirZ() % first.DirZ(), -1.0, 1.0)) * 180 / M_PI, 12.0, 1e-6);
    const ZtFrame typed = tooth->GetFrame();

    // Applying gives every tooth its centre along its own axis and makes the
    // references' curves anew from where their vertices lie.
    std::map<int, const ZtBSplineCurve*> oldCurves;
    for (const auto& [id, ref] : Model().GetReferences().GetAll())
        if (ref->GetMidCurve()->GetCurve()) oldCurves[id] = ref->GetMidCurve()->GetCurve();
    ASSERT_FALSE(oldCurves.empty());
    Click(page->GetDlgItem(ZTPAGE_ID_FINISH));
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 5000));
    for (const auto& [id, ref] : Model().GetReferences().GetAll()) {
        if (!oldCurves.count(id)) continue;
        const ZtBSplineCurve* now = ref->GetMidCurve()->GetCurve();
        ASSERT_NE(now, nullptr) << id;
        EXPECT_NE(now, oldCurves[id]) << id << ": made anew";
        ZtToothRef fresh = *ref;
        ASSERT_TRUE(ztseg::UpdateMidCurve(fresh));
        EXPECT_LT(now->Evaluate(0.5).DistanceToPoint(fresh.GetMidCurve()->GetCurve()->Evaluate(0.5)), 1e-9) << id;
        EXPECT_NE(ref->GetFacc()->GetCurve(), nullptr) << id << ": the FACC curve made from its two vertices";
    }
    for (const ZtTooth* t : Model().GetTeeth()) EXPECT_TRUE(t->HasResistanceCenter()) << t->GetFDI();
    const ZtVector toCentre = tooth->GetResistanceCenter() - typed.GetOrigin();
    EXPECT_LT((toCentre - typed.DirZ() * (toCentre % typed.DirZ())).Magnitude(), 1e-6) << "on the turned axis";

    std::map<int, int> faces;
    for (const ZtTooth* t : Model().GetTeeth()) faces[t->GetFDI()] = t->GetFaceCount();
    const int fdi = tooth->GetFDI();
    ASSERT_NO_FATAL_FAILURE(SaveCloseAndOpenAgain());
    ASSERT_EQ(Model().GetTeeth().size(), faces.size());
    for (const ZtTooth* t : Model().GetTeeth()) {
        EXPECT_EQ(t->GetFaceCount(), faces[t->GetFDI()]) << t->GetFDI();
        EXPECT_NE(t->GetBackupRoot(), nullptr) << t->GetFDI();
    }
    EXPECT_LT((Model().GetTooth(fdi)->GetFrame().DirZ() - typed.DirZ()).Magnitude(), 1e-9) << "the turned frame kept";
    ZtStdRootMgr::ResetInstance();
}

// The page's reference displays: shown by "显示基准信息" while their jaw is
// shown, and hidden and shown again with the jaw from the view bar.
TEST_F(TeethCutWorkstation, TheReferenceDisplaysShowWithTheirJaw)
{
    ChooseGeneratedCase(false, kKillTriangles);
    MarkUpperReferences(kKillTriangles);
    CTeethCutDlg* page = OpenCrownCutPage();
    ASSERT_NE(page, nullptr);
    const std::vector<CutRefStuff*>& displays = page->GetRules()->GetRefDisplays();
    ASSERT_EQ(displays.size(), labelled.teeth.size());
    const auto shown = [&] {
        int n = 0;
        for (const CutRefStuff* d : displays) n += d->GetMidTube()->IsVisible() && d->GetFaccTube()->IsVisible();
        return n;
    };
    EXPECT_EQ(shown(), 0);
    Tick(page->GetDlgItem(teethcut::ID_SHOW_REFERENCE));
    ASSERT_TRUE(page->GetRules()->IsShowingReferences());
    EXPECT_EQ(shown(), int(displays.size()));
    dlg->RedrawNow();
    Screenshot("crown_cut_references.png");
    // The upper jaw hidden from the view bar: its references' displays go with it.
    ZtJaw* upper = Model().GetJaw(true);
    Click(dlg->GetTopViewBar()->GetDlgItem(1152));
    ASSERT_FALSE(upper->IsVisible());
    EXPECT_EQ(shown(), 0);
    Click(dlg->GetTopViewBar()->GetDlgItem(1152));
    ASSERT_TRUE(upper->IsVisible());
    EXPECT_EQ(shown(), int(displays.size()));
    Tick(page->GetDlgItem(teethcut::ID_SHOW_REFERENCE));
    EXPECT_EQ(shown(), 0);
    // Off, a shown jaw does not bring them back.
    Click(dlg->GetTopViewBar()->GetDlgItem(1152));
    Click(dlg->GetTopViewBar()->GetDlgItem(1152));
    EXPECT_EQ(shown(), 0);
    CancelPage();
}

// The gum of the lower jaw from its tool-bar button: the lower crowns cut and
// rooted, the lower jaw chosen on the page, the gum built, undone, built
// again, saved and opened again.
TEST_F(TeethCutWorkstation, TheLowerJawsGumIsBuiltUndoneAndKept)
{
    ChooseGeneratedCase(false, kKillTriangles);
    MarkReferences(false, kKillTriangles);
    CutUpperCrowns();
    for (const ZtTooth* t : Model().GetTeeth()) ASSERT_FALSE(t->IsUp()) << t->GetFDI();
    Click(ToolButton(1025));
    auto* roots = dynamic_cast<CVirtualRootDlg*>(dlg->GetCurrentPage());
    ASSERT_NE(roots, nullptr) << PageClass();
    Click(roots->GetDlgItem(CVirtualRootDlg::IDC_GENERATE));
    Click(roots->GetDlgItem(ZTPAGE_ID_FINISH));
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 5000));

    dlg->UpdateToolBarStates();
    Click(ToolButton(1022));
    auto* page = dynamic_cast<CVirtualGumDlg*>(dlg->GetCurrentPage());
    ASSERT_NE(page, nullptr) << PageClass();
    Tick(page->GetDlgItem(CVirtualGumDlg::IDC_LOWER_JAW));
    ASSERT_FALSE(page->IsUpperJawSelected());
    answers->Clear();
    Click(page->GetDlgItem(CVirtualGumDlg::IDC_GENERATE));
    EXPECT_EQ(Model().GetGum(true), nullptr) << "the upper jaw has no teeth and no gum";
    ZtGum* gum = Model().GetGum(false);
    ASSERT_NE(gum, nullptr);
    EXPECT_FALSE(gum->IsUp());
    EXPECT_EQ(gum->GetBoundaryEdgeCount(), 0) << "a closed gum";
    EXPECT_GT(gum->GetFaceCount(), 1000);
    // Under the lower teeth: it spans the arch of their borders.
    ZtBBox borders;
    for (const ZtTooth* t : Model().GetTeeth())
        for (int v : t->GetToothBorder()) borders.Add(t->GetPos(v));
    const ZtBBox box = gum->GetBBox();
    EXPECT_LT(box.GetMin().x, borders.GetMin().x + 2);
    EXPECT_GT(box.GetMax().x, borders.GetMax().x - 2);
    EXPECT_LT(box.GetMin().y, borders.GetMin().y + 2);
    const int faces = gum->GetFaceCount();
    dlg->RedrawNow();
    Screenshot("virtual_gum_lower.png");
    dlg->GetGraphicDispDlg()->setFocus();
    QTest::keyClick(dlg->GetGraphicDispDlg(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Model().GetGum(false), nullptr) << "the lower jaw had no gum when the page opened";
    Click(page->GetDlgItem(CVirtualGumDlg::IDC_GENERATE));
    ASSERT_NE(Model().GetGum(false), nullptr);
    EXPECT_EQ(Model().GetGum(false)->GetFaceCount(), faces);
    Click(page->GetDlgItem(ZTPAGE_ID_FINISH));
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 5000));

    ASSERT_NO_FATAL_FAILURE(SaveCloseAndOpenAgain());
    ASSERT_NE(Model().GetGum(false), nullptr);
    EXPECT_EQ(Model().GetGum(false)->GetFaceCount(), faces) << "the lower gum came back";
    EXPECT_FALSE(Model().GetGum(false)->IsUp());
}

TEST_F(TeethCutWorkstation, AdjacentSurfacesAreRepairedFromTheirButtonUndoneAndKept)
{
    ChooseGeneratedCase(false, kTriangles);
    MarkUpperReferences();
    // The crowns are cut without the walls applying the cut page adds.
    ZtConfigMgr& cfg = ZtConfigMgr::GetInstance();
    const double factor = cfg.GetDoubleValue(CFG_ADJACENT_REGION_FACTOR);
    cfg.SetDoubleValue(CFG_ADJACENT_REGION_FACTOR, 0.0);
    CTeethCutDlg* cut = OpenCrownCutPage();
    ASSERT_NE(cut, nullptr);
    Click(cut->GetDlgItem(1348));
    Click(cut->GetDlgItem(1020));
    Click(cut->GetDlgItem(IDOK));
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 5000));
    cfg.SetDoubleValue(CFG_ADJACENT_REGION_FACTOR, factor);
    const auto walled = [this] {
        int n = 0;
        for (const ZtTooth* t : Model().GetTeeth())
            for (int f = 0; f < t->GetFaceCount(); ++f)
                if (t->GetFaceStyle(f) == kAdjacentFaceStyle) {
                    ++n;
                    break;
                }
        return n;
    };
    ASSERT_EQ(walled(), 0);
    std::map<int, int> crown;
    for (const ZtTooth* t : Model().GetTeeth()) crown[t->GetFDI()] = t->GetFaceCount();

    dlg->UpdateToolBarStates();
    Click(ToolButton(1163));
    auto* page = dynamic_cast<CToothRepairDlg*>(dlg->GetCurrentPage());
    ASSERT_NE(page, nullptr) << PageClass();
    EXPECT_EQ(dlg->GetLeftToolBar()->GetActiveTool(), 1163u);
    answers->Clear();
    Click(page->GetDlgItem(CToothRepairDlg::IDC_REPAIR));
    ASSERT_EQ(page->GetUndoCount(), 1u) << "every pair in one step";
    ASSERT_FALSE(answers->Texts().empty());
    EXPECT_EQ(answers->Texts().back(), "所有牙齿之间邻接面修补完成！");
    const int teeth = int(crown.size());
    EXPECT_GE(walled(), teeth - 2) << "neighbours that touched carry walls";
    std::map<int, int> repaired;
    for (const ZtTooth* t : Model().GetTeeth()) repaired[t->GetFDI()] = t->GetFaceCount();

    // A second press finds every pair repaired already and changes nothing.
    answers->Clear();
    Click(page->GetDlgItem(CToothRepairDlg::IDC_REPAIR));
    EXPECT_EQ(page->GetUndoCount(), 1u);
    ASSERT_FALSE(answers->Texts().empty());
    EXPECT_EQ(answers->Texts().front().rfind("所有牙齿之间邻接面都已经修补过！", 0) == 0 ||
                  answers->Texts().front().rfind("牙齿之间邻接面已经修补过的有: ", 0) == 0,
              true)
        << answers->Texts().front();
    for (const ZtTooth* t : Model().GetTeeth()) EXPECT_EQ(t->GetFaceCount(), repaired[t->GetFDI()]) << t->GetFDI();

    dlg->GetGraphicDispDlg()->setFocus();
    QTest::keyClick(dlg->GetGraphicDispDlg(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(page->GetUndoCount(), 0u);
    for (const ZtTooth* t : Model().GetTeeth()) EXPECT_EQ(t->GetFaceCount(), crown[t->GetFDI()]) << t->GetFDI();
    EXPECT_EQ(walled(), 0);

    Click(page->GetDlgItem(CToothRepairDlg::IDC_REPAIR));
    ASSERT_EQ(page->GetUndoCount(), 1u);
    Click(page->GetDlgItem(ZTPAGE_ID_FINISH));
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 5000));
    for (const ZtTooth* t : Model().GetTeeth()) EXPECT_EQ(t->GetFaceCount(), repaired[t->GetFDI()]) << t->GetFDI();

    ASSERT_NO_FATAL_FAILURE(SaveCloseAndOpenAgain());
    ASSERT_EQ(int(Model().GetTeeth().size()), teeth);
    for (const ZtTooth* t : Model().GetTeeth()) EXPECT_EQ(t->GetFaceCount(), repaired[t->GetFDI()]) << t->GetFDI();
    EXPECT_GE(walled(), teeth - 2) << "the walls came back";
}
