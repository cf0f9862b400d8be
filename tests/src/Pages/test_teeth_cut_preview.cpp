// The crown-cut page's side of a cut line: its overlay objects in the view,
// the texts for the segmentation's results, and the cut-line autosave file
// through the autosave service.
#include <gtest/gtest.h>

#include <algorithm>

#include "AutoSaveMgr.h"
#include "CutLineAutosave.h"
#include "CutLinePreview.h"
#include "SegFixtures.h"
#include "TeethCutAutosaveFile.h"
#include "TeethCutStuff.h"
#include "TeethCutTexts.h"
#include "TempDir.h"
#include "VarnelloSettings.h"
#include "ZtAuxObjects.h"
#include "ZtConfigMgr.h"

using namespace segtest;

namespace {

// Keeps what is shown; deletes an overlay object when it is removed, as the 3D view does.
class FakeView : public PageOverlays
{
public:
    // AddEntity only records the pointer. RemoveEntity deletes it, so the scope test at 117 can
    // check that every object shown leaves the view exactly once.
    void AddEntity(ZtObject* o) override { shown.push_back(o); }
    void RemoveEntity(ZtObject* o) override
    {
        // Erase-remove drops every copy of the pointer, so an object added twice leaves no
        // dangling entry after the delete below.
        shown.erase(std::remove(shown.begin(), shown.end(), o), shown.end());
        // This counts calls, not distinct objects; the scope test expects 4, one per object
        // ShowInView added.
        ++removed;
        delete o;
    }
    std::vector<ZtObject*> shown;
    int removed = 0;
};

class CutLinePreviewTest : public ::testing::Test
{
protected:
    // The same nx goes to AddGridJaw's ranges and to every Vid call, so the grid and the vertex
    // picks agree on size.
    static constexpr int nx = 10;
    void SetUp() override
    {
        jaw = AddGridJaw(model, Range(nx), Range(nx));
    }
    void TearDown() override {}

    // A line with a preview; the preview through `preview`.
    std::unique_ptr<TeethCutStuff> Line(int fdi, CutLinePreview*& preview)
    {
        // Each call adds a new reference on the same vertex (3,3), so Line(11) and Line(12) differ
        // only by tooth number.
        auto* ref = AddReference(model.GetReferences(), fdi, jaw, Vid(nx, 3, 3));
        auto s = std::make_unique<TeethCutStuff>(ref, jaw, jaw->GetVertex(Vid(nx, 3, 3)), ZtVector(0, 0, -1));
        s->SetModel(&model);
        // The line takes ownership of the preview, so the raw pointer handed back is valid only
        // while the returned line lives.
        auto owned = std::make_unique<CutLinePreview>();
        preview = owned.get();
        s->SetDisplay(std::move(owned));
        return s;
    }

    ZtModel model;
    ZtJaw* jaw = nullptr;
};

}  // namespace

TEST_F(CutLinePreviewTest, BorderAndPathFollowTheLine)
{
    CutLinePreview* p = nullptr;
    auto s = Line(11, p);
    ASSERT_EQ(PreviewOf(*s), p);
    EXPECT_EQ(p->GetCentreMarker()->GetPos(), jaw->GetPos(Vid(nx, 3, 3)));
    s->AddPoint(Vid(nx, 1, 1));
    s->AddPoint(Vid(nx, 5, 1));
    // While the line is open, the border has one point per cut-line vertex; after closing, at 89,
    // it has one more.
    EXPECT_EQ(p->GetBorderPolyline()->GetPoints().size(), size_t(s->GetCutLine()->Size()));
    EXPECT_EQ(p->GetBorderPolyline()->GetPointTypes().front(), ZT_PT_ANCHOR);
    // The path preview ends with a control point at the cursor's vertex.
    s->PreviewPathTo(Vid(nx, 5, 4));
    // The test turns the path preview on itself, so the check at 91 shows that closing hides it
    // again.
    p->SetPathPreviewVisible(true);
    // Four points fit the straight grid run from the last vertex (5,1) to the cursor (5,4), both
    // ends included.
    ASSERT_EQ(p->GetPathPreview()->GetPoints().size(), 4u);
    EXPECT_EQ(p->GetPathPreview()->GetPointTypes(), (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(p->GetPathPreview()->GetPoints().back(), jaw->GetPos(Vid(nx, 5, 4)));
    // Closing repeats the first point at the end and hides the path preview.
    s->AddPoint(Vid(nx, 5, 4));
    // Adding the first vertex (1,1) again is what closes the line.
    s->AddPoint(Vid(nx, 1, 1));
    ASSERT_TRUE(s->IsClosed());
    const auto& pts = p->GetBorderPolyline()->GetPoints();
    EXPECT_EQ(pts.size(), size_t(s->GetCutLine()->Size() + 1));
    EXPECT_EQ(pts.front(), pts.back());
    EXPECT_FALSE(p->GetPathPreview()->IsVisible());
}

TEST_F(CutLinePreviewTest, HitObjectsSelectionAndVisibility)
{
    CutLinePreview* p = nullptr;
    auto s = Line(11, p);
    // Only the centre marker and the border take hits; the path preview, the axis arrow and null
    // do not.
    EXPECT_TRUE(p->OwnsHitObject(p->GetCentreMarker()));
    EXPECT_TRUE(p->OwnsHitObject(p->GetBorderPolyline()));
    EXPECT_FALSE(p->OwnsHitObject(p->GetPathPreview()));
    EXPECT_FALSE(p->OwnsHitObject(p->GetAxisArrow()));
    EXPECT_FALSE(p->OwnsHitObject(nullptr));
    CutLinePreview* other = nullptr;
    auto t = Line(12, other);
    // Ownership is per preview, so another line's marker does not count.
    EXPECT_FALSE(p->OwnsHitObject(other->GetCentreMarker()));
    // Visibility is set on the preview and reaches all its objects. Selection goes through the
    // line, at 110, and reaches both the border and the marker.
    p->SetVisible(false);
    EXPECT_FALSE(p->GetCentreMarker()->IsVisible());
    EXPECT_FALSE(p->GetAxisArrow()->IsVisible());
    EXPECT_FALSE(p->GetBorderPolyline()->IsVisible());
    s->SetSelected(true);
    EXPECT_TRUE(p->GetBorderPolyline()->IsSelected());
    EXPECT_TRUE(p->GetCentreMarker()->IsSelected());
    s->SetSelected(false);
    EXPECT_FALSE(p->GetBorderPolyline()->IsSelected());
}

TEST_F(CutLinePreviewTest, ObjectsGoToTheViewAndLeaveItWithTheLine)
{
    FakeView view;
    {
        CutLinePreview* p = nullptr;
        auto s = Line(11, p);
        // The line goes out of scope at the block's end, and its preview takes each of its four
        // objects out of the view.
        p->ShowInView(&view);
        EXPECT_EQ(view.shown.size(), 4u);
        EXPECT_NE(std::find(view.shown.begin(), view.shown.end(), p->GetBorderPolyline()), view.shown.end());
    }
    EXPECT_TRUE(view.shown.empty());
    EXPECT_EQ(view.removed, 4);
}

TEST(TeethCutTexts, TheCutFailuresThePageReports)
{
    EXPECT_STREQ(CutFailureMessage(ztseg::Status::Overlap), "切牙线重叠，牙齿切分失败!\n请检查以下牙齿: ");
    EXPECT_STREQ(CutFailureMessage(ztseg::Status::TooLarge), "切牙失败，边界未包含中心线上的顶点!\n请检查以下牙齿: ");
    EXPECT_STREQ(CutFailureMessage(ztseg::Status::ReferenceOutside), "切牙失败，未找到牙齿对象的基准!\n请检查以下牙齿: ");
    EXPECT_STRNE(CutFailureMessage(ztseg::Status::BorderGap), "");
    EXPECT_STREQ(CutFailureMessage(ztseg::Status::Done), "");
    EXPECT_STREQ(CutFailureMessage(ztseg::Status::NoSeed), "");
}

namespace {
// The service names the file from this client's case number, giving m1234.teethcut.autosave at
// 176; no case snapshot is offered.
class NumberOnlyClient : public AutoSaveClient
{
public:
    bool QueryCase(std::string& n) override
    {
        n = "1234";
        return true;
    }
    std::unique_ptr<AutoSaveSnapshot> TakeCaseSnapshot() override { return nullptr; }
    void NotifyPageAboutToSave(bool) override {}
    std::string GetPatientNumber() override { return "1234"; }
};
}  // namespace

TEST_F(CutLinePreviewTest, AutosaveFileGoesThroughTheServiceAndComesBack)
{
    TempDir home;
    // Both singletons are reset before and after the test, so the temporary settings and autosave
    // folder stay within this test.
    ZtConfigMgr::ResetInstance();
    AutoSaveMgr::ResetInstance();
    ZtConfigMgr::GetInstance().SetStoreFile(home / "settings.ini");
    RegisterSettingsTable();
    ZtConfigMgr::GetInstance().SetStringValue(CFG_AUTO_SAVE_DIR, (home / "AutoSave").string());
    NumberOnlyClient client;
    auto& service = AutoSaveMgr::GetInstance();
    service.SetClient(&client);

    CutLinePreview* p = nullptr;
    auto a = Line(11, p);
    // Line a gets a square loop and is closed; b keeps no border. Serialize takes them as two
    // separate lists.
    a->GetCutLine()->SetBorderVtx(BlockLoop(nx, 2, 2, 4, 4));
    a->SetClosed(true);
    auto b = Line(12, p);
    std::vector<std::unique_ptr<TeethCutStuff>> lines;
    EXPECT_EQ(ReadCutLineAutosaveFile(service, &model, lines), ztseg::Status::BadRecord);  // no file yet
    ASSERT_TRUE(WriteCutLineAutosaveFile(service, ztseg::SerializeCutLineAutosave({a.get()}, {b.get()})));
    const auto file = home / "AutoSave" / "m1234.teethcut.autosave";
    ASSERT_TRUE(std::filesystem::exists(file));
    // After the write, the autosave folder holds only the final file.
    for (const auto& e : std::filesystem::directory_iterator(home / "AutoSave"))
        EXPECT_EQ(e.path(), file) << "left behind: " << e.path();
    ASSERT_EQ(ReadCutLineAutosaveFile(service, &model, lines), ztseg::Status::Done);
    ASSERT_EQ(lines.size(), 2u);
    // Lines come back in the order written: a's line first, equal and closed, then b's reference.
    EXPECT_EQ(*lines[0]->GetCutLine(), *a->GetCutLine());
    EXPECT_TRUE(lines[0]->IsClosed());
    EXPECT_EQ(lines[1]->GetReference(), b->GetReference());

    // The client is detached before the reset, so the service keeps no pointer to this stack
    // object.
    service.SetClient(nullptr);
    AutoSaveMgr::ResetInstance();
    ZtConfigMgr::ResetInstance();
}
