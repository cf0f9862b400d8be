#pragma once
// The bite page: brings the lower jaw into occlusion with the upper jaw.
//
// The first bite after the page opens lays both jaws onto the world by their
// frames (the lower one turned over, 20 mm below) and asks the bite solver
// for the lower jaw's correction; later bites correct the lower jaw where it
// stands. Between bites either jaw is moved with the frame gizmo (a drag, or
// a typed step in the view's input popup). Every bite and move is an undo
// record; the first bite leaves two (one per jaw). The contact map colours
// where the jaws touch and reports the contact area.
//
// The jaws' search structures for the solver and the contact map are made
// in the background when the page opens (a ZtBiteCache owned by the page),
// so the page answers at once; they serve every bite and map afterwards,
// however the jaws were moved. A bite or map asked for before they are
// ready waits for them behind the wait dialog, whose cancel stops the wait.
//
// A bite that is there (both sides of the arch touch, no tooth passes into
// the other jaw) is kept and said so ("已咬合"), the first bite's too: the
// only answer called certain. Otherwise the best place the solver's search
// finds is applied and said to be a proposal to check against the contact
// map and the photographs, with the runner-up named; pressed again with the
// jaw unmoved, the bite applies the runner-up (and again, the best place).
// Only what is refused before any search (two identical jaws, jaws a jaw's
// length apart, a sliver) or cancelled moves nothing; it says why.
//
// Every move is one record (ZtMoveUndoData) holding copies of what it
// changed, so an undo, and the page's "取消", give the jaws, their frames,
// teeth, gums and references back exactly as they were.
//
// The contact map is measured on a worker: the view answers meanwhile. It
// hides while a jaw is dragged and is measured again where the jaw was let
// go.
//
// Beside the 3D view the page shows the patient's intraoral photographs
// (front, left and right bite) in a photo viewer of its own; baselines
// (red lines upright on the screen through the dental midline and the upper
// canine and premolar landmarks) help judge a bite by hand.
//
// One rule for every move: a bite, a drag, a typed step and the undo of any
// of them carry the jaw's mesh and frame, the teeth and gum of its side, the
// tooth references of its side and (upper jaw) the baseline points together.
#include <memory>
#include <vector>

#include "PagePhotoView.h"
#include "ZtMatrix.h"
#include "ToolPage.h"
#include "ToolPageKit.h"
#include "ZtTeethBite.h"
#include "ZtMoveUndo.h"
#include "ZtUndoData.h"

class CCheckEx;
class CImageViewDlg;
class QLabel;
class ZtAuxFace;
class ZtAuxFrame;
class ZtAuxLine;
class ZtAuxPoint;
class ZtMainPage;
class ZtViewRegion;
class CTeethBiteDlg;

// True when both matrices agree element by element within 1e-8.
bool MatricesEqual(const ZtMatrix& a, const ZtMatrix& b);
inline bool MatricesDiffer(const ZtMatrix& a, const ZtMatrix& b) { return !MatricesEqual(a, b); }

class CTeethBiteDlg : public ToolPage
{
    ZT_DECLARE_DYNCREATE(CTeethBiteDlg)

public:
    static constexpr UINT ID_CONDITION = 1374;
    static constexpr UINT ID_PHOTO = 1014;
    static constexpr UINT ID_BASELINES = 1011;
    static constexpr UINT ID_CONTACT_MAP = 1010;
    static constexpr UINT ID_AREA = 1179;
    static constexpr UINT ID_LEGEND = 1178;
    static constexpr UINT ID_BITE = 1143;
    // A correction that moves the lower jaw this far or more is not applied.
    static constexpr double kMaxCorrection = 80.0;

    CTeethBiteDlg();
    ~CTeethBiteDlg() override;
    BOOL OnInitDialog() override;
    // The page's window goes: its overlays leave the scene, the teeth show
    // again, the moves stay.
    void OnDestroy() override;
    void LButtonDownCallback(UINT flags, const QPoint& point) override;
    void LButtonUpCallback(UINT flags, const QPoint& point) override;
    void MouseMoveCallback(UINT flags, const QPoint& point) override;
    void DoSelect(ZtObject* picked) override;
    void Undo() override;
    void Draw() override;
    void UseDlgData(double value) override;
    void ChangeEntityVisibleCallback(const std::vector<ZtEntity*>& entities) override;

    // The page's class when both jaws are present, neither deleted nor empty,
    // and the lower jaw has a tooth; otherwise an error box saying which is
    // missing, and null.
    static ZtRuntimeClass* CheckPrecondition(ZtMainPage* mainWnd);
    // Places the photo overlay again after the main window's layout changed,
    // shown or hidden as it is.
    void RelocateImageView();
    void RelocateChildWindows() override { RelocateImageView(); }

    // The transform that lays the jaw's frame onto the world frame (the
    // lower jaw turned over and 20 mm down); a jaw without a valid frame
    // gets the solver's own frame first.
    void ComputeStandardPose(ZtJaw* jaw, ZtMatrix& out);
    // The same with the jaw's frame taken as `frame` (changes nothing).
    static void StandardPose(const ZtJaw& jaw, const ZtFrame& frame, ZtMatrix& out);
    // The automatic bite; true when it answered: a bite that is there kept
    // (moved only when it closed, m_biteMoved), or the best place the search
    // found applied, or, with the jaws where the last bite put them and not
    // moved since, the other place it named applied; m_biteMessage says
    // which. False when refused before the search or (m_biteCancelled set)
    // cancelled: nothing moves.
    bool AutoBite();
    bool m_biteCancelled = false;
    bool m_biteMoved = false;
    std::string m_biteMessage;
    void OnBite();
    void OnSetCondition();
    void OnShowContactMap();
    void OnShowBaselines();
    // Check box 1014: the photographs shown or cleared.
    void OnShowPhoto();
    // Moves the jaw with its teeth, gum, tooth references and (upper jaw)
    // baseline points.
    void MoveJaw(ZtJaw* jaw, const ZtMatrix& m);
    void ShowTeeth(bool upper, bool visible, bool selected);
    void TransformTeeth(bool upper, const ZtMatrix& m);
    void TransformGum(bool upper, const ZtMatrix& m);
    void TransformReferences(bool upper, const ZtMatrix& m);
    void ComputeBaselinePoints(std::vector<ZtPoint>& out) const;
    // Re-aims the baselines for a view (the active one when none is given):
    // upright on its screen, a quarter of the upper jaw's box diagonal each
    // way from their points.
    void UpdateBaselineOverlays(const ZtViewRegion* view = nullptr);

    // The bite's refusal in the page's words: the failed condition and which
    // way to move the lower jaw (the generic refusal first).
    static std::string RefusalText(const ZtPreciseBiteResult& bite);
    // A bite that was there, kept ("已咬合", with each side's contact area).
    static std::string KeptText(const ZtPreciseBiteResult& bite);
    // A place the search found, applied (the best one, or the runner-up): a
    // proposal to check, its figures and the other place's, and what the
    // next press does.
    static std::string ProposalText(const ZtPreciseBiteResult& bite, bool runnerUp);
    // What the last bite found (its refusal, figures and places).
    const ZtPreciseBiteResult& GetLastBite() const { return m_lastBite; }
    // Waits until the contact map asked for is measured and shown (the
    // event loop runs meanwhile); false when `milliseconds` (negative: no
    // limit) passed first.
    bool WaitForContactMap(int milliseconds = -1);

    int GetActionCounter() const { return m_actionCounter; }
    bool IsConditionMode() const { return m_conditionMode; }
    ZtJaw* GetSelectedJaw() const { return m_selectedJaw; }
    ZtAuxFrame* GetGizmo() const { return m_gizmo; }
    ZtAuxFace* GetContactOverlay(int side) const { return m_overlays[side]; }
    const std::vector<ZtTooth*>& GetSelectedLowerTeeth() const { return m_selectedLowerTeeth; }
    const std::vector<ZtPoint>& GetBaselinePoints() const { return m_baselinePoints; }
    QString GetAreaText() const;
    const ZtBiteCache& GetBiteCache() const { return m_cache; }
    const std::vector<ZtAuxLine*>& GetBaselineLines() const { return m_baselineLines; }
    const std::vector<ZtAuxPoint*>& GetBaselineMarkers() const { return m_baselineMarkers; }
    CImageViewDlg* GetImageView() const { return m_imageView.Viewer(); }

protected:
    // The controls of a page that has the condition mode (the bite page) or
    // not (its reduced alignment copy), in their places.
    explicit CTeethBiteDlg(bool conditionMode);
    // The record of a move `m` of the jaw, before it: copies of the jaw and
    // of the teeth, gum and tooth references of its side.
    std::unique_ptr<ZtMoveUndoData> KeepSide(ZtJaw* jaw, const ZtMatrix& m) const;
    // The jaw moved with what belongs to it, as one record.
    void MoveJawRecorded(ZtJaw* jaw, const ZtMatrix& m);
    // The meshes MoveJaw moves for a jaw's side: the jaw, its teeth, its gum.
    std::vector<ZtMesh*> SideMeshes(bool upper) const;
    // The lower teeth the automatic bite works with: the picked ones in
    // condition mode, else every lower tooth that is not missing.
    std::vector<ZtTooth*> BiteTeeth() const;
    // Steps of the page's common opening and closing.
    void OpenPhotoOverlay();
    void PrecomputeBite();
    // True at once when the search structures are ready, else after waiting
    // for them behind the wait dialog; false when its cancel was pressed.
    bool WaitForBiteStructures();
    void AddGizmoToScene(bool fit);
    void ReleaseSceneObjects();
    void DropContactMap();
    // The contact map measured again (on a worker) where the jaws stand,
    // when its box is checked; HideContactMap takes the overlays out and
    // leaves the box checked.
    void MeasureContactMap();
    void HideContactMap();
    // The measured map shown (user-interface thread).
    void ShowContactMap(const ZtContactMapResult& map);
    void SyncTree();
    void RedrawView();
    void LookAtUpperJaw();
    void PlaceGizmo();

    // Shift makes a drag's steps finer.
    bool m_shiftFineSteps = true;

    ZtAuxFace* m_overlays[2] = {nullptr, nullptr};
    int m_clickObject = 7;
    ZtJaw* m_upperJaw = nullptr;
    ZtJaw* m_lowerJaw = nullptr;
    int m_actionCounter = 0;
    ZtJaw* m_selectedJaw = nullptr;
    ZtAuxFrame* m_gizmo = nullptr;
    bool m_gizmoInScene = false;
    bool m_moved = false;
    bool m_dragging = false;
    std::unique_ptr<ZtMoveUndoData> m_pending;  // the drag's record, kept at the press
    bool m_baselinesShown = false;
    std::vector<ZtPoint> m_baselinePoints;
    std::vector<ZtAuxPoint*> m_baselineMarkers;  // the page's own, drawn by its Draw
    std::vector<ZtAuxLine*> m_baselineLines;
    std::vector<ZtTooth*> m_upperTeeth;
    std::vector<ZtTooth*> m_lowerTeeth;
    std::vector<ZtTooth*> m_selectedLowerTeeth;
    bool m_conditionMode = false;
    ZtBiteCache m_cache;
    ToolPageBackground m_contactWork;
    ZtPreciseBiteResult m_lastBite;
    // The last bite's two places, while the jaws stand at one of them: the
    // lower jaw's samples before it, where each place puts them (as a move
    // of those), and the upper jaw's samples after it.
    struct Proposal
    {
        bool valid = false;
        ZtPreciseBiteResult bite;
        std::vector<ZtPoint> lowerBase, upper;
        ZtMatrix place[2];
    };
    Proposal m_proposal;
    // A few of the jaw's vertices, spread over it.
    static std::vector<ZtPoint> Samples(const ZtJaw* jaw);
    // Which of the last bite's places (0 the best, 1 the runner-up) the jaws
    // stand at, unmoved since; -1 none.
    int ProposalStandingAt() const;
    CCheckEx* m_condition = nullptr;
    CCheckEx* m_photo = nullptr;
    CCheckEx* m_baselines = nullptr;
    CCheckEx* m_contactMap = nullptr;
    QLabel* m_area = nullptr;
    QLabel* m_legend = nullptr;
    PagePhotoView m_imageView;
};
