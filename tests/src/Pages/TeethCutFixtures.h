#pragma once
// The crown-cut page without a display: a host that records what the page
// asks of the main window and the 3D view (FakePageContext), with a hit
// object, a cursor ray and a hit point the test chooses; and complete tooth
// references of labelled
// teeth (generated jaws), as a technician marks them on the reference page.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakePageContext.h"
#include "JawGen.h"
#include "TeethCutPage.h"
#include "ToothCutAccuracy.h"
#include "ToothFaceIndex.h"
#include "ToothSideGeometry.h"
#include "ZtModel.h"
#include "ZtToothRef.h"
#include "ZtToothRefGeometry.h"
#include "ZtUndoStack.h"

namespace teethcutfx {

class FakeHost : public FakePageContext, public TeethCutHost
{
public:
    void EnableActionButton(bool enable) override { actionEnabled = enable; }
    void SetApplyFailed(int failed) override { applyFailed = failed; }
    // The long work runs on a thread of its own, as the main window runs it;
    // with cancelLongWork the user has pressed "取消" at once.
    bool RunLong(const std::function<void(const std::function<bool()>& cancelled)>& work) override
    {
        ++longWorks;
        std::thread worker([&] {
            workerIds.push_back(std::this_thread::get_id());
            work([this] { return cancelLongWork; });
            if (afterLongWork) afterLongWork();
        });
        worker.join();
        return !cancelLongWork;
    }

    bool actionEnabled = false;
    int applyFailed = 0;
    int longWorks = 0;
    bool cancelLongWork = false;
    std::vector<std::thread::id> workerIds;
    // Runs on the worker once the long work has ended.
    std::function<void()> afterLongWork;
};

// The labelled tooth's jaw vertex nearest to a point.
inline int NearestToothVertex(const toothcut::LabelledJaw& jaw, int fdi, const ZtPoint& p)
{
    int best = -1;
    double d = 1e300;
    for (int v : toothcut::LabelVertices(*jaw.jaw, jaw.labels, fdi)) {
        const double e = jaw.jaw->GetPos(v).SquaredDistanceToPoint(p);
        if (e < d) d = e, best = v;
    }
    return best;
}

// A complete reference of a labelled tooth: its tooth side as the accuracy
// tool places it, and FACC, mid curve (with its curve) and a feature point
// round the top of the crown, well inside its margin.
inline std::unique_ptr<ZtToothRef> CompleteReference(const toothcut::LabelledJaw& jaw, int fdi)
{
    std::unique_ptr<ZtToothRef> ref = toothcut::PlaceReference(jaw, fdi);
    ztgeom::ZtToothCutInfo frame;
    if (!ref || !ztseg::GetToothCutInfoByToothSide(*ref, frame)) return nullptr;
    const ZtMesh& m = *jaw.jaw;
    const std::vector<ZtVertex> side = ref->GetAcrVtxs();
    ZtVector along = side[1].GetPos() - side[0].GetPos();
    along -= frame.axis * (along % frame.axis);
    along.Normalize();
    const ZtVector across = (along * frame.axis).Normalized();
    const double r = 0.25 * frame.size;
    const int mid = NearestToothVertex(jaw, fdi, frame.centre);
    const std::vector<int> midIds{NearestToothVertex(jaw, fdi, frame.centre - along * r), mid,
                                  NearestToothVertex(jaw, fdi, frame.centre + along * r)};
    for (int v : midIds) ref->GetMidCurve()->AddRefVtx(m.GetVertex(v), v == mid);
    std::shared_ptr<ZtBSplineCurve> midCurve = ztgeom::MidCurve(m, midIds);
    ref->GetMidCurve()->SetCurve(std::move(midCurve));
    for (double s : {-1.0, 1.0}) {
        const int v = NearestToothVertex(jaw, fdi, frame.centre + across * (s * r));
        ref->GetFacc()->AddRefVtx(m.GetVertex(v), -frame.axis);
    }
    // Feature points at the corners of a square round the top, as many as the
    // tooth type asks for.
    const std::vector<std::pair<double, double>> corners{{1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
    for (const auto& [s, t] : corners) {
        if (ref->HasFeaturePointFixed()) break;
        const int v = NearestToothVertex(jaw, fdi, frame.centre + along * (0.5 * s * r) + across * (0.5 * t * r));
        ref->AddFeaturePoint(m.GetVertex(v), 1);
    }
    if (!ref->IsComplete()) return nullptr;
    return ref;
}

// A generated jaw of about `triangles` faces with its labels, made once per
// test program for each side.
inline const jawgen::Jaw& GeneratedJaw(bool upper, int triangles = 30000)
{
    static std::map<std::pair<bool, int>, jawgen::Jaw> made;
    auto it = made.find({upper, triangles});
    if (it == made.end()) {
        jawgen::Options o;
        o.triangles = triangles;
        it = made.emplace(std::make_pair(upper, triangles), jawgen::Generate(upper, o)).first;
    }
    return it->second;
}

// The faces of a tooth's cut against its label: the Dice coefficient.
inline double ToothDice(const toothcut::LabelledJaw& jaw, int fdi, std::vector<int> faces)
{
    std::vector<int> truth;
    for (int f = 0; f < int(jaw.labels.size()); ++f)
        if (jaw.labels[size_t(f)] == fdi) truth.push_back(f);
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    return toothcut::Dice(truth, faces);
}

// What cutting the lines one after another on the spot gives, on a copy of
// their jaw: each line's faces, for the lines that cut a crown (a line that
// finds its crown taken by an earlier one gets none).
inline std::map<const TeethCutStuff*, std::vector<int>> CutsOneAfterAnother(const ZtJaw& jaw,
                                                                           const std::vector<const TeethCutStuff*>& lines)
{
    ZtJaw copy(jaw);
    copy.InitFace2ToothIndex();
    std::map<const TeethCutStuff*, std::vector<int>> cuts;
    int mark = 1;
    for (const TeethCutStuff* l : lines) {
        ZtCutLine line = *l->GetCutLine();
        line.SetOwnerJaw(&copy);
        const ztseg::CrownCutResult cut = ztseg::CutCrown(line, l->GetSeedVertexId(), l->GetReference());
        if (cut.status != ztseg::Status::Done) continue;
        cuts[l] = cut.faces;
        ztseg::MarkFaces(copy, cut.faces, mark++);
    }
    return cuts;
}

}  // namespace teethcutfx
