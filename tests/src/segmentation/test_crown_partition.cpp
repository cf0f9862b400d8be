// The crowns of a jaw as one partition (CrownPartition.h): every tooth gets
// one crown that the crown cut takes, no two crowns share a face, the crowns
// hold still when a click moves a fraction of a millimetre, and a tooth the
// partition cannot cut as clicked says why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "CrownFill.h"
#include "CrownPartition.h"
#include "JawGen.h"
#include "PageClicks.h"
#include "ToothCutAccuracy.h"
#include "ZtParameterData.h"
#include "internal/FaceFlood.h"

namespace {

struct Case
{
    toothcut::LabelledJaw jaw;
    std::shared_ptr<const ztseg::CrownGraph> graph;
};

const Case& Generated(bool upper)
{
    static std::map<bool, Case> made;
    auto it = made.find(upper);
    if (it != made.end()) return it->second;
    jawgen::Options o;
    o.triangles = 30000;
    o.seed = 5;
    const jawgen::Jaw gen = jawgen::Generate(upper, o);
    Case& c = made[upper];
    toothcut::MakeLabelledJaw(gen.mesh, gen.labels, upper, c.jaw);
    c.jaw.jaw->BuildTopology();
    c.graph = ztseg::BuildCrownGraph(*c.jaw.jaw, std::make_shared<const ZtMeshParameters>(*c.jaw.jaw));
    return c;
}

std::vector<int> LabelFaces(const toothcut::LabelledJaw& jaw, int fdi)
{
    std::vector<int> out;
    for (int f = 0; f < int(jaw.labels.size()); ++f)
        if (jaw.labels[size_t(f)] == fdi) out.push_back(f);
    return out;
}

std::vector<int> Owned(const ztseg::CrownPartitionResult& r, int k)
{
    std::vector<int> out;
    for (int f = 0; f < int(r.owner.size()); ++f)
        if (r.owner[size_t(f)] == k) out.push_back(f);
    return out;
}

// How the clicks of every tooth are moved off its contacts.
struct Moved
{
    const char* name;
    double shift;   // every click this far along the arch, the same way (mm)
    double beyond;  // each click this far out of its crown along the arch (negative: into it)
};

// The teeth of the jaw as a technician clicks them on the occlusal view.
std::vector<ztseg::CrownTooth> ClickedTeeth(const toothcut::LabelledJaw& jaw, const Moved& moved)
{
    const toothcut::ClickPlanner planner(jaw);
    std::vector<ztseg::CrownTooth> teeth;
    for (int fdi : jaw.teeth) {
        const toothcut::ToothClicks c = planner.ContactClicks(fdi);
        // Each click where the view's ray through the moved point meets the jaw.
        auto click = [&](const ZtPoint& p) { return toothcut::PickVertex(*jaw.jaw, toothcut::ClickRay(p, c.view)); };
        ztseg::CrownTooth t;
        t.id = fdi;
        t.clicks = {click(c.points[0] - c.along * moved.beyond + c.along * moved.shift),
                    click(c.points[1] + c.along * moved.beyond + c.along * moved.shift)};
        t.view = c.view;
        teeth.push_back(t);
    }
    return teeth;
}

// The faces a line encloses as the crown cut fills them from a vertex inside.
std::vector<int> Filled(const ZtMesh& jaw, const ZtCutLine& line, const std::vector<int>& owner, int k)
{
    const auto& border = line.GetBorderVtx();
    for (int f = 0; f < jaw.GetFaceCount(); ++f) {
        if (owner[size_t(f)] != k) continue;
        for (int v : jaw.GetFaceVtx(f))
            if (std::find(border.begin(), border.end(), v) == border.end()) {
                std::vector<int> faces = ztseg::FillCrownFaces(jaw, v, border, ztseg::kCrownBarrier);
                std::sort(faces.begin(), faces.end());
                return faces;
            }
    }
    return {};
}

// The vertex a click lands on when moved `distance` along the surface in
// direction `dir` (the vertex nearest the moved point, seen along the view).
// Where the mesh is coarser than the move, the pick would stay on `v`: the
// click is then moved on, a tenth of a millimetre at a time (up to a
// millimetre), until it lands on another vertex; -1 when it never does.
int MovedClick(const ZtMesh& jaw, int v, const ZtVector& dir, double distance, const ZtVector& view)
{
    for (double d = distance; d <= 1.0 + 1e-9; d += 0.1)
        if (const int picked = toothcut::PickVertex(jaw, toothcut::ClickRay(jaw.GetPos(v) + dir * d, view)); picked != v)
            return picked;
    return -1;
}

}  // namespace

class CrownPartitionMoved : public testing::TestWithParam<Moved>
{
};

// Clicks at the contacts, every one moved the same way along the arch (a new
// user's clicks), or out of or into their crowns: every tooth gets a line the
// crown cut takes, no two crowns share a face, the run two neighbours share
// is marked adjacent on both lines, each crown is one piece that holds its
// seed and no other tooth's, and each is its labelled crown.
TEST_P(CrownPartitionMoved, EveryCrownIsCutAloneAndWhole)
{
    for (bool upper : {true, false}) {
        SCOPED_TRACE(upper ? "upper" : "lower");
        const Case& c = Generated(upper);
        const toothcut::LabelledJaw& jaw = c.jaw;
        const std::vector<ztseg::CrownTooth> teeth = ClickedTeeth(jaw, GetParam());
        const ztseg::CrownPartitionResult cut = ztseg::PartitionCrowns(*jaw.jaw, *c.graph, teeth);
        ASSERT_EQ(cut.teeth.size(), teeth.size());
        std::vector<int> cover(size_t(jaw.jaw->GetFaceCount()), 0);
        std::map<int, int> adjacentOn;
        for (size_t k = 0; k < teeth.size(); ++k) {
            const int fdi = jaw.teeth[k];
            SCOPED_TRACE(fdi);
            const ztseg::CrownToothResult& tooth = cut.teeth[k];
            ASSERT_EQ(tooth.status, ztseg::CrownStatus::Cut) << ztseg::CrownStatusName(tooth.status);
            const ZtCutLine& line = tooth.line;
            ASSERT_GE(line.Size(), 3);
            const std::set<int> distinct(line.GetBorderVtx().begin(), line.GetBorderVtx().end());
            EXPECT_EQ(int(distinct.size()), line.Size()) << "no point twice";
            for (int i = 0; i < line.Size(); ++i)
                EXPECT_GE(jaw.jaw->GetEdgeIdFromVertex(line.GetIdByIndex(i), line.GetIdByIndex((i + 1) % line.Size())), 0);
            // The crown the cut fills is the crown the partition gave.
            const std::vector<int> owned = Owned(cut, int(k));
            EXPECT_EQ(Filled(*jaw.jaw, line, cut.owner, int(k)), owned);
            for (int f : owned) ++cover[size_t(f)];
            EXPECT_GT(toothcut::Dice(LabelFaces(jaw, fdi), owned), 0.9);
            for (int i : line.GetAdjacentPointIdx()) ++adjacentOn[line.GetIdByIndex(i)];
            // One piece, holding its core; no seed vertex of another tooth
            // lies inside it.
            std::vector<char> in(size_t(jaw.jaw->GetFaceCount()), 0);
            for (int f : owned) in[size_t(f)] = 1;
            EXPECT_EQ(ztseg::internal::FacePieces(*jaw.jaw, in).size(), 1u);
            ASSERT_GE(tooth.core, 0);
            for (int f : jaw.jaw->GetVertexFaceIds(tooth.core)) EXPECT_TRUE(in[size_t(f)]) << "the core inside";
            for (size_t j = 0; j < teeth.size(); ++j) {
                if (j == k) continue;
                for (int v : cut.teeth[j].seed) {
                    const auto faces = jaw.jaw->GetVertexFaceIds(v);
                    EXPECT_FALSE(std::all_of(faces.begin(), faces.end(), [&](int f) { return in[size_t(f)] != 0; }))
                        << "the seed vertex " << v << " of tooth " << jaw.teeth[j];
                }
            }
        }
        EXPECT_EQ(*std::max_element(cover.begin(), cover.end()), 1) << "no face in two crowns";
        ASSERT_FALSE(adjacentOn.empty()) << "neighbours share their contacts";
        for (const auto& [v, lines] : adjacentOn) EXPECT_GE(lines, 2) << "vertex " << v;
    }
}

INSTANTIATE_TEST_SUITE_P(Clicks, CrownPartitionMoved,
                         testing::Values(Moved{"AtTheContacts", 0, 0}, Moved{"ShiftedAlong", 2.0, 0},
                                         Moved{"ShiftedBack", -2.0, 0}, Moved{"Beyond", 0, 2.5},
                                         Moved{"Inside", 0, -1.0}),
                         [](const testing::TestParamInfo<Moved>& info) { return std::string(info.param.name); });

// Every tooth's two clicks moved into the crown and across the arch, the one
// to the cheek and the other to the tongue (a pointer placed off, zoomed out,
// so that the line between them turns across the crown): every crown is
// still its labelled crown, the cusps on both sides of a premolar's groove.
TEST(CrownPartition, ClicksTurnedAcrossTheCrownStillTakeItWhole)
{
    for (bool upper : {true, false}) {
        SCOPED_TRACE(upper ? "upper" : "lower");
        const Case& c = Generated(upper);
        const toothcut::LabelledJaw& jaw = c.jaw;
        const toothcut::ClickPlanner planner(jaw);
        std::vector<ztseg::CrownTooth> teeth;
        for (int fdi : jaw.teeth) {
            const toothcut::ToothClicks t = planner.ContactClicks(fdi);
            const ZtVector across = (t.view.Normalized() * t.along).Normalized();
            const auto click = [&](const ZtPoint& p) { return toothcut::PickVertex(*jaw.jaw, toothcut::ClickRay(p, t.view)); };
            // 2 mm across and 1.5 mm into the crown: each click 2.5 mm off.
            teeth.push_back({fdi,
                             {click(t.points[0] + across * 2.0 + t.along * 1.5), click(t.points[1] - across * 2.0 - t.along * 1.5)},
                             t.view});
        }
        const ztseg::CrownPartitionResult cut = ztseg::PartitionCrowns(*jaw.jaw, *c.graph, teeth);
        for (size_t k = 0; k < teeth.size(); ++k) {
            EXPECT_EQ(cut.teeth[k].status, ztseg::CrownStatus::Cut) << jaw.teeth[k];
            EXPECT_GT(toothcut::Dice(LabelFaces(jaw, jaw.teeth[k]), Owned(cut, int(k))), 0.9) << jaw.teeth[k];
        }
    }
}

// One click moved a fraction of a millimetre, in eight directions on the
// surface (a little further where the mesh is coarser than that: the click
// always lands on another vertex): the crowns of the other teeth stay
// as they were, and the tooth whose click moved changes little.
TEST(CrownPartition, AClickMovedAFractionOfAMillimetreChangesNoOtherTooth)
{
    const Case& c = Generated(true);
    const toothcut::LabelledJaw& jaw = c.jaw;
    const std::vector<ztseg::CrownTooth> teeth = ClickedTeeth(jaw, {"", 0, 0});
    const ztseg::CrownPartitionResult before = ztseg::PartitionCrowns(*jaw.jaw, *c.graph, teeth);
    const ZtVector view = teeth.front().view.Normalized();
    ZtVector u = std::fabs(view.x) < 0.9 ? ZtVector(1, 0, 0) : ZtVector(0, 1, 0);
    u = (u - view * (u % view)).Normalized();
    const ZtVector w = (view * u).Normalized();
    for (size_t k : {size_t(1), teeth.size() / 2}) {
        for (int d = 0; d < 8; ++d) {
            SCOPED_TRACE("tooth " + std::to_string(jaw.teeth[k]) + ", direction " + std::to_string(d));
            const double angle = d * M_PI / 4;
            std::vector<ztseg::CrownTooth> moved = teeth;
            const int was = moved[k].clicks[1];
            const int v = MovedClick(*jaw.jaw, was, u * std::cos(angle) + w * std::sin(angle), 0.3, view);
            ASSERT_GE(v, 0) << "the click moved within a millimetre";
            ASSERT_NE(v, was) << "the click moved";
            moved[k].clicks[1] = v;
            const ztseg::CrownPartitionResult after = ztseg::PartitionCrowns(*jaw.jaw, *c.graph, moved);
            for (size_t j = 0; j < teeth.size(); ++j) {
                const double dice = toothcut::Dice(Owned(before, int(j)), Owned(after, int(j)));
                if (j == k) {
                    EXPECT_GT(dice, 0.97);
                }
                else EXPECT_GT(dice, 0.995) << "tooth " << jaw.teeth[j];
            }
        }
    }
}

// The last tooth of the arch clicked well inside its far end (a free end has
// no contact to click): its crown is still taken whole.
TEST(CrownPartition, AFreeEndClickedInsideTheLastCrownStillTakesItsFarEnd)
{
    const Case& c = Generated(true);
    const toothcut::LabelledJaw& jaw = c.jaw;
    const toothcut::ClickPlanner planner(jaw);
    std::vector<ztseg::CrownTooth> teeth = ClickedTeeth(jaw, {"", 0, 0});
    // The first tooth in arch order is the last of its quadrant: its first
    // click is its free end, moved 3 mm into the crown.
    const toothcut::ToothClicks clicks = planner.ContactClicks(jaw.teeth.front());
    const int v = toothcut::PickVertex(*jaw.jaw, toothcut::ClickRay(clicks.points[0] + clicks.along * 3.0, clicks.view));
    ASSERT_GE(v, 0);
    teeth.front().clicks[0] = v;
    const ztseg::CrownPartitionResult cut = ztseg::PartitionCrowns(*jaw.jaw, *c.graph, teeth);
    EXPECT_GT(toothcut::Dice(LabelFaces(jaw, jaw.teeth.front()), Owned(cut, 0)), 0.9);
}

// What the partition says of a tooth it cannot cut as clicked, the other
// teeth cut all the same: both points on another tooth's crown; two points
// farther apart than any tooth is wide; fewer than two points; a point on
// the gum far below the crown (the crown is cut, the point named).
TEST(CrownPartition, ATeethClickedWronglyIsNamedWithWhatIsWrong)
{
    const Case& c = Generated(true);
    const toothcut::LabelledJaw& jaw = c.jaw;
    const std::vector<ztseg::CrownTooth> good = ClickedTeeth(jaw, {"", 0, 0});
    const size_t k = 4, neighbour = 3;
    // A point on the gum: 8 mm rootward of the tooth's middle, on the buccal side.
    const ZtPoint a = jaw.jaw->GetPos(good[k].clicks[0]), b = jaw.jaw->GetPos(good[k].clicks[1]);
    const ZtVector view = good[k].view.Normalized();
    const ZtPoint middle = ScalePoint(a + b, 0.5);
    ZtVector outward = middle - jaw.jaw->GetBaryCentre();
    outward -= view * (outward % view);
    outward.Normalize();
    int gumVertex = -1;
    {
        std::vector<ZtPoint> hits;
        std::vector<int> faces;
        if (jaw.jaw->IntersectMeshWithLine(ZtLine(middle + view * 8.0 + outward * 20.0, -outward), hits, faces))
            gumVertex = jaw.jaw->GetFaceVtx(faces.front())[0];
    }
    ASSERT_GE(gumVertex, 0);
    ASSERT_EQ(jaw.labels[size_t(jaw.jaw->GetVertexFaceIds(gumVertex)[0])], 0) << "the fixture's point lies on the gum";

    struct Row
    {
        const char* name;
        std::function<void(std::vector<ztseg::CrownTooth>&)> change;
        ztseg::CrownStatus status;
        int other;     // the index named, -1 none
        int gumClick;  // the point named on the gum, -1 none
    };
    const std::vector<Row> rows{
        {"both points on the neighbour's crown", [&](auto& t) { t[k].clicks = t[neighbour].clicks; },
         ztseg::CrownStatus::ClicksOnOtherCrown, int(neighbour), -1},
        {"points across the arch", [&](auto& t) { t[k].clicks[1] = t[t.size() - 1 - k].clicks[1]; },
         ztseg::CrownStatus::ClicksTooFarApart, -1, -1},
        {"one point", [&](auto& t) { t[k].clicks.resize(1); }, ztseg::CrownStatus::NoClicks, -1, -1},
        {"a point on the gum", [&](auto& t) { t[k].clicks[1] = gumVertex; }, ztseg::CrownStatus::Cut, -1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<ztseg::CrownTooth> teeth = good;
        row.change(teeth);
        const ztseg::CrownPartitionResult cut = ztseg::PartitionCrowns(*jaw.jaw, *c.graph, teeth);
        EXPECT_EQ(cut.teeth[k].status, row.status) << ztseg::CrownStatusName(cut.teeth[k].status);
        EXPECT_EQ(cut.teeth[k].other, row.other);
        EXPECT_EQ(cut.teeth[k].gumClick, row.gumClick);
        // Every other tooth is cut, the one whose points were taken too; the
        // teeth beyond the neighbours keep their crowns (the neighbours may
        // take a share of a crown no seed holds).
        for (size_t j = 0; j < teeth.size(); ++j) {
            if (j == k) continue;
            EXPECT_EQ(cut.teeth[j].status, ztseg::CrownStatus::Cut) << jaw.teeth[j];
            if (j + 1 < k || j > k + 1) {
                EXPECT_GT(toothcut::Dice(LabelFaces(jaw, jaw.teeth[j]), Owned(cut, int(j))), 0.9) << jaw.teeth[j];
            }
        }
        if (row.status != ztseg::CrownStatus::Cut) {
            EXPECT_TRUE(Owned(cut, int(k)).empty()) << "no silent crown";
        }
    }
}

// A preview solves the neighbourhood of its tooth alone: the tooth's crown
// is the one the whole arch gives it (within a few faces), the other teeth
// are out of its reach.
TEST(CrownPartition, APreviewsNeighbourhoodGivesTheToothTheCrownOfTheWholeArch)
{
    const Case& c = Generated(false);
    const toothcut::LabelledJaw& jaw = c.jaw;
    const std::vector<ztseg::CrownTooth> teeth = ClickedTeeth(jaw, {"", 0, 0});
    const ztseg::CrownPartitionResult whole = ztseg::PartitionCrowns(*jaw.jaw, *c.graph, teeth);
    for (int k : {0, 3, 7}) {
        SCOPED_TRACE(jaw.teeth[size_t(k)]);
        const ztseg::CrownPartitionResult one = ztseg::PartitionCrowns(*jaw.jaw, *c.graph, teeth, {.region = ztseg::CrownRegion::Around(k)});
        EXPECT_EQ(one.teeth[size_t(k)].status, ztseg::CrownStatus::Cut);
        EXPECT_GT(toothcut::Dice(Owned(whole, k), Owned(one, k)), 0.97);
        for (size_t j = 0; j < teeth.size(); ++j)
            if (int(j) != k) {
                EXPECT_EQ(one.teeth[j].status, ztseg::CrownStatus::OutOfReach);
            }
    }
}

// The user stops the solve: nothing is given.
TEST(CrownPartition, ACancelledSolveGivesNothing)
{
    const Case& c = Generated(true);
    const std::vector<ztseg::CrownTooth> teeth = ClickedTeeth(c.jaw, {"", 0, 0});
    int asked = 0;
    const ztseg::CrownPartitionResult cut =
        ztseg::PartitionCrowns(*c.jaw.jaw, *c.graph, teeth, {}, [&] { return ++asked > 1; });
    EXPECT_TRUE(cut.Cancelled());
    EXPECT_EQ(cut.status, ztseg::CrownPartitionStatus::Cancelled);
    EXPECT_GT(asked, 1);
    EXPECT_TRUE(std::all_of(cut.owner.begin(), cut.owner.end(), [](int o) { return o < 0; }));
    for (const ztseg::CrownToothResult& t : cut.teeth) EXPECT_TRUE(t.line.IsEmpty());
}
