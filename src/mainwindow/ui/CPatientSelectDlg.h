#pragma once
// The case-selection dialog: the technician types a case number, looks it up
// in the server folder, picks a treatment stage and whether to start from the
// original scans, and the main window loads that case. The main window keeps
// one modeless instance (shown prefilled from the launch record) and runs
// another modally for the caption bar's open command. The rules are
// CaseSelection's; this is the window.
#include <optional>
#include <string>

#include "ZtDialog.h"

class CVarnelloDlg;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QAbstractButton;

class CPatientSelectDlg : public ZtDialog
{
public:
    static constexpr UINT IDD = 727;
    static constexpr int ID_CASE_NUMBER = 1325;
    static constexpr int ID_FIND = 1353;
    static constexpr int ID_STAGE = 1377;
    static constexpr int ID_ORIGINAL = 1364;

    explicit CPatientSelectDlg(QWidget* parent = nullptr);
    // The main window the chosen case goes to.
    void SetOwner(CVarnelloDlg* owner) { m_owner = owner; }

    // Centred on its parent, filled with the case number and the stage, and shown.
    void ShowPrefilled(const std::string& caseNumber, const std::string& stage, bool originalModel);
    // The modal dialog opens filled so (the launched case not opened yet).
    void PrefillWhenOpened(const std::string& caseNumber, const std::string& stage, bool originalModel);
    // Looks the typed number up and lists its stages (the look-up button and Enter in the edit).
    void FindCase();
    int DoModal() override;

    std::string GetCaseNumber() const;
    std::string GetStage() const;
    bool IsOriginalModel() const;
    bool IsOkEnabled() const;
    int GetStageCount() const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    // "取消" of the modeless instance: the main window shows its welcome
    // screen again when no case is open.
    void OnCancel() override;
    BOOL PreTranslateMessage(MSG* msg) override;

private:
    CVarnelloDlg* m_owner = nullptr;
    QLineEdit* m_number = nullptr;
    QComboBox* m_stage = nullptr;
    QCheckBox* m_original = nullptr;
    QAbstractButton* m_ok = nullptr;
    bool m_modal = false;
    struct Prefill
    {
        std::string number, stage;
        bool original = false;
    };
    std::optional<Prefill> m_prefill;
    void Fill(const Prefill& p);
    // The case number found or prefilled. It is kept here, not in the open
    // case's patient record, which a look-up must not change.
    std::string m_foundNumber;
};
