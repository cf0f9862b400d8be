/*
 * Builds the case-selection form in code and fills it in one of two ways. FindCase looks the typed
 * number up through FindCaseStages and lists the stages it returns. Fill sets the number, the
 * stage and the m_original check box straight from a prefill. OK stays disabled until one of these
 * has succeeded. OnOK then turns the chosen stage into a folder with ChosenPhaseFolder and hands
 * it to the owner's case selection. m_modal is true only while DoModal runs; it decides between
 * ending the modal run and hiding the modeless instance, and whether cancelling notifies the
 * owner.
 */
#include "CPatientSelectDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "CButtonEx.h"
#include "CVarnelloDlg.h"
#include "CaseSelection.h"
#include "ZtMessageBox.h"

CPatientSelectDlg::CPatientSelectDlg(QWidget* parent) : ZtDialog(IDD, parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("病例编号"), this), 0, 0);
    m_number = new QLineEdit(this);
    m_number->setMinimumWidth(220);
    ZtCtrl::SetId(m_number, ID_CASE_NUMBER);
    grid->addWidget(m_number, 0, 1);
    auto* find = new CButtonEx(this, ID_FIND, QStringLiteral("查找"));
    grid->addWidget(find, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("矫治阶段"), this), 1, 0);
    m_stage = new QComboBox(this);
    ZtCtrl::SetId(m_stage, ID_STAGE);
    grid->addWidget(m_stage, 1, 1, 1, 2);
    m_original = new QCheckBox(QStringLiteral("原始模型"), this);
    ZtCtrl::SetId(m_original, ID_ORIGINAL);
    grid->addWidget(m_original, 2, 1, 1, 2);
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    m_ok = new CButtonEx(this, IDOK, QStringLiteral("确定"));
    auto* cancel = new CButtonEx(this, IDCANCEL, QStringLiteral("取消"));
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    SetCommandHandler(ID_FIND, [this] { FindCase(); });
    setWindowTitle(QStringLiteral("打开文件"));
}

BOOL CPatientSelectDlg::OnInitDialog()
{
    ZtDialog::OnInitDialog();
    setWindowTitle(QStringLiteral("打开文件"));
    // Every opening starts empty with OK disabled. m_prefill is not cleared, so each later opening
    // applies it again.
    m_stage->clear();
    m_original->setChecked(false);
    m_ok->setEnabled(false);
    m_number->setFocus();
    if (m_prefill) Fill(*m_prefill);
    return FALSE;
}

void CPatientSelectDlg::PrefillWhenOpened(const std::string& caseNumber, const std::string& stage, bool originalModel)
{
    m_prefill = Prefill{caseNumber, stage, originalModel};
}

void CPatientSelectDlg::Fill(const Prefill& p)
{
    m_number->setText(QString::fromStdString(p.number));
    // The stage joins those already listed; the first of the list is chosen.
    if (!p.stage.empty()) m_stage->addItem(QString::fromStdString(p.stage));
    // Selects the first listed stage; an empty list gives index -1, which OnOK refuses.
    m_stage->setCurrentIndex(m_stage->count() > 0 ? 0 : -1);
    m_original->setChecked(p.original);
    // The prefilled number stands in for a look-up's result, so OK is enabled without one.
    m_foundNumber = p.number;
    m_ok->setEnabled(true);
}

std::string CPatientSelectDlg::GetCaseNumber() const { return m_number->text().toStdString(); }
std::string CPatientSelectDlg::GetStage() const { return m_stage->currentText().toStdString(); }
bool CPatientSelectDlg::IsOriginalModel() const { return m_original->isChecked(); }
bool CPatientSelectDlg::IsOkEnabled() const { return m_ok->isEnabled(); }
int CPatientSelectDlg::GetStageCount() const { return m_stage->count(); }

void CPatientSelectDlg::ShowPrefilled(const std::string& caseNumber, const std::string& stage, bool originalModel)
{
    // Centred in the parent's coordinates.
    if (const QWidget* p = parentWidget()) move((p->width() - width()) / 2, (p->height() - height()) / 2);
    Fill({caseNumber, stage, originalModel});
    show();
    raise();
}

void CPatientSelectDlg::FindCase()
{
    // Cleared first, so a failed look-up leaves no stale number, no stages and OK disabled.
    m_foundNumber.clear();
    m_stage->clear();
    m_ok->setEnabled(false);
    const std::string server = m_owner ? m_owner->GetServerPath() : std::string();
    // The launched case is found before it has been fetched into the server folder.
    LaunchedCase launched;
    if (m_owner) {
        const auto fromLaunch = m_owner->Web().Exchange().PrefillFromLaunch();
        launched = {fromLaunch.caseId, fromLaunch.stage};
    }
    // Without an owner, the server path is empty and the launched case is default-constructed.
    const CaseLookup found = FindCaseStages(server, m_number->text().toStdString(), &launched);
    // The number shown is replaced whenever the look-up returns one, even when it reports failure.
    if (!found.number.empty()) m_number->setText(QString::fromStdString(found.number));
    if (!found.found) {
        ShowError(found.error);
        return;
    }
    m_foundNumber = found.number;
    for (const std::string& s : found.stages) m_stage->addItem(QString::fromStdString(s));
    m_stage->setCurrentIndex(m_stage->count() > 0 ? 0 : -1);
    m_ok->setEnabled(true);
}

BOOL CPatientSelectDlg::PreTranslateMessage(MSG* msg)
{
    // Enter in the number edit runs the look-up and is consumed, so it does not reach the dialog's
    // default handling.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && m_number->hasFocus()) {
        FindCase();
        return TRUE;
    }
    return ZtDialog::PreTranslateMessage(msg);
}

void CPatientSelectDlg::OnOK()
{
    const std::string stage = GetStage();
    // Either nothing is selected or the selected text is empty.
    if (m_stage->currentIndex() < 0 || stage.empty()) {
        ShowError(kMsgChooseStage);
        return;
    }
    if (!m_owner) return;
    const auto folder = ChosenPhaseFolder(m_owner->GetServerPath(), m_foundNumber, stage);
    if (!folder) {
        ShowError(kMsgCaseNotFound);
        return;
    }
    const std::string type = CaseTypeFor(IsOriginalModel());
    // The modal run ends only when OpenCaseFile succeeds; on failure the dialog stays open for
    // another choice.
    if (m_modal) {
        // The case selection has asked about the open case and posts the load.
        if (m_owner->Cases().OpenCaseFile(folder->string(), type)) EndDialog(IDOK);
        return;
    }
    // The modeless instance hides only when OpenChosenCase succeeds.
    if (m_owner->Cases().OpenChosenCase(folder->string(), type)) hide();
}

void CPatientSelectDlg::OnCancel()
{
    ZtDialog::OnCancel();
    // Only the modeless instance tells the case selection that it closed.
    if (!m_modal && m_owner) m_owner->Cases().CaseSelectionClosed();
}

int CPatientSelectDlg::DoModal()
{
    // Set for the length of the modal run only, so OnOK and OnCancel can tell the two instances
    // apart.
    m_modal = true;
    const int r = ZtDialog::DoModal();
    m_modal = false;
    return r;
}
