#pragma once
// The adjacent-surface repair page: closes the region two neighbouring teeth
// of an arch shared before they were cut, on both teeth, for the picked tooth
// and its neighbour ("仅选中") or for every neighbouring pair ("全部"). Each
// press of "修补" is one undo step.
// Its row of the page table (ToolPageTable.h) gives the rest: title and help,
// the next page, how it reverts, its keys.
#include <map>
#include <memory>
#include <string>

#include "ZtMesh.h"
#include "ZtMeshUndo.h"
#include "ToolPage.h"
#include "ZtUndoData.h"

class CButtonEx;
class CCheckEx;
class CRadioEx;
class ZtTooth;

// The record of a press of "修补": both teeth of each repaired pair as they
// were before, borders included (the kit's one mesh record).
using ZtToothRepairInfo = ZtMeshUndoData;

class CToothRepairDlg : public ToolPage
{
    ZT_DECLARE_DYNCREATE(CToothRepairDlg)

public:
    static constexpr UINT IDC_ALL = 1112;
    static constexpr UINT IDC_SELECTED = 1113;
    static constexpr UINT IDC_REVERSE = 1038;
    static constexpr UINT IDC_REPAIR = 1229;

    CToothRepairDlg();
    ~CToothRepairDlg() override;
    BOOL OnInitDialog() override;
    void Undo() override;
    void DoSelect(ZtObject* picked) override;

    void OnRepair();
    void OnReverse();
    bool RepairSelectedContact();
    bool RepairAllContacts();

    ZtTooth* GetSelectedTooth() const { return m_selected; }
    ZtTooth* GetNeighbour() const { return m_neighbour; }

private:
    enum class PairOutcome
    {
        Repaired,
        Already,  // the pair was repaired before
        Refused,  // no common border
    };
    // Repairs one pair on the teeth themselves (run inside the kit's runner).
    static PairOutcome RepairPair(ZtTooth* first, ZtTooth* second, std::string& log);
    void SetMode(bool selectedOnly);
    void FindNeighbour();
    void Repaint();

    ZtTooth* m_selected = nullptr;
    ZtTooth* m_neighbour = nullptr;
    bool m_forward = true;
    CRadioEx* m_allRadio = nullptr;
    CRadioEx* m_selectedRadio = nullptr;
    CCheckEx* m_reverse = nullptr;
};
