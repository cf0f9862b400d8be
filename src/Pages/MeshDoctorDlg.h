#pragma once
// The mesh doctor page: counts six kinds of defect in the jaw picked in the
// 3D view (inverted normals, non-manifold edges, holes, small shells,
// intersecting and overlapping faces) and repairs them with one button, as
// one undo step.
//
// The counts come from the algorithm library's checks on a copy of the jaw
// (NerithAlgo.h), the repair from ZtMeshRepairCommand (ZtMeshRepair.h). A
// repair that fails says so and leaves the jaw as it was; the counts shown
// after a repair are always counted on the repaired jaw.
//
// Its row of the page table (ToolPageTable.h) gives the rest: title and help,
// how it reverts (the jaws it opened with), its keys (all to their controls).
#include <memory>

#include "ToolPageKit.h"
#include "ToolPage.h"

namespace Nerith {
class Mesh;
}

class MeshDoctorDlg : public ToolPage
{
    ZT_DECLARE_DYNCREATE(MeshDoctorDlg)

public:
    // Count fields and the check boxes that enable them.
    static constexpr UINT IDC_INVERTED = 1325, IDC_CHECK_INVERTED = 1413;
    static constexpr UINT IDC_NON_MANIFOLD = 1326, IDC_CHECK_NON_MANIFOLD = 1414;
    static constexpr UINT IDC_HOLES = 1328, IDC_CHECK_HOLES = 1418;
    static constexpr UINT IDC_SHELLS = 1327, IDC_CHECK_SHELLS = 1419;
    static constexpr UINT IDC_INTERSECTING = 1330, IDC_CHECK_INTERSECTING = 1420;
    static constexpr UINT IDC_OVERLAPPING = 1329, IDC_CHECK_OVERLAPPING = 1422;
    static constexpr UINT IDC_REPAIR = 1441;
    static constexpr UINT IDC_UPDATE = 1442;

    MeshDoctorDlg();
    ~MeshDoctorDlg() override;
    BOOL OnInitDialog() override;
    void LButtonDownCallback(UINT flags, const QPoint& point) override;
    void Undo() override;

    // The jaw the page works on (picked in the 3D view), or null.
    ZtJaw* GetCurrentJaw() const;
    void SetCurrentJaw(ZtJaw* jaw) { m_currentJaw = jaw; }
    // Button 1442: the counts of the current jaw into the fields.
    void OnUpdate();
    // Button 1441: repair the current jaw (one undo step), then count again.
    void OnRepair();

private:
    void BuildControls();
    void SetCount(UINT field, UINT check, int count);

    ZtJaw* m_currentJaw = nullptr;
};

