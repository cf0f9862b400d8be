#pragma once
// The crown-cut page without a display: a host that records what the page
// asks of the main window and the 3D view, with a hit object, a cursor ray and
// a hit point the test chooses; and complete tooth references of labelled
// teeth (generated jaws), as a technician marks them on the reference page.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "JawGen.h"
#include "TeethCutPage.h"
#include "ToothCutAccuracy.h"
#include "ToothSideGeometry.h"
#include "ZtModel.h"
#include "ZtToothRef.h"
#include "ZtToothRefGeometry.h"
#include "ZtUndoStack.h"

namespace teethcutfx {

class FakeHost : public TeethCutHost
{
public:
    ~FakeHost() override
    {
        for (ZtObject* o : overlays) delete o;
    }

    // --- the view
    void AddEntity(ZtObject* object) override
    {
        if (auto* entity = dynamic_cast<ZtEntity*>(object)) {
            // A tooth needs its dentition, as the 3D view makes it.
            if (auto* tooth = dynamic_cast<ZtTooth*>(entity); tooth && !model.GetToothList(tooth->IsUp())) {
                auto* list = new ZtToothList(tooth->GetParent());
                model.AddEntity(list);
            }
            model.AddEntity(entity);
            ++entitiesAdded;
        } else if (object && std::find(overlays.begin(), overlays.end(), object) == overlays.end()) {
            overlays.push_back(object);
        }
    }
    void RemoveEntity(ZtObject* object) override
    {
        if (auto* entity = dynamic_cast<ZtEntity*>(object)) {
            model.DelEntityByID(entity->GetID());
            return;
        }
        overlays.erase(std::remove(overlays.begin(), overlays.end(), object), overlays.end());
        if (hit == object) hit = nullptr;
        delete object;
    }
    ZtModel* GetModel() override { return &model; }
    void Redraw(bool, bool) override { ++redraws; }
    void RedrawNow() override {}
    bool IsViewMouseNormal() override { return mouseNormal; }
    ZtAuxObject* GetHitObject() override { return hit; }
    int GetHitPointIdx(const ZtAuxPolyline*) override { return hitPoint; }
    void SetHitObject(ZtAuxObject* object) override { hit = object; }
    void HitTest(const QPoint&) override {}
    void DrawAuxObject(ZtAuxObject* object) override { drawn.push_back(object); }
    ZtLine GetCursorRay(const QPoint& point) override
    {
        // Straight down onto the plane z = 0, one millimetre a pixel.
        return ZtLine(ZtPoint(point.x(), point.y(), 100), rayDirection);
    }
    QPoint MapModelPointToScreen(const ZtPoint& p, bool* visible) override
    {
        if (visible) *visible = onScreen;
        return QPoint(int(p.x), int(p.y));
    }
    std::vector<std::uint64_t> GetSelectType() override { return selectTypes; }
    void SetSelectType(const std::vector<std::uint64_t>& types) override { selectTypes = types; }
    // --- the main window
    void ShowTip(const std::string& text, int) override { tips.push_back(text); }
    void ShowWarn(const std::string& text) override { warnings.push_back(text); }
    void ShowError(const std::string& text) override { errors.push_back(text); }
    void SetWholeJaws(bool fromTeeth, bool whole) override { wholeJaws.push_back({fromTeeth, whole}); }
    void ShowJawParts(bool, bool, bool) override {}
    void SyncTreeVisibility() override { ++treeSyncs; }
    void SetGumItemImage(int, bool, bool) override {}
    void WaitForAutoSaveIdle() override { ++autosaveWaits; }
    // --- the page framework
    void AddUndoData(ZtUndoData* record) override { undo.Add(record); }
    void UndoNewest() override { undo.UndoNewest(); }
    void ClearUndoData() override { undo.Clear(); }
    void EnableActionButton(bool enable) override { actionEnabled = enable; }
    void SetApplyFailed(int failed) override { applyFailed = failed; }

    ZtModel model;
    std::vector<ZtObject*> overlays;  // overlay objects in the view
    std::vector<ZtAuxObject*> drawn;
    int entitiesAdded = 0;
    ZtAuxObject* hit = nullptr;
    int hitPoint = -1;
    bool mouseNormal = true;
    bool onScreen = true;
    ZtVector rayDirection{0, 0, -1};
    std::vector<std::uint64_t> selectTypes;
    std::vector<std::string> tips, warnings, errors;
    std::vector<std::pair<bool, bool>> wholeJaws;
    int redraws = 0, treeSyncs = 0, autosaveWaits = 0;
    ZtUndoStack undo;
    bool actionEnabled = false;
    int applyFailed = 0;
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

}  // namespace teethcutfx
