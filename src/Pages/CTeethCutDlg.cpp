/*
 * A widget that hands its buttons, keys, mouse and view callbacks to the crown-cut rules
 * (TeethCutPage, held in m_rules), which it also serves as host. OnInitDialog builds four buttons
 * and a check box, routes each through RunCommand, then makes and opens the rules. Every later
 * handler does nothing while m_rules is null. OnDestroy closes and drops the rules before the
 * dialog base ends, so the destructor's reset finds nothing left. Right-clicks show whatever menu
 * the rules return, and the chosen item comes back through RunCommand like a button press.
 */
#include "CTeethCutDlg.h"

#include "ZtWaitCursor.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QVBoxLayout>

#include "CButtonEx.h"
#include "CutRefStuff.h"
#include "ToolPageKit.h"
#include "ZtAuxRender.h"
#include "ZtButtons.h"
#include "ZtModel.h"
#include "ZtOpenGLRender.h"
#include "ZtRenderStatus.h"

using namespace teethcut;

ZT_IMPLEMENT_DYNCREATE(CTeethCutDlg, ZtPage)

namespace {

// Pairs a command id with its button's UTF-8 caption; the order of kButtons is the order of the
// buttons in the layout.
struct ButtonText
{
    UINT id;
    const char* text;
};
constexpr ButtonText kButtons[] = {
    {ID_EXTRACT, "提取"},
    {ID_SMOOTH_ALL, "全局光顺"},
    {ID_SMOOTH_SELECTED, "选中光顺"},
    {ID_CUT, "切分"},
};

// Caption for a command id the rules may put in a context menu. Both delete commands read "删除",
// and any other id gets an empty caption.
QString MenuText(unsigned id)
{
    switch (id) {
    case ID_DELETE_LINE:
    case ID_DELETE_POINT: return QStringLiteral("删除");
    case ID_MANUAL_PATH: return QStringLiteral("手动切分");
    case ID_ADD_POINT: return QStringLiteral("添加");
    default: return QString();
    }
}

}  // namespace

CTeethCutDlg::CTeethCutDlg() = default;

// The rules close with the page's window, while the main window and the
// view still stand (the host ends the window before it deletes the page).
CTeethCutDlg::~CTeethCutDlg() { m_rules.reset(); }

void CTeethCutDlg::OnDestroy()
{
    if (m_rules) {
        m_rules->Close();
        m_rules.reset();
    }
    ZtPage::OnDestroy();  // the dialog base's
}

BOOL CTeethCutDlg::OnInitDialog()
{
    ToolPage::OnInitDialog();
    auto* layout = new QVBoxLayout(GetBody());
    for (const ButtonText& b : kButtons) {
        auto* button = new CButtonEx(GetBody(), b.id, QString::fromUtf8(b.text));
        button->setMinimumHeight(28);
        layout->addWidget(button);
        // The id is captured by value, so each button sends its own command rather than the loop's
        // last one.
        SetCommandHandler(b.id, [this, id = b.id] { RunCommand(id); });
    }
    auto* check = new CCheckEx(QStringLiteral("显示基准信息"), GetBody(), ID_SHOW_REFERENCE);
    layout->addWidget(check);
    SetCommandHandler(ID_SHOW_REFERENCE, [this] { RunCommand(ID_SHOW_REFERENCE); });
    check->setEnabled(true);
    m_rules = std::make_unique<TeethCutPage>(Context(), *this);
    const ZtWaitCursor wait;
    // The rules are opened under a wait cursor that lasts until OnInitDialog returns.
    m_rules->Open();
    return TRUE;
}

void CTeethCutDlg::RunCommand(UINT id)
{
    if (!m_rules) return;
    // Every command carries the reference check box's current state, whichever control or menu
    // item sent it.
    const bool checked = IsDlgButtonChecked(int(ID_SHOW_REFERENCE)) == BST_CHECKED;
    // Only these commands show the wait cursor; the point, path and other menu commands run
    // without it.
    const bool busy = id == ID_EXTRACT || id == ID_CUT || id == ID_SMOOTH_ALL || id == ID_SMOOTH_SELECTED ||
                      id == ID_DELETE_LINE;
    const ZtWaitCursor wait(busy);
    m_rules->OnCommand(id, checked);
}

BOOL CTeethCutDlg::PreTranslateMessage(MSG* msg)
{
    // Ctrl counts as down only while the message being translated is Ctrl's own key-down; any
    // other message passing through clears it.
    if (m_rules) m_rules->SetCtrlDown(msg->message == WM_KEYDOWN && msg->wParam == VK_CONTROL);
    // Accelerators 860: Delete and Space.
    if (m_rules && msg->message == WM_KEYDOWN && (msg->wParam == VK_DELETE || msg->wParam == VK_SPACE)) {
        // Delete and Space become the key variants of the commands and are consumed here, so the
        // dialog base never sees them.
        RunCommand(msg->wParam == VK_DELETE ? ID_DELETE_KEY : ID_ADD_POINT_KEY);
        return TRUE;
    }
    return ZtPage::PreTranslateMessage(msg);
}

void CTeethCutDlg::LButtonDownCallback(UINT, const QPoint& point)
{
    if (m_rules) m_rules->LButtonDownCallback(point);
}

void CTeethCutDlg::LButtonUpCallback(UINT, const QPoint& point)
{
    if (!m_rules) return;
    const ZtWaitCursor wait;
    m_rules->LButtonUpCallback(point);
}

void CTeethCutDlg::RButtonUpCallback(UINT, const QPoint& point)
{
    if (!m_rules) return;
    const ContextMenu menu = m_rules->RButtonUpCallback(point);
    // A negative popup index or an empty item list means the rules want no menu.
    if (menu.popup < 0 || menu.items.empty()) return;
    QMenu popup(this);
    for (unsigned id : menu.items) popup.addAction(MenuText(id))->setData(int(id));
    // Each action's data holds its command id. The menu opens 10 pixels right of the cursor, and
    // dismissing it runs nothing.
    if (QAction* chosen = popup.exec(QCursor::pos() + QPoint(10, 0))) RunCommand(UINT(chosen->data().toInt()));
}

void CTeethCutDlg::MouseMoveCallback(UINT, const QPoint& point)
{
    if (!m_rules) return;
    m_rules->MouseMoveCallback(point);
    // The page takes the keyboard, so that Delete and Space reach its accelerators.
    setFocus();
}

void CTeethCutDlg::EscapeCallback()
{
    if (m_rules) m_rules->EscapeCallback();
}

void CTeethCutDlg::HighLightObjectCallback(ZtObject* hovered)
{
    if (m_rules) m_rules->HighLightObjectCallback(hovered);
}

void CTeethCutDlg::UndoCallback() { Undo(); }

void CTeethCutDlg::Undo()
{
    if (m_rules) m_rules->Undo();
}

void CTeethCutDlg::Draw()
{
    if (m_rules) m_rules->Draw();
}

void CTeethCutDlg::ChangeEntityVisibleCallback(const std::vector<ZtEntity*>& entities)
{
    if (m_rules) m_rules->ChangeEntityVisibleCallback(entities);
}

void CTeethCutDlg::RevertAll()
{
    if (!m_rules) return;
    const ZtWaitCursor wait;
    m_rules->RevertAll();
}

void CTeethCutDlg::Apply()
{
    if (!m_rules) return;
    const ZtWaitCursor wait;
    m_rules->Apply();
}

bool CTeethCutDlg::AboutToSave(bool forSave) { return !m_rules || m_rules->AboutToSave(forSave); }

void CTeethCutDlg::JawVisibilityChanged()
{
    // Nothing changes while references are hidden. Otherwise a display whose reference or owning
    // jaw is missing is hidden.
    if (!m_rules || !m_rules->IsShowingReferences()) return;
    for (CutRefStuff* display : m_rules->GetRefDisplays())
    {
        const ZtToothRef* ref = display->GetToothRef();
        const ZtJaw* jaw = ref ? ref->GetOwnJaw() : nullptr;
        display->SetVisible(jaw && jaw->IsVisible());
    }
}

// ----- the host -------------------------------------------------------------------------

void CTeethCutDlg::EnableActionButton(bool enable) { ZtPage::EnableActionButton(enable); }

void CTeethCutDlg::SetApplyFailed(int failed) { ZtPage::SetApplyFailed(failed); }
