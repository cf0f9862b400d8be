#pragma once
// The skull matching page: starts the outside imaging program, loads the
// skull it leaves in the page's working folder, places it roughly onto the
// upper jaw by principal axes, matches three picked skull points to three
// reference points of the teeth (or the jaws are turned and moved by hand
// with a gizmo), cuts the skull along two rows of picked points and thins
// its mesh. While the page works the jaws are only shown moved; applying the
// page moves the skull by the inverse instead, so the jaw scans keep their
// coordinates. The rules are SkullMatchRules'.
#include <array>
#include <string>
#include <vector>

#include "SkullMatchRules.h"
#include "ZtFrame.h"
#include "ZtMatrix.h"
#include "ToolPage.h"
#include "ZtModel.h"

class CButtonEx;
class CCheckEx;
class ZtAuxFrame;
class ZtAuxPoint;
class ZtJaw;
class ZtModel;
class ZtSkull;

class ToolPageContext;

// A skull loaded on the page: its undo takes it out of the case again and
// puts back the skull it replaced (or none). It holds the case's entities,
// not the page: the page reads its skull from the case.
class SkullLoadUndo : public ZtUndoData
{
public:
    SkullLoadUndo(ToolPageContext& context, int loadedId, ZtModel::Taken replaced);
    void Undo() override;

private:
    ToolPageContext& m_context;
    int m_loadedId;
    ZtModel::Taken m_replaced;
};

class CSkullGeneratePage : public ToolPage
{
    ZT_DECLARE_DYNCREATE(CSkullGeneratePage)

public:
    // Controls of dialog 549.
    static constexpr int ID_GROUP_BUILD = 1484;
    static constexpr int ID_IMAGING = 1485;
    static constexpr int ID_LOAD = 1411;
    static constexpr int ID_GROUP_MATCH = 1489;
    static constexpr int ID_SHOW_SKULL = 1502;
    static constexpr int ID_SHOW_UPPER = 1458;
    static constexpr int ID_SHOW_LOWER = 1446;
    static constexpr int ID_FEATURE1 = 1283;
    static constexpr int ID_FEATURE2 = 1219;
    static constexpr int ID_FEATURE3 = 1487;
    static constexpr int ID_MATCH = 1488;
    static constexpr int ID_GROUP_CUT = 1486;
    static constexpr int ID_VOLUME_CUT = 1413;
    static constexpr int ID_CUT = 1412;
    static constexpr int ID_CLEAR_CUT = 1414;
    static constexpr int ID_SIMPLIFY = 1415;

    CSkullGeneratePage();
    ~CSkullGeneratePage() override;
    BOOL OnInitDialog() override;
    void LButtonDownCallback(UINT flags, const QPoint& point) override;
    void LButtonUpCallback(UINT flags, const QPoint& point) override;
    void MouseMoveCallback(UINT flags, const QPoint& point) override;
    void RevertAll() override;
    void Apply() override;
    bool AboutToSave(bool forSave) override;
    void OnDestroy() override;

    // Loads the skull the imaging program left and places it onto the upper
    // jaw. The load, like the cut and the thinning, is no step of the user's
    // undo: the page's "取消" alone takes them back.
    void LoadSkullModel();
    // A skull feature point (0 to 2) picked at a place of the skull.
    void PickSkullFeature(int i, const ZtPoint& at);
    // False, with the reason told, when a skull feature point is not picked
    // yet or an anchor tooth has no reference point (nothing moves then).
    bool MatchSkullToJaws();
    // False when nothing was cut (no skull, fewer than two points a row,
    // cancelled, or the rows did not cut the skull in two: it stays as it was).
    bool CutSkull();
    void ClearCutPoints();
    // False when the simplification failed (the skull stays as it was).
    bool SimplifySkull();
    void UpdateSkullVisibility();
    void PlaceJawMarkers();

    // State (tests).
    const std::array<int, 3>& GetAnchorTeeth() const { return m_anchors; }
    const ZtMatrix& GetJawTransform() const { return m_jawTransform; }
    ZtSkull* GetSkull() const { return Skull(); }
    const skullmatch::CutRows& GetCutRows() const { return m_rows; }
    const std::vector<ZtAuxPoint*>& GetCutMarkers() const { return m_cutMarkers; }
    ZtAuxPoint* GetJawMarker(int i) const { return m_jawMarkers[size_t(i)]; }
    ZtAuxPoint* GetSkullMarker(int i) const { return m_skullMarkers[size_t(i)]; }
    ZtAuxFrame* GetGizmo() const { return m_gizmo; }
    const ZtPoint& GetSkullFeature(int i) const { return m_skullFeatures[size_t(i)]; }

private:
    ZtModel* Model() const;
    // The case's skull (none before one is loaded).
    ZtSkull* Skull() const;
    ZtJaw* Jaw(bool upper) const;
    // The records of the page's work so far leave the user's undo (Ctrl+Z
    // does not reach them) and stay for "取消".
    void KeepForCancelOnly();
    bool IsChecked(int id) const;
    // The upper jaw's frame (the world frame when it has none).
    ZtFrame UpperFrame() const;
    void SetJawTransform(const ZtMatrix& m);
    void RemoveJawTransforms();
    void HideJawParts();
    void CreatePointMarkers();
    void Redraw();
    // A working file goes, with a line on the console.
    static void DeleteWorkFile(const std::filesystem::path& file);

    std::array<ZtPoint, 3> m_skullFeatures;
    std::array<bool, 3> m_featurePicked{};
    // Said when the button comes up: the features the press set to one point.
    std::string m_sharedClick;
    std::array<ZtAuxPoint*, 3> m_jawMarkers{};
    std::array<ZtAuxPoint*, 3> m_skullMarkers{};
    ZtAuxFrame* m_gizmo = nullptr;
    bool m_dragArmed = false;
    bool m_moved = false;
    QPoint m_lastPoint;
    ZtMatrix m_jawTransform;
    skullmatch::CutRows m_rows;
    std::vector<ZtAuxPoint*> m_cutMarkers;
    std::array<int, 3> m_anchors{16, 26, 32};
    // The anchor teeth's reference points where the scans have them.
    std::array<std::optional<ZtPoint>, 3> m_anchorPoints;
    bool m_displaced = false;
};
