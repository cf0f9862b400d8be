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
#include "ViewResources.h"
#include "CutLinePreview.h"
#include "TeethCutFixtures.h"
#include "ReferenceClicking.h"
#include "ZtAdjacentRegion.h"
#include "ZtAuxRender.h"
#include "ZtFileUtil.h"
#include "ZtRenderStatus.h"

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
        SavedCutLines::GetInstance().Clear();
    }
    void TearDown() override
    {
        if (labelled.jaw) (void)labelled.jaw.release();  // the case model's
        ClickingWorkstation::TearDown();
    }

    // The upper teeth marked on the reference page by clicks at their
    // contact points, as a technician marks them, and "完成".
    void MarkUpperReferences(int triangles = kTriangles)
    {
        const jawgen::Jaw& gen = teethcutfx::GeneratedJaw(true, triangles);
        ZtJaw* upper = Model().GetJaw(true);
        ASSERT_NE(upper, nullptr);
        ASSERT_EQ(upper->GetFaceCount(), gen.mesh.GetFaceCount()) << "the scan keeps the generator's faces";
        for (int f : {0, upper->GetFaceCount() / 2, upper->GetFaceCount() - 1})
            for (int k = 0; k < 3; ++k)
                ASSERT_LT(upper->GetPos(upper->GetFaceVtx(f)[size_t(k)])
                              .DistanceToPoint(gen.mesh.GetPos(gen.mesh.GetFaceVtx(f)[size_t(k)])),
                          1e-4);
        toothcut::MakeLabelledJaw(gen.mesh, gen.labels, true, labelled);
        labelled.jaw.reset(upper);  // the labels on the case's own jaw
        // The upper crowns face down: "后视图".
        ASSERT_NO_FATAL_FAILURE(MarkByClicks(labelled, 1164));
        ASSERT_TRUE(dlg->IsReferenceComplete());
        dlg->UpdateToolBarStates();
    }
    CTeethCutDlg* OpenCrownCutPage()
    {
        Click(ToolButton(1159));
        auto* page = dynamic_cast<CTeethCutDlg*>(dlg->GetCurrentPage());
        EXPECT_NE(page, nullptr) << PageClass();
        return page;
    }
    // Strongly blue pixels of the 3D view on the screen: the outlines.
    int BluePixels(const QImage& shot) const
    {
        QWidget* view = dlg->GetGraphicDispDlg();
        const QPoint origin = view->mapToGlobal(QPoint(0, 0));
        int n = 0;
        for (int y = 0; y < view->height(); y += 2)
            for (int x = 0; x < view->width(); x += 2) {
                const QColor c = shot.pixelColor(origin + QPoint(x, y));
                n += c.blue() > 150 && c.red() < 90 && c.green() < 90;
            }
        return n;
    }
    void SaveCaseAs(const fs::path& file)
    {
        chosen.push_back(file.string());
        ClickCaption(1171);
        ASSERT_TRUE(fs::exists(file));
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
    PumpUntil([] { return false; }, 200);
    const int blueBefore = BluePixels(dlg->screen()->grabWindow(0).toImage());

    // "提取": one closed outline per tooth, drawn over the view.
    Click(page->GetDlgItem(1348));
    ASSERT_EQ(rules->GetNewLines().size(), labelled.teeth.size());
    for (const TeethCutStuff* l : rules->GetNewLines()) EXPECT_TRUE(l->IsClosed());
    dlg->RedrawNow();
    PumpUntil([] { return false; }, 300);
    const QImage shot = dlg->screen()->grabWindow(0).toImage();
    const fs::path dir = VARNELLO_ARTIFACT_DIR;
    fs::create_directories(dir);
    const fs::path picture = dir / "teeth_cut_page.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(picture.string())));
    EXPECT_GT(BluePixels(shot), blueBefore + 200) << "the outlines are drawn; picture in " << picture.string();

    // "切分": the crowns, each close to its label, no face in two teeth.
    Click(page->GetDlgItem(1020));
    ASSERT_EQ(rules->GetToothLines().size(), labelled.teeth.size());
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
    const fs::path file = phase / "m10001.ztm";
    SaveCaseAs(file);
    answers->Push(IDNO);
    Click(ZtCtrl::Find(dlg->GetGraphicDispDlg(), IDC_VIEW_CLOSE_CASE));
    ASSERT_FALSE(dlg->IsCaseOpen());
    (void)labelled.jaw.release();  // it went with the case
    chosen.push_back(file.string());
    ClickCaption(1021);
    ASSERT_TRUE(dlg->IsCaseOpen());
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
    dlg->StopAutoSave();
    AutoSaveMgr::GetInstance().SetTickPeriod(std::chrono::milliseconds(100));
    dlg->StartAutoSave();
    const fs::path autosave = fs::path(shared) / "AutoSave";
    ASSERT_TRUE(PumpUntil(
        [&] {
            return fs::exists(autosave / "m10001.ztm.autosave") &&
                   CutLineRecords(autosave / "m10001.teethcut.autosave") == int(labelled.teeth.size()) - 1;
        },
        20000));
    std::ofstream(fs::path(shared) / "ready") << "ready";
    PumpUntil([] { return false; }, 60000);  // killed meanwhile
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
    ASSERT_TRUE(child.waitForStarted(5000));
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(shared / "ready") || child.state() == QProcess::NotRunning; },
                          60000));
    ASSERT_TRUE(fs::exists(shared / "ready")) << "the child did not get to its edit";
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished(5000);
    ASSERT_TRUE(fs::exists(shared / "AutoSave" / "m10001.teethcut.autosave"));

    // A new workstation on the same folders recovers the case from its autosave.
    server = shared / "cases";
    phase = server / "10001" / "Data1";
    ZtConfigMgr::GetInstance().SetStringValue(CFG_SERVER_PATH, server.string());
    ZtConfigMgr::GetInstance().SetStringValue(CFG_AUTO_SAVE_DIR, (shared / "AutoSave").string());
    answers->Push(IDYES);  // recover
    ChooseCase(false);
    EXPECT_NE(std::find(answers->Texts().begin(), answers->Texts().end(), std::string(kAskRecoverAutoSave)),
              answers->Texts().end());
    EXPECT_TRUE(AutoSaveMgr::GetInstance().IsRestoredCase());
    ASSERT_TRUE(dlg->IsReferenceComplete()) << "the references came back with the case";
    dlg->UpdateToolBarStates();
    CTeethCutDlg* page = OpenCrownCutPage();
    ASSERT_NE(page, nullptr);
    const TeethCutPage* rules = page->GetRules();
    const size_t teeth = ZtReferenceMgr::GetInstance().Size();
    EXPECT_EQ(rules->GetNewLines().size(), teeth - 1) << "the lines of the edit, 21's deleted";
    for (const TeethCutStuff* l : rules->GetNewLines()) {
        EXPECT_NE(l->GetReference()->GetFDI(), 21);
        EXPECT_TRUE(l->IsClosed());
    }
    EXPECT_FALSE(rules->GetSharedPoints().empty());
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
    PumpUntil([] { return false; }, 200);
    const fs::path pictures = VARNELLO_ARTIFACT_DIR;
    fs::create_directories(pictures);
    EXPECT_TRUE(dlg->screen()->grabWindow(0).toImage().save(QString::fromStdString((pictures / "virtual_roots.png").string())));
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
    QTest::keyClick(dlg->GetGraphicDispDlg(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Model().GetGum(true), nullptr) << "the jaw had no gum when the page opened";
    Click(gumPage->GetDlgItem(CVirtualGumDlg::IDC_GENERATE));
    ASSERT_NE(Model().GetGum(true), nullptr);
    const int gumFaces = Model().GetGum(true)->GetFaceCount();
    dlg->RedrawNow();
    PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(dlg->screen()->grabWindow(0).toImage().save(QString::fromStdString((pictures / "virtual_gum.png").string())));
    Click(gumPage->GetDlgItem(ZTPAGE_ID_FINISH));
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 5000));

    std::map<int, int> faces;
    for (const ZtTooth* t : Model().GetTeeth()) faces[t->GetFDI()] = t->GetFaceCount();
    const fs::path file = phase / "m10001.ztm";
    SaveCaseAs(file);
    answers->Push(IDNO);
    Click(ZtCtrl::Find(dlg->GetGraphicDispDlg(), IDC_VIEW_CLOSE_CASE));
    ASSERT_FALSE(dlg->IsCaseOpen());
    (void)labelled.jaw.release();  // it went with the case
    chosen.push_back(file.string());
    ClickCaption(1021);
    ASSERT_TRUE(dlg->IsCaseOpen());
    ASSERT_EQ(Model().GetTeeth().size(), faces.size());
    for (const ZtTooth* t : Model().GetTeeth()) {
        EXPECT_EQ(t->GetFaceCount(), faces[t->GetFDI()]) << t->GetFDI();
        EXPECT_GT(countStyle(*t, FACE_STYLE_ROOT), 0) << t->GetFDI() << ": the root came back";
    }
    ASSERT_NE(Model().GetGum(true), nullptr);
    EXPECT_EQ(Model().GetGum(true)->GetFaceCount(), gumFaces) << "the gum came back";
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

    const fs::path file = phase / "m10001.ztm";
    SaveCaseAs(file);
    answers->Push(IDNO);
    Click(ZtCtrl::Find(dlg->GetGraphicDispDlg(), IDC_VIEW_CLOSE_CASE));
    ASSERT_FALSE(dlg->IsCaseOpen());
    (void)labelled.jaw.release();  // it went with the case
    chosen.push_back(file.string());
    ClickCaption(1021);
    ASSERT_TRUE(dlg->IsCaseOpen());
    ASSERT_EQ(int(Model().GetTeeth().size()), teeth);
    for (const ZtTooth* t : Model().GetTeeth()) EXPECT_EQ(t->GetFaceCount(), repaired[t->GetFDI()]) << t->GetFDI();
    EXPECT_GE(walled(), teeth - 2) << "the walls came back";
}
