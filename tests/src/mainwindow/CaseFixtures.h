/*
 * Helpers build small cases: each one creates a jaw, tooth list, tooth or gum, hands it to the
 * model through AddEntity and returns the pointer. A jaw has to be added first, since the other
 * helpers take it as parent or source. RecordingTree turns each model-tree call into a text line
 * such as "DeleteEntityItem(5)", which tests look up with Has. RecordingView counts repaints and
 * fits and keeps the calls that change the view, the teeth it took out of collision and the last
 * collision results.
 */
#pragma once
// Small cases for the main window's tests, and a model tree and a 3D view
// that record what the main window asks of them.
#include <sstream>
#include <string>
#include <vector>

#include "MeshFixtures.h"
#include "IGraphicView.h"
#include "IModelTree.h"
#include "ZtEntity.h"
#include "ZtModel.h"

namespace casefx {

// empty leaves the jaw without geometry. InitFace2ToothIndex runs after the grid is copied and
// after SetUp.
inline ZtJaw* AddJaw(ZtModel& model, bool upper, bool empty = false)
{
    auto* jaw = new ZtJaw;
    if (!empty) jaw->CopyGeometry(fixtures::Grid(4));
    jaw->SetUp(upper);
    jaw->InitFace2ToothIndex();
    model.AddEntity(jaw);
    return jaw;
}

inline ZtToothList* AddDentition(ZtModel& model, ZtJaw* jaw)
{
    auto* list = new ZtToothList(jaw);
    model.AddEntity(list);
    return list;
}

// A tooth with a cut line of three points on its jaw; its jaw faces 0 and 1
// are marked as its own.
inline ZtTooth* AddTooth(ZtModel& model, ZtJaw* jaw, int fdi, int firstLinePoint = 0)
{
    // firstLinePoint picks three consecutive border vertices: 5 gives {5, 6, 7}.
    auto* t = new ZtTooth;
    t->CopyGeometry(fixtures::Tetrahedron());
    t->SetParent(jaw);
    t->SetFDI(fdi);
    ZtCutLine line(jaw, ZtPoint(1, 1, 0), ZtVector(0, 0, 1));
    line.SetBorderVtx({firstLinePoint, firstLinePoint + 1, firstLinePoint + 2});
    t->SetCutLine(line);
    model.AddEntity(t);
    // Only if a jaw is given and its face index has more than one entry is entry 0 set to the
    // tooth's ID.
    if (jaw && jaw->GetFace2ToothIndex().size() > 1) jaw->GetFace2ToothIndex()[0] = t->GetID();
    return t;
}

inline ZtGum* AddGum(ZtModel& model, ZtJaw* jaw)
{
    auto* g = new ZtGum;
    g->SetParent(jaw);
    g->CopyGeometry(fixtures::Tetrahedron());
    model.AddEntity(g);
    return g;
}

// Every call as a line: "Name(arguments)".
class RecordingTree : public IModelTree
{
public:
    std::vector<std::string> calls;

    // A null entity is logged with -1 as its ID.
    void AddEntityItem(ZtEntity* e) override { Log("AddEntityItem", e ? e->GetID() : -1); }
    void DeleteEntityItem(int id) override { Log("DeleteEntityItem", id); }
    void MoveToRecycleBin(int id, bool children) override { Log("MoveToRecycleBin", id, children); }
    void DeleteRecycledItem(int id) override { Log("DeleteRecycledItem", id); }
    // When model is set, a restore also clears the entity's delete tag, as a real restore would.
    void OnRestoreEntity(int id, std::uint64_t type) override
    {
        Log("OnRestoreEntity", id, int(type));
        if (model) model->SetEntityDelTag(id, false);
    }
    void ResetRecycledToothLabels(int id, bool upper) override { Log("ResetRecycledToothLabels", id, upper); }
    void SetGumItemImage(int id, bool visible, bool recalc) override { Log("SetGumItemImage", id, visible, recalc); }
    void SetItemDisplayState(int id, bool visible, bool whole) override { Log("SetItemDisplayState", id, visible, whole); }
    void CheckSiblingItems(bool check, int id) override { Log("CheckSiblingItems", check, id); }
    void SyncVisibilityFromScene() override { calls.push_back("SyncVisibilityFromScene()"); }
    void SyncSelectionFromScene() override { calls.push_back("SyncSelectionFromScene()"); }
    void SelectEntityItem(int id, bool additive, bool select) override { Log("SelectEntityItem", id, additive, select); }
    // Not recorded, so repaints of the tree never appear in calls.
    void InvalidateTree() override {}
    void ClearTree() override { calls.push_back("ClearTree()"); }
    void ExpandAll(bool expand) override { Log("ExpandAll", expand); }

    // Matches a whole line exactly. Bools are logged as 1 or 0, so a test looks for
    // "ExpandAll(1)".
    bool Has(const std::string& call) const
    {
        for (const auto& c : calls)
            if (c == call) return true;
        return false;
    }
    ZtModel* model = nullptr;  // restores take the entity out of the bin here

private:
    // The fold writes the arguments separated by commas; i++ puts a comma before all but the
    // first. For example, Log("SetItemDisplayState", 7, true, false) gives
    // "SetItemDisplayState(7,1,0)".
    template <class... A>
    void Log(const char* name, A... args)
    {
        std::ostringstream s;
        s << name << "(";
        int i = 0;
        ((s << (i++ ? "," : "") << args), ...);
        s << ")";
        calls.push_back(s.str());
    }
};

// The stand-in view that also counts repaints and records the calls that act.
class RecordingView : public NullGraphicView
{
public:
    int invalidations = 0;
    int fits = 0;
    std::vector<std::string> calls;
    std::vector<ZtTooth*> extracted;

    // Counted only, never added to calls.
    void Invalidate() override { ++invalidations; }
    void FitActiveView() override
    {
        ++fits;
        calls.push_back("FitActiveView");
    }
    void FitOtherViews() override { calls.push_back("FitOtherViews"); }
    void ZoomIn() override { calls.push_back("ZoomIn"); }
    void ZoomOut() override { calls.push_back("ZoomOut"); }
    void ToggleTestVersion() override { calls.push_back("ToggleTestVersion"); }
    void ShowJaw(bool upper, bool show, bool whole) override
    {
        // For example, ShowJaw(true, false, true) is recorded as "ShowJaw(upper,hide,whole)".
        calls.push_back(std::string("ShowJaw(") + (upper ? "upper" : "lower") + "," + (show ? "show" : "hide") + "," +
                        (whole ? "whole" : "parts") + ")");
    }
    void SetSelectType(const std::vector<std::uint64_t>& types) override
    {
        // The base class still receives the types, so what it keeps for them stays in effect.
        NullGraphicView::SetSelectType(types);
        calls.push_back("SetSelectType");
    }
    void UpdateToothRef() override { calls.push_back("UpdateToothRef"); }
    void ExtractToothFromCollision(ZtTooth* t) override { extracted.push_back(t); }
    // The results the collision colouring was last given.
    std::vector<ZtGapInfo*> collisionResults;
    int collisionShows = 0;
    // Copies the pointer list and counts how many times the colouring was shown.
    void ShowCollisionInfo(const std::vector<ZtGapInfo*>& results) override
    {
        collisionResults = results;
        ++collisionShows;
    }
};

}  // namespace casefx
