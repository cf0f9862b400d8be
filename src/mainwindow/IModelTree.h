#pragma once
// What the main window's case logic asks of the model tree panel: items of
// the scene branch and of the recycle bin, their icons and check boxes, and
// the selection. The panel implements it; every operation does nothing by
// default, so a panel without a tree yet is a valid one.
#include <cstdint>

class ZtEntity;

class IModelTree
{
public:
    virtual ~IModelTree() = default;

    // The entity's item in the scene branch.
    virtual void AddEntityItem(ZtEntity* entity) { (void)entity; }
    virtual void DeleteEntityItem(int entityId) { (void)entityId; }
    // Recycle-bin items for the entity, with the items of its children when asked.
    virtual void MoveToRecycleBin(int entityId, bool withChildren) { (void)entityId, (void)withChildren; }
    virtual void DeleteRecycledItem(int entityId) { (void)entityId; }
    // Takes an entity back out of the recycle bin (the tree's restore command).
    virtual void OnRestoreEntity(int entityId, std::uint64_t type) { (void)entityId, (void)type; }
    virtual void ResetRecycledToothLabels(int dentitionId, bool upper) { (void)dentitionId, (void)upper; }
    // A gum's icon: shown or hidden, with or without the needs-rebuilding mark.
    virtual void SetGumItemImage(int gumId, bool visible, bool needsRecalc) { (void)gumId, (void)visible, (void)needsRecalc; }
    // A jaw item: shown or hidden, whole or through its parts.
    virtual void SetItemDisplayState(int entityId, bool visible, bool whole) { (void)entityId, (void)visible, (void)whole; }
    // The check boxes of the item and its siblings.
    virtual void CheckSiblingItems(bool check, int entityId) { (void)check, (void)entityId; }
    virtual void SyncVisibilityFromScene() {}
    virtual void SyncSelectionFromScene() {}
    virtual void SelectEntityItem(int entityId, bool additive, bool select) { (void)entityId, (void)additive, (void)select; }
    // Repaints the panel at its next paint.
    virtual void InvalidateTree() {}
    // Empties the scene branch and the recycle bin (a case is closed).
    virtual void ClearTree() {}
    // Expands every item (a case was filled in).
    virtual void ExpandAll(bool expand) { (void)expand; }
};
