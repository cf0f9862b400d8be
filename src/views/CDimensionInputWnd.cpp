#include "CDimensionInputWnd.h"

#include <QHBoxLayout>
#include <QLabel>

#include "CDigitalEdit.h"
#include "CGraphicDispDlg.h"
#include "ViewResources.h"
#include "ZtWinMessages.h"

CDimensionInputWnd::CDimensionInputWnd(int kind, const QPoint& clickPoint, CGraphicDispDlg* view)
    : ZtDialog(IDD_DIMENSION_INPUT, view), m_kind(kind), m_click(clickPoint), m_view(view)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    SetMessageHandler(WM_DIGITAL_EDIT_CHANGED, [this](WPARAM w, LPARAM l) { return OnDigitalEditChanged(w, l); });
}

BOOL CDimensionInputWnd::OnInitDialog()
{
    // A small window of its own over the view, without a frame; 81 x 14
    // dialog units: the label on the left, the field on the right.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setFixedSize(124, 24);
    m_label = new QLabel(this);
    ZtCtrl::SetId(m_label, int(IDC_DIMENSION_LABEL));
    m_label->setGeometry(3, 5, 52, 14);
    m_edit = new CDigitalEdit(this, IDC_DIMENSION_EDIT);
    m_edit->setGeometry(57, 2, 64, 20);
    return ZtDialog::OnInitDialog();
}

void CDimensionInputWnd::ShowInput()
{
    if (!m_edit) return;
    m_edit->SetInit(0.0);
    QString label;
    if (m_kind == KIND_TRANSLATION) {
        label = QStringLiteral("平移距离");
        m_edit->SetDotPlaces(1);
        m_edit->SetDeltaAndRange(0.1, 100, -100);
    } else if (m_kind == KIND_ROTATION) {
        label = QStringLiteral("旋转角度");
        m_edit->SetDotPlaces(1);
        m_edit->SetDeltaAndRange(0.1, 360, -360);
    }
    m_label->setText(label);
    const QPoint at = m_view ? m_view->mapToGlobal(m_click + QPoint(30, 0)) : m_click + QPoint(30, 0);
    move(at);
    show();
    UpdateData(FALSE);
}

QString CDimensionInputWnd::GetLabelText() const { return m_label ? m_label->text() : QString(); }

LRESULT CDimensionInputWnd::OnDigitalEditChanged(WPARAM, LPARAM lParam)
{
    if (lParam != DIGITAL_EDIT_ENTERED || !m_edit) return 0;
    const double value = m_edit->GetCurrentValue();
    // The view (or the page) may close this popup while the value is handled.
    QPointer<CDimensionInputWnd> self(this);
    if (m_view) m_view->OnDimensionValue(value);
    if (self && m_edit) m_edit->SetInit(0.0);
    return 0;
}

BOOL CDimensionInputWnd::PreTranslateMessage(MSG* msg)
{
    // Enter in the field enters the value here: the main window, which sees
    // every key of the program first and keeps Enter from its own dialog
    // buttons, would otherwise take it.
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && m_edit && msg->target == m_edit) {
        DispatchToTarget(msg);
        return TRUE;
    }
    return FALSE;
}
