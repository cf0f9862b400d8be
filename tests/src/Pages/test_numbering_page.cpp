// A wrong number is never silent, on the tooth reference page itself: a real
// arch clicked on the occlusal view as a technician clicks it (the page's own
// mouse handling, its previews, its "完成"), with the wrong cases a
// technician makes: a tooth passed over, a chain of clicks shifted by one
// missed click, a tooth clicked at its neighbour's contacts, points on the
// palate, a chart that keeps a tooth the arch lacks. Each names the right
// tooth in what the page shows; sound clicks draw nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "ClickView.h"
#include "LabelledMeshes.h"
#include "PagePath.h"
#include "ToothReferencePage.h"
#include "ZtModel.h"
#include "ZtModelEntities.h"

namespace {

std::filesystem::path RealArchesFolder() { return std::filesystem::path(VARNELLO_SHARED_DATA) / "real"; }

// A labelled real arch, read once.
const toothcut::LabelledJaw* Arch(const std::string& name)
{
    static std::map<std::string, std::unique_ptr<toothcut::LabelledJaw>> made;
    auto& slot = made[name];
    if (!slot) {
        const std::filesystem::path stl = RealArchesFolder() / (name + ".stl");
        std::filesystem::path fdi = stl;
        fdi.replace_extension(".fdi");
        auto jaw = std::make_unique<toothcut::LabelledJaw>();
        std::string error;
        if (!std::filesystem::exists(stl) || !toothcut::LoadLabelledJaw(stl.string(), fdi.string(), *jaw, error))
            return nullptr;
        slot = std::move(jaw);
    }
    return slot.get();
}

// The messages the page gave, one per line, with their step.
std::string Said(const std::vector<toothcut::PageMessage>& messages)
{
    std::string out;
    for (const toothcut::PageMessage& m : messages)
        out += std::string(toothcut::KindName(m.kind)) + " at " + m.step + ": " + toothcut::OneLine(m.text) + "\n";
    return out;
}

// The tips the page showed at the clicks.
std::vector<std::string> Tips(const std::vector<toothcut::PageMessage>& messages)
{
    std::vector<std::string> out;
    for (const toothcut::PageMessage& m : messages)
        if (m.kind == toothcut::PageMessage::Tip) out.push_back(m.text);
    return out;
}
// ... and what it said there at all: the tips and the questions at the clicks.
std::vector<std::string> SaidAtClicks(const std::vector<toothcut::PageMessage>& messages)
{
    std::vector<std::string> out;
    for (const toothcut::PageMessage& m : messages)
        if (m.kind == toothcut::PageMessage::Tip ||
            (m.kind == toothcut::PageMessage::Question && m.step == toothcut::PageMessage::kStepClicks))
            out.push_back(m.text);
    return out;
}
bool Contains(const std::vector<std::string>& texts, const std::string& part)
{
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

toothcut::ClickSession::Tooth& ToothOf(toothcut::ClickSession& s, int fdi)
{
    const auto at = std::find_if(s.teeth.begin(), s.teeth.end(), [&](const auto& t) { return t.fdi == fdi; });
    EXPECT_NE(at, s.teeth.end()) << "no tooth " << fdi << " in the session";
    return at == s.teeth.end() ? s.teeth.front() : *at;
}

// The reference page clicked through a session (the teeth made current on
// the chart in its order), then its "完成" without closing it (the clicker
// answers its question yes).
std::unique_ptr<toothcut::PageClicker> ClickAndFinish(const toothcut::LabelledJaw& jaw, const toothcut::ClickSession& s)
{
    auto clicker = std::make_unique<toothcut::PageClicker>(*jaw.jaw, jaw.jaw->IsUp());
    clicker->SetView(s.view);
    for (int fdi : s.missing) clicker->MarkMissing(fdi);
    for (const auto& t : s.teeth) clicker->ClickToothAt(t.fdi, t.screen);
    clicker->Apply();
    return clicker;
}

// What "完成" asks, as the page words it.
std::string Question(toothcut::PageClicker& c) { return c.Page()->IncompleteReferencesText(); }

// Whether a point lies on a labelled tooth's crown (its nearest vertex on a
// face of that label).
bool OnTooth(const toothcut::LabelledJaw& jaw, const ZtPoint& p, int fdi)
{
    int best = -1;
    double d = 0;
    for (int v = 0; v < jaw.jaw->GetVertexCount(); ++v) {
        const double e = jaw.jaw->GetPos(v).DistanceToPoint(p);
        if (best < 0 || e < d) best = v, d = e;
    }
    for (int f : jaw.jaw->GetVertexFaceIds(best))
        if (jaw.labels[size_t(f)] == fdi) return true;
    return false;
}

}  // namespace

// Sound clicks, at the contacts and a millimetre off them, on an upper and a
// lower: no tip at any click, nothing asked at "完成".
TEST(NumberingPage, SoundClicksDrawNoTip)
{
    int seen = 0;
    for (const char* name : {"iosseg-dev/arch_001_U", "iosseg-dev/arch_036_L"}) {
        const toothcut::LabelledJaw* jaw = Arch(name);
        if (!jaw) continue;
        ++seen;
        for (double jitter : {0.0, 1.0}) {
            SCOPED_TRACE(std::string(name) + ", jitter " + std::to_string(jitter));
            toothcut::Options o;
            o.jitter = jitter;
            const auto c = ClickAndFinish(*jaw, toothcut::PlanSession(*jaw, o));
            EXPECT_TRUE(c->Messages().empty()) << Said(c->Messages());
            EXPECT_TRUE(c->Page()->GetNumberingFindings().empty());
        }
    }
    if (seen == 0) GTEST_SKIP() << "no labelled real arches at " << RealArchesFolder();
}

// A tooth whose crown stands in the arch, marked missing on the chart and
// passed over: "完成" names the crown between its neighbours and says the
// tooth marked missing seems there (never asking whether a tooth marked
// missing was skipped), its mark on that crown.
TEST(NumberingPage, ASkippedToothIsNamedAtTheFinish)
{
    struct Row
    {
        const char* arch;
        int skipped, before, after;
    };
    const Row rows[] = {{"iosseg-dev/arch_001_U", 25, 24, 26}, {"iosseg-dev/arch_036_L", 44, 45, 43}};
    int seen = 0;
    for (const Row& row : rows) {
        const toothcut::LabelledJaw* jaw = Arch(row.arch);
        if (!jaw) continue;
        ++seen;
        SCOPED_TRACE(row.arch);
        toothcut::ClickSession s = toothcut::PlanSession(*jaw);
        s.missing.push_back(row.skipped);
        s.teeth.erase(std::remove_if(s.teeth.begin(), s.teeth.end(), [&](const auto& t) { return t.fdi == row.skipped; }),
                      s.teeth.end());
        const auto c = ClickAndFinish(*jaw, s);
        const std::string text = "牙位 " + std::to_string(row.before) + " 与 " + std::to_string(row.after) +
                                 " 之间有一颗牙冠没有切出：牙位 " + std::to_string(row.skipped) + " 标为缺失，但它似乎还在";
        EXPECT_NE(Question(*c).find(text), std::string::npos) << Question(*c);
        const auto& found = c->Page()->GetNumberingFindings();
        ASSERT_EQ(found.size(), 1u) << Question(*c);
        EXPECT_EQ(found.front().missing, row.skipped);
        EXPECT_TRUE(OnTooth(*jaw, found.front().where, row.skipped)) << "the mark stands on the crown not cut";
        EXPECT_TRUE(Tips(c->Messages()).empty()) << Said(c->Messages());
    }
    if (seen == 0) GTEST_SKIP() << "no labelled real arches at " << RealArchesFolder();
}

// One click that misses the scan, and the technician goes on clicking the
// contacts as planned: the page takes each next click for the tooth it
// stands at, so that from the tooth after the miss every tooth takes its
// neighbour's crown. What the page says at that tooth's click (a tip, or the
// question whether to move the points on) names it, with the neighbour
// whose crown lies a tooth away.
TEST(NumberingPage, AChainShiftedByAMissedClickIsNamedAtTheClick)
{
    struct Row
    {
        const char* arch;
        int missedAt;  // the tooth whose first click misses
        int before;    // the tooth before it, clicked right
    };
    const Row rows[] = {{"iosseg-dev/arch_001_U", 15, 16}, {"iosseg-dev/arch_036_L", 34, 33}};
    int seen = 0;
    for (const Row& row : rows) {
        const toothcut::LabelledJaw* jaw = Arch(row.arch);
        if (!jaw) continue;
        ++seen;
        SCOPED_TRACE(row.arch);
        const toothcut::ClickSession s = toothcut::PlanSession(*jaw);
        toothcut::PageClicker clicker(*jaw->jaw, jaw->jaw->IsUp());
        clicker.SetView(s.view);
        for (int fdi : s.missing) clicker.MarkMissing(fdi);
        // Every click in order, the missed one left out; each goes to the
        // tooth the page stands at.
        std::vector<QPoint> clicks;
        for (const auto& t : s.teeth)
            for (size_t i = 0; i < t.screen.size(); ++i)
                if (!(t.fdi == row.missedAt && i == 0)) clicks.push_back(t.screen[i]);
        for (const QPoint& p : clicks) {
            const int current = clicker.Page()->CurrentId();
            if (current < 0) break;
            clicker.ClickToothAt(current, {p});
        }
        const std::vector<std::string> tips = SaidAtClicks(clicker.Messages());
        const std::string named = "牙位 " + std::to_string(row.before) + " 与 " + std::to_string(row.missedAt) +
                                  " 的牙冠之间还有一颗牙冠没有切出：牙位 " + std::to_string(row.missedAt) + " 的点";
        EXPECT_TRUE(Contains(tips, named)) << Said(clicker.Messages());
        // No tip names a tooth before the miss.
        for (const auto& t : s.teeth) {
            if (t.fdi == row.missedAt) break;
            EXPECT_FALSE(Contains(tips, "：牙位 " + std::to_string(t.fdi) + " 的点")) << Said(clicker.Messages());
        }
    }
    if (seen == 0) GTEST_SKIP() << "no labelled real arches at " << RealArchesFolder();
}

// A tooth clicked at its neighbour's two contacts, earlier or later in the
// arch than the neighbour (clicked right): the tooth is the one named, never
// the neighbour, at the click and at "完成" alike.
TEST(NumberingPage, AToothOnItsNeighboursContactsIsTheOneNamed)
{
    struct Row
    {
        const char* arch;
        int wrong, neighbour;
    };
    const Row rows[] = {{"iosseg-dev/arch_001_U", 13, 12}, {"iosseg-dev/arch_001_U", 22, 21},
                        {"iosseg-dev/arch_036_L", 45, 44}, {"iosseg-dev/arch_036_L", 36, 35}};
    int seen = 0;
    for (const Row& row : rows) {
        const toothcut::LabelledJaw* jaw = Arch(row.arch);
        if (!jaw) continue;
        ++seen;
        SCOPED_TRACE(std::string(row.arch) + ": " + std::to_string(row.wrong) + " on " + std::to_string(row.neighbour));
        toothcut::ClickSession s = toothcut::PlanSession(*jaw);
        ToothOf(s, row.wrong).screen = ToothOf(s, row.neighbour).screen;
        const auto c = ClickAndFinish(*jaw, s);
        const std::string wrong = std::to_string(row.wrong), right = std::to_string(row.neighbour);
        const std::string names = "牙位 " + wrong + " 的两个牙侧点都落在牙位 " + right + " 的牙冠上";
        const std::string blames = "牙位 " + right + " 的两个牙侧点都落在";
        const std::vector<std::string> tips = SaidAtClicks(c->Messages());
        // Said at the click: its points lie on the neighbour, or (a tooth
        // earlier in the arch) the question whether they move on to it.
        const std::string moveOn = "是否从牙位 " + wrong + " 起的点后移一颗？";
        const bool moved = Contains(tips, moveOn);
        EXPECT_TRUE(Contains(tips, names) || (moved && Contains(tips, "牙位 " + wrong + " 的点是否点到了下一颗牙上")))
            << Said(c->Messages());
        EXPECT_FALSE(Contains(tips, blames)) << Said(c->Messages());
        // At "完成": the points on the neighbour, or, moved on to it (the
        // clicker answers yes), the tooth left without points.
        EXPECT_NE(Question(*c).find(moved ? "是否漏点了牙位 " + wrong + "？" : names), std::string::npos) << Question(*c);
        EXPECT_EQ(Question(*c).find(blames), std::string::npos) << Question(*c);
        // The neighbour keeps its crown.
        EXPECT_TRUE(c->Page()->Set().Previews().count(row.neighbour));
    }
    if (seen == 0) GTEST_SKIP() << "no labelled real arches at " << RealArchesFolder();
}

// A tooth's two points clicked on the palate, far behind the incisors: what
// they enclose is named as no crown at "完成", and no line is kept for it.
TEST(NumberingPage, PointsOnThePalateAreNamed)
{
    const toothcut::LabelledJaw* jaw = Arch("iosseg-dev/arch_001_U");
    if (!jaw) GTEST_SKIP() << "no labelled real arches at " << RealArchesFolder();
    toothcut::ClickSession s = toothcut::PlanSession(*jaw);
    // The middle of the arch (the crowns' mean), and points a few
    // millimetres to either side of it across the arch's width: the palate.
    ZtVector sum;
    int n = 0;
    for (int f = 0; f < int(jaw->labels.size()); ++f)
        if (jaw->labels[size_t(f)] != 0)
            for (int v : jaw->jaw->GetFaceVtx(f)) sum += jaw->jaw->GetPos(v).ToVector(), ++n;
    const ZtPoint middle(sum / double(n));
    const QPoint at = toothcut::ScreenPixel(s.view, middle);
    ToothOf(s, 12).screen = {at + QPoint(-60, 0), at + QPoint(60, 0)};
    auto c = std::make_unique<toothcut::PageClicker>(*jaw->jaw, jaw->jaw->IsUp());
    c->SetView(s.view);
    for (int fdi : s.missing) c->MarkMissing(fdi);
    for (const auto& t : s.teeth) c->ClickToothAt(t.fdi, t.screen);
    // The fixture: both points on the gum.
    const ZtToothRef* ref = c->Model().GetReferences().Get(12);
    ASSERT_TRUE(ref && ref->GetToothSide() && ref->GetToothSide()->RefVertices().Size() == 2);
    for (const ZtRefVertex& v : ref->GetToothSide()->RefVertices().Items())
        for (int f : jaw->jaw->GetVertexFaceIds(v.id)) ASSERT_EQ(jaw->labels[size_t(f)], 0) << "a point off the palate";
    c->Apply();
    // Answered yes, the finish leaves no reference of 12 that would keep
    // the crown cut from the other teeth.
    EXPECT_TRUE(c->Model().GetReferences().AllRefComplete());
    const auto& found = c->Page()->GetNumberingFindings();
    const bool named = std::any_of(found.begin(), found.end(), [](const ztseg::NumberingFinding& f) {
        return f.tooth == 12 &&
               (f.kind == ztseg::NumberingKind::NotACrown || f.kind == ztseg::NumberingKind::PointOnGum);
    });
    EXPECT_TRUE(named) << Question(*c);
    EXPECT_NE(Question(*c).find("牙位 12 的"), std::string::npos) << Question(*c);
    EXPECT_EQ(c->Page()->Set().Previews().count(12), 0u) << "no line kept for what holds no crown";
}

// A lower arch that ends at 47 clicked from 48, where the chart starts: every
// crown takes the number of the tooth behind it. "完成" asks whether 48 is
// missing; marking it missing on the chart moves each tooth's points to the
// tooth its crown is, and "完成" then finds the numbers fit.
TEST(NumberingPage, NumbersOneToothOffAreNamedAndMarkingTheToothMovesThePoints)
{
    const toothcut::LabelledJaw* jaw = Arch("iosseg-dev/arch_036_L");
    if (!jaw) GTEST_SKIP() << "no labelled real arches at " << RealArchesFolder();
    ASSERT_EQ(jaw->teeth.front(), 47);
    toothcut::ClickSession s = toothcut::PlanSession(*jaw);
    s.missing.clear();
    // The chart walked from 48: each crown clicked as the tooth before it.
    std::map<int, int> labelOf;  // the page's number -> the crown's label
    const std::vector<int> chart = {48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38};
    for (size_t k = 0; k < s.teeth.size(); ++k) {
        labelOf[chart[k]] = s.teeth[k].fdi;
        s.teeth[k].fdi = chart[k];
    }
    const auto c = ClickAndFinish(*jaw, s);
    ToothReferencePage* page = c->Page();
    EXPECT_NE(Question(*c).find("牙位 48 是否缺失"), std::string::npos) << Question(*c);
    // The points each page number holds now.
    std::map<int, std::vector<ZtRefVertex>> before;
    for (const auto& [page_, label] : labelOf)
        if (const ZtToothRef* ref = c->Model().GetReferences().Get(page_)) before[label] = ref->GetToothSide()->RefVertices().Items();
    c->MarkMissing(48);
    page->WaitForBuilds(120000);
    // Each crown's points now under its own number.
    for (const auto& [label, points] : before) {
        const ZtToothRef* ref = c->Model().GetReferences().Get(label);
        ASSERT_TRUE(ref && ref->GetToothSide()) << label;
        EXPECT_EQ(ref->GetToothSide()->RefVertices().Items(), points) << label;
    }
    const ZtToothRef* mark = c->Model().GetReferences().Get(48);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->GetToothKind(), TOOTH_KIND_MISSING);
    c->Apply();
    EXPECT_TRUE(page->GetNumberingFindings().empty()) << Question(*c);
    EXPECT_EQ(Question(*c).find("是否缺失"), std::string::npos) << Question(*c);
}

// A chart that keeps both canines the arch lacks (neither marked missing),
// every crown clicked in chart order: from the first gap on each crown takes
// the number before its own, from the second two before. "完成" asks whether
// the first is missing, its box clear of the crown it marks; marking it
// missing moves every crown's points from it on to the tooth the crown is,
// and checks the whole arch again at once: without another "完成" the page
// asks, in the same words, about a tooth on the other side of the midline,
// where the second gap is.
TEST(NumberingPage, TwoUnmarkedMissingTeethAreNamedInTurn)
{
    const toothcut::LabelledJaw* jaw = Arch("iosseg-dev/arch_062_U");
    if (!jaw) GTEST_SKIP() << "no labelled real arches at " << RealArchesFolder();
    const int first = 13, second = 23;
    toothcut::ClickSession s = toothcut::PlanSession(*jaw);
    for (int gone : {first, second}) {
        ASSERT_EQ(std::count(jaw->teeth.begin(), jaw->teeth.end(), gone), 0) << "the fixture: " << gone << " is gone";
        s.missing.erase(std::remove(s.missing.begin(), s.missing.end(), gone), s.missing.end());
    }
    // The crowns in chart order, numbered as the chart runs.
    const std::vector<int> chart = {18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28};
    std::vector<int> positions;
    for (int f : chart)
        if (std::find(s.missing.begin(), s.missing.end(), f) == s.missing.end()) positions.push_back(f);
    while (!positions.empty() && positions.front() != s.teeth.front().fdi) positions.erase(positions.begin());
    ASSERT_GE(positions.size(), s.teeth.size());
    std::map<int, int> labelOf;  // the page's number -> the crown's label
    for (size_t k = 0; k < s.teeth.size(); ++k) {
        labelOf[positions[k]] = s.teeth[k].fdi;
        s.teeth[k].fdi = positions[k];
    }
    const auto c = ClickAndFinish(*jaw, s);
    ToothReferencePage* page = c->Page();
    // The points each crown holds, under the page's number.
    std::map<int, std::vector<ZtRefVertex>> pointsOf;
    for (const auto& [number, label] : labelOf)
        if (const ZtToothRef* ref = c->Model().GetReferences().Get(number); ref && ref->GetToothSide())
            pointsOf[label] = ref->GetToothSide()->RefVertices().Items();
    ASSERT_EQ(pointsOf.size(), labelOf.size());
    EXPECT_NE(Question(*c).find("牙位 " + std::to_string(first) + " 是否缺失"), std::string::npos) << Question(*c);
    // The question's box keeps clear of the crown the finding marks.
    ASSERT_FALSE(page->GetNumberingFindings().empty());
    const ZtPoint mark = page->GetNumberingFindings().front().where;
    const auto asked = std::find_if(c->Messages().rbegin(), c->Messages().rend(), [](const toothcut::PageMessage& m) {
        return m.kind == toothcut::PageMessage::Question;
    });
    ASSERT_NE(asked, c->Messages().rend());
    EXPECT_TRUE(std::any_of(asked->places.begin(), asked->places.end(),
                            [&](const ZtPoint& p) { return p.DistanceToPoint(mark) < 1e-9; }));

    const size_t before = c->Messages().size();
    c->MarkMissing(first);
    page->WaitForBuilds(120000);
    // Every crown of the first side, and the central incisors, under its own number.
    for (const auto& [label, points] : pointsOf) {
        if (label / 10 == 2 && label != 21) continue;
        const ZtToothRef* ref = c->Model().GetReferences().Get(label);
        ASSERT_TRUE(ref && ref->GetToothSide()) << label;
        EXPECT_EQ(ref->GetToothSide()->RefVertices().Items(), points) << label;
    }
    // Checked again at once: a tip asks, in the same words, about a tooth of
    // the other side; no longer about the first.
    const auto again = std::find_if(c->Messages().begin() + std::ptrdiff_t(before), c->Messages().end(),
                                    [](const toothcut::PageMessage& m) { return m.text.find("是否缺失") != std::string::npos; });
    ASSERT_NE(again, c->Messages().end()) << Said(c->Messages());
    EXPECT_EQ(again->kind, toothcut::PageMessage::Tip);
    EXPECT_EQ(again->text.find("牙位 " + std::to_string(first) + " 是否缺失"), std::string::npos) << again->text;
    ASSERT_FALSE(page->GetNumberingFindings().empty());
    const ztseg::NumberingFinding& next = page->GetNumberingFindings().front();
    EXPECT_EQ(next.kind, ztseg::NumberingKind::NumbersOff);
    EXPECT_EQ(next.missing / 10, second / 10) << next.log;
}

// One point of a tooth clicked on the palate, far from every crown, on an
// arch with two extractions marked missing: the tooth is named, no text asks
// about a tooth marked missing, and once "完成" is answered yes the crown-cut
// page opens and cuts every other tooth under its own number.
TEST(NumberingPage, APointOnThePalateBlocksOnlyItsOwnTooth)
{
    const toothcut::LabelledJaw* jaw = Arch("iosseg-dev/arch_017_U");
    if (!jaw) GTEST_SKIP() << "no labelled real arches at " << RealArchesFolder();
    toothcut::ClickSession s = toothcut::PlanSession(*jaw);
    ASSERT_NE(std::find(s.missing.begin(), s.missing.end(), 14), s.missing.end()) << "the fixture: 14 marked missing";
    // The palate behind 16: two fifths of the way from the middle of the
    // crowns to 16's middle, far from every crown.
    ZtVector sum, own;
    int n = 0, m = 0;
    for (int f = 0; f < int(jaw->labels.size()); ++f)
        for (int v : jaw->jaw->GetFaceVtx(f)) {
            if (jaw->labels[size_t(f)] != 0) sum += jaw->jaw->GetPos(v).ToVector(), ++n;
            if (jaw->labels[size_t(f)] == 16) own += jaw->jaw->GetPos(v).ToVector(), ++m;
        }
    ASSERT_TRUE(n > 0 && m > 0);
    const ZtPoint middle(sum / double(n)), tooth(own / double(m));
    ToothOf(s, 16).screen[1] = toothcut::ScreenPixel(s.view, middle + (tooth - middle) * 0.4);
    const toothcut::PageRun run = toothcut::RunSession(*jaw, s);
    // The fixture: that point lies on the gum.
    ASSERT_FALSE(run.references.empty());
    const auto r16 = std::find_if(run.references.begin(), run.references.end(), [](const auto& r) { return r.fdi == 16; });
    ASSERT_NE(r16, run.references.end());
    ASSERT_TRUE(r16->reference && r16->reference->GetToothSide());
    const std::vector<ZtRefVertex> points = r16->reference->GetToothSide()->RefVertices().Items();
    ASSERT_EQ(points.size(), 2u);
    for (int f : jaw->jaw->GetVertexFaceIds(points[1].id)) ASSERT_EQ(jaw->labels[size_t(f)], 0) << "a point off the gum";

    const std::string said = Said(run.messages);
    EXPECT_NE(toothcut::MessagesNaming(run.messages, 16), "") << said;
    for (int gone : {14, 24}) EXPECT_EQ(toothcut::MessagesNaming(run.messages, gone), "") << said;
    EXPECT_TRUE(run.cut.opened) << "the crown-cut page opens: " << said;
    const toothcut::PageScore score = toothcut::ScorePages(*jaw, run);
    for (const toothcut::PageToothScore& t : score.teeth) {
        if (t.fdi == 16) continue;
        EXPECT_TRUE(t.cut && t.pageFdi == t.fdi) << t.fdi << ": " << t.why << "\n" << said;
    }
}

// One click that misses the scan, the technician clicking on as planned:
// from the tooth after the miss every tooth takes its neighbour's crown.
// At that tooth's click the page asks, naming it, whether the points from it
// on move on by one tooth, its box clear of the crown left between; yes
// moves them in one step and leaves the tooth current and empty, clicked
// again it is whole, and every crown is cut under its own number.
TEST(NumberingPage, AMissedClickMovesTheLaterPointsOnInOneStep)
{
    struct Row
    {
        const char* arch;
        int missedAt;  // the tooth whose first click misses
        int before;    // the tooth before it, clicked right
    };
    const Row rows[] = {{"iosseg-dev/arch_001_U", 15, 16}, {"iosseg-dev/arch_036_L", 34, 33}};
    int seen = 0;
    for (const Row& row : rows) {
        const toothcut::LabelledJaw* jaw = Arch(row.arch);
        if (!jaw) continue;
        ++seen;
        SCOPED_TRACE(row.arch);
        const toothcut::ClickSession s = toothcut::PlanSession(*jaw);
        toothcut::PageClicker clicker(*jaw->jaw, jaw->jaw->IsUp());
        clicker.SetView(s.view);
        for (int fdi : s.missing) clicker.MarkMissing(fdi);
        std::vector<QPoint> clicks;
        for (const auto& t : s.teeth)
            for (size_t i = 0; i < t.screen.size(); ++i)
                if (!(t.fdi == row.missedAt && i == 0)) clicks.push_back(t.screen[i]);
        const std::string question = "是否从牙位 " + std::to_string(row.missedAt) + " 起的点后移一颗？";
        bool moved = false;
        std::vector<int> order;
        for (const QPoint& p : clicks) {
            const int current = clicker.Page()->CurrentId();
            if (current < 0) break;
            const size_t before = clicker.Messages().size();
            clicker.ClickToothAt(current, {p});
            if (std::find(order.begin(), order.end(), current) == order.end()) order.push_back(current);
            for (size_t i = before; i < clicker.Messages().size() && !moved; ++i) {
                const toothcut::PageMessage& m = clicker.Messages()[i];
                if (m.kind != toothcut::PageMessage::Question || m.text.find(question) == std::string::npos) continue;
                moved = true;
                // The question names the tooth before and the tooth; its box keeps clear of the crown between.
                EXPECT_NE(m.text.find("牙位 " + std::to_string(row.before) + " 与 " + std::to_string(row.missedAt)),
                          std::string::npos) << m.text;
                ASSERT_FALSE(m.places.empty());
                EXPECT_TRUE(OnTooth(*jaw, m.places.front(), row.missedAt)) << "the mark on the crown left between";
                // Answered yes: the tooth is current and empty; clicked again.
                ASSERT_EQ(clicker.Page()->CurrentId(), row.missedAt);
                EXPECT_EQ(clicker.Model().GetReferences().Get(row.missedAt), nullptr);
                clicker.ClickToothAt(row.missedAt, ToothOf(const_cast<toothcut::ClickSession&>(s), row.missedAt).screen);
            }
        }
        EXPECT_TRUE(moved) << Said(clicker.Messages());
        // Every labelled tooth cut under its own number.
        toothcut::PageRun run;
        for (int fdi : jaw->teeth) run.references.push_back(clicker.Result(fdi, 2));
        run.finished = clicker.Finish();
        ASSERT_TRUE(run.finished);
        run.cut = clicker.CutCrowns();
        run.messages = clicker.Messages();
        const toothcut::PageScore score = toothcut::ScorePages(*jaw, run);
        for (const toothcut::PageToothScore& t : score.teeth)
            EXPECT_TRUE(t.cut && t.pageFdi == t.fdi) << t.fdi << ": " << t.why << "\n" << Said(run.messages);
    }
    if (seen == 0) GTEST_SKIP() << "no labelled real arches at " << RealArchesFolder();
}
