#pragma once
// The virtual root page: grows a root on every cut tooth (or on the picked
// one) from its border with the extend length and contract rate of the page
// and the smoothing settings, and, with the RealRoots setting on, merges the
// standard root of the tooth's position onto it in place of that root; each
// press of "生成" is one undo step. Picking a tooth shows the frame gizmo on
// its frame: a drag of a ring, or an angle typed into the view's popup, turns
// the frame (one undo step each). "显示真实牙根" shows the merged standard
// roots in their own colour. Applying the page brings the tooth references'
// curves up to date and gives every tooth its centre of resistance.
// Its row of the page table (ToolPageTable.h) gives the rest: title and help,
// the next page, how it reverts, its keys.
#include <map>
#include <string>
#include <memory>
#include <utility>
#include <vector>

#include "ZtFrame.h"
#include "ToolPage.h"
#include "ZtMoveUndo.h"
#include "ZtUndoData.h"

class CButtonEx;
class CCheckEx;
class CDigitalEdit;
class CRadioEx;
class ZtAuxFrame;
class ZtRoot;
class ZtTooth;

class CVirtualRootDlg : public ToolPage
{
    ZT_DECLARE_DYNCREATE(CVirtualRootDlg)

public:
    static constexpr UINT IDC_EXTEND_LENGTH = 1041;
    static constexpr UINT IDC_CONTRACT_RATE = 1039;
    static constexpr UINT IDC_ALL_TEETH = 1034;
    static constexpr UINT IDC_SELECTED_TOOTH = 1035;
    static constexpr UINT IDC_SHOW_REAL_ROOTS = 1374;
    static constexpr UINT IDC_GENERATE = 1238;

    CVirtualRootDlg();
    ~CVirtualRootDlg() override;
    BOOL OnInitDialog() override;
    // The page's window goes: the gizmo and the shown roots leave the scene.
    void OnDestroy() override;
    void RevertAll() override;
    void Undo() override;
    void Apply() override;
    void DoSelect(ZtObject* picked) override;
    void LButtonDownCallback(UINT flags, const QPoint& point) override;
    void LButtonUpCallback(UINT flags, const QPoint& point) override;
    void MouseMoveCallback(UINT flags, const QPoint& point) override;
    void UseDlgData(double value) override;
    void ChangeEntityVisibleCallback(const std::vector<ZtEntity*>& entities) override;

    void OnGenerateRoots();
    void GenerateRoots(const std::vector<ZtTooth*>& teeth);
    // One tooth's root grown on a copy of the tooth, off the user-interface
    // thread: all it needs is here, and nothing of the page or the case is
    // touched while it grows.
    struct RootWork
    {
        ZtTooth* tooth = nullptr;        // the case's tooth
        std::unique_ptr<ZtTooth> work;   // its copy, which grows the root (with a frame)
        const std::vector<ZtPoint>* first = nullptr; // the tooth's positions when the page first met it
        std::vector<int> band;           // the border band (grown by a merge)
        bool bandKnown = false;          // the page kept a band for the tooth
        double extendLength = 0, contractRate = 0;
        bool smooth = false;
        int smoothTimes = 0;
        bool realRoots = false;          // the standard root merged onto it
        bool ok = false;
        bool unmerged = false;           // a standard root was asked for and not merged
        std::string log;
    };
    // Grows the copy's root, with the standard root merged when asked; false
    // when the root command failed (the copy keeps the root it grew when only
    // the merge failed).
    static bool GrowRoot(RootWork& w);
    // Keeps the tooth's vertex positions the first time the page meets it
    // (where its border band goes back before a root grows again); the tooth
    // is not changed. True when they were kept now.
    bool EnsureToothBackup(ZtTooth* tooth);
    static void RemoveRootFaces(ZtTooth* tooth);
    // The band's vertices of the tooth put back where they first were.
    static void RestoreBorderBand(ZtTooth& tooth, const std::vector<int>& band, const std::vector<ZtPoint>* first);
    // The frame the tooth is shown and turned in: its own, or, while it has
    // none, the one computed from its crown (the tooth keeps none until it
    // is turned or grows a root).
    ZtFrame FrameOf(const ZtTooth& tooth) const;
    void UpdateModeRadios();

    // "显示真实牙根": the backup roots of the shown teeth as copies in the scene.
    void OnShowRealRoots();
    void ShowRealRoots(bool on);
    // The check box shown or hidden; the generate button moves with it.
    void ShowRealRootCheck(bool show);
    const std::vector<ZtRoot*>& GetRealRoots() const { return m_realRootObjects; }

    bool IsAllTeethMode() const { return m_allTeeth; }
    void SetMode(bool allTeeth, ZtTooth* current);
    ZtTooth* GetCurrentTooth() const { return m_current; }
    std::pair<double, double> GetRootParams(ZtTooth* tooth);
    void SetRootParams(ZtTooth* tooth, std::pair<double, double> params) { m_rootParams[tooth] = params; }
    ZtAuxFrame* GetGizmo() const { return m_gizmo; }
    bool IsDragging() const { return m_dragging; }
    // The gizmo on the tooth's frame, shown; the tooth becomes the current one.
    void ShowGizmoOn(ZtTooth* tooth);

private:
    void MarkGum(bool upper);
    void Repaint();
    void HideGizmo();
    // Gives the current tooth its frame turned by a gizmo step; a step that
    // turns nothing changes nothing. True when the frame changed.
    bool TurnFrame(const ZtMatrix& step);

    CDigitalEdit* m_extendEdit = nullptr;
    CDigitalEdit* m_contractEdit = nullptr;
    CRadioEx* m_allRadio = nullptr;
    CRadioEx* m_selectedRadio = nullptr;
    CCheckEx* m_realRoots = nullptr;
    CButtonEx* m_generate = nullptr;
    double m_extendLength = 0;
    double m_contractRate = 0;
    ZtAuxFrame* m_gizmo = nullptr;
    bool m_gizmoInScene = false;
    ZtTooth* m_current = nullptr;
    int m_clickedHandle = 7;
    bool m_dragging = false;
    // The frame the current tooth had when the drag began.
    std::unique_ptr<ZtMoveUndoData> m_dragRecord;  // the tooth's frame at the press
    bool m_allTeeth = true;
    std::map<ZtTooth*, std::vector<ZtPoint>> m_firstPositions;
    std::map<ZtTooth*, std::pair<double, double>> m_rootParams;
    std::map<ZtTooth*, std::vector<int>> m_bands;
    std::vector<ZtRoot*> m_realRootObjects;
};
