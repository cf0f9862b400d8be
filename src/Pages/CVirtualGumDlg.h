#pragma once
// The virtual gum page: builds the gum of the chosen jaw from its cut teeth
// (the gum base height from the page, the equidistance factor from the
// settings); each generation is one undo step of the kit's mesh-edit runner
// (the gum's geometry before it), and undoing the first one of a jaw puts
// back the gum the jaw had when the page opened (or none); revert undoes
// them all. The teeth are
// measured once per jaw (ZtPrecomputeGum); a generation solves from there
// with the page's values (ZtSolveGum). Beside the 3D view it shows the case's panoramic and
// cephalometric photographs ("显示全景照").
// Its row of the page table (ToolPageTable.h) gives the rest: title and help,
// the next page, how it reverts, its keys.
#include <memory>
#include <utility>
#include <vector>

#include "PagePhotoView.h"
#include "ToolPageContext.h"
#include "ToolPage.h"
#include "ZtCreateGum.h"

class CCheckEx;
class CDigitalEdit;
class CImageViewDlg;
class CRadioEx;
class ZtGum;

class CVirtualGumDlg : public ToolPage
{
    ZT_DECLARE_DYNCREATE(CVirtualGumDlg)

public:
    static constexpr UINT IDC_UPPER_JAW = 1094;
    static constexpr UINT IDC_LOWER_JAW = 1095;
    static constexpr UINT IDC_SHOW_PANORAMA = 1413;
    static constexpr UINT IDC_BASE_HEIGHT = 1090;
    static constexpr UINT IDC_ISO_FACTOR = 1038;
    static constexpr UINT IDC_GENERATE = 3;

    CVirtualGumDlg();
    ~CVirtualGumDlg() override;
    BOOL OnInitDialog() override;
    // The page's window goes: its photo viewer with it; the gums stay.
    void OnDestroy() override;
    void RevertAll() override;
    void Undo() override;
    void RelocateChildWindows() override { m_imageView.Relocate(); }
    // Check box 1413: the panoramic photographs shown or cleared.
    void OnShowPanorama() { m_imageView.OnBox(); }
    CImageViewDlg* GetImageView() const { return m_imageView.Viewer(); }

    // Makes the jaw the page's working jaw when it is not already.
    void SelectJaw(bool upper);
    // A gum: the page works on its jaw.
    void EditEntity(ZtEntity* entity) override;
    bool IsUpperJawSelected() const { return m_upper; }

    void OnGenerateGum();
    bool CreateVirtualGum();
    ZtGum* GetPageGum(bool upper) const { return m_pageGum[upper ? 0 : 1]; }

private:
    // The gum of a jaw as the page found it before its first generation there.
    struct GumAtEntry
    {
        bool first = false;    // the jaw's first generation on the page
        bool created = false;  // the jaw had no gum: the page added it
        bool visible = true, deleted = false, recalc = false;
    };
    // After the undo of a jaw's first generation: the gum the page added
    // goes, or the gum takes back its flags (and its place in the recycle bin).
    void RestoreGumAtEntry(int k, int gumId, const GumAtEntry& entry);
    void ShowJaw(bool upper);
    // The radio buttons' way: the jaw shown and the reference display brought
    // up to date.
    void SwitchJaw(bool upper);
    void CheckJawRadio(bool upper);
    bool InitJawRadios();
    void Repaint();

    CDigitalEdit* m_heightEdit = nullptr;
    CDigitalEdit* m_factorEdit = nullptr;
    CRadioEx* m_upperRadio = nullptr;
    CRadioEx* m_lowerRadio = nullptr;
    CCheckEx* m_panorama = nullptr;
    double m_height = 0;
    double m_factor = 0;
    bool m_upper = true;
    ZtGum* m_pageGum[2] = {nullptr, nullptr};
    // Per jaw: the teeth measured (after the first generation), and the base
    // height and factor of each generation on the stack, oldest first.
    ZtGumPrecompute m_precomputed[2];
    bool m_hasPrecomputed[2] = {false, false};
    std::vector<std::pair<double, double>> m_values[2];
    PagePhotoView m_imageView;
};
