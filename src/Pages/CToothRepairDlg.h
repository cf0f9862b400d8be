#pragma once
// The adjacent-surface repair page: closes the region two neighbouring teeth
// of an arch shared before they were cut, on both teeth, for the picked tooth
// and its neighbour ("仅选中") or for every neighbouring pair ("全部"). Each
// press of "修补" is one undo step.
// Its row of the page table (ToolPageTable.h) gives the rest: title and help,
// the next page, how it reverts, its keys.
#include <map>
#include <memory>

#include "ZtMesh.h"
#include "ZtMeshUndo.h"
#include "ToolPage.h"
#include "ZtUndoData.h"

class CButtonEx;
class CCheckEx;
class CRadioEx;
class ZtTooth;

// One repaired pair: both teeth as they were before, their face counts and
// the vertices the repair moved. Undo puts both teeth back and renews their
// borders.
class ZtToothRepairInfo : public ZtUndoData
{
public:
    // Taken before the repair.
    ZtToothRepairInfo(ZtTooth* first, ZtTooth* second);
    // After a successful repair: the moved vertices' former positions.
    void SetRecords(const std::map<int, ZtPoint>& first, const std::map<int, ZtPoint>& second)
    {
        m_firstMoved = first;
        m_secondMoved = second;
    }
    void Undo() override;

    ZtTooth* GetFirst() const { return m_first; }
    ZtTooth* GetSecond() const { return m_second; }
    int GetFirstFaceCount() const { return m_firstFaces; }
    int GetSecondFaceCount() const { return m_secondFaces; }
    const std::map<int, ZtPoint>& GetFirstMoved() const { return m_firstMoved; }
    const std::map<int, ZtPoint>& GetSecondMoved() const { return m_secondMoved; }

private:
    ZtTooth* m_first;
    ZtTooth* m_second;
    int m_firstFaces;
    int m_secondFaces;
    std::map<int, ZtPoint> m_firstMoved;
    std::map<int, ZtPoint> m_secondMoved;
    ZtMeshUndoData m_firstBefore;
    ZtMeshUndoData m_secondBefore;
};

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
    // Repairs one pair; a record (pushed by the caller) on success.
    std::unique_ptr<ZtToothRepairInfo> RepairPair(ZtTooth* first, ZtTooth* second, bool& alreadyRepaired);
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
