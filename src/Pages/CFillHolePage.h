#pragma once
// The hole filling page. The technician picks a mesh (a jaw, a gum or a
// tooth) and every hole of it shows in red: as one outline per hole in the
// two fill modes, where selected holes are filled by ear cutting with
// subdivision (simple) or smoothly (surface); as one line per border edge in
// the two bridge modes, where two edges of one hole are joined by a straight
// or curved band that splits the hole. Every fill and bridge can be undone;
// revert takes away everything the page added, vertices included. Faces
// added to a jaw belong to no tooth. The bridge preview never outlives the
// page.
// Its row of the page table (ToolPageTable.h) gives the rest: title and help,
// the next page, its keys.
#include <array>
#include <map>
#include <vector>

#include "ZtFillHole.h"
#include "ToolPage.h"
#include "ZtUndoData.h"

class CRadioEx;
class ZtAuxLine;
class ZtAuxObject;
class ZtAuxPolyline;
class ZtMeshEntity;
class ZtModel;

// A step of a bridge that edits no mesh: the first-edge pick (undoing it
// forgets the edge) or a preview (undoing it deletes the preview entity).
// Fills and bridges are mesh edits of the kit's runner, one record each.
class FillHoleUndoData : public ZtUndoData
{
public:
    FillHoleUndoData(ZtModel* model, int previewId) : m_model(model), m_previewId(previewId) {}
    void Undo() override;
    int GetPreviewId() const { return m_previewId; }

private:
    ZtModel* m_model;
    int m_previewId;
};

class CFillHolePage : public ToolPage
{
    ZT_DECLARE_DYNCREATE(CFillHolePage)

public:
    static constexpr UINT IDC_SIMPLE_FILL = 1191;
    static constexpr UINT IDC_SURFACE_FILL = 1192;
    static constexpr UINT IDC_LINE_BRIDGE = 1193;
    static constexpr UINT IDC_CURVE_BRIDGE = 1194;
    static constexpr UINT IDC_FILL = 1260;

    enum Mode
    {
        MODE_SURFACE = 0,
        MODE_SIMPLE = 1,
        MODE_LINE_BRIDGE = 2,
        MODE_CURVE_BRIDGE = 3,
    };

    CFillHolePage();
    ~CFillHolePage() override;
    BOOL OnInitDialog() override;
    void RevertAll() override;
    void Undo() override;
    ZtRuntimeClass* GetNextPage() const override;
    void OnCancel() override;
    // The page's window goes (the page host closes the page): the preview,
    // the outlines and edge lines go with it.
    void OnDestroy() override;

    void DoSelect(ZtObject* picked) override;
    void LButtonUpCallback(UINT flags, const QPoint& point) override;
    void MouseMoveCallback(UINT flags, const QPoint& point) override;
    void Draw() override;

    void OnFill();
    void OnSimpleFill();
    void OnSurfaceFill();
    void OnLineBridge();
    void OnCurveBridge();

    // --- state (tests)
    ZtMesh* GetCurrentMesh() const;
    int GetMode() const { return m_mode; }
    const std::vector<std::vector<int>>& GetHoles() const { return m_holes; }
    // Boundary chains of the current mesh that do not close (beside
    // non-manifold edges): not offered as holes; the page says so on a pick.
    int GetOpenBoundaryCount() const { return m_openBoundaries; }
    // Closed holes the fill of the mode does not take: not offered either.
    int GetUnfillableCount() const { return m_unfillable; }
    const std::vector<ZtAuxPolyline*>& GetHoleOutlines() const { return m_outlines; }
    const std::vector<ZtAuxLine*>& GetEdgeLines() const { return m_edgeLines; }
    // The border edge an edge line shows, as its two vertex ids.
    std::array<int, 2> GetEdgeOfLine(const ZtAuxLine* line) const;
    bool HasFirstEdge() const { return m_firstEdge[0] >= 0; }
    int GetPreviewId() const { return m_previewId; }

private:
    void RepaintView();
    ZtModel* Model() const;
    void AddOverlay(ZtAuxObject* object);
    void RemoveOverlay(ZtAuxObject* object);
    void ShowHoleOutlines();
    void RemoveHoleOutlines();
    void ShowHoleEdges(const std::vector<std::vector<int>>& holes);
    void FindHoles();
    void ShowHoles();
    void DeletePreview();
    void UpdateFillButton();
    void SwitchFillMode(int mode);
    void SwitchBridgeMode(int mode);
    // Fills the holes of the selected outlines (an error box when none is
    // selected or some fail), then shows the holes left.
    void FillSelectedHoles(bool surface);
    ZtAuxLine* FirstSelectedEdgeLine() const;
    bool BuildBridge(const std::array<int, 2>& a, const std::array<int, 2>& b, ZtMesh* target, bool preview);
    void AppendStep(int previewId);

    ZtFillHole m_filler;
    ZtMeshEntity* m_mesh = nullptr;
    std::vector<std::vector<int>> m_holes;  // the closed holes of the mesh
    int m_openBoundaries = 0;  // boundary chains of the mesh that do not close
    int m_unfillable = 0;  // closed holes the fill mode's fill does not take
    int m_mode = MODE_SIMPLE;
    std::array<int, 2> m_firstEdge{-1, -1};
    int m_previewId = -1;
    CRadioEx* m_radios[4] = {};
    std::vector<ZtAuxPolyline*> m_outlines;
    std::vector<ZtAuxLine*> m_edgeLines;
    std::map<const ZtAuxLine*, std::array<int, 2>> m_edgeOfLine;
};
