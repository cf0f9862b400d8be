#pragma once
// The Debug menu's small dialog that asks for one integer (a vertex index):
// -1 until a value is entered; text that is not a number gives 0.
#include <functional>

#include "ZtDialog.h"

class QLineEdit;

class CDebugSelectDlg : public ZtDialog
{
public:
    static constexpr UINT IDD = 581;
    static constexpr int ID_VALUE = 1268;

    explicit CDebugSelectDlg(QWidget* parent = nullptr);
    int GetValue() const { return m_value; }

    BOOL OnInitDialog() override;
    void OnOK() override;
    int DoModal() override;

    // Tests: runs instead of the modal loop, on the created dialog; gives the result.
    static void SetRunnerForTest(std::function<int(CDebugSelectDlg&)> runner);

private:
    QLineEdit* m_edit = nullptr;
    int m_value = -1;
};
