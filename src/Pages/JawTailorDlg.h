#pragma once
// The trimming page: three tools on one page, chosen in a combo box, each
// removing unwanted parts of one jaw scan (the working jaw, chosen with two
// radios), each step undoable:
//   0 plane cut       three picked vertices lay a plane, moved along its
//                     normal by a typed offset or 0.1 mm steps; the delete
//                     keeps the side the side combo names;
//   1 curve trim      clicked vertices joined by curves over the surface and
//                     closed back to the first; the closed curve splits the jaw
//                     in two parts, the selected one goes on delete;
//   2 line selection  a line dragged across the view marks the triangles under
//                     a band along it (only the visible surface, or all it
//                     passes), shown red; the delete removes them.
// After every delete the jaw can be reduced to its largest connected part.
// Cancel (RevertAll) gives both jaws back as they were when the page opened.
//
// The algorithm library's mesh stands between the jaw and the cuts
// (ToAlgoMesh, FromAlgoMesh; NerithAlgo.h); the mesh doctor converts with
// the same two.
//
// Mended here: the per-jaw parameter data is only ever written from the
// user-interface thread; a case without one of the jaws leaves that jaw's
// radio disabled and deletes nothing without a working jaw; "keep the
// largest part" keeps the part with the most faces; the typed offset and the
// step buttons both move the plane along its normal (the field always tells
// where the plane stands from the aligned one); the selected triangles belong
// to the jaw they were selected on, and switching the jaw clears them.
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <QPoint>
#include <QPointer>

#include "ToolPageKit.h"
#include "ZtAuxObjects.h"
#include "ZtMeshUndo.h"
#include "ToolPage.h"
#include "ZtPlane.h"
#include "ZtToothRef.h"

namespace Nerith {
class Mesh;
}
class ZtAuxText;

// What the trimming page's tools have picked, as data: the working jaw, the
// tool, the curve's clicked vertices and whether it is closed, the line
// selection's triangles and the mesh of them that shows it. The page draws
// its overlays from it.
struct JawTrimPicks
{
    bool upper = true;
    int tool = 0;        // JawTailorDlg::Tool
    int curveState = 0;  // JawTailorDlg::CurveState
    std::vector<std::pair<ZtVertex, ZtVector>> curveVertices;
    std::set<int> selected;  // the working jaw's triangles the line selection marked
    ZtMesh selection;        // those triangles as a mesh of their own
};

// The picks the page works on, shared with the undo records of its steps: a
// record's undo puts its copy back and sends one change, on which the page
// shows them.
class JawTrimState
{
public:
    void Restore(const JawTrimPicks& kept);

    JawTrimPicks picks;
    std::function<void()> changed;
};

class JawTailorDlg : public ToolPage
{
    ZT_DECLARE_DYNCREATE(JawTailorDlg)

public:
    static constexpr UINT IDC_UPPER = 1431;
    static constexpr UINT IDC_LOWER = 1430;
    static constexpr UINT IDC_TOOL_LABEL = 1438;
    static constexpr UINT IDC_TOOL = 1426;
    static constexpr UINT IDC_POINT1 = 1504, IDC_POINT2 = 1505, IDC_POINT3 = 1506;
    static constexpr UINT IDC_ALIGN = 1428;
    static constexpr UINT IDC_OFFSET_LABEL = 1439;
    static constexpr UINT IDC_OFFSET = 1325;
    static constexpr UINT IDC_OFFSET_STEP = 1432;
    static constexpr UINT IDC_SIDE = 1435;
    static constexpr UINT IDC_KEEP_LARGEST = 1413;
    static constexpr UINT IDC_SPLIT = 1437;
    static constexpr UINT IDC_SWAP = 1436;
    static constexpr UINT IDC_CANCEL_SELECTION = 1440;
    static constexpr UINT IDC_SELECT_VISIBLE = 1443;
    static constexpr UINT IDC_SELECT_THROUGH = 1444;
    static constexpr UINT IDC_DELETE = 1433;

    enum Tool
    {
        TOOL_PLANE = 0,
        TOOL_CURVE = 1,
        TOOL_LINE = 2,
    };
    enum CurveState
    {
        CURVE_NONE = 0,
        CURVE_DRAWING = 1,
        CURVE_CLOSED = 2,
    };
    // Side combo: index 0 keeps the side the plane's normal points to, 1 the other.
    enum Side
    {
        SIDE_UP = 0,
        SIDE_DOWN = 1,
    };

    JawTailorDlg();
    ~JawTailorDlg() override;
    BOOL OnInitDialog() override;
    // The page's overlays leave the scene as its window ends (the page itself
    // may be deleted later, when the scene holds another case).
    void OnDestroy() override;
    void RevertAll() override;
    ZtRuntimeClass* GetPreviousPage() const override { return nullptr; }
    BOOL PreTranslateMessage(MSG* msg) override;
    void LButtonDownCallback(UINT flags, const QPoint& point) override;
    void LButtonUpCallback(UINT flags, const QPoint& point) override;
    void MouseMoveCallback(UINT flags, const QPoint& point) override;
    void HighLightObjectCallback(ZtObject* hovered) override;
    void Draw() override;
    void EscapeCallback() override;
    void Undo() override;

    // ----- the algorithm library's mesh: vertex i is point i, face j triangle j
    static void ToAlgoMesh(const ZtMesh* source, Nerith::Mesh* target);
    static void FromAlgoMesh(Nerith::Mesh* source, ZtMesh* target);

    // The screen points a dragged line samples, in order: along the wider of
    // x (every x between the ends, the line's y truncated towards zero) or a
    // vertical column (every y), each with the five points above and the five
    // below it.
    static std::vector<QPoint> LineSamples(const QPoint& press, const QPoint& release);

    // The faces of `mesh` the plane cut through `point` with `normal` takes
    // away, ascending: those whose middle lies behind the plane when the
    // side kept is the one the normal points to ("向上"), in front of it
    // otherwise ("向下"). A face the plane crosses is cut, the part of it on
    // the other side kept.
    static std::vector<int> FacesThePlaneCutRemoves(const ZtMesh& mesh, const ZtPoint& point, const ZtVector& normal,
                                                    int side);
    // What the page says of the side "删除操作" takes away.
    static QString CutSideHint(int side);

    // ----- handlers (the controls' commands)
    // Shows the jaw of that side alone and works on it (nothing when the case
    // lacks it); the selected triangles of the other jaw are dropped.
    void SetWorkingJaw(bool upper);
    void OnToolChange();
    void OnPointRadio(int index);
    void OnAlign();
    void OnOffsetEnter();
    void OnOffsetStep(int delta);
    void OnOffsetReformat();
    void OnDelete();
    void OnSplit();
    void OnSwap();
    void OnCancelSelection();
    // The curve segments, polygon and display from the curve vertices.
    void RebuildTrimCurve();
    void ResetToolState();

    // ----- state
    int GetCurrentTool() const { return m_trim->picks.tool; }
    int GetCurveState() const { return m_trim->picks.curveState; }
    bool IsWorkingJawUpper() const { return m_trim->picks.upper; }
    ZtJaw* GetWorkingJaw() const;
    int GetPlanePointCounter() const { return m_pointCounter; }
    const std::vector<ZtAuxPoint*>& GetPickedPoints() const { return m_points; }
    const std::vector<ZtAuxText*>& GetPointLabels() const { return m_labels; }
    const ZtVertex& GetHoveredVertex() const { return m_hovered; }
    const ZtPlane& GetCuttingPlane() const { return m_plane; }
    ZtAuxPlane* GetPlaneDisplay() const { return m_planeDisplay; }
    ZtAuxArrow* GetPlaneArrow() const { return m_arrow; }
    ZtAuxLine* GetRubberBand() const { return m_rubberBand; }
    ZtAuxCurve* GetCurveDisplay() const { return m_curveDisplay; }
    ZtAuxMesh* GetPartA() const { return m_partA; }
    ZtAuxMesh* GetPartB() const { return m_partB; }
    ZtAuxMesh* GetSelectionMesh() const { return m_selectionMesh; }
    // The part of the working jaw the plane cut would take away, shown in
    // red while the plane tool is chosen.
    ZtAuxMesh* GetCutPreview() const { return m_cutPreview; }
    ZtAuxPolyline* GetSelectionBand() const { return m_selectionBand; }
    const std::set<int>& GetSelectedTriangles() const { return m_trim->picks.selected; }
    const std::vector<std::pair<ZtVertex, ZtVector>>& GetCurveVertices() const { return m_trim->picks.curveVertices; }
    const std::vector<std::unique_ptr<ZtFacc>>& GetCurveSegments() const { return m_segments; }
    const std::vector<std::pair<ZtPoint, ZtVector>>& GetCurvePolygon() const { return m_curvePolygon; }

private:
    JawTrimPicks& Picks() { return m_trim->picks; }
    const JawTrimPicks& Picks() const { return m_trim->picks; }
    // The picks as they are now: the working jaw alone, the curve's markers
    // and curve, the selection (after an undo put picks back).
    void ShowPicks();
    // The line selection's triangles shown from the picks.
    void ShowSelection();

    void BuildControls();
    void InitJawRadios();
    void ShowPlaneControls(bool show);
    ZtModel* Model() const;
    // Whether the overlays can still be reached (the 3D view may go before the page).
    bool SceneAlive() const;
    void AddToScene(ZtAuxObject* object);
    void RemoveFromScene(ZtAuxObject* object);
    void Redraw();
    void PlaceArrow(const ZtVector& normal);
    // Shows in red what "删除操作" would take away with the plane where its
    // display stands and the side chosen (nothing outside the plane tool),
    // and says which side that is.
    void ShowCutPreview();
    // Where the plane display stands: the cutting plane moved by `offset`
    // along its normal.
    void ShowPlaneAt(double offset);
    // The text of 1325 as a number: empty counts as 0; false for text that is
    // no number.
    bool ReadOffset(double& value) const;
    void SetOffsetText(double value);
    // The vertex of the working jaw under the view's press (none off it).
    ZtVertex PressedVertex();
    void PlanePointClick();
    void CurveClick(const QPoint& click);
    void LineRelease(const QPoint& point);
    void ClearPickedPoints();
    // A tool change or a new split: undo stops here. The jaw's edits are
    // sealed (a cancel still takes them back), the tool's steps go.
    void SealJawRecords();
    void ClearSelection();
    void ShowParts(bool selectB);
    // With the keep-largest box: the mesh keeps its largest connected part;
    // the face-origin map follows.
    static void KeepLargestPart(ZtMesh& mesh, std::vector<int>& faceSource);

    QPointer<QObject> m_view;  // the 3D view's lifetime (ToolPageContext::ViewLifetime)
    bool m_hadView = false;
    ZtVertex m_hovered;
    ZtAuxPoint m_hoverMarker;
    ZtPlane m_plane;
    std::shared_ptr<JawTrimState> m_trim;
    bool m_buttonHeld = false;
    int m_pointCounter = 0;
    double m_offset = 0;  // where the display stands from the cutting plane, along its normal
    std::vector<ZtAuxPoint*> m_points;
    std::vector<ZtAuxText*> m_labels;
    ZtAuxPlane* m_planeDisplay = nullptr;
    ZtAuxArrow* m_arrow = nullptr;
    ZtAuxLine* m_rubberBand = nullptr;
    ZtAuxCurve* m_curveDisplay = nullptr;
    std::vector<std::unique_ptr<ZtFacc>> m_segments;
    std::vector<std::pair<ZtPoint, ZtVector>> m_curvePolygon;
    ZtAuxMesh* m_partA = nullptr;
    ZtAuxMesh* m_partB = nullptr;
    // Where the parts' faces came from in the jaw (the curve trim's split).
    std::vector<int> m_partSource[2];
    std::vector<ZtPoint> m_selectionLine;
    ZtAuxMesh* m_selectionMesh = nullptr;
    ZtAuxMesh* m_cutPreview = nullptr;
    QPoint m_lineEnds[2];
    ZtAuxPolyline* m_selectionBand = nullptr;
};

// One step of the trimming page that edits no mesh (a click of the curve, a
// line selection): a copy of the picks before it, data, never the page. A
// delete is a mesh edit of the kit's runner, which gives the picks back
// after the jaw.
class JawTailorUndoData : public ZtUndoData
{
public:
    // Keeps the picks as they are now.
    explicit JawTailorUndoData(std::shared_ptr<JawTrimState> state);
    void Undo() override;

    bool IsUpper() const { return m_kept.upper; }
    int GetTool() const { return m_kept.tool; }

private:
    std::shared_ptr<JawTrimState> m_state;
    JawTrimPicks m_kept;
};
