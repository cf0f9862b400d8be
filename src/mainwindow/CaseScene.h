#pragma once
// The main window's work on the case model, the model tree and the 3D view
// that needs no window of its own: the user messages that change entities,
// the view directions, the whole-jaw state, showing the parts of a jaw,
// deleting entities and the two questions asked before some tool pages.
//
// CaseScene holds references to the three and to the main window's
// whole-jaw flags; it is made on the spot where it is needed.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <memory>

#include "IGraphicView.h"
#include "IModelTree.h"
#include "ZtModel.h"
#include "ZtUndoData.h"

// Whether each jaw is shown as one whole mesh (true) or through its gum,
// dentition and teeth.
struct WholeJawFlags
{
    bool upper = true;
    bool lower = true;
    bool& Of(bool up) { return up ? upper : lower; }
};

// What an open tool page may change of how the case is shown, kept when the
// page opens so that the page host gives it back when the page closes,
// however it closes: which entities were shown, and which jaws had teeth.
struct PageDisplayRecord
{
    std::unordered_map<int, bool> visible;    // entity id -> shown
    std::unordered_map<int, bool> liveTeeth;  // jaw id -> it had teeth not in the recycle bin
    bool active = false;                      // a page is open and the record is its
};

// What an opener changed before its page opened (the teeth and gums it
// deleted, the teeth it took out of the recycle bin), given back when that
// page is cancelled: the entities taken out at their places, every entity's
// shown and recycle-bin flags, the gums' rebuild marks, the jaws'
// face-to-tooth indexes and the saved cut lines as they were; the tree is
// filled anew. `display` is what the case showed before the opener, for the
// page host to give back when the page closes.
class CaseScene;
class OpenerUndo : public ZtUndoData
{
public:
    OpenerUndo(ZtModel& model, IModelTree& tree, IGraphicView& view, WholeJawFlags& whole);
    ~OpenerUndo() override;
    void Undo() override;

    // Keeps what is to come back; taken before the opener changes anything.
    void KeepCase(const PageDisplayRecord& display);
    void KeepSavedCutLine(int id);
    void AddTaken(ZtModel::Taken taken) { m_taken.push_back(std::move(taken)); }
    const PageDisplayRecord& GetDisplay() const { return m_display; }

private:
    ZtModel& m_model;
    IModelTree& m_tree;
    IGraphicView& m_view;
    WholeJawFlags& m_whole;
    PageDisplayRecord m_display;
    struct Flags
    {
        bool visible = true;
        bool deleted = false;
    };
    std::unordered_map<int, Flags> m_flags;
    std::unordered_map<int, bool> m_gumRecalc;
    std::unordered_map<int, std::vector<int>> m_face2Tooth;  // jaw id
    std::vector<std::pair<int, std::optional<SavedCutLines::Entry>>> m_savedLines;  // id, line (none: none)
    std::vector<ZtModel::Taken> m_taken;  // in the order taken
};

// A yes-or-no question put to the user; true for yes.
using AskUser = std::function<bool(const std::string& text)>;

// Texts of the questions and the refusal.
extern const char* const kAskRestoreRecycledTeeth;  // "要继续切分操作必须先还原回收站牙齿，是否继续？"
extern const char* const kAskRestoreRecycledJaws;   // "要继续切分操作必须先还原回收站牙颌，是否继续？"
extern const char* const kAskDeleteTeethAndGums;    // "牙齿和牙龈将被删除，是否继续？"
extern const char* const kAskDeleteTeeth;           // "牙齿将被删除，是否继续？"
extern const char* const kRefuseWhilePageOpen;      // "当前模式下不允许这样操作"

// The 3 x 3 rotation of a view direction (WM_VIEW_DIRECTION), rows as given;
// false for a value outside 0 to 6.
bool ViewDirectionRows(int direction, ZtMatrix& rotation);

class CaseScene
{
public:
    CaseScene(ZtModel& model, IModelTree& tree, IGraphicView& view, WholeJawFlags& whole)
        : m_model(model), m_tree(tree), m_view(view), m_whole(whole)
    {
    }

    // --- user messages -------------------------------------------------------
    // WM_SELECT_ENTITY: wParam an entity id or -1 (everything deselected);
    // lParam the object type in bits 0 to 27, bit 30 select, bit 31 additive.
    // Returns whether the 3D view is to be repainted.
    bool SelectByMessage(std::intptr_t entityId, std::intptr_t bits);
    // WM_UPDATE_GUM_ITEM: the gum's tree item and recycle-bin item by the
    // flags; the gum must be rebuilt exactly when it went to the recycle bin.
    void UpdateGumItem(ZtGum* gum, std::intptr_t flags);
    // WM_DELETE_ENTITY without an open page: the entity goes to the recycle
    // bin (the last live tooth of a jaw takes its whole dentition with it).
    // False for a type it does not handle (nothing repainted).
    bool MoveToRecycleBin(std::uint64_t type, int entityId);
    // WM_SORT_TEETH.
    void SortTeeth(bool upper);
    // WM_SET_TOOTH_FDI: renames a tooth; only an existing tooth, only to a
    // number of quadrant 1 to 4 and position 1 to 9, and only when no other
    // live tooth of its jaw carries that number. True when renamed.
    bool SetToothFdi(int entityId, int fdi);
    // WM_VIEW_DIRECTION: the active view looks along the direction in the
    // frame of the first jaw with a valid frame, and is fitted. False (and
    // nothing done) for a value outside the table.
    bool SetViewDirection(int direction);
    // The rotation SetViewDirection gives the view.
    bool ViewDirectionRotation(int direction, ZtMatrix& rotation) const;
    // VIEWCMD_UPPER_JAW and VIEWCMD_LOWER_JAW: shows or hides a jaw with its
    // whole-jaw flag. False when the case has no jaw of that side.
    bool ShowJawByView(bool upper, bool show);

    // --- the case view ---------------------------------------------------------
    // For the upper, then the lower jaw: the whole-jaw flag becomes (with
    // fromTeeth) "no live tooth of that jaw" or (without) `whole`; a jaw not
    // shown whole is hidden; the tree shows the state of a live jaw.
    void SetWholeJaws(bool fromTeeth, bool whole);
    // What a page opening now may change of the display.
    PageDisplayRecord RecordDisplay() const;
    // The entities the user showed or hid while the page was open keep the
    // user's choice when the page closes.
    void UpdateRecord(PageDisplayRecord& record, const std::vector<ZtEntity*>& entities) const;
    // The page closed: every entity kept in the record is shown or hidden as
    // it was; a gum made meanwhile shows as its jaw's dentition was shown; a
    // jaw that gained teeth meanwhile shows through them, one whose teeth all
    // went shows whole again; the tree follows the scene.
    void RestoreDisplay(const PageDisplayRecord& record);
    // Shows or hides the gum, dentition and teeth of a jaw, or with
    // jawMeshOnly only the jaw mesh.
    void ShowJawParts(bool show, bool upper, bool jawMeshOnly);

    // Fills the tree from the model: its jaws, dentitions, teeth and gums,
    // each list in model order; a deleted entity gets its recycle-bin item
    // (without children), any other its tree item; then everything expands.
    void FillModelTree();

    // --- deleting ----------------------------------------------------------------
    // Removes an entity from the tree and the model; a tooth that is the
    // last of its jaw takes the jaw's dentition with it, and the jaw's gum
    // must then be rebuilt. With `undo`, what goes is kept there, alive,
    // instead of being deleted.
    void DeleteEntity(int entityId, OpenerUndo* undo = nullptr);
    // Before the tooth-cut page: teeth in the recycle bin are restored after
    // a yes, or else (when no tooth is there) jaws in the recycle bin. False
    // when the user said no. With `undo`, a record that puts them back in
    // the recycle bin (null when nothing changed).
    bool RestoreRecycleBinForToothCut(const AskUser& ask, std::unique_ptr<OpenerUndo>* undo = nullptr);
    // Before pages that rebuild the jaws: when dentitions or gums exist, asks
    // whether they may be deleted; on yes keeps every live tooth's cut line
    // in the model's saved cut lines and deletes the dentitions and gums of live jaws.
    // False when the user said no. With `undo`, a record that gives them
    // back (null when nothing changed).
    bool ConfirmDeleteTeeth(const AskUser& ask, std::unique_ptr<OpenerUndo>* undo = nullptr);

    // --- tests of the case used by the tool openers ----------------------------------
    bool HasTeeth() const { return !m_model.GetTeeth().empty(); }
    bool IsAllToothNamed() const { return m_model.IsAllToothNamed(); }
    // An undeleted dentition of the upper or the lower jaw.
    bool HasLiveDentition() const;
    // A live upper tooth and a live lower tooth.
    bool HasLiveTeethInBothJaws() const;

private:
    bool HasLiveTeeth(const ZtJaw* jaw) const;
    std::unique_ptr<OpenerUndo> NewOpenerUndo() const;
    void MarkGumForRebuild(const ZtJaw* jaw);
    void RecycleWithChildren(int entityId);
    bool RestoreRecycled(std::uint64_t type, const std::vector<int>& ids, const char* question, const AskUser& ask);
    // Entries of a jaw's face-to-tooth index that name no tooth any more become -1.
    void RebuildFace2ToothIndex(ZtJaw& jaw);

    ZtModel& m_model;
    IModelTree& m_tree;
    IGraphicView& m_view;
    WholeJawFlags& m_whole;
};
