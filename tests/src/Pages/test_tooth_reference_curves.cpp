// The reference page's curves on the real scan, clicked the way a quick
// technician clicks (2.5 mm beyond the contacts and 2 mm astray, zoomed
// out): every curve the page draws for a tooth lies on the jaw. The FACC and
// mid curves follow surface paths; the tooth side's outline, a planar ring
// round the crown whose column the crown-outline command keeps, is drawn
// where that column meets the jaw, not floating over the gum.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <filesystem>

#include "PageClicks.h"
#include "RealScan.h"
#include "ReferenceStuff.h"
#include "ToothCutAccuracy.h"
#include "ToothReferencePage.h"
#include "ToothSideGeometry.h"
#include "ZtAuxObjects.h"
#include "ZtModelEntities.h"
#include "ZtNurbsCurve.h"
#include "ZtTriangleTree.h"

namespace fs = std::filesystem;

namespace {

// The farthest of the points from the jaw's surface.
double FarthestOff(const ZtMesh& jaw, const ZtTriangleTree& tree, const std::vector<ZtPoint>& points)
{
    double worst = 0;
    for (const ZtPoint& p : points) {
        ZtTriangleTree::Nearest n;
        tree.FindNearest(jaw, p, n);
        worst = std::max(worst, std::sqrt(n.dist2));
    }
    return worst;
}

}  // namespace

TEST(ReferenceCurves, EveryCurveOfTheRealScansTeethLiesOnTheJaw)
{
    const fs::path stl = fixtures::RealScanFile();
    if (!fs::exists(stl)) GTEST_SKIP() << "no real scan";
    toothcut::LabelledJaw jaw;
    std::string error;
    ASSERT_TRUE(toothcut::LoadLabelledJaw(stl.string(), fs::path(stl).replace_extension(".fdi").string(), jaw, error))
        << error;
    const toothcut::ClickPlanner planner(jaw);
    toothcut::PageClicker clicker(*jaw.jaw, true);
    const ZtJaw& onPage = clicker.Jaw();
    const ZtTriangleTree tree(onPage);
    toothcut::Options rough;
    rough.beyond = 2.5;
    rough.jitter = 2.0;
    rough.seed = 1;
    constexpr double kOnJaw = 0.3;  // mm: a tube's own radius is about this
    int incisors = 0;
    for (int fdi : jaw.teeth) {
        const toothcut::PageToothResult clicked = clicker.ClickTooth(planner.ContactClicks(fdi, rough));
        ASSERT_TRUE(clicked.sideFixed) << fdi;
        ReferenceStuff* display = clicker.Page().FindStuff(fdi);
        ASSERT_NE(display, nullptr) << fdi;
        incisors += fdi % 10 <= 2;
        EXPECT_LT(FarthestOff(onPage, tree, display->GetFaccTube()->GetPoints()), kOnJaw) << fdi << " FACC";
        EXPECT_LT(FarthestOff(onPage, tree, display->GetMidTube()->GetPoints()), kOnJaw) << fdi << " mid curve";
        EXPECT_LT(FarthestOff(onPage, tree, clicked.preview.GetBorderPts()), kOnJaw) << fdi << " cut preview";

        // The side outline while a side point is dragged: on the jaw, and
        // inside the column of the ring it stands for (seen along the axis,
        // within the ring or on it).
        display->UpdateEditDisplay(MARKER_SIDE);
        const std::vector<ZtPoint>& side = display->GetSideCurve()->GetPoints();
        ASSERT_FALSE(side.empty()) << fdi;
        EXPECT_LT(FarthestOff(onPage, tree, side), kOnJaw) << fdi << " tooth side";
        const ZtToothRef& ref = *display->GetToothRef();
        ztgeom::ZtToothCutInfo frame;
        ASSERT_TRUE(ztseg::GetToothCutInfoByToothSide(ref, frame));
        const ZtVector u = frame.side.Normalized(), v = (frame.axis * u).Normalized();
        const auto flat = [&](const ZtPoint& p) { return std::pair<double, double>((p - frame.centre) % u, (p - frame.centre) % v); };
        std::vector<ZtPoint> ring;
        ref.GetToothSide()->GetSideCurve()->GetSamplePoints(2000, ring);
        int outside = 0;
        for (const ZtPoint& q : side) {
            const auto [x, y] = flat(q);
            bool in = false;
            double edge = 1e300;
            for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
                const auto [xi, yi] = flat(ring[i]);
                const auto [xj, yj] = flat(ring[j]);
                if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
                edge = std::min(edge, std::hypot(x - xi, y - yi));
            }
            outside += !in && edge > 0.05;
        }
        EXPECT_EQ(outside, 0) << fdi << ": the outline keeps within the column of its ring";
        display->UpdateDisplay();
    }
    EXPECT_EQ(incisors, 4);
}
