/*
 * Carries out the main window's changes to the case model and keeps the model tree and 3D view in
 * step with them: selection and gum-item messages, the recycle bin, tooth sorting and numbering,
 * view directions and how each jaw is shown. Many paths end in SetWholeJaws, which sets each jaw's
 * whole-jaw flag either to a given value or from whether the jaw has live teeth, and hides a jaw
 * that is not shown whole. The tool-page openers RestoreRecycleBinForToothCut and
 * ConfirmDeleteTeeth can take an OpenerUndo snapshot through NewOpenerUndo before they change
 * anything, and DeleteEntity hands what it removes to that record instead of deleting it.
 * RecordDisplay and RestoreDisplay bracket an open page, while OpenerUndo::Undo builds a CaseScene
 * on the same references to refill the tree and put back flags, gum marks, face indexes and saved
 * cut lines.
 */
#include "CaseScene.h"

#include <algorithm>

#include "AutoSaveMgr.h"
#include "ZtWinMessages.h"

const char* const kAskRestoreRecycledTeeth = "要继续切分操作必须先还原回收站牙齿，是否继续？";
const char* const kAskRestoreRecycledJaws = "要继续切分操作必须先还原回收站牙颌，是否继续？";
const char* const kAskDeleteTeethAndGums = "牙齿和牙龈将被删除，是否继续？";
const char* const kAskDeleteTeeth = "牙齿将被删除，是否继续？";
const char* const kRefuseWhilePageOpen = "当前模式下不允许这样操作";

namespace {

// Every entity selected state off (kind 2: every entity).
void DeselectAll(ZtModel& model) { model.ResetObjectState(ZT_OBJ_ENTITY, 0); }

// A tooth counts as live for a jaw only when it exists, is not in the recycle bin and has that
// exact jaw as its parent; a null jaw matches teeth whose parent is null.
bool IsLiveToothOf(const ZtTooth* t, const ZtJaw* jaw) { return t && !t->IsDeleted() && t->GetParent() == jaw; }

}  // namespace

bool ViewDirectionRows(int direction, ZtMatrix& rotation)
{
    // One row of nine values per direction, read row-major into a 3 x 3 matrix; the row index is
    // the direction value itself.
    static const double rows[7][9] = {
        {1, 0, 0, 0, 0, -1, 0, 1, 0},                                  // top
        {1, 0, 0, 0, 0, 1, 0, -1, 0},                                  // bottom
        {0, 0, 1, 0, 1, 0, -1, 0, 0},                                  // left
        {0, 0, -1, 0, 1, 0, 1, 0, 0},                                  // right
        {1, 0, 0, 0, 1, 0, 0, 0, 1},                                   // front
        {-1, 0, 0, 0, 1, 0, 0, 0, -1},                                 // back
        {0.701, 0, -0.701, -0.408, 0.816, -0.408, 0.577, 0.577, 0.577},  // isometric, as the table has it
    };
    // VIEWDIR_ISOMETRIC is the last row, so any value outside the seven rows is refused before the
    // matrix is touched.
    if (direction < 0 || direction > VIEWDIR_ISOMETRIC) return false;
    rotation = ZtMatrix(3, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) rotation[r][c] = rows[direction][r * 3 + c];
    return true;
}

// ---------------------------------------------------------------- user messages

bool CaseScene::SelectByMessage(std::intptr_t entityId, std::intptr_t bits)
{
    // An id of -1 ignores the bits completely and clears every selection.
    if (entityId == -1)
    {
        DeselectAll(m_model);
        return true;
    }
    const std::uint64_t type = std::uint64_t(bits) & SELECT_ENTITY_TYPE_MASK;
    const bool select = (bits & SELECT_ENTITY_SELECT) != 0;
    const bool additive = (bits & SELECT_ENTITY_ADDITIVE) != 0;
    // Only jaws, teeth and gums can be selected one by one; for these a non-additive message first
    // clears the rest, so selecting tooth 12 this way leaves it as the only selection.
    if (type == ZT_OBJ_JAW || type == ZT_OBJ_TOOTH || type == ZT_OBJ_GUM)
    {
        if (!additive) DeselectAll(m_model);
        // An unknown id still counts as handled, so the earlier deselection is still repainted.
        if (ZtEntity* e = m_model.GetEntityByID(int(entityId))) e->SetSelected(select);
        return true;
    }
    // Any other type selects nothing: additive it changes nothing and asks for no repaint;
    // otherwise it clears the selection.
    if (additive) return false;
    DeselectAll(m_model);
    return true;
}

void CaseScene::UpdateGumItem(ZtGum* gum, std::intptr_t flags)
{
    if (!gum) return;
    if (flags & GUM_ITEM_ADD)
        m_tree.AddEntityItem(gum);
    else if (flags & GUM_ITEM_DELETE)
        m_tree.DeleteEntityItem(gum->GetID());
    const bool toRecycleBin = (flags & GUM_ITEM_TO_RECYCLE_BIN) != 0;
    // The recycle-bin flags are tested independently of the add and delete flags, so a single
    // message can remove the tree item and also move the gum into the bin.
    if (toRecycleBin)
        m_tree.MoveToRecycleBin(gum->GetID(), false);
    else if (flags & GUM_ITEM_FROM_RECYCLE_BIN)
        m_tree.DeleteRecycledItem(gum->GetID());
    // The rebuild mark follows the move: set when the gum went to the bin, cleared in every other
    // case, including a return from the bin.
    gum->SetReCalc(toRecycleBin);
    m_tree.SetGumItemImage(gum->GetID(), gum->IsVisible(), toRecycleBin);
}

void CaseScene::MarkGumForRebuild(const ZtJaw* jaw)
{
    // Only the first gum whose parent is this jaw is marked; the loop stops there.
    for (ZtGum* gum : m_model.GetGums())
    {
        if (gum->GetParent() != jaw) continue;
        gum->SetReCalc(true);
        m_tree.SetGumItemImage(gum->GetID(), gum->IsVisible(), true);
        return;
    }
}

void CaseScene::RecycleWithChildren(int entityId)
{
    // The tree item goes first, then the recycle-bin item with its children, and only then the
    // model's deleted tag, so the view's tooth references are refreshed against the final state.
    m_tree.DeleteEntityItem(entityId);
    m_tree.MoveToRecycleBin(entityId, true);
    m_model.SetEntityDelTag(entityId, true);
    m_view.UpdateToothRef();
    m_view.Invalidate();
    m_tree.InvalidateTree();
}

bool CaseScene::MoveToRecycleBin(std::uint64_t type, int entityId)
{
    switch (type)
    {
    case ZT_OBJ_TOOTH:
    {
        auto* tooth = dynamic_cast<ZtTooth*>(m_model.GetEntityByID(entityId));
        if (tooth)
        {
            // The tooth is taken out of collision handling before anything else about it changes.
            m_view.ExtractToothFromCollision(tooth);
            ZtJaw* jaw = tooth->GetParent();
            bool otherLive = false;
            // Checks whether the jaw keeps any live tooth besides this one.
            for (ZtTooth* t : m_model.GetTeeth()) otherLive = otherLive || (t != tooth && IsLiveToothOf(t, jaw));
            // This is the jaw's last live tooth, so the whole dentition goes to the recycle bin in
            // its place and the tooth itself is not recycled separately here.
            if (!otherLive)
            {
                ZtToothList* dentition = jaw ? m_model.GetToothList(jaw->IsUp()) : nullptr;
                if (dentition) MoveToRecycleBin(ZT_OBJ_DENTITION, dentition->GetID());
                return true;
            }
            // Other live teeth remain, so the gum of the jaw's side is marked for rebuild.
            if (jaw)
                if (ZtGum* gum = m_model.GetGum(jaw->IsUp()))
                {
                    gum->SetReCalc(true);
                    m_tree.SetGumItemImage(gum->GetID(), gum->IsVisible(), true);
                }
        }
        RecycleWithChildren(entityId);
        return true;
    }
    case ZT_OBJ_JAW:
    case ZT_OBJ_GUM: RecycleWithChildren(entityId); return true;
    case ZT_OBJ_DENTITION:
    {
        auto* dentition = dynamic_cast<ZtToothList*>(m_model.GetEntityByID(entityId));
        // An id that names no dentition is still reported as handled.
        if (!dentition) return true;
        MarkGumForRebuild(dentition->GetParent());
        RecycleWithChildren(entityId);
        // With the dentition gone, both jaws get their whole-jaw flag set to true.
        SetWholeJaws(false, true);
        return true;
    }
    case ZT_OBJ_BITE_FRAME: m_tree.DeleteEntityItem(entityId); return true;
    default: return false;
    }
}

void CaseScene::SortTeeth(bool upper)
{
    // The model order is sorted first; the tree items below are then re-added in that order.
    m_model.SortTeeth();
    std::vector<ZtTooth*> teeth;
    for (ZtTooth* t : m_model.GetTeeth())
        if (!t->IsDeleted() && t->IsUp() == upper) teeth.push_back(t);
    ZtToothList* dentition = m_model.GetToothList(upper);
    // When that side has no live teeth or no dentition, the tree is left untouched.
    if (teeth.empty() || !dentition) return;
    // The dentition item is removed and added again, and each live tooth is re-added and
    // deselected, so the tree takes on the sorted order.
    m_tree.DeleteEntityItem(dentition->GetID());
    m_tree.AddEntityItem(dentition);
    for (ZtTooth* t : teeth)
    {
        t->SetSelected(false);
        m_tree.AddEntityItem(t);
    }
    m_tree.ResetRecycledToothLabels(dentition->GetID(), upper);
}

bool CaseScene::SetToothFdi(int entityId, int fdi)
{
    auto* tooth = dynamic_cast<ZtTooth*>(m_model.GetEntityByID(entityId));
    if (!tooth) return false;
    // For example, fdi 36 gives quadrant 3 and position 6; fdi 50 is refused (quadrant 5) and fdi
    // 30 is refused (position 0).
    const int quadrant = fdi / 10;
    const int position = fdi % 10;
    if (fdi < 0 || quadrant < 1 || quadrant > 4 || position < 1) return false;
    // A duplicate is checked only among the live teeth of the same jaw, so a tooth in the recycle
    // bin may already carry the number.
    for (ZtTooth* t : m_model.GetTeeth())
        if (t != tooth && IsLiveToothOf(t, tooth->GetParent()) && t->GetFDI() == fdi) return false;
    tooth->SetFDI(fdi);
    return true;
}

bool CaseScene::ViewDirectionRotation(int direction, ZtMatrix& rotation) const
{
    ZtMatrix r;
    if (!ViewDirectionRows(direction, r)) return false;
    // Stays as the default matrix when no jaw has a valid frame, and then the table rotation is
    // used as it stands.
    ZtMatrix m;  // 4 x 4 identity
    const std::vector<ZtJaw*> jaws = m_model.GetJaws();
    for (std::size_t i = 0; i < jaws.size(); ++i)
    {
        if (!jaws[i] || !jaws[i]->GetFrame().IsValid()) continue;
        // The second frame vector is (1, 0, 0) for the first jaw in the list and (-1, 0, 0) for
        // any later jaw.
        const ZtVector y = i == 0 ? ZtVector(1, 0, 0) : ZtVector(-1, 0, 0);
        const ZtFrame target(ZtPoint(0, 0, 0), ZtVector(0, 0, 1), y);
        // Only the first jaw with a valid frame is used; the loop stops there.
        m = jaws[i]->GetFrame().GetTransformToNewFrame(target);
        break;
    }
    ZtMatrix b(3, 3);
    // Only the upper-left 3 x 3 of the transform is kept, so any translation in it is dropped.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) b[row][col] = m[row][col];
    rotation = MultiplyMatrices(r, b);
    return true;
}

bool CaseScene::SetViewDirection(int direction)
{
    ZtMatrix rotation;
    if (!ViewDirectionRotation(direction, rotation)) return false;
    m_view.SetActiveViewRotation(rotation);
    m_view.FitActiveView();
    m_view.Invalidate();
    return true;
}

bool CaseScene::ShowJawByView(bool upper, bool show)
{
    bool found = false;
    // Only checks that a jaw of that side exists; the jaw pointer itself is not used.
    for (ZtJaw* jaw : m_model.GetJaws()) found = found || jaw->IsUp() == upper;
    if (!found) return false;
    // The jaw is shown according to its side's current whole-jaw flag.
    m_view.ShowJaw(upper, show, m_whole.Of(upper));
    m_tree.SyncVisibilityFromScene();
    m_tree.InvalidateTree();
    return true;
}

// ---------------------------------------------------------------- case view

void CaseScene::SetWholeJaws(bool fromTeeth, bool whole)
{
    for (bool up : {true, false})
    {
        ZtJaw* jaw = m_model.GetJaw(up);
        if (!jaw) continue;
        bool flag = whole;
        if (fromTeeth)
        {
            // With fromTeeth the flag is true exactly when no live tooth has this jaw as parent;
            // `whole` is ignored. For example, an upper jaw with 14 live teeth gets false and is
            // hidden.
            flag = true;
            for (ZtTooth* t : m_model.GetTeeth()) flag = flag && !IsLiveToothOf(t, jaw);
        }
        // A true flag never makes the jaw visible; it only leaves the jaw's visibility as it is.
        if (!flag) jaw->SetVisible(false);
        m_whole.Of(up) = flag;
        // A jaw in the recycle bin still gets its flag, but no tree item update.
        if (!jaw->IsDeleted()) m_tree.SetItemDisplayState(jaw->GetID(), jaw->IsVisible(), flag);
    }
}

PageDisplayRecord CaseScene::RecordDisplay() const
{
    PageDisplayRecord r;
    // Marks the record as belonging to an open page; UpdateRecord and RestoreDisplay ignore any
    // record that lacks this mark.
    r.active = true;
    for (ZtEntity* e : m_model.GetEntities()) r.visible[e->GetID()] = e->IsVisible();
    for (ZtJaw* jaw : m_model.GetJaws()) r.liveTeeth[jaw->GetID()] = HasLiveTeeth(jaw);
    return r;
}

void CaseScene::UpdateRecord(PageDisplayRecord& record, const std::vector<ZtEntity*>& entities) const
{
    if (!record.active) return;
    for (ZtEntity* e : entities)
        if (e) record.visible[e->GetID()] = e->IsVisible();
}

void CaseScene::RestoreDisplay(const PageDisplayRecord& record)
{
    if (!record.active) return;
    for (ZtEntity* e : m_model.GetEntities())
    {
        // Recorded entities get their recorded visibility back; everything else stays as the page
        // left it, except live gums.
        if (const auto it = record.visible.find(e->GetID()); it != record.visible.end())
            e->SetVisible(it->second);
        else if (auto* gum = dynamic_cast<ZtGum*>(e); gum && !gum->IsDeleted())
        {
            // A gum built on the page (the page may have hidden it while it
            // showed the other jaw) shows as its jaw's teeth were shown.
            const ZtToothList* dentition = m_model.GetToothList(gum->IsUp());
            // The gum shows unless its side's dentition was recorded as hidden; with no dentition,
            // or none in the record, it shows.
            const auto teeth = dentition ? record.visible.find(dentition->GetID()) : record.visible.end();
            gum->SetVisible(teeth == record.visible.end() || teeth->second);
        }
    }
    for (ZtJaw* jaw : m_model.GetJaws())
    {
        if (jaw->IsDeleted()) continue;
        const auto it = record.liveTeeth.find(jaw->GetID());
        // A jaw missing from the record counts as having had no teeth.
        const bool had = it != record.liveTeeth.end() && it->second;
        const bool has = HasLiveTeeth(jaw);
        if (has && !had) jaw->SetVisible(false);  // shown through its new teeth
        if (!has && had) jaw->SetVisible(true);   // its teeth went: the jaw as one mesh
    }
    // Runs after the per-jaw rule, so every jaw with live teeth ends up hidden and its whole flag
    // false, whatever the record said.
    SetWholeJaws(true, true);
    m_tree.SyncVisibilityFromScene();
    m_tree.InvalidateTree();
    m_view.Invalidate();
}

bool CaseScene::HasLiveTeeth(const ZtJaw* jaw) const
{
    for (ZtTooth* t : m_model.GetTeeth())
        if (IsLiveToothOf(t, jaw)) return true;
    return false;
}

void CaseScene::ShowJawParts(bool show, bool upper, bool jawMeshOnly)
{
    ZtJaw* jaw = m_model.GetJaw(upper);
    if (!jaw) return;
    // Only the jaw mesh changes and the tree follows the scene; gum, dentition and teeth are left
    // alone and the view is not repainted here.
    if (jawMeshOnly)
    {
        jaw->SetVisible(show);
        m_tree.SyncVisibilityFromScene();
        return;
    }
    // Only the first gum of that side changes.
    for (ZtGum* gum : m_model.GetGums())
    {
        if (gum->IsUp() != upper) continue;
        gum->SetVisible(show);
        m_tree.CheckSiblingItems(show, gum->GetID());
        break;
    }
    // Every tooth of the side changes, including teeth in the recycle bin.
    for (ZtTooth* t : m_model.GetTeeth())
        if (t->IsUp() == upper) t->SetVisible(show);
    if (ZtToothList* dentition = m_model.GetToothList(upper))
    {
        m_tree.CheckSiblingItems(show, dentition->GetID());
        dentition->SetVisible(show);
    }
    m_view.Invalidate();
}

// ---------------------------------------------------------------- deleting

void CaseScene::DeleteEntity(int entityId, OpenerUndo* undo)
{
    ZtEntity* entity = m_model.GetEntityByID(entityId);
    if (!entity) return;
    int id = entityId;
    const ZtJaw* jaw = nullptr;
    bool hasJaw = false;
    if (auto* tooth = dynamic_cast<ZtTooth*>(entity))
    {
        hasJaw = true;
        jaw = tooth->GetParent();
        bool other = false;
        // Any other tooth with the same parent counts here, including one in the recycle bin.
        for (ZtTooth* t : m_model.GetTeeth()) other = other || (t->GetID() != entityId && t->GetParent() == jaw);
        if (!other && jaw)
            if (ZtToothList* dentition = m_model.GetToothList(jaw->IsUp())) id = dentition->GetID();
    }
    else if (auto* dentition = dynamic_cast<ZtToothList*>(entity))
    {
        hasJaw = true;
        jaw = dentition->GetParent();
    }
    // For a tooth or a dentition, the jaw's first gum is marked for rebuild before the tree and
    // model change.
    if (hasJaw) MarkGumForRebuild(jaw);

    ZtEntity* target = m_model.GetEntityByID(id);
    const std::uint64_t type = target->GetObjectType();
    // A live entity loses its tree item, and a dentition or jaw also loses any recycle-bin item;
    // an entity already in the bin loses only its recycle-bin item.
    if (!target->IsDeleted())
    {
        m_tree.DeleteEntityItem(id);
        if (type == ZT_OBJ_DENTITION || type == ZT_OBJ_JAW) m_tree.DeleteRecycledItem(id);
    }
    else
    {
        m_tree.DeleteRecycledItem(id);
    }
    // With a record, the entity is taken out of the model and kept in the record so Undo can put
    // it back; without one it is deleted.
    if (undo)
        undo->AddTaken(m_model.TakeEntityByID(id));
    else
        m_model.DelEntityByID(id);
    // Afterwards both whole-jaw flags are true; no jaw is hidden by this call.
    SetWholeJaws(false, true);
}

bool CaseScene::RestoreRecycled(std::uint64_t type, const std::vector<int>& ids, const char* question,
                                const AskUser& ask)
{
    // A single question covers every id; on no, nothing changes.
    if (!ask(question)) return false;
    for (int id : ids)
    {
        m_tree.OnRestoreEntity(id, type);
        m_tree.DeleteRecycledItem(id);
    }
    return true;
}

bool CaseScene::RestoreRecycleBinForToothCut(const AskUser& ask, std::unique_ptr<OpenerUndo>* undo)
{
    // The snapshot is taken before the question, so it holds the recycle-bin state as it was.
    std::unique_ptr<OpenerUndo> record = undo ? NewOpenerUndo() : nullptr;
    std::vector<int> teeth;
    for (ZtTooth* t : m_model.GetTeeth())
        if (t->IsDeleted()) teeth.push_back(t->GetID());
    std::vector<int> jaws;
    for (ZtJaw* j : m_model.GetJaws())
        if (j->IsDeleted()) jaws.push_back(j->GetID());
    bool restored = false;
    // Teeth take precedence: jaws are offered only when no tooth is in the recycle bin. When
    // neither is there, the user is asked nothing and true comes back.
    if (!teeth.empty())
    {
        if (!RestoreRecycled(ZT_OBJ_TOOTH, teeth, kAskRestoreRecycledTeeth, ask)) return false;
        restored = true;
    }
    else if (!jaws.empty())
    {
        if (!RestoreRecycled(ZT_OBJ_JAW, jaws, kAskRestoreRecycledJaws, ask)) return false;
        restored = true;
    }
    // When nothing was restored, *undo is not written.
    if (undo && restored) *undo = std::move(record);
    return true;
}

std::unique_ptr<OpenerUndo> CaseScene::NewOpenerUndo() const
{
    auto record = std::make_unique<OpenerUndo>(m_model, m_tree, m_view, m_whole);
    // The record keeps the current display together with the entity state, before the caller
    // changes anything.
    record->KeepCase(RecordDisplay());
    return record;
}

void CaseScene::RebuildFace2ToothIndex(ZtJaw& jaw)
{
    jaw.InitFace2ToothIndex();
    for (int& owner : jaw.GetFace2ToothIndex())
        if (owner != -1 && !dynamic_cast<ZtTooth*>(m_model.GetEntityByID(owner))) owner = -1;
}

bool CaseScene::ConfirmDeleteTeeth(const AskUser& ask, std::unique_ptr<OpenerUndo>* undo)
{
    const std::vector<ZtToothList*> dentitions = m_model.GetToothLists();
    const std::vector<ZtGum*> gums = m_model.GetGums();
    // With nothing to delete, the user is not asked and *undo is not written.
    if (dentitions.empty() && gums.empty()) return true;
    if (!ask(gums.empty() ? kAskDeleteTeeth : kAskDeleteTeethAndGums)) return false;
    std::unique_ptr<OpenerUndo> record = undo ? NewOpenerUndo() : nullptr;

    SavedCutLines& saved = m_model.GetSavedCutLines();
    for (ZtTooth* t : m_model.GetTeeth())
        if (!t->IsDeleted())
        {
            // The record keeps the cut line the model held before this call, so it must be kept
            // before Set overwrites that line.
            if (record) record->KeepSavedCutLine(t->GetFDIEx().GetID());
            saved.Set(t->GetFDIEx().GetID(), t->GetCutLine());
        }

    // Ids first: each deletion may remove more than the entity named.
    std::vector<int> doomed;
    // Lists are walked back to front, and entities whose parent jaw is in the recycle bin are
    // skipped.
    for (auto it = dentitions.rbegin(); it != dentitions.rend(); ++it)
        if (!(*it)->GetParent() || !(*it)->GetParent()->IsDeleted()) doomed.push_back((*it)->GetID());
    for (auto it = gums.rbegin(); it != gums.rend(); ++it)
        if (!(*it)->GetParent() || !(*it)->GetParent()->IsDeleted()) doomed.push_back((*it)->GetID());

    // A jaw shown through its teeth is shown as one mesh once they are gone.
    std::vector<ZtJaw*> throughTeeth;
    // Collected before the deletion, since HasLiveTeeth changes as the dentitions go.
    for (ZtJaw* jaw : m_model.GetJaws())
        if (!jaw->IsDeleted() && HasLiveTeeth(jaw) && !jaw->IsVisible()) throughTeeth.push_back(jaw);

    // Autosave is paused for as long as this scope lasts, which covers the deletions and the
    // restores below.
    AutoSavePause pause;
    for (int id : doomed) DeleteEntity(id, record.get());
    for (bool up : {true, false})
        if (ZtJaw* jaw = m_model.GetJaw(up); jaw && !jaw->IsDeleted()) RebuildFace2ToothIndex(*jaw);
    for (ZtJaw* jaw : m_model.GetJaws())
        if (std::find(throughTeeth.begin(), throughTeeth.end(), jaw) != throughTeeth.end() && !HasLiveTeeth(jaw))
            jaw->SetVisible(true);
    // Jaws that have lost all their teeth get a true whole flag; any that still have teeth are
    // hidden.
    SetWholeJaws(true, true);
    m_tree.SyncVisibilityFromScene();
    if (undo) *undo = std::move(record);
    return true;
}

// ---------------------------------------------------------------- what an opener changed

OpenerUndo::OpenerUndo(ZtModel& model, IModelTree& tree, IGraphicView& view, WholeJawFlags& whole)
    : m_model(model), m_tree(tree), m_view(view), m_whole(whole)
{
}

OpenerUndo::~OpenerUndo() = default;

void OpenerUndo::KeepCase(const PageDisplayRecord& display)
{
    m_display = display;
    // Every entity's shown and deleted flags are kept, keyed by id.
    for (ZtEntity* e : m_model.GetEntities()) m_flags[e->GetID()] = {e->IsVisible(), e->IsDeleted()};
    for (ZtGum* gum : m_model.GetGums()) m_gumRecalc[gum->GetID()] = gum->NeedReCalc();
    for (ZtJaw* jaw : m_model.GetJaws()) m_face2Tooth[jaw->GetID()] = jaw->GetFace2ToothIndex();
}

void OpenerUndo::KeepSavedCutLine(int id)
{
    // Only the first keep of an id counts, so the line held before any change is the one restored.
    for (const auto& [kept, line] : m_savedLines)
        if (kept == id) return;
    m_savedLines.emplace_back(id, m_model.GetSavedCutLines().GetEntry(id));
}

void OpenerUndo::Undo()
{
    AutoSavePause pause;
    // Entities go back in reverse order of taking, so the entity taken last is put back first.
    for (auto it = m_taken.rbegin(); it != m_taken.rend(); ++it) m_model.PutBack(std::move(*it));
    m_taken.clear();
    // A temporary scene on the same references refills the cleared tree from the restored model.
    CaseScene scene(m_model, m_tree, m_view, m_whole);
    m_tree.ClearTree();
    scene.FillModelTree();
    // The whole-jaw rule runs before the kept flags are applied, so those flags have the final
    // word on each entity's visibility.
    scene.SetWholeJaws(true, true);
    // Every flag as it was (the whole-jaw rule above hides a jaw with teeth;
    // one the user showed beside its teeth shows again).
    for (ZtEntity* e : m_model.GetEntities())
        if (const auto it = m_flags.find(e->GetID()); it != m_flags.end())
        {
            e->SetVisible(it->second.visible);
            e->SetDeleted(it->second.deleted);
        }
    for (ZtGum* gum : m_model.GetGums())
        if (const auto it = m_gumRecalc.find(gum->GetID()); it != m_gumRecalc.end())
        {
            gum->SetReCalc(it->second);
            m_tree.SetGumItemImage(gum->GetID(), gum->IsVisible(), it->second);
        }
    for (ZtJaw* jaw : m_model.GetJaws())
        if (const auto it = m_face2Tooth.find(jaw->GetID());
            it != m_face2Tooth.end() && it->second.size() == size_t(jaw->GetFaceCount()))
            jaw->GetFace2ToothIndex() = it->second;
    SavedCutLines& saved = m_model.GetSavedCutLines();
    for (const auto& [id, line] : m_savedLines)
        if (line)
            saved.PutEntry(id, *line);
        else
            saved.Remove(id);
    m_tree.SyncVisibilityFromScene();
    m_view.Invalidate();
}

bool CaseScene::HasLiveDentition() const
{
    for (bool up : {true, false})
        if (ZtToothList* d = m_model.GetToothList(up); d && !d->IsDeleted()) return true;
    return false;
}

bool CaseScene::HasLiveTeethInBothJaws() const
{
    bool upper = false;
    bool lower = false;
    for (ZtTooth* t : m_model.GetTeeth())
    {
        if (t->IsDeleted()) continue;
        (t->IsUp() ? upper : lower) = true;
    }
    return upper && lower;
}

// ---------------------------------------------------------------- filling the tree

void CaseScene::FillModelTree()
{
    const auto add = [this](ZtEntity* e) {
        // Deleted entities get only their recycle-bin item, without children; the lists are added
        // as jaws, dentitions, teeth and then gums.
        if (e->IsDeleted())
            m_tree.MoveToRecycleBin(e->GetID(), false);
        else
            m_tree.AddEntityItem(e);
    };
    for (ZtEntity* e : m_model.GetJaws()) add(e);
    for (ZtEntity* e : m_model.GetToothLists()) add(e);
    for (ZtEntity* e : m_model.GetTeeth()) add(e);
    for (ZtEntity* e : m_model.GetGums()) add(e);
    m_tree.ExpandAll(true);
}
