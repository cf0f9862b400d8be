// Whether the numbers of an arch's crowns fit the arch (ArchNumbering.h), on
// the labelled real arches (their labels taken as the crowns the partition
// cut): the numbers as labelled draw no finding; a crown left to the gum is
// named with the tooth to ask about; numbers walked along a chart that lacks
// the marks the arch needs are named with the tooth to mark missing, and
// marking it moves every tooth's points onto its own crown; what holds no
// crown (a ball, a plate) is not reported cut; of two teeth clicked on one
// crown the one whose own crown lies elsewhere yields.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "ArchNumbering.h"
#include "MeshFixtures.h"
#include "PageClicks.h"
#include "ToothCutAccuracy.h"
#include "ToothChartTables.h"
#include "ZtParameterData.h"
#include "internal/SharedCrown.h"

namespace {

std::filesystem::path RealData() { return std::filesystem::path(VARNELLO_SHARED_DATA) / "real"; }

// A labelled real arch with its per-jaw data, the labels as a partition's
// result (one crown per labelled tooth, in arch order) and the planned
// clicks at each crown's contacts; made once per file.
struct Arch
{
    toothcut::LabelledJaw jaw;
    std::shared_ptr<const ztseg::CrownGraph> graph;
    std::vector<ztseg::CrownTooth> teeth;
    ztseg::CrownPartitionResult cut;
    bool upper = true;
};

const Arch* LoadArch(const std::string& name)
{
    static std::map<std::string, std::unique_ptr<Arch>> made;
    auto& slot = made[name];
    if (slot) return slot.get();
    const std::filesystem::path stl = RealData() / (name + ".stl");
    std::filesystem::path fdi = stl;
    fdi.replace_extension(".fdi");
    if (!std::filesystem::exists(stl) || !std::filesystem::exists(fdi)) return nullptr;
    auto a = std::make_unique<Arch>();
    std::string error;
    if (!toothcut::LoadLabelledJaw(stl.string(), fdi.string(), a->jaw, error)) return nullptr;
    a->jaw.jaw->BuildTopology();
    a->upper = a->jaw.jaw->IsUp();
    a->graph = ztseg::BuildCrownGraph(*a->jaw.jaw, std::make_shared<const ZtMeshParameters>(*a->jaw.jaw));
    const toothcut::ClickPlanner planner(a->jaw);
    a->cut.rootward = toothcut::OcclusalViewDirection(a->jaw);
    a->cut.owner.assign(a->jaw.labels.size(), -1);
    for (size_t k = 0; k < a->jaw.teeth.size(); ++k) {
        const toothcut::ToothClicks c = planner.ContactClicks(a->jaw.teeth[k]);
        ztseg::CrownTooth t;
        t.id = a->jaw.teeth[k];
        for (const ZtPoint& p : c.points) t.clicks.push_back(toothcut::PickVertex(*a->jaw.jaw, toothcut::ClickRay(p, c.view)));
        t.view = c.view;
        a->teeth.push_back(t);
        a->cut.teeth.emplace_back().status = ztseg::CrownStatus::Cut;
    }
    for (size_t f = 0; f < a->cut.owner.size(); ++f)
        for (size_t k = 0; k < a->jaw.teeth.size(); ++k)
            if (a->jaw.labels[f] == a->jaw.teeth[k]) a->cut.owner[f] = int(k);
    slot = std::move(a);
    return slot.get();
}

// The chart the labels make: their teeth clicked, the others marked missing.
ztseg::ArchChart LabelledChart(const Arch& a)
{
    ztseg::ArchChart chart = ztseg::ArchChart::Of(a.upper);
    for (int k = 0; k < 16; ++k) {
        const bool has = std::count(a.jaw.teeth.begin(), a.jaw.teeth.end(), chart.fdi[size_t(k)]) > 0;
        chart.slot[size_t(k)] = has ? ztseg::ArchChart::Clicked : ztseg::ArchChart::Missing;
    }
    return chart;
}

std::vector<ztseg::NumberingFinding> Check(const Arch& a, const std::vector<ztseg::CrownTooth>& teeth,
                                           const ztseg::CrownPartitionResult& cut, const ztseg::ArchChart& chart)
{
    ztseg::ArchCheckInput in;
    in.jaw = a.jaw.jaw.get();
    in.graph = a.graph.get();
    in.teeth = &teeth;
    in.cut = &cut;
    in.chart = chart;
    return ztseg::CheckArch(in);
}

std::string Describe(const std::vector<ztseg::NumberingFinding>& findings)
{
    std::string out;
    for (const ztseg::NumberingFinding& f : findings) out += f.log + "\n";
    return out;
}

const std::vector<std::string>& AllArches()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        const std::filesystem::path dir = RealData() / "iosseg-dev";
        if (std::filesystem::exists(dir))
            for (const auto& e : std::filesystem::directory_iterator(dir))
                if (e.path().extension() == ".stl") out.push_back("iosseg-dev/" + e.path().stem().string());
        std::sort(out.begin(), out.end());
        out.push_back("upper_arch_a");
        return out;
    }();
    return names;
}

}  // namespace

// Every real arch numbered as labelled, each crown cut as labelled: nothing
// is said, and the numbers fit as given.
TEST(ArchNumbering, TheNumbersAsLabelledDrawNoFinding)
{
    int seen = 0;
    for (const std::string& name : AllArches()) {
        const Arch* a = LoadArch(name);
        if (!a) continue;
        ++seen;
        SCOPED_TRACE(name);
        const std::vector<ztseg::NumberingFinding> found = Check(*a, a->teeth, a->cut, LabelledChart(*a));
        EXPECT_TRUE(found.empty()) << Describe(found);
        // The third molars the arch lacks left open on the chart, as a
        // technician often leaves them: behind the last molar the scan's rise
        // to the ramus is no crown.
        ztseg::ArchChart open = LabelledChart(*a);
        for (int end : {0, 15})
            if (open.slot[size_t(end)] == ztseg::ArchChart::Missing) open.slot[size_t(end)] = ztseg::ArchChart::Open;
        const std::vector<ztseg::NumberingFinding> openFound = Check(*a, a->teeth, a->cut, open);
        EXPECT_TRUE(openFound.empty()) << "third molars open on the chart:\n" << Describe(openFound);
    }
    if (seen == 0) GTEST_SKIP() << "no labelled real arches at " << RealData();
}

// A tooth left out (marked missing, or passed over on the chart) while its
// crown stands between its neighbours: the crown is named between the two
// cut teeth, with the tooth to ask about; a molar, a premolar, a canine and
// an incisor of an upper and a lower.
TEST(ArchNumbering, ACrownLeftToTheGumIsNamedWithTheToothPassedOver)
{
    struct Row
    {
        const char* arch;
        int tooth;
    };
    const Row rows[] = {{"iosseg-dev/arch_001_U", 16}, {"iosseg-dev/arch_001_U", 24}, {"iosseg-dev/arch_001_U", 13},
                        {"iosseg-dev/arch_036_L", 31}, {"iosseg-dev/arch_036_L", 45}, {"iosseg-dev/arch_036_L", 36},
                        {"iosseg-dev/arch_017_U", 12}, {"upper_arch_a", 22}};
    int seen = 0;
    for (const Row& row : rows) {
        const Arch* a = LoadArch(row.arch);
        if (!a) continue;
        ++seen;
        const auto at = std::find(a->jaw.teeth.begin(), a->jaw.teeth.end(), row.tooth);
        ASSERT_NE(at, a->jaw.teeth.end());
        const int k = int(at - a->jaw.teeth.begin());
        ASSERT_GT(k, 0);
        ASSERT_LT(k + 1, int(a->jaw.teeth.size()));
        for (char mark : {ztseg::ArchChart::Missing, ztseg::ArchChart::Open}) {
            SCOPED_TRACE(std::string(row.arch) + ", " + std::to_string(row.tooth) + (mark ? " marked missing" : " passed over"));
            std::vector<ztseg::CrownTooth> teeth = a->teeth;
            ztseg::CrownPartitionResult cut = a->cut;
            teeth.erase(teeth.begin() + k);
            cut.teeth.erase(cut.teeth.begin() + k);
            for (int& o : cut.owner) o = o == k ? -1 : (o > k ? o - 1 : o);
            ztseg::ArchChart chart = LabelledChart(*a);
            chart.slot[size_t(chart.PositionOf(row.tooth))] = mark;
            const std::vector<ztseg::NumberingFinding> found = Check(*a, teeth, cut, chart);
            ASSERT_EQ(found.size(), 1u) << Describe(found);
            const ztseg::NumberingFinding& f = found.front();
            EXPECT_EQ(f.kind, ztseg::NumberingKind::CrownNotCut);
            EXPECT_EQ(f.other, a->jaw.teeth[size_t(k - 1)]);
            EXPECT_EQ(f.tooth, a->jaw.teeth[size_t(k + 1)]);
            EXPECT_EQ(f.missing, row.tooth);
            const std::string number = std::to_string(row.tooth);
            // A tooth marked missing is never asked whether it was skipped:
            // the chart is to be checked.
            if (mark == ztseg::ArchChart::Missing) {
                EXPECT_NE(f.text.find("牙位 " + number + " 标为缺失，但它似乎还在"), std::string::npos) << f.text;
                EXPECT_EQ(f.text.find("是否漏点了"), std::string::npos) << f.text;
                EXPECT_NE(f.log.find(number + " is marked missing but seems there"), std::string::npos) << f.log;
            } else {
                EXPECT_NE(f.text.find("是否漏点了牙位 " + number), std::string::npos) << f.text;
                EXPECT_NE(f.log.find("was " + number + " skipped?"), std::string::npos) << f.log;
            }
        }
    }
    if (seen == 0) GTEST_SKIP() << "no labelled real arches at " << RealData();
}

// The last crown of a side left to the gum: passed over on the chart it is
// asked about; marked missing (the teeth beyond it missing too) it is named
// as a mark to check, never in silence.
TEST(ArchNumbering, ACrownLeftToTheGumAtTheEndIsNamedAlsoWhenMarkedMissing)
{
    struct Row
    {
        const char* arch;
        bool last;  // the side's last crown in arch order, else its first
    };
    const Row rows[] = {{"iosseg-dev/arch_001_L", false}, {"iosseg-dev/arch_008_L", true}, {"iosseg-dev/arch_036_L", false}};
    int seen = 0;
    for (const Row& row : rows) {
        const Arch* a = LoadArch(row.arch);
        if (!a) continue;
        ++seen;
        const int k = row.last ? int(a->jaw.teeth.size()) - 1 : 0;
        const int tooth = a->jaw.teeth[size_t(k)];
        const int inner = a->jaw.teeth[size_t(row.last ? k - 1 : 1)];
        for (char mark : {ztseg::ArchChart::Missing, ztseg::ArchChart::Open}) {
            SCOPED_TRACE(std::string(row.arch) + ", " + std::to_string(tooth) + (mark ? " marked missing" : " passed over"));
            std::vector<ztseg::CrownTooth> teeth = a->teeth;
            ztseg::CrownPartitionResult cut = a->cut;
            teeth.erase(teeth.begin() + k);
            cut.teeth.erase(cut.teeth.begin() + k);
            for (int& o : cut.owner) o = o == k ? -1 : (o > k ? o - 1 : o);
            ztseg::ArchChart chart = LabelledChart(*a);
            chart.slot[size_t(chart.PositionOf(tooth))] = mark;
            const std::vector<ztseg::NumberingFinding> found = Check(*a, teeth, cut, chart);
            ASSERT_EQ(found.size(), 1u) << Describe(found);
            const ztseg::NumberingFinding& f = found.front();
            EXPECT_EQ(f.kind, ztseg::NumberingKind::CrownBeyondEnd);
            EXPECT_EQ(f.tooth, inner);
            EXPECT_EQ(f.missing, tooth);
            const std::string number = std::to_string(tooth);
            if (mark == ztseg::ArchChart::Missing)
                EXPECT_NE(f.text.find("牙位 " + number + " 标为缺失，但它似乎还在"), std::string::npos) << f.text;
            else
                EXPECT_NE(f.text.find("是否漏点了牙位 " + number), std::string::npos) << f.text;
        }
    }
    if (seen == 0) GTEST_SKIP() << "no labelled real arches at " << RealData();
}

// The crowns numbered as the chart walks them when the technician did not
// mark what the arch lacks: the tooth to mark missing is named, and marking it
// moves every clicked tooth's points onto the tooth its crown is.
TEST(ArchNumbering, NumbersOneToothOffNameTheToothToMarkMissingAndItsMove)
{
    struct Row
    {
        const char* arch;
        std::vector<int> marked;  // what the chart marks missing
        int expected;             // the tooth to mark missing
    };
    const Row rows[] = {
        {"iosseg-dev/arch_001_L", {}, 48},          // the chart starts at 48, the arch at 47
        {"iosseg-dev/arch_036_U", {}, 18},
        {"upper_arch_a", {}, 18},
        {"iosseg-dev/arch_062_U", {18, 28, 23}, 13},  // a canine not there, not marked
        {"iosseg-dev/arch_062_U", {18, 28}, 13},      // both canines: the first named first
    };
    int seen = 0;
    for (const Row& row : rows) {
        const Arch* a = LoadArch(row.arch);
        if (!a) continue;
        ++seen;
        SCOPED_TRACE(row.arch);
        ztseg::ArchChart chart = ztseg::ArchChart::Of(a->upper);
        for (int fdi : row.marked) chart.slot[size_t(chart.PositionOf(fdi))] = ztseg::ArchChart::Missing;
        // The crowns, in arch order, take the positions the chart walks.
        std::vector<ztseg::CrownTooth> teeth = a->teeth;
        size_t next = 0;
        for (int k = 0; k < 16 && next < teeth.size(); ++k)
            if (chart.slot[size_t(k)] != ztseg::ArchChart::Missing) {
                teeth[next++].id = chart.fdi[size_t(k)];
                chart.slot[size_t(k)] = ztseg::ArchChart::Clicked;
            }
        ASSERT_EQ(next, teeth.size());
        const std::vector<ztseg::NumberingFinding> found = Check(*a, teeth, a->cut, chart);
        const auto off = std::find_if(found.begin(), found.end(),
                                      [](const auto& f) { return f.kind == ztseg::NumberingKind::NumbersOff; });
        ASSERT_NE(off, found.end()) << Describe(found);
        EXPECT_EQ(off->missing, row.expected) << off->log;
        EXPECT_EQ(off->step, 1);
        const std::string number = std::to_string(row.expected);
        EXPECT_NE(off->text.find("牙位 " + number + " 是否缺失"), std::string::npos) << off->text;
        EXPECT_NE(off->log.find("is " + number + " missing?"), std::string::npos) << off->log;
        // Marking it missing: each clicked tooth from it on passes its points
        // to the next tooth on the chart, which lands every crown on its own
        // number up to the next tooth the arch lacks and the chart does not
        // mark.
        const std::map<int, int> moves = ztseg::MovesForMissing(chart, row.expected);
        ASSERT_FALSE(moves.empty());
        int nextLacking = 16;
        for (int k = chart.PositionOf(row.expected) + 1; k < 16 && nextLacking == 16; ++k) {
            const int f = chart.fdi[size_t(k)];
            if (std::count(a->jaw.teeth.begin(), a->jaw.teeth.end(), f) == 0 &&
                std::count(row.marked.begin(), row.marked.end(), f) == 0)
                nextLacking = k;
        }
        int right = 0;
        for (size_t k = 0; k < teeth.size(); ++k) {
            const auto m = moves.find(teeth[k].id);
            const int after = m == moves.end() ? teeth[k].id : m->second;
            right += after == a->jaw.teeth[k];
            if (chart.PositionOf(a->jaw.teeth[k]) < nextLacking) {
                EXPECT_EQ(after, a->jaw.teeth[k]) << "the crown of " << a->jaw.teeth[k];
            }
        }
        EXPECT_GT(right, int(std::count_if(teeth.begin(), teeth.end(), [&](const ztseg::CrownTooth& t) {
                      return std::count(a->jaw.teeth.begin(), a->jaw.teeth.end(), t.id) &&
                             t.id == a->jaw.teeth[size_t(&t - teeth.data())];
                  })));
    }
    if (seen == 0) GTEST_SKIP() << "no labelled real arches at " << RealData();
}

// One click that missed the scan, the next (meant for the neighbour, at the
// contact the two share) taken in its place: every tooth from it on holds
// two points at one contact. The first of them is named, once, from the
// first tooth of the arch or from its middle.
TEST(ArchNumbering, AMissedClickNamesTheFirstToothWhosePointsLieAtOneSpot)
{
    int seen = 0;
    for (const char* name : {"iosseg-dev/arch_001_U", "iosseg-dev/arch_036_L", "upper_arch_a"}) {
        const Arch* a = LoadArch(name);
        if (!a) continue;
        ++seen;
        for (size_t from : {size_t(0), a->teeth.size() / 2}) {
            SCOPED_TRACE(std::string(name) + " from " + std::to_string(a->teeth[from].id));
            std::vector<ztseg::CrownTooth> teeth = a->teeth;
            ztseg::ArchChart chart = LabelledChart(*a);
            // Each tooth from `from` on: its own second point, then the next
            // one's first; the last, left with one point, is not clicked.
            for (size_t k = from; k + 1 < teeth.size(); ++k)
                teeth[k].clicks = {a->teeth[k].clicks[1], a->teeth[k + 1].clicks[0]};
            chart.slot[size_t(chart.PositionOf(teeth.back().id))] = ztseg::ArchChart::Open;
            teeth.pop_back();
            ztseg::CrownPartitionResult cut = a->cut;
            cut.teeth.pop_back();
            for (int& o : cut.owner)
                if (o >= int(teeth.size())) o = -1;
            const std::vector<ztseg::NumberingFinding> found = Check(*a, teeth, cut, chart);
            std::vector<int> named;
            for (const ztseg::NumberingFinding& f : found)
                if (f.kind == ztseg::NumberingKind::PointsTogether) named.push_back(f.tooth);
            EXPECT_EQ(named, std::vector<int>{teeth[from].id}) << Describe(found);
        }
    }
    if (seen == 0) GTEST_SKIP() << "no labelled real arches at " << RealData();
}

// The move of the points when a tooth is marked missing, on charts made by
// hand: each clicked tooth from it on passes its points to the next position
// not marked missing; none when the last would fall off the chart; none for
// a tooth the chart does not have.
TEST(ArchNumbering, MarkingAToothMissingMovesEachTeethsPointsOnePlaceOn)
{
    const auto chart = [](std::vector<int> clicked, std::vector<int> missing) {
        ztseg::ArchChart c = ztseg::ArchChart::Of(false);
        for (int f : clicked) c.slot[size_t(c.PositionOf(f))] = ztseg::ArchChart::Clicked;
        for (int f : missing) c.slot[size_t(c.PositionOf(f))] = ztseg::ArchChart::Missing;
        return c;
    };
    struct Row
    {
        const char* name;
        ztseg::ArchChart chart;
        int missing;
        std::map<int, int> moves;
    };
    const std::vector<Row> rows{
        {"from the first", chart({48, 47, 46}, {}), 48, {{48, 47}, {47, 46}, {46, 45}}},
        {"from the middle", chart({47, 46, 45, 44}, {48}), 46, {{46, 45}, {45, 44}, {44, 43}}},
        {"over a tooth marked missing", chart({46, 44, 43}, {48, 47, 45}), 46, {{46, 44}, {44, 43}, {43, 42}}},
        {"an open position passed over", chart({46, 44}, {48, 47}), 46, {{46, 45}, {44, 43}}},
        {"no room at the end", chart({35, 36, 37, 38}, {}), 35, {}},
        {"not on the chart", chart({46}, {}), 18, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ztseg::MovesForMissing(row.chart, row.missing), row.moves);
    }
}

// Clicks on a ball and on a flat plate, as on fourteen teeth of an arch: no
// "crown" is reported cut there without a finding that names it.
TEST(ArchNumbering, ABallOrAPlateGivesNoCrownReportedCut)
{
    struct Row
    {
        const char* name;
        ZtMesh mesh;
    };
    std::vector<Row> rows;
    rows.push_back({"ball", fixtures::Sphere(30.0, 120, 240)});
    {
        ZtMesh plate;
        fixtures::MakeGrid(plate, 90, 0.8, 0.0, -36.0, -36.0);
        rows.push_back({"plate", std::move(plate)});
    }
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        ZtJaw jaw;
        jaw.CopyGeometry(row.mesh);
        jaw.SetUp(true);
        jaw.BuildTopology();
        const auto graph = ztseg::BuildCrownGraph(jaw, std::make_shared<const ZtMeshParameters>(jaw));
        ASSERT_TRUE(graph);
        // Fourteen "teeth" along a U of a real arch's size, looked at from
        // above (the ball's top, the plate's face), two points each.
        const ZtVector view(0, 0, -1);
        std::vector<ztseg::CrownTooth> teeth;
        const auto on = [&](double angle) {
            const ZtPoint p(22.0 * std::cos(angle), 22.0 * std::sin(angle), 60.0);
            std::vector<ZtPoint> hits;
            std::vector<int> faces;
            if (!jaw.IntersectMeshWithLine(ZtLine(p, view), hits, faces) || faces.empty()) return -1;
            return jaw.GetFaceVtx(faces.front())[0];
        };
        for (int k = 0; k < 14; ++k) {
            const double a0 = M_PI * (0.05 + 0.9 * k / 14.0), a1 = M_PI * (0.05 + 0.9 * (k + 1) / 14.0);
            ztseg::CrownTooth t;
            t.id = ChartPositionToTooth(k + 1);
            t.clicks = {on(a0), on(a1)};
            ASSERT_GE(t.clicks[0], 0);
            ASSERT_GE(t.clicks[1], 0);
            t.view = view;
            teeth.push_back(t);
        }
        const ztseg::CrownPartitionResult cut = ztseg::PartitionCrowns(jaw, *graph, teeth);
        ztseg::ArchCheckInput in;
        in.jaw = &jaw;
        in.graph = graph.get();
        in.teeth = &teeth;
        in.cut = &cut;
        in.chart = ztseg::ArchChart::Of(true);
        for (const ztseg::CrownTooth& t : teeth) in.chart.slot[size_t(in.chart.PositionOf(t.id))] = ztseg::ArchChart::Clicked;
        const std::vector<ztseg::NumberingFinding> found = ztseg::CheckArch(in);
        for (size_t k = 0; k < teeth.size(); ++k) {
            if (cut.teeth[k].status != ztseg::CrownStatus::Cut) continue;
            const bool named = std::any_of(found.begin(), found.end(), [&](const ztseg::NumberingFinding& f) {
                return f.kind == ztseg::NumberingKind::NotACrown && f.tooth == teeth[k].id;
            });
            EXPECT_TRUE(named) << "tooth " << teeth[k].id << " reported cut";
        }
    }
}

// Of two teeth whose seeds lie on one crown, the one whose own crown lies
// elsewhere yields: on its outer side the next clicked tooth leaves a
// crown's room, on the other's it sits against the crown; at the end of the
// arch the tooth without a neighbour beyond yields when the other sits
// snug; two crowns apart are no shared crown.
TEST(SharedCrown, TheToothWhoseOwnCrownLiesElsewhereYields)
{
    // Teeth along a line, 8 mm apart, each clicked at its two contacts
    // unless a row moves a tooth onto another's contacts.
    const auto frames = [](std::vector<double> middles) {
        std::vector<ztseg::internal::ToothFrame> out;
        for (double m : middles) {
            ztseg::internal::ToothFrame f = ztseg::internal::MakeToothFrame(ZtPoint(m - 4, 0, 0), ZtPoint(m + 4, 0, 0),
                                                                              ZtVector(0, 0, -1));
            out.push_back(f);
        }
        return out;
    };
    struct Row
    {
        const char* name;
        std::vector<double> middles;  // per tooth in arch order: the middle of its points
        int j, k;
        int yields;
    };
    const std::vector<Row> rows{
        // 0 1 2 3 at 0 8 16 24; tooth 1 clicked on tooth 2's crown (at 16).
        {"the earlier tooth on the later one's crown", {0, 16, 16, 24}, 1, 2, 1},
        // tooth 2 clicked on tooth 1's crown (at 8).
        {"the later tooth on the earlier one's crown", {0, 8, 8, 24}, 1, 2, 2},
        // the first tooth clicked on the second's crown, the third snug.
        {"the end tooth on its neighbour's crown", {8, 8, 16}, 0, 1, 0},
        {"the end tooth's neighbour on its crown", {0, 0, 16}, 0, 1, 1},
        {"two crowns apart", {0, 8, 16}, 0, 1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ztseg::internal::YieldingTooth(frames(row.middles), row.j, row.k), row.yields);
    }
}

// At the click that fixes a side, two points are "at one spot" only for a
// share of the tooth's width: a preview that also took a neighbour's crown
// (a canine beside a closed extraction space) does not make two points a
// tooth's width apart look like one.
TEST(PointsTogether, AtAClickTheToothsKindBoundsItsWidth)
{
    struct Row
    {
        const char* name;
        int fdi;
        bool upper;
        double previewed;  // the preview's width (mm)
        double apart;      // how far the points are apart (mm)
        bool together;
    };
    const Row rows[] = {
        {"a canine's own contacts, its preview two crowns wide", 23, true, 16.0, 4.7, false},
        {"a canine's own contacts, its preview its own", 23, true, 8.0, 4.7, false},
        {"one spot, its preview two crowns wide", 23, true, 16.0, 1.0, true},
        {"one spot on a small preview", 41, false, 5.0, 1.2, true},
        {"a lower incisor's contacts", 41, false, 9.0, 4.5, false},
        {"a molar's contacts", 36, false, 11.0, 9.5, false},
    };
    const ZtVector view(0, 0, 1);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        double apart = 0;
        // The points apart across the view, and along it (which does not count).
        EXPECT_EQ(ztseg::PointsTogetherAtClick(ZtPoint(0, 0, 0), ZtPoint(r.apart, 0, 3), view, r.previewed, r.fdi, r.upper,
                                               false, apart),
                  r.together);
        EXPECT_NEAR(apart, r.apart, 1e-9);
    }
}
