#pragma once
// The jaw pre-processing page: opens the gingival gaps between the teeth.
// The technician chooses the upper or lower jaw, draws a short line across a
// gap with two clicks, checks the coloured influence region the page finds
// around it (adjusting the influence value) and presses "处理": the region is
// reworked so that the two sides of the gap stand apart, and the smallest
// distance left shows. Every processing is one mesh edit of the kit's runner
// and can be undone (the last 20); revert (cancel) gives back every
// processed jaw and the tooth references the page deleted, from those records
// and the older ones sealed below them.
// The vertices the processing leaves without faces go when the page finishes.
// Its row of the page table (ToolPageTable.h) gives the rest: title and help,
// the next page, its keys.
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <QPoint>

#include "ZtMeshUndo.h"
#include "ToolPage.h"
#include "ZtPlane.h"

class CDigitalEdit;
class CRadioEx;
class ZtAuxFace;
class ZtAuxLine2D;
class ZtJaw;
class ZtModel;
class CJawSplitDlg;

// One point of a chosen loop kept by id, so that the loop survives changes
// of the jaw's element arrays.
struct SectionPointRecord
{
    ZtPoint position;
    int elementId = -1;
    int isEdge = 0;
};

class CJawSplitDlg : public ToolPage
{
    ZT_DECLARE_DYNCREATE(CJawSplitDlg)

public:
    static constexpr UINT IDC_UPPER = 1369;
    static constexpr UINT IDC_LOWER = 1370;
    static constexpr UINT IDC_INFLUENCE = 1325;
    static constexpr UINT IDC_DISTANCE = 1375;
    static constexpr UINT IDC_CLEAR = 1353;
    static constexpr UINT IDC_PROCESS = 1264;
    static constexpr int kMaxUndo = 20;

    CJawSplitDlg();
    ~CJawSplitDlg() override;
    BOOL OnInitDialog() override;
    void RevertAll() override;
    void Undo() override;
    void Apply() override;
    ZtRuntimeClass* GetNextPage() const override;
    // The page's window goes: the processed jaws are finished and the
    // overlays go.
    void OnDestroy() override;

    void LButtonUpCallback(UINT flags, const QPoint& point) override;
    void MouseMoveCallback(UINT flags, const QPoint& point) override;
    void EscapeCallback() override;
    void Draw() override;

    void OnProcess();
    void OnClear();
    void OnUpperJaw() { ChooseJaw(true); }
    void OnLowerJaw() { ChooseJaw(false); }
    LRESULT OnDigitalEditChanged(WPARAM wParam, LPARAM lParam);

    // --- the geometry steps (public for tests)
    // The plane through the drawn line and the viewing direction; false (the
    // plane unchanged) without exactly two clicks or for a line that gives no
    // plane (its two points one, or along the view).
    bool BuildSectionPlane();
    bool FindLoopInSegment(const std::vector<ZtSectionLoop>& loops);
    bool FindLoopNearLine(const std::vector<ZtSectionLoop>& loops);
    void UpdateRegion();
    void GrowRegion(double x);
    void ColorRegion();
    void SaveLoop(std::vector<SectionPointRecord>& out) const;
    void RestoreLoop(const std::vector<SectionPointRecord>& records);
    void ShowGapDistance(double mm);

    // --- state (tests)
    ZtJaw* GetCurrentJaw() const { return m_jaw; }
    const ZtPlane& GetSectionPlane() const { return m_plane; }
    const std::vector<int>& GetRegion() const { return m_region; }
    const ZtSectionLoop& GetChosenLoop() const { return m_loop; }
    double GetInfluence() const { return m_influence; }
    const std::vector<QPoint>& GetClickPoints() const { return m_clicks; }
    const std::set<ZtJaw*>& GetProcessedJaws() const { return m_processed; }
    ZtAuxFace* GetRegionOverlay() const { return m_overlay; }
    ZtAuxLine2D* GetGuideLine() const { return m_guide; }
    CDigitalEdit* GetInfluenceEdit() const { return m_edit; }

private:
    void ChooseJaw(bool upper);
    void SelectInitialJaw();
    void ResetGuideLine();
    void ShowOverlays();
    void HideOverlays();
    void RepaintView();
    // After the undo of a processing of the jaw: the references it deleted
    // back, the jaw's plane and loop shown again as they were.
    void AfterUndo(ZtJaw* jaw, const ZtPlane& plane, const std::vector<SectionPointRecord>& loop,
                   const ZtJawReferences& references);
    // Removes the vertices without faces from every processed jaw (once).
    void FinishProcessedJaws();
    ZtModel* Model() const;
    bool RegionIsCurrentJaws() const;

    ZtJaw* m_jaw = nullptr;
    ZtPlane m_plane;
    std::vector<int> m_region;
    ZtSectionLoop m_loop;
    CDigitalEdit* m_edit = nullptr;
    double m_influence = 1.0;
    std::set<ZtJaw*> m_processed;
    std::vector<QPoint> m_clicks;
    ZtAuxLine2D* m_guide = nullptr;
    ZtAuxFace* m_overlay = nullptr;
    CRadioEx* m_upper = nullptr;
    CRadioEx* m_lower = nullptr;
};
