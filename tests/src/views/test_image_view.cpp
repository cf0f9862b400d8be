// The photo viewer's rules without a window: fitting, the zoom table, panning
// within the photo, marker lines, removing a photo, turning images of every
// pixel format, adding files and the import's result codes.
#include <filesystem>

#include <QImage>

#include <gtest/gtest.h>

#include "ImageViewModel.h"
#include "TempDir.h"
#include "ZtPatientInfo.h"

namespace fs = std::filesystem;

namespace {

// Keeps the info and error texts in order, so tests compare messages with no dialog shown.
struct RecordedBoxes : ImageViewNotifier
{
    std::vector<std::string> infos, errors;
    void ShowInfo(const std::string& t) override { infos.push_back(t); }
    void ShowError(const std::string& t) override { errors.push_back(t); }
};

QImage Solid(int w, int h, QColor c = Qt::gray)
{
    QImage i(w, h, QImage::Format_RGB32);
    i.fill(c);
    return i;
}

// Writes a photograph file and gives its path.
std::string WritePhoto(const fs::path& file, int w, int h, QColor c = Qt::gray)
{
    // A failed save is reported through EXPECT, but the path is returned anyway, so the caller's
    // own check also fails.
    EXPECT_TRUE(Solid(w, h, c).save(QString::fromStdString(file.string()), "PNG"));
    return file.string();
}

// A viewer whose image area is W x H holding one photo of w x h.
ImageViewModel ViewerWith(const fs::path& dir, int W, int H, int w, int h, RecordedBoxes* boxes = nullptr)
{
    ImageViewModel m(boxes);
    // kImageTop is added to the client height so the image area is exactly W x H. The expected
    // rectangles start at y 56.
    m.SetClientSize(W, H + ImageViewModel::kImageTop);
    // The file name carries the photo size, so viewers of different sizes in one folder use
    // different files.
    EXPECT_TRUE(m.AddImageFile(WritePhoto(dir / ("p" + std::to_string(w) + "x" + std::to_string(h) + ".png"), w, h)));
    return m;
}

}  // namespace

TEST(ImageViewModel, LargePhotoFitsByItsLimitingSideAndZoomWalksTheTable)
{
    TempDir dir;
    ImageViewModel m = ViewerWith(dir.Path(), 500, 375, 4000, 3000);
    // 4000 x 3000 in 500 x 375 fits at 0.125 on both sides. That value is not in the zoom table,
    // so ZoomIn goes to 0.15 and ZoomOut from the fit goes to 0.1.
    EXPECT_DOUBLE_EQ(m.Zoom(), 0.125);
    EXPECT_EQ(m.Destination(), QRect(0, 56, 500, 375));
    EXPECT_EQ(m.Source(), QRect(0, 0, 4000, 3000));
    EXPECT_TRUE(m.ZoomIn());
    EXPECT_DOUBLE_EQ(m.Zoom(), 0.15);
    // Zoomed in beyond the area: the whole area shows the centred part.
    EXPECT_EQ(m.Destination(), QRect(0, 56, 500, 375));
    // At 0.15 the 500-pixel area covers 500 / 0.15 = 3333 source pixels, centred from (4000 -
    // 3333) / 2 = 333.
    EXPECT_EQ(m.Source().width(), 3333);
    EXPECT_EQ(m.Source().left(), (4000 - 3333) / 2);
    m.FitImage();
    EXPECT_TRUE(m.ZoomOut());
    EXPECT_DOUBLE_EQ(m.Zoom(), 0.1);
}

TEST(ImageViewModel, SmallPhotoIsCentredAtItsOwnSizeAndTheTableHasEnds)
{
    TempDir dir;
    ImageViewModel m = ViewerWith(dir.Path(), 500, 375, 300, 200);
    // A photo smaller than the area is not enlarged. It is centred: (500 - 300) / 2 = 100 across
    // and (375 - 200) / 2 = 87 down, below y 56.
    EXPECT_DOUBLE_EQ(m.Zoom(), 1.0);
    EXPECT_EQ(m.Destination(), QRect(100, 56 + 87, 300, 200));
    // Tall photo: the height limits.
    ImageViewModel tall = ViewerWith(dir.Path(), 500, 375, 600, 1500);
    // For 600 x 1500, the height gives 375 / 1500 = 0.25, below the width's 500 / 600, so 0.25
    // wins.
    EXPECT_DOUBLE_EQ(tall.Zoom(), 0.25);

    for (int i = 0; i < 30; ++i) m.ZoomIn();
    // The table ends at 100 and 0.05. A refused ZoomIn still clears the pan.
    EXPECT_DOUBLE_EQ(m.Zoom(), 100.0);
    m.Pan(-400, 0);
    EXPECT_NE(m.PanOffset(), QPoint());
    EXPECT_FALSE(m.ZoomIn());
    EXPECT_EQ(m.PanOffset(), QPoint()) << "zoom at the top still resets the pan";
    for (int i = 0; i < 30; ++i) m.ZoomOut();
    EXPECT_DOUBLE_EQ(m.Zoom(), 0.05);
    EXPECT_FALSE(m.ZoomOut());
}

TEST(ImageViewModel, WheelZoomsPerNotchAndAddsUpSmallDeltas)
{
    TempDir dir;
    ImageViewModel m = ViewerWith(dir.Path(), 500, 375, 300, 200);
    // One notch of 120 steps 1.0 to 1.5. The two 60s add up to one notch, and -240 takes two steps
    // back from 2.0 to 1.0.
    m.Wheel(120);
    EXPECT_DOUBLE_EQ(m.Zoom(), 1.5);
    m.Wheel(60);
    EXPECT_DOUBLE_EQ(m.Zoom(), 1.5) << "half a notch zooms nothing yet";
    m.Wheel(60);
    EXPECT_DOUBLE_EQ(m.Zoom(), 2.0) << "touchpad deltas add up to a notch";
    m.Wheel(-240);
    EXPECT_DOUBLE_EQ(m.Zoom(), 1.0);
}

TEST(ImageViewModel, PanStopsAtThePhotosEdge)
{
    TempDir dir;
    ImageViewModel m = ViewerWith(dir.Path(), 500, 375, 1000, 300);
    ASSERT_DOUBLE_EQ(m.Zoom(), 0.5);
    // limit = 1000 * (1 - 500 / 700) / 2 = 142.86, truncated to 142 photo pixels each side of
    // centre.
    m.ZoomIn();  // 0.7: 700 wide in a 500 area, 210 high fits
    const int limit = int(1000 * (1 - 500.0 / 700.0) / 2);
    // Fifty pans of 100 go far past the limit, so the offset is clamped. y stays 0 because the
    // 210-pixel height fits.
    for (int i = 0; i < 50; ++i) m.Pan(100, 100);
    EXPECT_EQ(m.PanOffset(), QPoint(limit, 0)) << "the height fits, so it does not move";
    EXPECT_LE(m.Source().left() + m.Source().width(), 1000);
    for (int i = 0; i < 100; ++i) m.Pan(-100, 0);
    EXPECT_EQ(m.PanOffset().x(), -limit);
    EXPECT_GE(m.Source().left(), 0);
}

TEST(ImageViewModel, MarkersFollowTheSlotKind)
{
    TempDir dir;
    ImageViewModel m(nullptr);
    m.SetClientSize(400, 300 + 56);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(m.AddImageFile(WritePhoto(dir.Path() / ("s" + std::to_string(i) + ".png"), 400, 300)));
    // Slot kinds are 2, 1, 2: slot 0 takes two lines 10 pixels apart.
    m.ShowPrevious();
    m.ShowPrevious();
    ASSERT_EQ(m.Current(), 0);
    // The second line at 109 is refused, 9 pixels from the first. At 110, 10 apart, it is
    // accepted, and any third line is refused.
    EXPECT_TRUE(m.AddAnnotationAt({100, 100}));
    EXPECT_FALSE(m.AddAnnotationAt({109, 150})) << "9 pixels from the first line";
    EXPECT_TRUE(m.AddAnnotationAt({110, 150}));
    EXPECT_FALSE(m.AddAnnotationAt({300, 150})) << "a third line";
    // Slot 1 takes one line; the same place as a marker of slot 0 is free there.
    m.ShowNext();
    EXPECT_TRUE(m.AddAnnotationAt({100, 100}));
    EXPECT_FALSE(m.AddAnnotationAt({200, 100}));
    EXPECT_EQ(m.Annotations().size(), 3u);
    // The stored point is in photo coordinates. The 400 x 300 photo is drawn at zoom 1 from y 56,
    // so client y 100 becomes 44.
    EXPECT_EQ(m.Annotations().back(), (AnnotationPoint{1, 0, {100, 100 - 56}}));
    // A press beside the photo adds nothing; without annotation nothing either.
    m.ShowNext();
    // y 20 lies above the image area, which starts at 56, so it is beside the photo.
    EXPECT_FALSE(m.AddAnnotationAt({100, 20}));
    m.EnableAnnotation(false);
    EXPECT_FALSE(m.AddAnnotationAt({100, 100}));
}

TEST(ImageViewModel, RightClickNearAMarkerDeletesItFromThePhotoOnShowOnly)
{
    TempDir dir;
    ImageViewModel m(nullptr);
    m.SetClientSize(400, 300 + 56);
    ASSERT_TRUE(m.AddImageFile(WritePhoto(dir.Path() / "a.png", 400, 300)));
    ASSERT_TRUE(m.AddImageFile(WritePhoto(dir.Path() / "b.png", 400, 300)));
    ASSERT_TRUE(m.AddAnnotationAt({50, 80}));  // slot 1
    m.ShowPrevious();
    ASSERT_TRUE(m.AddAnnotationAt({50, 80}));  // slot 0
    // A hit needs the press near a marker of the photo on show: (54, 80) misses and (53, 77) hits.
    // Deleting removes only photo 0's marker, leaving photo 1's.
    EXPECT_FALSE(m.HitAnnotationAt({54, 80}));
    EXPECT_TRUE(m.HitAnnotationAt({53, 77}));
    EXPECT_TRUE(m.DeleteAnnotation());
    ASSERT_EQ(m.Annotations().size(), 1u);
    EXPECT_EQ(m.Annotations()[0].photo, 1);
}

TEST(ImageViewModel, DeletingTheMiddlePhotoMovesTheLaterOneAndItsMarkers)
{
    TempDir dir;
    ImageViewModel m(nullptr);
    m.SetClientSize(400, 300 + 56);
    const std::string third = WritePhoto(dir.Path() / "c.png", 200, 100, Qt::red);
    ASSERT_TRUE(m.AddImageFile(WritePhoto(dir.Path() / "a.png", 400, 300)));
    ASSERT_TRUE(m.AddImageFile(WritePhoto(dir.Path() / "b.png", 300, 300)));
    ASSERT_TRUE(m.AddImageFile(third));
    // The 200 x 100 third photo is centred at (100, 156) to (300, 256), so (150, 200) lies on it.
    // The 300 x 300 second photo spans x 50 to 350, so (150, 150) lies on it.
    ASSERT_TRUE(m.AddAnnotationAt({150, 200}));  // on the third (slot kind 2)
    m.ShowPrevious();
    ASSERT_TRUE(m.AddAnnotationAt({150, 150}));  // on the second
    // Removing the second photo moves the third to index 1 with its caption, size, slot kind and
    // marker. The second's marker goes, and slot 2 is left empty.
    ASSERT_TRUE(m.DeleteCurrentPhoto());
    EXPECT_EQ(m.Count(), 2);
    EXPECT_EQ(m.Current(), 1);
    EXPECT_EQ(m.Caption(1), third);
    EXPECT_EQ(m.Photo(1).width(), 200);
    EXPECT_EQ(m.SlotKind(1), 2);
    EXPECT_TRUE(m.Photo(2).isNull());
    ASSERT_EQ(m.Annotations().size(), 1u);
    EXPECT_EQ(m.Annotations()[0].photo, 1);
    // The last photo goes: the one before shows.
    ASSERT_TRUE(m.DeleteCurrentPhoto());
    EXPECT_EQ(m.Current(), 0);
    EXPECT_EQ(m.Count(), 1);
    EXPECT_TRUE(m.Annotations().empty());
    EXPECT_EQ(m.BarState().previousEnabled, false);
    EXPECT_EQ(m.BarState().nextEnabled, false);
}

struct RotationCase
{
    const char* name;
    QImage::Format format;
};

class ImageRotation : public ::testing::TestWithParam<RotationCase>
{
};

TEST_P(ImageRotation, QuarterTurnsMovePixelsWhateverTheFormat)
{
    // A 3 x 2 image with a distinct corner pixel.
    QImage src(3, 2, QImage::Format_RGB32);
    src.fill(QColor(0, 0, 255));
    src.setPixelColor(0, 0, QColor(255, 0, 0));      // top left
    src.setPixelColor(2, 1, QColor(0, 255, 0));      // bottom right
    QImage in = src.convertToFormat(GetParam().format);
    if (GetParam().format == QImage::Format_Indexed8)
        in = src.convertToFormat(QImage::Format_Indexed8, {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)});
    ASSERT_EQ(in.format(), GetParam().format);

    // Clockwise, (x, y) goes to (h - 1 - y, x): (0, 0) goes to (1, 0) and (2, 1) to (0, 2).
    // Counter-clockwise, (x, y) goes to (y, w - 1 - x): (0, 0) goes to (0, 2) and (2, 1) to (1,
    // 0).
    const QImage cw = ImageViewModel::Rotated(in, true);
    ASSERT_EQ(cw.size(), QSize(2, 3));
    EXPECT_EQ(cw.pixelColor(1, 0), QColor(255, 0, 0)) << "top left goes to the top right";
    EXPECT_EQ(cw.pixelColor(0, 2), QColor(0, 255, 0)) << "bottom right goes to the bottom left";
    const QImage ccw = ImageViewModel::Rotated(in, false);
    ASSERT_EQ(ccw.size(), QSize(2, 3));
    EXPECT_EQ(ccw.pixelColor(0, 2), QColor(255, 0, 0)) << "top left goes to the bottom left";
    EXPECT_EQ(ccw.pixelColor(1, 0), QColor(0, 255, 0));
    EXPECT_EQ(ccw.pixelColor(0, 0), QColor(0, 0, 255));
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageRotation,
                         ::testing::Values(RotationCase{"Indexed8", QImage::Format_Indexed8},
                                           RotationCase{"RGB16", QImage::Format_RGB16},
                                           RotationCase{"RGB888", QImage::Format_RGB888},
                                           RotationCase{"ARGB32", QImage::Format_ARGB32}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImageViewModel, TurningThePhotoOnShowRefitsIt)
{
    TempDir dir;
    // 1000 x 200 fits at 500 / 1000 = 0.5. Turned to 200 x 1000, the height limits: 375 / 1000 =
    // 0.375.
    ImageViewModel m = ViewerWith(dir.Path(), 500, 375, 1000, 200);
    ASSERT_DOUBLE_EQ(m.Zoom(), 0.5);
    EXPECT_TRUE(m.RotateClockwise());
    EXPECT_EQ(m.Photo(0).size(), QSize(200, 1000));
    EXPECT_DOUBLE_EQ(m.Zoom(), 0.375);
    // With no photo, turning is refused.
    ImageViewModel empty(nullptr);
    EXPECT_FALSE(empty.RotateCounterClockwise());
}

TEST(ImageViewModel, AddingFilesUpToTheLimit)
{
    TempDir dir;
    RecordedBoxes boxes;
    ImageViewModel m(&boxes);
    m.SetClientSize(400, 356);
    const std::string a = WritePhoto(dir.Path() / "a.png", 40, 30);
    ASSERT_TRUE(m.AddImageFile(a));
    ASSERT_TRUE(m.AddImageFile(WritePhoto(dir.Path() / "b.png", 40, 30)));
    // Adding a file already held selects it again and gives one info text, without adding a copy.
    EXPECT_TRUE(m.AddImageFile(a)) << "a file already shown is selected again";
    EXPECT_EQ(m.Current(), 0);
    EXPECT_EQ(boxes.infos, std::vector<std::string>{kMsgPhotoAlreadyAdded});
    // An unreadable file is refused, and the count and the next caption stay unchanged.
    EXPECT_FALSE(m.AddImageFile((dir.Path() / "missing.png").string()));
    EXPECT_EQ(m.Count(), 2);
    EXPECT_EQ(m.Caption(2), "");
    ASSERT_TRUE(m.AddImageFile(WritePhoto(dir.Path() / "c.png", 40, 30)));
    boxes.infos.clear();
    // With three photos held, a fourth distinct file is refused with an info text.
    EXPECT_FALSE(m.AddImageFile(WritePhoto(dir.Path() / "d.png", 40, 30)));
    EXPECT_EQ(boxes.infos, std::vector<std::string>{"图片导入最多支持3张"}) << "the text names the real limit";
}

TEST(ImageViewModel, ImportResultCodes)
{
    TempDir dir;
    RecordedBoxes boxes;
    ImageViewModel m(&boxes);
    m.SetClientSize(400, 356);
    const std::string good = WritePhoto(dir.Path() / "good.png", 40, 30);
    const std::string bad = (dir.Path() / "bad.png").string();
    const std::string filter = "All Image Files|*.png||";
    using Paths = std::optional<std::vector<std::string>>;

    // An empty filter gives -1 with an error box, and a cancelled picker gives 0. One good file
    // gives 2. One bad path plus one good gives 1, with the bad path named in the error. A full
    // viewer gives -2.
    EXPECT_EQ(m.ImportImages("", [] { return Paths{}; }), -1);
    EXPECT_EQ(boxes.errors.back(), kMsgPhotoImportFailed);
    EXPECT_EQ(m.ImportImages(filter, [] { return Paths{}; }), 0);
    EXPECT_EQ(m.ImportImages(filter, [&] { return Paths{{good}}; }), 2);
    EXPECT_EQ(m.ImportImages(filter, [&] { return Paths{{bad, WritePhoto(dir.Path() / "g2.png", 4, 3)}}; }), 1);
    EXPECT_EQ(boxes.errors.back(), "图片" + bad + " 导入失败！");
    EXPECT_EQ(m.Count(), 2);
    ASSERT_TRUE(m.AddImageFile(WritePhoto(dir.Path() / "g3.png", 4, 3)));
    EXPECT_EQ(m.ImportImages(filter, [&] { return Paths{{good}}; }), -2);
}

TEST(ImageViewModel, ModesFillTheirSlotsFromThePatientRecord)
{
    TempDir dir;
    ZtPatientInfo patient;
    ASSERT_TRUE(patient.LoadPhoto(ZT_PHOTO_FRONT, WritePhoto(dir.Path() / "Anterior.jpg", 30, 20)));
    ASSERT_TRUE(patient.LoadPhoto(ZT_PHOTO_LEFT, WritePhoto(dir.Path() / "Left.jpg", 31, 20)));
    ASSERT_TRUE(patient.LoadPhoto(ZT_PHOTO_CEPHALOMETRIC, WritePhoto(dir.Path() / "Ceph.jpg", 32, 20)));
    ImageViewModel bite(nullptr);
    bite.SetClientSize(400, 356);
    // Bite mode has three slots. The front photo goes to slot 1 and shows first, left goes to slot
    // 0, and the missing right leaves slot 2 empty, so both arrows are enabled.
    bite.LoadMode(ImageViewModel::MODE_BITE, patient, "");
    EXPECT_EQ(bite.Current(), 1);
    EXPECT_EQ(bite.Count(), 3);
    EXPECT_EQ(bite.Caption(1), "正合像");
    EXPECT_EQ(bite.Photo(1).width(), 30);
    EXPECT_EQ(bite.Photo(0).width(), 31);
    EXPECT_TRUE(bite.Photo(2).isNull()) << "no right photograph: the slot stays empty";
    EXPECT_TRUE(bite.BarState().previousEnabled);
    EXPECT_TRUE(bite.BarState().nextEnabled);

    ImageViewModel pano(nullptr);
    pano.SetClientSize(400, 356);
    // The record has no panoramic photo, so slot 0 is empty and nothing is current until ShowNext
    // reaches the cephalometric slot.
    pano.LoadMode(ImageViewModel::MODE_PANORAMIC_CEPH, patient, "");
    EXPECT_EQ(pano.Count(), 2);
    EXPECT_EQ(pano.Caption(0), "全景照");
    EXPECT_FALSE(pano.HasCurrentPhoto());
    pano.ShowNext();
    EXPECT_EQ(pano.Caption(1), "侧位片");
    EXPECT_EQ(pano.Photo(1).width(), 32);

    ImageViewModel file(nullptr);
    file.SetClientSize(400, 356);
    // This mode reads Panoramic.jpg from the folder argument rather than from the record. Loading
    // again after the file is written picks it up.
    file.LoadMode(ImageViewModel::MODE_PANORAMIC_FILE, patient, dir.Path().string());
    EXPECT_EQ(file.Count(), 0) << "no Panoramic.jpg in the folder";
    WritePhoto(dir.Path() / "Panoramic.jpg", 50, 20);
    file.LoadMode(ImageViewModel::MODE_PANORAMIC_FILE, patient, dir.Path().string());
    EXPECT_EQ(file.Count(), 1);
    EXPECT_EQ(file.Caption(0), "曲面断层片");
}

// A photograph the record lacks leaves its slot empty with a note naming the
// file the case folder lacks (or the file that is no image); no box is shown.
TEST(ImageViewModel, SlotsWithoutTheirPhotographSayWhichFile)
{
    TempDir dir;
    const std::string folder = dir.Path().string();
    ZtPatientInfo patient;
    ASSERT_TRUE(patient.LoadPhoto(ZT_PHOTO_FRONT, WritePhoto(dir.Path() / "Anterior.jpg", 30, 20)));
    // The record holds a path whose data is not an image, which yields the unreadable note rather
    // than the missing one.
    patient.GetPhoto(ZT_PHOTO_RIGHT) = ZtPhoto{folder + "/Right.jpg", "not an image"};
    struct Case
    {
        int mode;
        int slot;
        std::string note;
    };
    const Case cases[] = {
        {ImageViewModel::MODE_BITE, 1, ""},
        {ImageViewModel::MODE_BITE, 0, std::string(kMsgPhotoMissing) + folder + "/Left.jpg"},
        {ImageViewModel::MODE_BITE, 2, std::string(kMsgPhotoUnreadable) + folder + "/Right.jpg"},
        {ImageViewModel::MODE_PANORAMIC_CEPH, 0, std::string(kMsgPhotoMissing) + folder + "/Panoramic.jpg"},
        {ImageViewModel::MODE_PANORAMIC_CEPH, 1, std::string(kMsgPhotoMissing) + folder + "/Cephalometric.jpg"},
        {ImageViewModel::MODE_CEPH, 0, std::string(kMsgPhotoMissing) + folder + "/Cephalometric.jpg"},
        {ImageViewModel::MODE_PANORAMIC_FILE, 0, std::string(kMsgPhotoMissing) + folder + "/Panoramic.jpg"},
    };
    // Each case uses a fresh viewer. Notes never raise a box, and Clear empties them.
    for (const Case& c : cases) {
        RecordedBoxes boxes;
        ImageViewModel m(&boxes);
        m.SetClientSize(400, 356);
        m.LoadMode(c.mode, patient, folder);
        EXPECT_EQ(m.SlotNote(c.slot), c.note) << c.mode << " " << c.slot;
        EXPECT_TRUE(boxes.infos.empty() && boxes.errors.empty()) << c.mode;
        m.Clear();
        EXPECT_EQ(m.SlotNote(c.slot), "");
    }
    // The photograph arriving later takes the slot and its note goes.
    ImageViewModel m(nullptr);
    m.SetClientSize(400, 356);
    m.LoadMode(ImageViewModel::MODE_CEPH, patient, folder);
    ASSERT_FALSE(m.SlotNote(0).empty());
    ASSERT_TRUE(patient.LoadPhoto(ZT_PHOTO_CEPHALOMETRIC, WritePhoto(dir.Path() / "Cephalometric.jpg", 40, 20)));
    // Reloading after the record gains the photograph fills slot 0 and clears its note.
    m.LoadMode(ImageViewModel::MODE_CEPH, patient, folder);
    EXPECT_EQ(m.SlotNote(0), "");
    EXPECT_EQ(m.Photo(0).width(), 40);
}

TEST(ImageViewModel, ViewerStandsAtTheMainWindowsBottomRightLeftOfTheTree)
{
    const QRect main(0, 0, 1280, 1000);
    // The viewer is 500 x 456, 20 pixels from the right edge and 10 above the bottom. With the
    // tree shown it moves left by the tree's 300 pixels: 1280 - 820.
    EXPECT_EQ(ImageViewModel::ViewerRect(main, 1280, 1024, false, 300), QRect(1280 - 520, 1000 - 456 - 10, 500, 456));
    EXPECT_EQ(ImageViewModel::ViewerRect(main, 1280, 1024, true, 300).left(), 1280 - 820);
}
