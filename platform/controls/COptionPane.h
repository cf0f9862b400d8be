#pragma once
// The settings-page base: moves values between a page's controls and the
// settings store (ZtConfigMgr). A setting is bound to the control whose
// number its registered item names; Read fills those controls of the page
// from the store, Save stores them. Check buttons carry boolean settings,
// numeric edits and text fields the others.
//
// A page supplies its template, its page button (page id and image) and
// InitControls (ranges and decimals, run before Read).
#include <utility>
#include <vector>

#include "ZtDialog.h"

class COptionPane : public ZtDialog
{
    ZT_DECLARE_DYNAMIC(COptionPane)

public:
    explicit COptionPane(UINT templateId, QWidget* parent = nullptr);

    // Fills the bound controls from the store.
    virtual void Read();
    // Stores the bound controls' values.
    virtual void Save();
    virtual UINT GetTemplateId() = 0;
    // (page id, image id of the page button).
    virtual std::pair<UINT, UINT> GetPageButton() = 0;
    virtual void InitControls() = 0;

    // Stores the page's values (Save).
    void Apply();
    // Puts the bound controls back to the registered defaults; nothing is
    // stored until Apply.
    void Reset();
    // Ids of the settings bound to a control of this page, in registration order.
    std::vector<int> BoundSettings() const;

    // The base dialog's initialisation, then InitControls, then Read.
    BOOL OnInitDialog() override;

private:
    void Fill(int settingId, const std::string& text);
};
