// The accuracy tool's road through the pages (tools/toothcut-accuracy,
// PagePath.h): a session of clicks on the reference page, "完成", then "提取"
// and "切分" on the crown-cut page, measured against the labels. A refusal
// counts as a tooth not cut, with the page's message; crowns the chart
// numbers the other way round are matched to the tooth they lie on; click
// files are read in both their forms.
#include <fstream>

#include <gtest/gtest.h>

#include "JawGen.h"
#include "LabelledMeshes.h"
#include "PagePath.h"
#include "TeethCutPage.h"
#include "TeethCutTexts.h"
#include "TempDir.h"
#include "ZtModelEntities.h"
#include "ZtToothRef.h"

namespace {

// A small generated upper jaw with its labels, made once.
const toothcut::LabelledJaw& Upper()
{
    static toothcut::LabelledJaw jaw = [] {
        jawgen::Options o;
        o.triangles = 16000;
        o.seed = 5;
        const jawgen::Jaw gen = jawgen::Generate(true, o);
        toothcut::LabelledJaw made;
        toothcut::MakeLabelledJaw(gen.mesh, gen.labels, true, made);
        return made;
    }();
    return jaw;
}

std::vector<int> FacesOf(const toothcut::LabelledJaw& jaw, int fdi)
{
    std::vector<int> out;
    for (int f = 0; f < int(jaw.labels.size()); ++f)
        if (jaw.labels[size_t(f)] == fdi) out.push_back(f);
    return out;
}

toothcut::PageMessage Warning(const std::string& text, const std::string& step)
{
    return {toothcut::PageMessage::Warn, text, step};
}

}  // namespace

// The score of what the pages made, on a run put together by hand: each
// crown is scored against the labelled tooth it lies on, whatever its page
// number; a tooth not cut says which messages name it or that none does;
// only the messages of "完成", "提取" and "切分" are refusals.
TEST(PagePath, CrownsAreScoredOnTheToothTheyLieOnAndUncutTeethSayWhy)
{
    const toothcut::LabelledJaw& jaw = Upper();
    ASSERT_GE(jaw.teeth.size(), 6u);
    const int a = jaw.teeth[0], b = jaw.teeth[1], c = jaw.teeth[2], d = jaw.teeth[3], e = jaw.teeth[4];
    toothcut::PageRun run;
    // Page numbers: a crown numbered as `b` lies on `a`, one numbered `a` on
    // `b`; two crowns on `c` (the second half of it); `d` refused with a
    // message naming it, `e` left uncut silently; no reference at all on the rest.
    const auto crown = [&](int page, std::vector<int> faces) {
        toothcut::CutPageTooth t;
        t.fdi = page;
        t.cut = true;
        t.faces = std::move(faces);
        run.cut.teeth.push_back(t);
        run.references.push_back({});
        run.references.back().fdi = page;
        run.references.back().complete = true;
    };
    crown(b, FacesOf(jaw, a));
    crown(a, FacesOf(jaw, b));
    crown(c, FacesOf(jaw, c));
    std::vector<int> half = FacesOf(jaw, c);
    half.resize(half.size() / 2);
    crown(90, half);
    for (int page : {d, e}) {
        run.cut.teeth.push_back({page, false, {}, {}});
        run.references.push_back({});
        run.references.back().fdi = page;
        run.references.back().complete = false;
        run.references.back().lacking = "特征点";
    }
    run.messages = {Warning("切牙线重叠，牙齿切分失败!\n请检查以下牙齿: " + std::to_string(d) + " 1" + std::to_string(e), "切分"),
                    Warning("点击未落在模型上", toothcut::PageMessage::kStepClicks),
                    {toothcut::PageMessage::Tip, "牙位" + std::to_string(d), "提取"}};
    const toothcut::PageScore score = toothcut::ScorePages(jaw, run);

    ASSERT_EQ(score.teeth.size(), jaw.teeth.size());
    EXPECT_EQ(score.refusals, 1) << "a warning while clicking and a tip are no refusals";
    const toothcut::PageToothScore& onA = score.teeth[0];
    EXPECT_TRUE(onA.cut);
    EXPECT_EQ(onA.pageFdi, b);
    EXPECT_DOUBLE_EQ(onA.dice, 1.0);
    EXPECT_EQ(score.teeth[1].pageFdi, a);
    EXPECT_DOUBLE_EQ(score.teeth[1].dice, 1.0);
    const toothcut::PageToothScore& onC = score.teeth[2];
    EXPECT_DOUBLE_EQ(onC.dice, 1.0) << "the best of two crowns";
    EXPECT_EQ(onC.extraCrowns, 1);
    // The references of d and e carry no side points: nothing places their lines.
    for (size_t k = 3; k < score.teeth.size(); ++k) {
        EXPECT_FALSE(score.teeth[k].cut);
        EXPECT_DOUBLE_EQ(score.teeth[k].dice, 0.0);
        EXPECT_EQ(score.teeth[k].why, "no tooth of the pages lies on it");
    }
    EXPECT_EQ(score.uncut, int(jaw.teeth.size()) - 3);
    EXPECT_NEAR(score.mean, 3.0 / double(jaw.teeth.size()), 1e-12) << "an uncut tooth counts 0";
    EXPECT_DOUBLE_EQ(score.worst, 0.0);
    // Every page tooth is accounted for: the two not cut say why.
    ASSERT_EQ(score.lines.size(), 6u);
    const toothcut::PageLineScore& refused = score.lines[4];
    EXPECT_EQ(refused.pageFdi, d);
    EXPECT_NE(refused.why.find("切牙线重叠，牙齿切分失败! 请检查以下牙齿"), std::string::npos) << refused.why;
    EXPECT_NE(refused.why.find("牙位" + std::to_string(d)), std::string::npos) << "the tip names it too";
    EXPECT_NE(refused.why.find("lacks 特征点"), std::string::npos) << refused.why;
    const toothcut::PageLineScore& silent = score.lines[5];
    EXPECT_EQ(silent.why.find("切牙线重叠"), std::string::npos) << "1" << e << " is not " << e;
    EXPECT_NE(silent.why.find("its reference lacks"), std::string::npos);
    EXPECT_EQ(toothcut::MessagesNaming(run.messages, e), "");
}

// A line the technician moved onto its neighbour's, so that the two overlap:
// "切分" refuses one, and the tool counts that tooth as not cut, with the
// page's message.
TEST(PagePath, ARefusalOfTheCutCountsAsAToothNotCutWithThePagesMessage)
{
    const toothcut::LabelledJaw& jaw = Upper();
    const toothcut::ClickSession session = toothcut::PlanSession(jaw);
    const int moved = jaw.teeth[5], onto = jaw.teeth[6];
    toothcut::RunOptions options;
    int edited = 0;
    options.beforeCut = [&](TeethCutPage& page) {
        TeethCutStuff *from = nullptr, *to = nullptr;
        for (TeethCutStuff* line : page.GetNewLines()) {
            if (line->GetReference()->GetFDI() == moved) from = line;
            if (line->GetReference()->GetFDI() == onto) to = line;
        }
        if (!from || !to) return;
        *from->GetCutLine() = *to->GetCutLine();
        from->UpdateBorderPolyline();
        ++edited;
    };
    const toothcut::PageRun run = toothcut::RunSession(jaw, session, options);
    ASSERT_EQ(edited, 1) << "the extraction made both lines";
    EXPECT_TRUE(run.finished);
    EXPECT_FALSE(run.cut.cut);
    const toothcut::PageScore score = toothcut::ScorePages(jaw, run);
    EXPECT_GE(score.refusals, 1);
    // The cut's box: one of its failures (the line lies over the other crown,
    // away from its own reference), naming the tooth.
    std::string box;
    for (const toothcut::PageMessage& m : run.messages)
        if (m.IsRefusal() && m.step == "切分") box = toothcut::OneLine(m.text);
    bool known = false;
    for (ztseg::Status s : {ztseg::Status::Overlap, ztseg::Status::TooLarge, ztseg::Status::ReferenceOutside,
                            ztseg::Status::BorderGap})
        known = known || box.rfind(toothcut::OneLine(CutFailureMessage(s)), 0) == 0;
    EXPECT_TRUE(known) << box;
    int refused = 0;
    for (const toothcut::PageLineScore& l : score.lines) {
        if (l.cut) continue;
        ++refused;
        EXPECT_TRUE(l.pageFdi == moved || l.pageFdi == onto) << l.pageFdi;
        EXPECT_NE(l.why.find(box), std::string::npos) << l.pageFdi << ": " << l.why;
    }
    EXPECT_EQ(refused, 1) << "one of the two lines holds the crown, the other is refused";
    EXPECT_EQ(score.uncut, 1) << "the crown the moved line left";
    EXPECT_LT(score.mean, 1.0 - 0.9 / double(jaw.teeth.size()));
    for (const toothcut::PageToothScore& t : score.teeth)
        if (!t.cut) {
            EXPECT_FALSE(t.why.empty());
        }
}

// The chart numbered along the arch the other way round (the crown the
// labels call 17 clicked as 27): every crown is still cut and scored on the
// tooth it lies on, under the page's own number, as well as when numbered as
// the scan is.
TEST(PagePath, CrownsNumberedTheOtherWayRoundAreMatchedToTheToothTheyLieOn)
{
    const toothcut::LabelledJaw& jaw = Upper();
    toothcut::Options mirrored;
    mirrored.mirror = true;
    const toothcut::ClickSession session = toothcut::PlanSession(jaw, mirrored);
    ASSERT_EQ(session.teeth.size(), jaw.teeth.size());
    EXPECT_EQ(session.teeth.front().fdi, toothcut::MirroredFdi(jaw.teeth.front()));
    for (int m : session.missing)
        EXPECT_EQ(std::count(jaw.teeth.begin(), jaw.teeth.end(), toothcut::MirroredFdi(m)), 0) << m;

    const toothcut::PageScore other = toothcut::ScorePages(jaw, toothcut::RunSession(jaw, session));
    const toothcut::PageScore same = toothcut::ScorePages(jaw, toothcut::RunSession(jaw, toothcut::PlanSession(jaw)));
    EXPECT_EQ(other.refusals, 0);
    EXPECT_EQ(other.uncut, 0);
    ASSERT_EQ(other.teeth.size(), same.teeth.size());
    for (size_t k = 0; k < other.teeth.size(); ++k) {
        const toothcut::PageToothScore& t = other.teeth[k];
        SCOPED_TRACE(t.fdi);
        EXPECT_TRUE(t.cut);
        EXPECT_EQ(t.pageFdi, toothcut::MirroredFdi(t.fdi));
        EXPECT_EQ(same.teeth[k].pageFdi, t.fdi);
        EXPECT_GT(t.dice, 0.8);
    }
    EXPECT_NEAR(other.mean, same.mean, 0.03) << "the numbering does not change the crowns";
}

// Click files: screen pixels with the display (the view the import leaves,
// or one given outright), points on the scan with a view direction; files
// that are neither are refused with a message.
TEST(PagePath, AClickFileGivesScreenPixelsOrPointsOnTheScan)
{
    const toothcut::LabelledJaw& jaw = Upper();
    const ZtBBox box = jaw.jaw->GetBBox();
    TempDir dir;
    const auto read = [&](const std::string& text, toothcut::ClickSession& out, std::string& error) {
        const auto path = dir / "clicks.json";
        std::ofstream(path) << text;
        return toothcut::ReadClickFile(path.string(), *jaw.jaw, out, error);
    };
    toothcut::ClickSession s;
    std::string error;
    ASSERT_TRUE(read(R"({"display": [1000, 700], "missing_on_chart": [18, 28], "order": [16, 17],
                         "clicks": {"17": [[500.5, 300.2], [501.5, 310.7]], "16": [[520, 330]]}})",
                     s, error))
        << error;
    const toothcut::ClickView imported = toothcut::ImportedView(box, 1000, 700);
    EXPECT_EQ(s.view.origin, imported.origin);
    EXPECT_TRUE(s.view.region.GetXForm() == imported.region.GetXForm());
    EXPECT_EQ(s.view.region.Width(), 1000 - 220);
    ASSERT_EQ(s.teeth.size(), 2u);
    EXPECT_EQ(s.teeth[0].fdi, 16) << "in the order given";
    EXPECT_EQ(s.missing, (std::vector<int>{18, 28}));
    // A pointer lands on whole pixels, a half on the even one.
    EXPECT_EQ(s.teeth[1].screen, (std::vector<QPoint>{QPoint(500, 300), QPoint(502, 311)}));

    // Points on the scan: each clicked at the pixel it shows at, looking along the view.
    const ZtPoint p = jaw.jaw->GetPos(jaw.jaw->GetVertexCount() / 2);
    char points[256];
    std::snprintf(points, sizeof points, R"({"points": {"11": [[%.6f, %.6f, %.6f]]}, "view": [0, 0, -2]})", p.x, p.y, p.z);
    ASSERT_TRUE(read(points, s, error)) << error;
    ASSERT_EQ(s.teeth.size(), 1u);
    ASSERT_EQ(s.teeth[0].screen.size(), 1u);
    const ZtLine ray = toothcut::ScreenRay(s.view, s.teeth[0].screen[0]);
    EXPECT_GT(ray.Direction().Normalized() % ZtVector(0, 0, -1), 1 - 1e-9);
    EXPECT_LT(ray.DistanceToPoint(p), s.view.region.ModelUnitsPerPixel()) << "within a pixel of the point";
    EXPECT_EQ(s.view.origin, toothcut::WindowViewRect(1920, 1080).topLeft()) << "the recorded display by default";

    // A view given outright.
    ASSERT_TRUE(read(R"({"clicks": {"21": [[10, 20]]}, "view": {"rect": [5, 40, 600, 400],
                         "rotation": [1, 0, 0, 0, 0, 1, 0, -1, 0], "translation": [1, 2, 3], "scale": 0.05}})",
                     s, error))
        << error;
    EXPECT_EQ(s.view.origin, QPoint(5, 40));
    EXPECT_EQ(s.view.region.Width(), 600);
    EXPECT_DOUBLE_EQ(s.view.region.GetXForm().GetScale(), 0.05);
    EXPECT_EQ(toothcut::ClientPixel(s.view, s.teeth[0].screen[0]), QPoint(5, -20));

    const struct
    {
        const char* text;
        const char* says;
    } bad[] = {
        {"[1, 2]", "not a JSON object"},
        {R"({"display": [1000, 700]})", "either"},
        {R"({"clicks": {}, "points": {}})", "either"},
        {R"({"clicks": {"ab": [[1, 2]]}})", "no tooth number"},
        {R"({"clicks": {"17": [[1, 2, 3]]}})", "is not [x, y]"},
        {R"({"clicks": {"17": [[1e300, 2]]}})", "out of range"},
        {R"({"clicks": {"17": [[1, 2]]}, "order": [16]})", "without clicks"},
        {R"({"clicks": {"17": [[1, 2]]}, "view": {"rect": [0, 0, 10, 10]}})", "\"view\" needs"},
        {R"({"points": {"17": [[1, 2, 3]]}, "view": [0, 0, 0]})", "direction"},
        {R"({"points": {"17": [[1, 2]]}, "view": [0, 0, 1]})", "is not [x, y, z]"},
        {R"({"display": [10, 10], "clicks": {"17": [[1, 2]]}})", "\"display\""},
        {R"({"clicks": {"17": [[1, 2]]}, "missing_on_chart": [99]})", "no tooth number"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.text);
        error.clear();
        EXPECT_FALSE(read(b.text, s, error));
        EXPECT_NE(error.find(b.says), std::string::npos) << error;
    }
}
