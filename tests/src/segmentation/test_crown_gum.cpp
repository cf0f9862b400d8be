// The crowns that may hold gum (CrownGum.h): a crown is named by what of it
// lies beyond where its margin should lie, past its points along the arch,
// wider across than its kind or deeper below its top than its kind is tall,
// or outside the crown-outline command's outline; a crown within all of
// them is not, however large its kind.
#include <gtest/gtest.h>

#include <functional>

#include "CrownGum.h"
#include "MeshFixtures.h"

namespace {

// A flat sheet of half-millimetre cells, 30 mm square round the origin.
ZtMesh Sheet() { return fixtures::GridOn(fixtures::Range(61, 0.5, -15.0), fixtures::Range(61, 0.5, -15.0)); }

ZtPoint Middle(const ZtMesh& m, int f)
{
    ZtVector sum;
    for (int v : m.GetFaceVtx(f)) sum += m.GetPos(v).ToVector() / 3.0;
    return ZtPoint(sum.x, sum.y, sum.z);
}

std::vector<int> FacesWhere(const ZtMesh& m, const std::function<bool(const ZtPoint&)>& in)
{
    std::vector<int> out;
    for (int f = 0; f < m.GetFaceCount(); ++f)
        if (in(Middle(m, f))) out.push_back(f);
    return out;
}

int Nearest(const ZtMesh& m, const ZtPoint& p)
{
    int best = 0;
    for (int v = 1; v < m.GetVertexCount(); ++v)
        if (m.GetPos(v).DistanceToPoint(p) < m.GetPos(best).DistanceToPoint(p)) best = v;
    return best;
}

}  // namespace

TEST(CrownGum, ACrownIsNamedByWhatLiesBeyondItsMargin)
{
    const ZtMesh sheet = Sheet();
    // An upper first molar (10 mm along the arch, 11 across, 7.5 tall),
    // its points 10 mm apart along x. Looked at along z, the sheet is its
    // occlusal face; along y, its buccal face, y growing rootward from its top.
    const auto box = [](const ZtPoint& p) { return std::fabs(p.x) < 5 && std::fabs(p.y) < 5; };
    const auto tall = [](const ZtPoint& p) { return std::fabs(p.x) < 5 && p.y > -5 && p.y < 2; };
    struct Case
    {
        const char* name;
        ZtVector rootward;
        std::function<bool(const ZtPoint&)> crown;
        double beyond;  // mm^2 beyond the kind's size
        bool named;
    };
    const Case cases[] = {
        {"a crown within its size", {0, 0, 1}, box, 0, false},
        {"a small fringe beyond it", {0, 0, 1},
         [&](const ZtPoint& p) { return box(p) || (p.x > 5 && p.x < 8 && std::fabs(p.y) < 2); }, 1.5 * 4.0, false},
        {"a flap behind it along the arch", {0, 0, 1},
         [&](const ZtPoint& p) { return box(p) || (p.x > 5 && std::fabs(p.y) < 4); }, 8.5 * 8.0, true},
        {"a sheet on the palate", {0, 0, 1},
         [&](const ZtPoint& p) { return box(p) || (p.y < -5 && std::fabs(p.x) < 5); }, 8 * 10.0, true},
        {"a crown as tall as its kind", {0, 1, 0}, tall, 0, false},
        {"a skirt down into the gum", {0, 1, 0},
         [&](const ZtPoint& p) { return tall(p) || (std::fabs(p.x) < 5 && p.y >= 2); }, 11 * 10.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ztseg::JawCrown crown;
        crown.id = 16;
        crown.fdi = 16;
        crown.a = ZtPoint(-5, 0, 0);
        crown.b = ZtPoint(5, 0, 0);
        crown.rootward = c.rootward;
        crown.faces = FacesWhere(sheet, c.crown);
        const ztseg::CrownGumMeasure m = ztseg::MeasureCrownGum(sheet, crown);
        EXPECT_GT(m.area, 40.0);
        // What lies beyond a margin of its own a millimetre and a half out.
        EXPECT_NEAR(m.beyond, c.beyond, 0.5 * c.beyond + 1e-9);
        const std::vector<ztseg::CrownGumFinding> found = ztseg::CrownsThatMayHoldGum(sheet, {crown});
        ASSERT_EQ(found.size(), c.named ? 1u : 0u);
        if (!c.named) continue;
        EXPECT_EQ(found[0].fdi, 16);
        EXPECT_EQ(ztseg::MayHoldGumTexts(found), "牙位 16 的牙冠可能带有牙龈：请检查其边缘");
        // Marked where it reaches beyond: outside the crown's own box.
        const ZtPoint& w = found[0].where;
        EXPECT_TRUE(std::fabs(w.x) > 5 || std::fabs(w.y) > 5 || w.y > 2) << w.x << " " << w.y;
    }
}

// With the crown-outline command's outline, what lies outside it counts
// too: a crown within its kind's size but twice its outline is named.
TEST(CrownGum, WhatLiesOutsideTheOutlineCounts)
{
    const ZtMesh sheet = Sheet();
    ztseg::JawCrown crown;
    crown.id = crown.fdi = 16;
    crown.a = ZtPoint(-5, 0, 0);
    crown.b = ZtPoint(5, 0, 0);
    crown.rootward = ZtVector(0, 0, 1);
    crown.faces = FacesWhere(sheet, [](const ZtPoint& p) { return std::fabs(p.x) < 5 && std::fabs(p.y) < 5; });
    EXPECT_TRUE(ztseg::CrownsThatMayHoldGum(sheet, {crown}).empty());
    crown.outline = FacesWhere(sheet, [](const ZtPoint& p) { return std::fabs(p.x) < 5 && p.y > -1 && p.y < 5; });
    const ztseg::CrownGumMeasure m = ztseg::MeasureCrownGum(sheet, crown);
    // 10 x 4 mm lies outside the outline, 1 mm of it within the margin.
    EXPECT_NEAR(m.outsideOutline, 10 * 3.0, 4.0);
    EXPECT_EQ(ztseg::CrownsThatMayHoldGum(sheet, {crown}).size(), 1u);
}

// Crowns clicked from their side, on one side of the arch only: the points
// give no occlusal plane, and the crowns are measured along the jaw's own
// occlusal direction, not along the sideways view (along which every crown
// would reach far "below its top").
TEST(CrownGum, CrownsClickedFromTheSideAreMeasuredAlongTheJawsOwnAxis)
{
    const ZtMesh sheet = Sheet();
    const auto& t = sheet.GetFaceVtx(0);
    const ZtVector normal =
        ((sheet.GetPos(t[1]) - sheet.GetPos(t[0])) * (sheet.GetPos(t[2]) - sheet.GetPos(t[0]))).Normalized();
    std::vector<ztseg::CrownTooth> teeth;
    for (int k = 0; k < 2; ++k) {
        ztseg::CrownTooth tooth;
        tooth.id = 46 - k;
        tooth.clicks = {Nearest(sheet, ZtPoint(-10.0 + 8 * k, 0, 0)), Nearest(sheet, ZtPoint(-2.0 + 8 * k, 0, 0))};
        tooth.view = ZtVector(0, 1, 0);
        teeth.push_back(tooth);
    }
    const ZtVector rootward = ztseg::CrownsRootward(sheet, teeth);
    EXPECT_NEAR(rootward % normal, -1.0, 1e-9) << rootward.x << " " << rootward.y << " " << rootward.z;
}
