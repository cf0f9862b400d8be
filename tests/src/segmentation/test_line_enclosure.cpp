// Whether a crown's line closes round its crown: the crown cut's fill from
// inside the crown keeps to the crown's faces, or leaks over the gum and into
// a neighbour's crown; the partition cuts no crown whose line leaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "CrownGraph.h"
#include "CrownPartition.h"
#include "PageClicks.h"
#include "RealScan.h"
#include "SegFixtures.h"
#include "ToothCutAccuracy.h"
#include "internal/LineEnclosure.h"

using namespace segtest;

namespace {

// A grid of 9 x 9 unit cells; crown 0 on cells [2, 5] x [2, 5], crown 1 on
// [6, 8] x [2, 5], the gum elsewhere (by the face's middle).
struct TwoCrowns
{
    static constexpr int nx = 10;
    ZtModel model;
    ZtJaw* jaw = AddGridJaw(model, Range(nx), Range(nx));
    std::vector<int> owner;
    TwoCrowns()
    {
        for (int f = 0; f < jaw->GetFaceCount(); ++f) {
            ZtPoint c;
            for (int v : jaw->GetFaceVtx(f)) c += jaw->GetPos(v) / 3.0;
            const int i = int(c.x), j = int(c.y);
            owner.push_back(j < 2 || j > 5 || i < 2 ? -1 : i <= 5 ? 0 : 1);
        }
    }
    int FacesOf(int crown) const { return int(std::count(owner.begin(), owner.end(), crown)); }
};

}  // namespace

TEST(LineEnclosure, OnlyALineRoundItsCrownAloneCloses)
{
    TwoCrowns c;
    const int nx = TwoCrowns::nx;
    const std::vector<int> round = BlockLoop(nx, 2, 2, 5, 5);
    // The crown's loop with its left side left out: the crown cut's fill
    // reaches both sides of it and closes the gap by the least cut, which
    // keeps to the crown, so the check (the crown cut's own fill) holds.
    std::vector<int> open;
    for (int v : round)
        if (v % nx != 2 || v / nx == 2) open.push_back(v);
    struct Case
    {
        const char* what;
        std::vector<int> line;
        bool closes;
        bool intoOtherCrown;
        bool overGum;
    };
    const Case cases[] = {
        {"round its crown", round, true, false, false},
        {"within its crown", BlockLoop(nx, 3, 3, 4, 4), true, false, false},
        {"round part of the neighbour too", BlockLoop(nx, 2, 2, 7, 5), false, true, false},
        {"round the gum beside it", BlockLoop(nx, 1, 2, 5, 5), false, false, true},
        {"with a gap the crown cut closes", open, true, false, false},
    };
    for (const Case& k : cases) {
        const ztseg::internal::LineEnclosure e =
            ztseg::internal::CheckLineEncloses(*c.jaw, k.line, Vid(nx, 4, 4), c.owner, 0);
        EXPECT_EQ(e.closes, k.closes) << k.what;
        EXPECT_EQ(e.otherCrowns > 0, k.intoOtherCrown) << k.what;
        EXPECT_EQ(e.gum > 0, k.overGum) << k.what;
        EXPECT_EQ(e.crown, c.FacesOf(0)) << k.what;
    }
    EXPECT_EQ(ztseg::internal::CheckLineEncloses(*c.jaw, round, Vid(nx, 4, 4), c.owner, 0).fill, c.FacesOf(0));
    // No line, a seed off the jaw: nothing closes.
    EXPECT_FALSE(ztseg::internal::CheckLineEncloses(*c.jaw, {}, Vid(nx, 4, 4), c.owner, 0).closes);
    EXPECT_FALSE(ztseg::internal::CheckLineEncloses(*c.jaw, round, -1, c.owner, 0).closes);
}

// On every labelled arch at hand, each tooth clicked at its contacts and
// looked at along the occlusal view or the other way round: a tooth the
// partition calls cut has a line whose crown-cut fill keeps to its crown (a
// line that leaks is refused, its tooth named), and the fill is that crown
// but for a face or two the fill cannot reach.
TEST(LineEnclosure, EveryCutCrownsLineClosesOnEveryArchFromEitherSide)
{
    std::vector<std::filesystem::path> scans = {fixtures::RealScanFile()};
    const std::filesystem::path set = std::filesystem::path(VARNELLO_SHARED_DATA) / "real" / "iosseg-dev";
    if (std::filesystem::is_directory(set))
        for (const auto& e : std::filesystem::directory_iterator(set))
            if (e.path().extension() == ".stl") scans.push_back(e.path());
    std::sort(scans.begin(), scans.end());
    int cut = 0;
    for (const std::filesystem::path& stl : scans) {
        std::filesystem::path labels = stl;
        labels.replace_extension(".fdi");
        toothcut::LabelledJaw jaw;
        std::string error;
        ASSERT_TRUE(toothcut::LoadLabelledJaw(stl.string(), labels.string(), jaw, error)) << error;
        const toothcut::ClickPlanner planner(jaw);
        const auto graph = ztseg::JawCrownGraph(*jaw.jaw);
        ASSERT_TRUE(graph) << stl;
        for (double side : {1.0, -1.0}) {
            std::vector<ztseg::CrownTooth> teeth;
            for (int fdi : jaw.teeth) {
                const toothcut::ToothClicks clicks = planner.ContactClicks(fdi);
                ztseg::CrownTooth t;
                t.id = fdi;
                t.view = clicks.view * side;
                for (const ZtPoint& p : clicks.points)
                    if (const int v = toothcut::PickVertex(*jaw.jaw, toothcut::ClickRay(p, t.view)); v >= 0)
                        t.clicks.push_back(v);
                if (t.clicks.size() == 2) teeth.push_back(t);
            }
            const ztseg::CrownPartitionResult result = ztseg::PartitionCrowns(*jaw.jaw, *graph, teeth);
            for (size_t k = 0; k < teeth.size(); ++k) {
                const ztseg::CrownToothResult& r = result.teeth[k];
                if (r.status != ztseg::CrownStatus::Cut) continue;
                ++cut;
                const ztseg::internal::LineEnclosure e =
                    ztseg::internal::CheckLineEncloses(*jaw.jaw, r.line.GetBorderVtx(), r.core, result.owner, int(k));
                EXPECT_TRUE(e.closes) << stl.filename() << " tooth " << teeth[k].id << " seen from side " << side;
                EXPECT_GE(e.fill, e.crown - 2) << stl.filename() << " tooth " << teeth[k].id;
            }
        }
        ztseg::DropJawCrownGraph(*jaw.jaw);
    }
    EXPECT_GT(cut, 100) << "the arches' teeth were cut";
}
