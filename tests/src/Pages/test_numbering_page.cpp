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

std::filesystem::path RealData() { return std::filesystem::path(VARNELLO_SHARED_DATA) / "real"; }

// A labelled real arch, read once.
const toothcut::LabelledJaw* Arch(const std::string& name)
{
    static std::map<std::string, std::unique_ptr<toothcut::LabelledJaw>> made;
    auto& slot = made[name];
    if (!slot) {
        const std::filesystem::path stl = RealData() / (name + ".stl");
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

// The tips the page showed at the clicks, and the question of "完成".
std::vector<std::string> Tips(const std::vector<toothcut::PageMessage>& messages)
{
    std::vector<std::string> out;
    for (const toothcut::PageMessage& m : messages)
        if (m.kind == toothcut::PageMessage::Tip) out.push_back(m.text);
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
    if (seen == 0) GTEST_SKIP() << "no labelled real arches at " << RealData();
}

// A tooth whose crown stands in the arch, marked missing on the chart and
// passed over: "完成" names the crown between its neighbours and asks whether
// the tooth was skipped, its mark on that crown.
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
                                 " 之间有一颗牙冠没有切出：是否漏点了牙位 " + std::to_string(row.skipped) + "？";
        EXPECT_NE(Question(*c).find(text), std::string::npos) << Question(*c);
        const auto& found = c->Page()->GetNumberingFindings();
        ASSERT_EQ(found.size(), 1u) << Question(*c);
        EXPECT_EQ(found.front().missing, row.skipped);
        EXPECT_TRUE(OnTooth(*jaw, found.front().where, row.skipped)) << "the mark stands on the crown not cut";
        EXPECT_TRUE(Tips(c->Messages()).empty()) << Said(c->Messages());
    }
    if (seen == 0) GTEST_SKIP() << "no labelled real arches at " << RealData();
}

// One click that misses the scan, and the technician goes on clicking the
// contacts as planned: the page takes each next click for the tooth it
// stands at, so that from the tooth after the miss every tooth takes its
// neighbour's crown. The tip at that tooth's click names it, with the
// neighbour whose crown lies a tooth away.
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
        const std::vector<std::string> tips = Tips(clicker.Messages());
        const std::string named = "牙位 " + std::to_string(row.before) + " 与 " + std::to_string(row.missedAt) +
                                  " 的牙冠之间还有一颗牙冠没有切出：牙位 " + std::to_string(row.missedAt) + " 的点";
        EXPECT_TRUE(Contains(tips, named)) << Said(clicker.Messages());
        // No tip names a tooth before the miss.
        for (const auto& t : s.teeth) {
            if (t.fdi == row.missedAt) break;
            EXPECT_FALSE(Contains(tips, "：牙位 " + std::to_string(t.fdi) + " 的点")) << Said(clicker.Messages());
        }
    }
    if (seen == 0) GTEST_SKIP() << "no labelled real arches at " << RealData();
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
        const std::vector<std::string> tips = Tips(c->Messages());
        EXPECT_TRUE(Contains(tips, names) || Contains(tips, "牙位 " + wrong + " 的点是否点到了下一颗牙上"))
            << Said(c->Messages());
        EXPECT_FALSE(Contains(tips, blames)) << Said(c->Messages());
        EXPECT_NE(Question(*c).find(names), std::string::npos) << Question(*c);
        EXPECT_EQ(Question(*c).find(blames), std::string::npos) << Question(*c);
        // The neighbour keeps its crown.
        EXPECT_TRUE(c->Page()->Set().Previews().count(row.neighbour));
    }
    if (seen == 0) GTEST_SKIP() << "no labelled real arches at " << RealData();
}

// A tooth's two points clicked on the palate, far behind the incisors: what
// they enclose is named as no crown at "完成", and no line is kept for it.
TEST(NumberingPage, PointsOnThePalateAreNamed)
{
    const toothcut::LabelledJaw* jaw = Arch("iosseg-dev/arch_001_U");
    if (!jaw) GTEST_SKIP() << "no labelled real arches at " << RealData();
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
    const auto c = ClickAndFinish(*jaw, s);
    // The fixture: both points on the gum.
    const ZtToothRef* ref = c->Model().GetReferences().Get(12);
    ASSERT_TRUE(ref && ref->GetToothSide() && ref->GetToothSide()->RefVertices().Size() == 2);
    for (const ZtRefVertex& v : ref->GetToothSide()->RefVertices().Items())
        for (int f : jaw->jaw->GetVertexFaceIds(v.id)) ASSERT_EQ(jaw->labels[size_t(f)], 0) << "a point off the palate";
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
    if (!jaw) GTEST_SKIP() << "no labelled real arches at " << RealData();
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
