// Real arches of the development set (../shared/data/real/iosseg-dev), one
// upper and one lower, measured as the accuracy tool's --set measures them:
// the reference page clicked at every crown's contact points, "完成",
// "提取" and "切分", each crown against its labels. Every labelled tooth is
// cut, none refused, none below the set's line (0.90), and each arch's cut
// lines stay within their goal. Skipped where the data are not at hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <filesystem>
#include <string>

#include "ArchSet.h"
#include "MeshFixtures.h"

namespace {

std::filesystem::path DevSet() { return std::filesystem::path(VARNELLO_SHARED_DATA) / "real" / "iosseg-dev"; }

}  // namespace

TEST(AccuracySet, AnUpperAndALowerArchAreCutWholeAtTheirContacts)
{
    struct Arch
    {
        const char* name;
        bool upper;
        int teeth;
    };
    // The upper misses both second molars, the lower has islands beside its crowns.
    const Arch arches[] = {{"arch_004_U", true, 12}, {"arch_036_L", false, 14}};
    for (const Arch& a : arches) {
        SCOPED_TRACE(a.name);
        toothcut::ArchFile file;
        file.name = a.name;
        file.stl = (DevSet() / (std::string(a.name) + ".stl")).string();
        file.fdi = (DevSet() / (std::string(a.name) + ".fdi")).string();
        if (!std::filesystem::exists(file.stl)) GTEST_SKIP() << "no development set at " << DevSet();
        toothcut::LabelledJaw jaw;
        std::string error;
        ASSERT_TRUE(toothcut::LoadLabelledJaw(file.stl, file.fdi, jaw, error)) << error;
        ASSERT_EQ(jaw.jaw->IsUp(), a.upper);
        const toothcut::ArchFigures f = toothcut::MeasureArch(file, jaw, {}, false, 0);
        ASSERT_EQ(int(f.summary.dice.size()), a.teeth);
        EXPECT_EQ(f.summary.uncut, 0) << toothcut::Teeth(f.summary.uncutTeeth);
        EXPECT_EQ(f.summary.refusals, 0);
        for (const auto& [fdi, dice] : f.summary.dice) EXPECT_GE(dice, toothcut::kLowDice) << "tooth " << fdi;
        EXPECT_LE(f.summary.p95, f.goal) << "the cut lines' 95th percentile against the arch's goal";
    }
}

// Upper and lower arches with third molars or last molars at the free ends,
// clicked at the contacts and off them as a technician clicks (a click a
// millimetre inside the contact or 3 mm beyond it with a millimetre of
// jitter, a pointer 2 to 3 mm off on the screen): every labelled tooth is cut, the free-end molars included, which
// means each got a whole reference from its crown ("切分" refuses a tooth
// whose reference lacks its FACC, mid curve or feature points). On the
// arches whose crowns below the set's line hold gum the outline leaves
// out, each of them is named as one that may hold gum at the contacts, and
// no more than one sound crown of the arch is.
TEST(AccuracySet, EveryToothIsCutFreeEndThirdMolarsIncluded)
{
    struct Round
    {
        const char* arch;
        const char* name;
        std::function<void(toothcut::Options&)> set;
        bool named;  // every crown below the line named, at most one sound one
    };
    const auto contacts = [](toothcut::Options&) {};
    const Round rounds[] = {
        {"arch_008_U", "at the contacts", contacts, false},
        {"arch_008_U", "a millimetre inside, jitter 1 mm, seed 3",
         [](toothcut::Options& o) { o.endBand = 1.0, o.jitter = 1.0, o.seed = 3; }, false},
        {"arch_001_L", "3 mm beyond, jitter 1 mm, seed 3",
         [](toothcut::Options& o) { o.beyond = 3.0, o.jitter = 1.0, o.seed = 3; }, false},
        {"arch_062_U", "3 mm beyond, jitter 1 mm, seed 2",
         [](toothcut::Options& o) { o.beyond = 3.0, o.jitter = 1.0, o.seed = 2; }, false},
        {"arch_017_L", "the pointer 2.5 mm off, seed 2", [](toothcut::Options& o) { o.screenOffset = 2.5, o.seed = 2; },
         false},
        // A premolar cut short, whose most buccal vertex is also its most
        // occlusal and its most gingival one: its FACC still gets two points.
        {"arch_006_U", "the pointer 2.5 mm off, seed 1", [](toothcut::Options& o) { o.screenOffset = 2.5, o.seed = 1; },
         false},
        {"arch_017_L", "at the contacts", contacts, false},
        {"arch_017_U", "at the contacts", contacts, true},
        {"arch_026_U", "at the contacts", contacts, true},
        {"arch_026_L", "at the contacts", contacts, true},
    };
    for (const Round& r : rounds) {
        SCOPED_TRACE(std::string(r.arch) + ", " + r.name);
        toothcut::ArchFile file;
        file.name = r.arch;
        file.stl = (DevSet() / (std::string(r.arch) + ".stl")).string();
        file.fdi = (DevSet() / (std::string(r.arch) + ".fdi")).string();
        if (!std::filesystem::exists(file.stl)) GTEST_SKIP() << "no development set at " << DevSet();
        toothcut::LabelledJaw jaw;
        std::string error;
        ASSERT_TRUE(toothcut::LoadLabelledJaw(file.stl, file.fdi, jaw, error)) << error;
        toothcut::Options options;
        r.set(options);
        const toothcut::ArchFigures f = toothcut::MeasureArch(file, jaw, options, false, 0);
        ASSERT_EQ(f.summary.dice.size(), jaw.teeth.size());
        EXPECT_EQ(f.summary.uncut, 0) << toothcut::Teeth(f.summary.uncutTeeth);
        for (const auto& [fdi, dice] : f.summary.dice) EXPECT_GT(dice, 0.0) << "tooth " << fdi << " is not cut";
        if (!r.named) continue;
        int soundNamed = 0;
        for (const auto& [fdi, dice] : f.summary.dice) {
            const bool named =
                std::find(f.summary.gumNamed.begin(), f.summary.gumNamed.end(), fdi) != f.summary.gumNamed.end();
            if (dice < toothcut::kLowDice) EXPECT_TRUE(named) << "tooth " << fdi << " (" << dice << ") is not named";
            else soundNamed += named;
        }
        EXPECT_LE(soundNamed, 1) << "sound crowns named as holding gum";
    }
}

// The set's line counts what its rows hold: the median of the arches' means,
// the worst tooth with its arch, the teeth below the line, the largest p95,
// the teeth not cut and the refusals.
TEST(AccuracySet, TheSetsLineSumsItsArches)
{
    toothcut::ArchFigures a, b, c;
    a.name = "a";
    a.summary.mean = 0.95;
    a.summary.dice = {{11, 0.95}, {12, 0.85}};
    a.summary.p95 = 0.6;
    b.name = "b";
    b.summary.mean = 0.99;
    b.summary.dice = {{31, 0.99}, {32, 0.0}};
    b.summary.uncut = 1;
    b.summary.refusals = 2;
    b.summary.p95 = 1.4;
    c.name = "c";
    c.summary.mean = 0.97;
    c.summary.dice = {{46, 0.97}};
    EXPECT_EQ(toothcut::SetSummaryLine({a, b, c}),
              "set 3 arches: median arch mean 0.970, worst tooth 0.000 (b/32), teeth below 0.90 2 of 5, largest p95 "
              "1.40 mm, not cut 1, refused 2");
    EXPECT_EQ(toothcut::SetSummaryLine({a, b}).substr(0, 36), "set 2 arches: median arch mean 0.970");
}

// A cut line is measured to the labelled boundary's segments: a line along
// the boundary lies at 0 everywhere, a line one cell outside it at a cell
// (its corners at the cell's diagonal), whichever ends of the boundary's
// edges the line's vertices are.
TEST(AccuracySet, ALinesDistanceIsToTheLabelledBoundarysSegments)
{
    const int n = 8;
    const double cell = 0.75;
    ZtMesh grid = fixtures::GridOn(fixtures::Range(n + 1, cell), fixtures::Range(n + 1, cell));
    std::vector<int> labels(size_t(grid.GetFaceCount()), 0);
    for (int f = 0; f < grid.GetFaceCount(); ++f) {
        ZtVector c;
        for (int v : grid.GetFaceVtx(f)) c += grid.GetPos(v).ToVector() / 3.0;
        if (c.x > 2 * cell && c.x < 6 * cell && c.y > 2 * cell && c.y < 6 * cell) labels[size_t(f)] = 11;
    }
    toothcut::LabelledJaw jaw;
    toothcut::MakeLabelledJaw(grid, labels, true, jaw);
    const auto square = [&](int lo, int hi) {
        std::vector<int> loop;
        for (int i = lo; i < hi; ++i) loop.push_back(fixtures::GridId(n, i, lo));
        for (int j = lo; j < hi; ++j) loop.push_back(fixtures::GridId(n, hi, j));
        for (int i = hi; i > lo; --i) loop.push_back(fixtures::GridId(n, i, hi));
        for (int j = hi; j > lo; --j) loop.push_back(fixtures::GridId(n, lo, j));
        return loop;
    };
    const std::vector<double> on = toothcut::BoundaryDistances(jaw, 11, square(2, 6));
    ASSERT_EQ(on.size(), 16u);
    EXPECT_LT(on.back(), 1e-9) << "a line on the boundary";
    const std::vector<double> off = toothcut::BoundaryDistances(jaw, 11, square(1, 7));
    ASSERT_EQ(off.size(), 24u);
    EXPECT_NEAR(off.front(), cell, 1e-9);
    EXPECT_NEAR(off.back(), cell * std::sqrt(2.0), 1e-9) << "a corner, to the square's corner";
    EXPECT_NEAR(toothcut::Percentile(off, 0.5), cell, 1e-9);
    // The goal on such a grid: its crown edges are a cell and a diagonal long.
    EXPECT_GT(toothcut::LineGoal(jaw), cell);
    EXPECT_LT(toothcut::LineGoal(jaw), cell * std::sqrt(2.0));
}
