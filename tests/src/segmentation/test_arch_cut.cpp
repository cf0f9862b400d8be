// The crowns of a jaw cut out together (ArchCut.h) and lines parted jointly
// (ArchPartition.h): neighbours never share a face, every line is one the
// crown cut takes, and the crowns do not depend on where, within a few
// millimetres, the clicks land.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "ArchCut.h"
#include "ArchPartition.h"
#include "CrownFill.h"
#include "JawGen.h"
#include "PageClicks.h"
#include "ToothCutAccuracy.h"
#include "ZtModel.h"
#include "ZtToothRef.h"
#include "internal/LeastCut.h"

namespace {

const toothcut::LabelledJaw& Generated(bool upper)
{
    static std::map<bool, toothcut::LabelledJaw> made;
    auto it = made.find(upper);
    if (it != made.end()) return it->second;
    jawgen::Options o;
    o.triangles = 30000;
    o.seed = 5;
    const jawgen::Jaw gen = jawgen::Generate(upper, o);
    toothcut::MakeLabelledJaw(gen.mesh, gen.labels, upper, made[upper]);
    return made[upper];
}

std::vector<int> LabelFaces(const toothcut::LabelledJaw& jaw, int fdi)
{
    std::vector<int> out;
    for (int f = 0; f < int(jaw.labels.size()); ++f)
        if (jaw.labels[size_t(f)] == fdi) out.push_back(f);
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
std::vector<ztseg::ArchTooth> ClickedTeeth(const toothcut::LabelledJaw& jaw, const Moved& moved)
{
    const toothcut::ClickPlanner planner(jaw);
    std::vector<ztseg::ArchTooth> teeth;
    ZtVector along0;
    for (int fdi : jaw.teeth) {
        const toothcut::ToothClicks c = planner.ContactClicks(fdi);
        // Each click where the view's ray through the moved point meets the jaw.
        auto click = [&](const ZtPoint& p) {
            const int v = toothcut::PickVertex(*jaw.jaw, toothcut::ClickRay(p, c.view));
            return v >= 0 ? jaw.jaw->GetPos(v) : p;
        };
        ztseg::ArchTooth t;
        t.a = click(c.points[0] - c.along * moved.beyond + c.along * moved.shift);
        t.b = click(c.points[1] + c.along * moved.beyond + c.along * moved.shift);
        t.axis = c.view;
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

}  // namespace

class ArchCutMoved : public testing::TestWithParam<Moved>
{
};

// Clicks at the contacts, every one moved the same way along the arch (a new
// user's clicks), or out of or into their crowns: every tooth gets a line the
// crown cut takes, no two crowns share a face, the run two neighbours share
// is marked adjacent on both lines, and each crown is its labelled crown.
TEST_P(ArchCutMoved, EveryCrownIsCutAloneAndWhole)
{
    for (bool upper : {true, false}) {
        SCOPED_TRACE(upper ? "upper" : "lower");
        const toothcut::LabelledJaw& jaw = Generated(upper);
        const std::vector<ztseg::ArchTooth> teeth = ClickedTeeth(jaw, GetParam());
        const ztseg::ArchCutResult cut = ztseg::CutArch(*jaw.jaw, {}, teeth);
        ASSERT_EQ(cut.lines.size(), teeth.size());
        std::vector<int> cover(size_t(jaw.jaw->GetFaceCount()), 0);
        std::map<int, int> adjacentOn;
        for (size_t k = 0; k < teeth.size(); ++k) {
            const int fdi = jaw.teeth[k];
            SCOPED_TRACE(fdi);
            const ZtCutLine& line = cut.lines[k];
            ASSERT_GE(line.Size(), 3);
            const std::set<int> distinct(line.GetBorderVtx().begin(), line.GetBorderVtx().end());
            EXPECT_EQ(int(distinct.size()), line.Size()) << "no point twice";
            for (int i = 0; i < line.Size(); ++i)
                EXPECT_GE(jaw.jaw->GetEdgeIdFromVertex(line.GetIdByIndex(i), line.GetIdByIndex((i + 1) % line.Size())), 0);
            // The crown the cut fills is the crown the cut found.
            const std::vector<int> filled = Filled(*jaw.jaw, line, cut.owner, int(k));
            std::vector<int> owned;
            for (int f = 0; f < jaw.jaw->GetFaceCount(); ++f)
                if (cut.owner[size_t(f)] == int(k)) owned.push_back(f);
            EXPECT_EQ(filled, owned);
            for (int f : filled) ++cover[size_t(f)];
            EXPECT_GT(toothcut::Dice(LabelFaces(jaw, fdi), owned), 0.9);
            for (int i : line.GetAdjacentPointIdx()) ++adjacentOn[line.GetIdByIndex(i)];
        }
        EXPECT_EQ(*std::max_element(cover.begin(), cover.end()), 1) << "no face in two crowns";
        ASSERT_FALSE(adjacentOn.empty()) << "neighbours share their contacts";
        for (const auto& [v, lines] : adjacentOn) EXPECT_GE(lines, 2) << "vertex " << v;
    }
}

INSTANTIATE_TEST_SUITE_P(Clicks, ArchCutMoved,
                         testing::Values(Moved{"AtTheContacts", 0, 0}, Moved{"ShiftedAlong", 2.5, 0},
                                         Moved{"ShiftedBack", -2.5, 0}, Moved{"Beyond", 0, 2.5},
                                         Moved{"Inside", 0, -2.0}),
                         [](const testing::TestParamInfo<Moved>& info) { return std::string(info.param.name); });

// The last tooth of the arch clicked well inside its far end: with the side
// known to be free the crown is taken whole; with its far side unknown (the
// next tooth may be there, not clicked yet) the column stops short of it.
TEST(ArchCut, AFreeEndClickedInsideTheLastCrownStillTakesItsFarEnd)
{
    const toothcut::LabelledJaw& jaw = Generated(true);
    const toothcut::ClickPlanner planner(jaw);
    std::vector<ztseg::ArchTooth> teeth = ClickedTeeth(jaw, {"", 0, 0});
    // The first tooth in arch order is the last of its quadrant: its first click
    // is its free end.
    // 3.5 mm into the crown, where the view's ray through there meets the surface.
    const toothcut::ToothClicks c = planner.ContactClicks(jaw.teeth.front());
    const int v = toothcut::PickVertex(*jaw.jaw, toothcut::ClickRay(c.points[0] + c.along * 3.5, c.view));
    ASSERT_GE(v, 0);
    teeth.front().a = jaw.jaw->GetPos(v);
    double dice[2];
    for (int free = 0; free < 2; ++free) {
        teeth.front().freeEnds = free ? ztseg::ArchTooth::kFreeWithoutNeighbour : ztseg::ArchTooth::kNoFreeEnd;
        const ztseg::ArchCutResult cut = ztseg::CutArch(*jaw.jaw, {}, teeth, {0});
        std::vector<int> owned;
        for (int f = 0; f < jaw.jaw->GetFaceCount(); ++f)
            if (cut.owner[size_t(f)] == 0) owned.push_back(f);
        dice[free] = toothcut::Dice(LabelFaces(jaw, jaw.teeth.front()), owned);
    }
    EXPECT_GT(dice[1], 0.9);
    EXPECT_GT(dice[1], dice[0] + 0.02);
}

// The occlusal plane of the clicks, whatever view they were clicked in: the
// normal of the plane through every side point, turned the way the views
// look; too few teeth, or teeth in a row, give none.
TEST(ArchCut, TheClicksOfAnArchGiveItsOcclusalPlaneWhateverTheView)
{
    const toothcut::LabelledJaw& jaw = Generated(false);
    std::vector<ztseg::ArchTooth> teeth = ClickedTeeth(jaw, {"", 0, 0});
    const ZtVector view = teeth.front().axis.Normalized();
    ZtVector tilted = view;
    ZtVector side = std::fabs(view.x) < 0.9 ? ZtVector(1, 0, 0) : ZtVector(0, 1, 0);
    side = (side - view * (side % view)).Normalized();
    tilted = (view + side * std::tan(30 * M_PI / 180)).Normalized();
    for (ztseg::ArchTooth& t : teeth) t.axis = tilted;
    ZtVector axis;
    ASSERT_TRUE(ztseg::ArchOcclusalAxis(teeth, axis));
    EXPECT_GT(axis % view, std::cos(8 * M_PI / 180)) << "within a few degrees of the occlusal view";
    const std::vector<ztseg::ArchTooth> two(teeth.begin(), teeth.begin() + 2);
    EXPECT_FALSE(ztseg::ArchOcclusalAxis(two, axis));
}

// A click that is no number, or one at 1e300 (a damaged reference), gives no
// occlusal plane; the other teeth of the arch are still cut, each on its own.
TEST(ArchCut, AClickThatIsNoNumberLeavesTheOtherTeethCut)
{
    const toothcut::LabelledJaw& jaw = Generated(false);
    const std::vector<ztseg::ArchTooth> sound = ClickedTeeth(jaw, {"", 0, 0});
    ASSERT_GE(sound.size(), 4u);
    const ztseg::ArchCutResult soundCut = ztseg::CutArch(*jaw.jaw, {}, sound);
    const double nan = std::nan("");
    const struct
    {
        const char* name;
        ZtPoint a;
        ZtVector axis;
    } rows[] = {
        {"far", ZtPoint(1e300, 0, 0), sound.front().axis},
        {"far and near", ZtPoint(1e300, -1e300, 1e300), sound.front().axis},
        {"not a number", ZtPoint(nan, 0, 0), sound.front().axis},
        {"axis not a number", sound.front().a, ZtVector(nan, nan, nan)},
    };
    for (const auto& r : rows) {
        std::vector<ztseg::ArchTooth> teeth = sound;
        teeth.front().a = r.a;
        teeth.front().axis = r.axis;
        ZtVector axis(7, 7, 7);
        if (!r.a.IsFinite() || r.a.x > 1e200) EXPECT_FALSE(ztseg::ArchOcclusalAxis(teeth, axis)) << r.name;
        const ztseg::ArchCutResult cut = ztseg::CutArch(*jaw.jaw, {}, teeth);
        ASSERT_EQ(cut.lines.size(), teeth.size()) << r.name;
        for (size_t k = 1; k < teeth.size(); ++k) {
            if (soundCut.lines[k].GetBorderVtx().empty()) continue;
            EXPECT_FALSE(cut.lines[k].GetBorderVtx().empty()) << r.name << ": tooth " << k << " still cut";
            for (const ZtPoint& p : cut.lines[k].GetBorderPts()) ASSERT_TRUE(p.IsFinite()) << r.name;
        }
    }
}

// Two lines whose crowns overlap (one reaching well into its neighbour, as
// an outline found for one tooth alone may): after the joint parting they
// share no face, each still holds its reference's points, and the border
// between them runs near the labelled one.
TEST(ArchPartition, OverlappingLinesArePartedBetweenTheirCrowns)
{
    ZtReferenceMgr::GetInstance().Clear();
    const toothcut::LabelledJaw& jaw = Generated(true);
    ZtJaw& m = *jaw.jaw;
    const std::vector<ztseg::ArchTooth> teeth = ClickedTeeth(jaw, {"", 0, 0});
    const ztseg::ArchCutResult cut = ztseg::CutArch(m, {}, teeth);
    const size_t a = 3, b = 4;
    // a's crown grown 1.5 mm into b's.
    std::vector<char> grown(size_t(m.GetFaceCount()), 0);
    std::vector<int> inB;
    for (int f = 0; f < m.GetFaceCount(); ++f) {
        if (cut.owner[size_t(f)] == int(a)) grown[size_t(f)] = 1;
        if (cut.owner[size_t(f)] == int(b)) inB.push_back(f);
    }
    std::set<int> aBorder(cut.lines[a].GetBorderVtx().begin(), cut.lines[a].GetBorderVtx().end());
    for (int f : inB)
        for (int v : m.GetFaceVtx(f))
            for (int w : aBorder)
                if (m.GetPos(v).DistanceToPoint(m.GetPos(w)) < 1.5) grown[size_t(f)] = 1;
    int inside = -1;
    for (int f = 0; f < m.GetFaceCount() && inside < 0; ++f)
        if (cut.owner[size_t(f)] == int(a)) inside = f;
    ZtCutLine lineA(&m, ZtPoint(), ZtVector(0, 0, 1)), lineB = cut.lines[b];
    lineA.SetBorderVtx(ztseg::internal::FaceSetBorder(m, grown, inside));
    lineB.SetOwnerJaw(&m);
    // References: each tooth's mid vertex at its top.
    std::vector<std::unique_ptr<ZtToothRef>> refs;
    for (size_t k : {a, b}) {
        auto ref = std::make_unique<ZtToothRef>(ZtFDI(jaw.teeth[k]), &m);
        ref->SetToothKind(TOOTH_KIND_NORMAL);
        ref->GetMidCurve()->AddRefVtx(m.GetVertex(cut.tops[k]), true);
        refs.push_back(std::move(ref));
    }
    std::vector<ztseg::ArchCrown> crowns{{refs[0].get(), &lineA}, {refs[1].get(), &lineB}};
    const ztseg::ArchPartitionResult parted = ztseg::PartArchJointly(m, crowns, {});
    EXPECT_GT(parted.overlapFaces, 0);
    EXPECT_TRUE(parted.empty.empty());
    std::vector<int> fa, fb;
    for (int f = 0; f < m.GetFaceCount(); ++f) {
        if (parted.owner[size_t(f)] == 0) fa.push_back(f);
        if (parted.owner[size_t(f)] == 1) fb.push_back(f);
    }
    EXPECT_EQ(Filled(m, lineA, parted.owner, 0), fa);
    EXPECT_EQ(Filled(m, lineB, parted.owner, 1), fb);
    std::vector<int> both;
    std::set_intersection(fa.begin(), fa.end(), fb.begin(), fb.end(), std::back_inserter(both));
    EXPECT_TRUE(both.empty());
    EXPECT_GT(toothcut::Dice(LabelFaces(jaw, jaw.teeth[a]), fa), 0.9);
    EXPECT_GT(toothcut::Dice(LabelFaces(jaw, jaw.teeth[b]), fb), 0.9);
}
