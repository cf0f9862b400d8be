// The photo viewers of the bite, alignment, jaw axis and virtual gum pages in
// the main window: each page opens with its check box checked and the
// photographs of its mode at the main window's lower right; unchecking the
// box hides them, the main window's re-layout keeps a hidden viewer hidden
// and places a shown one again, checking shows them again, and the viewer
// goes with the page. A case without the photographs keeps the box usable
// and the viewer names the file it lacks, with no message box.
#include <QPointer>
#include <QScreen>
#include <QTest>

#include "AlignmentPage.h"
#include "BiteFixtures.h"
#include "CImageViewDlg.h"
#include "CJawsAxialDlg.h"
#include "CVirtualGumDlg.h"
#include "ZtButtons.h"
#include "ZtCacheStuff.h"

namespace {

struct PhotoPage
{
    const char* name;
    int tool;
    UINT box;
    const char* caption;  // of the photograph on show first
    int count;
    int photo;            // which photograph of the record that is
};

const PhotoPage kPages[] = {
    {"bite", TOOL_BITE, CTeethBiteDlg::ID_PHOTO, "正合像", 3, ZT_PHOTO_FRONT},
    {"alignment", TOOL_ALIGNMENT, CTeethBiteDlg::ID_PHOTO, "正合像", 3, ZT_PHOTO_FRONT},
    {"jaw axis", TOOL_JAW_AXIS, CJawsAxialDlg::ID_CEPHALOGRAM, "侧位片", 1, ZT_PHOTO_CEPHALOMETRIC},
    {"gum", TOOL_VIRTUAL_GUM, CVirtualGumDlg::IDC_SHOW_PANORAMA, "全景照", 2, ZT_PHOTO_PANORAMIC},
};

class PagePhotoTest : public BitePageTest
{
protected:
    // The five photographs of the record, each of its own width (40 + slot).
    void GivePhotos()
    {
        for (int slot = 0; slot < ZT_PHOTO_COUNT; ++slot) {
            QImage image(40 + slot, 30, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            const std::filesystem::path file = m_home.Path() / ZtPatientInfo::PhotoFileName(slot);
            ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
            ASSERT_TRUE(Model().GetPatientInfo().LoadPhoto(slot, file));
        }
    }
    // The viewer over the main window that is not the main window's own.
    CImageViewDlg* Viewer() const
    {
        for (QWidget* w : dlg->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (auto* v = dynamic_cast<CImageViewDlg*>(w); v && v != dlg->GetImageViewDlg()) return v;
        return nullptr;
    }
    QRect ExpectedPlace() const
    {
        const QSize screen = dlg->screen()->size();
        return ImageViewModel::ViewerRect(QRect(QPoint(0, 0), dlg->size()), screen.width(), screen.height(),
                                          dlg->IsModelTreeVisible(), dlg->GetTreePanelWidth());
    }
    void ClickBox(QWidget* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
};

}  // namespace

TEST_F(PagePhotoTest, EachPageShowsItsPhotographsAtTheLowerRightAndTheBoxHidesThem)
{
    GivePhotos();
    for (const PhotoPage& p : kPages) {
        SCOPED_TRACE(p.name);
        dlg->SwitchPage(ToolPageOpener::ToolPageClass(p.tool));
        ZtPage* page = dlg->GetCurrentPage();
        ASSERT_TRUE(page);
        QPointer<CImageViewDlg> viewer = Viewer();
        ASSERT_TRUE(viewer);
        auto* box = page->GetDlgItemAs<CCheckEx>(int(p.box));
        ASSERT_TRUE(box && box->isEnabled() && box->isVisibleTo(page));
        EXPECT_TRUE(box->isChecked());
        EXPECT_TRUE(viewer->isVisible());
        EXPECT_EQ(viewer->geometry(), ExpectedPlace());
        EXPECT_TRUE(viewer->IsAnnotationEnabled());
        const ImageViewModel& m = viewer->Model();
        EXPECT_EQ(m.Count(), p.count);
        EXPECT_EQ(m.Caption(m.Current()), p.caption);
        EXPECT_EQ(m.Photo(m.Current()).width(), 40 + p.photo);

        // Unchecked: the photographs go; a re-layout keeps the viewer hidden.
        ClickBox(box);
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(viewer->isVisible());
        EXPECT_EQ(m.Count(), 0);
        dlg->resize(dlg->width() - 40, dlg->height() - 30);
        QApplication::processEvents();
        EXPECT_FALSE(viewer->isVisible()) << "the re-layout keeps a hidden viewer hidden";

        // Checked again: shown, and a re-layout places it at the new lower right.
        ClickBox(box);
        EXPECT_TRUE(viewer->isVisible());
        EXPECT_EQ(m.Caption(m.Current()), p.caption);
        dlg->resize(dlg->width() + 40, dlg->height() + 30);
        QApplication::processEvents();
        EXPECT_TRUE(viewer->isVisible());
        EXPECT_EQ(viewer->geometry(), ExpectedPlace());

        dlg->SwitchPage(nullptr);
        EXPECT_FALSE(viewer) << "the viewer goes with the page";
    }
    EXPECT_TRUE(answers->Texts().empty());
}

TEST_F(PagePhotoTest, WithoutThePhotographsTheViewerNamesTheMissingFileAndAsksNothing)
{
    for (const PhotoPage& p : kPages) {
        SCOPED_TRACE(p.name);
        dlg->SwitchPage(ToolPageOpener::ToolPageClass(p.tool));
        ZtPage* page = dlg->GetCurrentPage();
        ASSERT_TRUE(page);
        CImageViewDlg* viewer = Viewer();
        ASSERT_TRUE(viewer);
        auto* box = page->GetDlgItemAs<CCheckEx>(int(p.box));
        ASSERT_TRUE(box && box->isEnabled());
        EXPECT_TRUE(viewer->isVisible());
        const ImageViewModel& m = viewer->Model();
        EXPECT_FALSE(m.HasCurrentPhoto());
        EXPECT_EQ(m.SlotNote(m.Current()), kMsgPhotoMissing + std::string(ZtPatientInfo::PhotoFileName(p.photo)));
        // The box still works both ways.
        ClickBox(box);
        EXPECT_FALSE(viewer->isVisible());
        ClickBox(box);
        EXPECT_TRUE(viewer->isVisible());
        dlg->SwitchPage(nullptr);
    }
    EXPECT_TRUE(answers->Texts().empty()) << answers->Texts().front();
}

// The viewer's own close button puts the photographs away and unchecks the box.
TEST_F(PagePhotoTest, TheViewersCloseButtonUnchecksTheBox)
{
    GivePhotos();
    auto* page = Open<CJawsAxialDlg>(TOOL_JAW_AXIS);
    ASSERT_TRUE(page);
    CImageViewDlg* viewer = page->GetImageView();
    ASSERT_TRUE(viewer);
    QWidget* close = viewer->GetDlgItem(CImageViewDlg::ID_CLOSE);
    ASSERT_TRUE(close && close->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(viewer->isVisible());
    auto* box = page->GetDlgItemAs<CCheckEx>(CJawsAxialDlg::ID_CEPHALOGRAM);
    EXPECT_FALSE(box->isChecked());
    ClickBox(box);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->Model().Caption(0), "侧位片");
}

// The gum page's jaw radio buttons: the other jaw shows, the photographs stay,
// and the reference display is brought up to date.
TEST_F(PagePhotoTest, TheGumPagesJawChoiceKeepsThePanoramaAndUpdatesTheReferenceDisplay)
{
    GivePhotos();
    auto* page = Open<CVirtualGumDlg>(TOOL_VIRTUAL_GUM);
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->IsUpperJawSelected());
    CImageViewDlg* viewer = page->GetImageView();
    ASSERT_TRUE(viewer && viewer->isVisible());
    for (bool upper : {false, true}) {
        const int revision = ZtCacheStuff::GetInstance().ToothRefRevision();
        QWidget* radio = page->GetDlgItem(int(upper ? CVirtualGumDlg::IDC_UPPER_JAW : CVirtualGumDlg::IDC_LOWER_JAW));
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
        EXPECT_EQ(page->IsUpperJawSelected(), upper);
        EXPECT_GT(ZtCacheStuff::GetInstance().ToothRefRevision(), revision) << upper;
        for (ZtTooth* t : Model().GetTeeth()) EXPECT_EQ(t->IsVisible(), t->IsUp() == upper) << t->GetFDI();
        EXPECT_TRUE(viewer->isVisible());
        EXPECT_EQ(viewer->Model().Caption(0), "全景照");
    }
}

// Scans imported into an empty window are a case of their own, without
// photographs: the bite page's viewer never reads the photographs of the
// case the recent list names last (the web case opened before).
TEST_F(PagePhotoTest, AnImportedCaseShowsNoOtherCasesPhotographs)
{
    const std::filesystem::path webCase = m_home.Path() / "cases" / "1001" / "Data3";
    std::filesystem::create_directories(webCase);
    for (int slot = 0; slot < ZT_PHOTO_COUNT; ++slot) {
        QImage image(50, 30, QImage::Format_RGB32);
        image.fill(Qt::darkRed);
        ASSERT_TRUE(image.save(QString::fromStdString((webCase / ZtPatientInfo::PhotoFileName(slot)).string()), "PNG"));
    }
    AddRecentCase(MakeRecentEntry(LOAD_MODEL_FILE, webCase));
    // The open case as "导入模型" leaves it: named by nothing but its scans.
    CaseFileState& state = dlg->Cases().Files().State();
    state = CaseFileState{};
    state.importPath[0] = m_home.Path() / "scans" / "upper.stl";
    state.importPath[1] = m_home.Path() / "scans" / "lower.stl";
    state.caseOpen = true;
    ASSERT_TRUE(dlg->Cases().IsCaseOpen());
    dlg->SwitchPage(ToolPageOpener::ToolPageClass(TOOL_BITE));
    ASSERT_TRUE(Viewer());
    QApplication::processEvents();
    for (int slot = 0; slot < ZT_PHOTO_COUNT; ++slot)
        EXPECT_TRUE(Model().GetPatientInfo().GetPhoto(slot).IsEmpty()) << "photograph " << slot;
    dlg->SwitchPage(nullptr);
}
