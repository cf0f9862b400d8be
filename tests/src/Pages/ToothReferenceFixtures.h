#pragma once
// The tooth reference page without a display: a host that records what the
// page asks of the main window, the 3D view and the page framework, with a
// hit object and a cursor ray the test chooses; a case of two generated
// jaws whose teeth carry their labels, so that tooth sides are clicked where
// a technician clicks them (at the contact points, PageClicks.h).
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "JawCase.h"
#include "PageClicks.h"
#include "TeethCutFixtures.h"
#include "TeethCutStuff.h"
#include "TempDir.h"
#include "ToothCutAccuracy.h"
#include "TestWait.h"
#include "ToothReferencePage.h"
#include "VarnelloSettings.h"
#include "ZtConfigMgr.h"
#include "ZtModel.h"
#include "ZtModelEntities.h"
#include "ZtParameterData.h"
#include "ZtShortestPath.h"
#include "ZtUndoStack.h"

namespace toothreffx {

class FakeRefHost : public FakePageContext, public ToothReferenceHost
{
public:
    // The reference page's clicks look down the other way by default.
    FakeRefHost() { ray = ZtVector(0, 0, 1); }
    std::string GetProgramFolder() override { return programFolder.string(); }
    void Lock() override
    {
        ++locks;
        maxLockDepth = std::max(maxLockDepth, ++lockDepth);
    }
    void UnLock() override { --lockDepth; }
    void ChartChanged() override { ++chartChanges; }

    std::filesystem::path programFolder;
    int chartChanges = 0;
    int locks = 0, lockDepth = 0, maxLockDepth = 0;
};

// Generated jaws of this many triangles: enough for the crown-outline command
// to find every crown, few enough to keep the suite quick.
constexpr int kTriangles = 20000;

class ToothRefTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZtShortestPath::ResetInstance();
        ZtConfigMgr::ResetInstance();
        ZtConfigMgr::GetInstance().SetStoreFile(home.Path() / "settings.ini");
        RegisterSettingsTable();
        host.programFolder = home.Path();
    }
    void TearDown() override
    {
        page.reset();
        for (toothcut::LabelledJaw* l : {&upper, &lower})
            if (l->jaw) (void)l->jaw.release();  // the model's
        host.model.Clear();
        ZtShortestPath::ResetInstance();
        ZtConfigMgr::ResetInstance();
    }

    // Both generated jaws (or one) as the case's jaws, their labels kept for placing clicks.
    void MakeCase(bool withUpper = true, bool withLower = true)
    {
        for (bool up : {true, false}) {
            if ((up && !withUpper) || (!up && !withLower)) continue;
            const jawgen::Jaw& gen = teethcutfx::GeneratedJaw(up, kTriangles);
            toothcut::LabelledJaw& l = up ? upper : lower;
            toothcut::MakeLabelledJaw(gen.mesh, gen.labels, up, l);
            l.jaw->InitFace2ToothIndex();
            host.model.AddEntity(l.jaw.get());
        }
    }
    ZtJaw* Jaw(bool up) const { return (up ? upper : lower).jaw.get(); }

    // Opens the page and runs its start-up to the end.
    void Open()
    {
        page = std::make_unique<ToothReferencePage>(host);
        page->Open();
        ASSERT_TRUE(WaitUntil([&] { return page->OnStartupTick(); })) << "the start-up ends";
    }

    // A click on a jaw vertex, looking along `ray`: the pointer hovers it,
    // the view picks it under the press.
    void ClickVertex(const ZtVertex& v, const ZtVector& ray)
    {
        host.ray = ray;
        page->HoverVertex(v);
        Press(QPoint(1, 1), v);
        page->LButtonDownCallback(QPoint(1, 1));
        page->LButtonUpCallback(QPoint(1, 1));
    }
    // The pixel of the fake view over a point of the upper jaw, the cursor
    // ray set to pass through the point, and the face the ray meets first
    // (-1 for none).
    struct Aim
    {
        QPoint screen;
        int face = -1;
    };
    Aim AimAt(const ZtPoint& at)
    {
        Aim aim;
        aim.screen = QPoint(int(std::lround(at.x)), int(std::lround(at.y)));
        host.ray = (at - ZtPoint(aim.screen.x(), aim.screen.y(), 100)).Normalized();
        std::vector<ZtPoint> hits;
        std::vector<int> faces;
        if (Jaw(true)->IntersectMeshWithLine(ZtLine(ZtPoint(aim.screen.x(), aim.screen.y(), 100), host.ray), hits, faces))
            aim.face = faces.front();
        return aim;
    }
    // The view's pick under a left press at a point: the vertex it found
    // there (invalid for none) and the overlay object it hit.
    void Press(const QPoint& at, const ZtVertex& v, ZtAuxObject* overlay = nullptr)
    {
        host.press = {};
        host.press.point = at;
        host.press.ray = host.GetCursorRay(at);
        host.press.vertex = v;
        host.press.overlayHit = overlay;
        host.press.serial = ++presses;
    }
    std::uint64_t presses = 0;
    // The two tooth-side clicks of a labelled tooth as a technician makes
    // them: at its contact points on the occlusal view, each the vertex its
    // ray picks, with the ray's direction.
    std::vector<std::pair<ZtVertex, ZtVector>> SidePoints(int fdi) const
    {
        const toothcut::LabelledJaw& l = fdi / 10 == 1 || fdi / 10 == 2 ? upper : lower;
        std::vector<std::pair<ZtVertex, ZtVector>> out;
        const toothcut::ToothClicks clicks = toothcut::ClickPlanner(l).ContactClicks(fdi);
        for (const ZtPoint& p : clicks.points) {
            const ZtLine ray = toothcut::ClickRay(p, clicks.view);
            const int v = toothcut::PickVertex(*l.jaw, ray);
            if (v >= 0) out.push_back({l.jaw->GetVertex(v), ray.Direction()});
        }
        return out;
    }
    // The chart index of a tooth in its jaw.
    static int IndexOf(int fdi)
    {
        for (int s = 0; s < toothchart::kSlots; ++s)
            if (toothchart::ChartFdiTable[size_t(s)] == fdi) return s % toothchart::kButtons;
        return -1;
    }
    // Makes the tooth current on the chart and clicks its two side points.
    void MarkTooth(int fdi)
    {
        page->ChartLButtonDown(IndexOf(fdi), -1);
        const auto points = SidePoints(fdi);
        ASSERT_EQ(points.size(), 2u) << fdi;
        for (const auto& [v, ray] : points) ClickVertex(v, ray);
    }
    void WaitForBuilds() { ASSERT_TRUE(page->WaitForBuilds(20000)); }

    TempDir home;
    FakeRefHost host;
    toothcut::LabelledJaw upper, lower;
    std::unique_ptr<ToothReferencePage> page;
};

}  // namespace toothreffx
