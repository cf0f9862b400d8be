#pragma once
// The virtual root page: grows a root on every cut tooth (or on the picked
// one) from its border with the extend length and contract rate of the page
// and the smoothing settings; each press of "生成" is one undo step. Applying
// the page gives every tooth its centre of resistance.
// Its row of the page table (ToolPageTable.h) gives the rest: title and help,
// the next page, how it reverts, its keys.
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "ZtPage.h"
#include "ZtUndoData.h"

class CCheckEx;
class CDigitalEdit;
class CRadioEx;
class CVirtualRootDlg;
class ZtTooth;

// One tooth of a generation: the root parameters the tooth had before it
// (-1, -1: none) and the page's mode then.
class ToothRootUndoData : public ZtUndoData
{
public:
    ToothRootUndoData(CVirtualRootDlg* page, ZtTooth* tooth, std::pair<double, double> params, bool allTeeth)
        : m_page(page), m_tooth(tooth), m_params(params), m_allTeeth(allTeeth)
    {
    }
    void Undo() override;

private:
    CVirtualRootDlg* m_page;
    ZtTooth* m_tooth;
    std::pair<double, double> m_params;
    bool m_allTeeth;
};

class CVirtualRootDlg : public ZtPage
{
    ZT_DECLARE_DYNCREATE(CVirtualRootDlg)

public:
    static constexpr UINT IDD = 235;
    static constexpr UINT IDC_EXTEND_LENGTH = 1041;
    static constexpr UINT IDC_CONTRACT_RATE = 1039;
    static constexpr UINT IDC_ALL_TEETH = 1034;
    static constexpr UINT IDC_SELECTED_TOOTH = 1035;
    static constexpr UINT IDC_SHOW_REAL_ROOTS = 1374;
    static constexpr UINT IDC_GENERATE = 1238;

    CVirtualRootDlg();
    ~CVirtualRootDlg() override;

    UINT GetTemplateId() override { return IDD; }
    BOOL OnInitDialog() override;
    void RevertAll() override;
    void Undo() override;
    void Apply() override;
    ZtRuntimeClass* GetNextPage() const override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void DoSelect(ZtObject* picked) override;

    void OnGenerateRoots();
    void GenerateRoots(const std::vector<ZtTooth*>& teeth);
    // Builds (or, with a negative length, takes back) the tooth's root; false
    // when the root command failed (the tooth is then as it was before).
    bool BuildRoot(ZtTooth* tooth, const std::vector<int>& band, double extendLength, double contractRate,
                   bool smooth, int smoothTimes);
    bool EnsureToothBackup(ZtTooth* tooth);
    void RemoveRootFaces(ZtTooth* tooth);
    std::vector<int> RestoreBorderBand(ZtTooth* tooth);
    void RestoreAllTeeth();
    void UpdateModeRadios();

    bool IsAllTeethMode() const { return m_allTeeth; }
    void SetMode(bool allTeeth, ZtTooth* current);
    ZtTooth* GetCurrentTooth() const { return m_current; }
    std::pair<double, double> GetRootParams(ZtTooth* tooth);
    void SetRootParams(ZtTooth* tooth, std::pair<double, double> params) { m_rootParams[tooth] = params; }

private:
    void MarkGum(bool upper);
    void Repaint();

    CDigitalEdit* m_extendEdit = nullptr;
    CDigitalEdit* m_contractEdit = nullptr;
    CRadioEx* m_allRadio = nullptr;
    CRadioEx* m_selectedRadio = nullptr;
    CCheckEx* m_realRoots = nullptr;
    double m_extendLength = 0;
    double m_contractRate = 0;
    ZtTooth* m_current = nullptr;
    bool m_allTeeth = true;
    std::map<ZtTooth*, std::unique_ptr<ZtTooth>> m_backups;
    std::map<ZtTooth*, std::pair<double, double>> m_rootParams;
    std::map<ZtTooth*, std::vector<int>> m_bands;
    // The gums' recalculation flags when the page opened (upper, lower).
    std::vector<std::pair<int, bool>> m_entryGumFlags;
};
