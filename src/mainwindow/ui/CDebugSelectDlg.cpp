/*
 * Asks for one integer in a line edit. OnOK parses the text and ends the dialog. DoModal hands the
 * created dialog to a test runner, when one is set, instead of running the modal loop.
 */
#include "CDebugSelectDlg.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {
std::function<int(CDebugSelectDlg&)>& Runner()
{
    // One static runner serves every instance and stays set until it is replaced.
    static std::function<int(CDebugSelectDlg&)> runner;
    return runner;
}
}  // namespace

CDebugSelectDlg::CDebugSelectDlg(QWidget* parent) : ZtDialog(IDD, parent)
{
    setWindowTitle(QStringLiteral("Dialog"));
    auto* layout = new QGridLayout(this);
    m_edit = new QLineEdit(this);
    ZtCtrl::SetId(m_edit, ID_VALUE);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    BindButton(ok, IDOK);
    BindButton(close, IDCANCEL);
    layout->addWidget(m_edit, 0, 0, 1, 2);
    layout->addWidget(ok, 1, 0);
    layout->addWidget(close, 1, 1);
}

void CDebugSelectDlg::SetRunnerForTest(std::function<int(CDebugSelectDlg&)> runner) { Runner() = std::move(runner); }

BOOL CDebugSelectDlg::OnInitDialog()
{
    ZtDialog::OnInitDialog();
    m_edit->setFocus();
    return TRUE;
}

void CDebugSelectDlg::OnOK()
{
    const QString text = m_edit->text().trimmed();
    // As the C library reads it: the leading number, 0 when there is none.
    if (!text.isEmpty()) m_value = std::atoi(text.toStdString().c_str());
    EndDialog(IDOK);
}

int CDebugSelectDlg::DoModal()
{
    if (!Runner()) return ZtDialog::DoModal();
    Create(IDD, parentWidget());
    const int result = Runner()(*this);
    DestroyWindow();
    return result;
}
