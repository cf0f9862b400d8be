/*
 * Builds the tooth reference page's widget, which turns the rules object's state into a tooth
 * chart and passes the user's input back to it. OnInitDialog creates every control on a
 * ToothChartView, then creates and opens the rules, then starts a timer that polls the rules'
 * start-up until it reports done. Clicks on the chart, right-clicks, keys, menu choices and the 3D
 * view's callbacks go to the rules. After any call that can change their state, SyncChart redraws
 * the controls from them. The rules exist only between OnInitDialog and OnDestroy, so every entry
 * point checks m_rules first.
 */
#include "CToothReferenceDlg.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "CButtonEx.h"
#include "CMenuEx.h"
#include "ToolPageKit.h"
#include "ZtAuxRender.h"
#include "ZtButtons.h"
#include "ZtConfigMgr.h"
#include "ZtKeyState.h"
#include "ZtModel.h"
#include "ZtModelEntities.h"
#include "ZtOpenGLRender.h"
#include "ZtProgressMgr.h"
#include "ZtRenderStatus.h"
#include "ZtResources.h"
#include "ZtWait.h"

using namespace toothchart;

// Lets the page host create this page from its runtime class, with ZtPage as the base.
ZT_IMPLEMENT_DYNCREATE(CToothReferenceDlg, ZtPage)

namespace {

// The chart's pictures: one per tooth type and set, the same for every slot
// of that type.
const char* TypeName(int fdi)
{
    // Only the last digit of the FDI number counts, so both jaws and both sides share the four
    // pictures. For 24 the digit is 4, which gives "premolar"; for 13 it is 3, which gives
    // "canine".
    const int p = fdi % 10;
    // Any digit above 5 picks the molar picture, and so does 0 or 9 if such a number appears.
    return p <= 2 ? "incisor" : p == 3 ? "canine" : p <= 5 ? "premolar" : "molar";
}

// Registers the menus and the chart pictures in process-wide registries, so it can run on every
// construction of the page.
void RegisterResources()
{
    // The kind menu's presence stands for both menus, because the two are always registered
    // together.
    if (!ZtMenuResources::Find(IDR_KIND_MENU)) {
        using I = ZtMenuItem;
        // Each popup of this menu is picked by its index through ShowChartMenu, where the index
        // comes from the rules' ChartRButtonUp. The order of the popups here is therefore the
        // index order the rules rely on.
        ZtMenuResources::Register(
            IDR_KIND_MENU,
            {I::Popup("基准1", {I::Command(ID_MISSING, "缺失"), I::Command(ID_IMPLANT, "种植牙"),
                                 I::Command(ID_CROWN, "烤瓷牙"), I::Command(ID_DECIDUOUS, "乳牙")}),
             I::Popup("基准2", {I::Command(ID_RESTORE_MISSING, "恢复")}),
             I::Popup("基准3", {I::Command(ID_RESTORE_KIND, "恢复 ")}),
             I::Popup("基准4", {I::Command(ID_ADD_SUPERNUMERARY, "+多生牙")}),
             I::Popup("基准5", {I::Command(ID_REMOVE_SUPERNUMERARY, "-多生牙")})});
        // Only a subset of this popup is offered at a time. RButtonUpCallback filters its items by
        // the ids the rules return.
        ZtMenuResources::Register(IDR_VERTEX_MENU, {I::Popup("顶点", {I::Command(ID_DELETE_VERTEX, "删除"),
                                                                         I::Command(ID_ADD_VERTEX, "添加")})});
    }
    // One image id exists per set and slot, base + slot. For example, IDB_CROWN + 3 is the crown
    // picture of the tooth type of slot 3.
    if (!ZtImageRegistry::Find(IDB_NORMAL)) {
        // The name of each set becomes part of the file path, giving paths such as
        // ":/ztcontrols/icons/chart_crown_molar.svg".
        const std::pair<UINT, const char*> sets[] = {{IDB_NORMAL, "normal"},
                                                     {IDB_CROWN, "crown"},
                                                     {IDB_IMPLANT, "implant"},
                                                     {IDB_FACC_FIXED, "facc"},
                                                     {IDB_DECIDUOUS, "deciduous"}};
        for (const auto& [base, set] : sets)
            for (int s = 0; s < kSlots; ++s)
                ZtImageRegistry::Register(base + UINT(s), {std::string(":/ztcontrols/icons/chart_") + set + "_" +
                                                               TypeName(ChartFdiTable[size_t(s)]) + ".svg",
                                                           false, 0, 0});
    }
}

// The chart's own place in the page: the buttons and the radios and commands below.
constexpr QPoint kRadioAt{10, 8};
// Top left of the "清除" button; the "AI分牙" button sits 120 pixels to its right.
constexpr QPoint kCommandsAt{10, 400};
// Area of the step hint label, placed inside the chart view between the radios and the arch.
constexpr QRect kHintRect{10, 36, 220, 140};

}  // namespace

// ----- the chart's face ------------------------------------------------------------------------

ToothChartView::ToothChartView(CToothReferenceDlg* page, QWidget* parent) : QWidget(parent), m_page(page)
{
    // The size is fixed because the button corners and label anchors come from the chart helpers
    // in pixel coordinates of this widget.
    setFixedSize(kWidth, kHeight);
}

// Paints only the background, the kind labels and the pointer; the buttons are child widgets and
// draw themselves on top.
void ToothChartView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(228, 228, 228));
    const ToothReferencePage* rules = m_page->GetRules();
    // With no rules (before OnInitDialog or after OnDestroy) only the grey background is drawn.
    if (!rules) return;
    const bool upper = rules->IsUpperShown();
    QFont font = this->font();
    font.setPixelSize(18);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(QColor(25, 25, 25));
    for (int j = 0; j < kButtons; ++j) {
        // Button j shows a different slot depending on the shown jaw, so the slot, not j, is what
        // selects the FDI number and kind.
        const int slot = SlotOf(j, upper);
        const CButtonEx* b = m_page->GetChartButton(j);
        if (!b) continue;
        // The label's place is worked out from the button's current geometry, so it follows the
        // layout set in SyncChart.
        const KindLabel label = KindLabelOf(slot, rules->Set().KindOf(ChartFdiTable[size_t(slot)]), b->geometry());
        if (!label.shown) continue;
        // A non-zero number is drawn as digits; otherwise the letter is drawn as a single
        // character.
        const QString text = label.number ? QString::number(label.number) : QString(QChar(label.letter));
        // The anchor is the text's top left, as the window system draws text.
        p.drawText(QRect(label.at, QSize(40, 22)), Qt::AlignLeft | Qt::AlignTop, text);
    }
    // A negative index means there is no current tooth, so no pointer is drawn.
    const int index = rules->GetCurrentIndex();
    if (index < 0) return;
    const bool row = rules->IsSupernumeraryRow();
    // The current index refers to the supernumerary row or the main row, depending on
    // IsSupernumeraryRow. The pointer is anchored on the matching button.
    const CButtonEx* b = row ? m_page->GetSupernumeraryButton(index) : m_page->GetChartButton(index);
    std::array<QPoint, 3> corners;
    // PointerCorners can decline. In that case, or when the index has no button, nothing is drawn.
    if (!b || !PointerCorners(index, upper, row, b->geometry(), corners)) return;
    QPainterPath path;
    path.moveTo(corners[0]);
    path.lineTo(corners[1]);
    path.lineTo(corners[2]);
    path.closeSubpath();
    p.setRenderHint(QPainter::Antialiasing);
    // The triangle is drawn antialiased and filled green.
    p.fillPath(path, QColor(34, 177, 76));
}

// ----- the page -------------------------------------------------------------------------------

CToothReferenceDlg::CToothReferenceDlg() { RegisterResources(); }

// The rules end with the page's window, while the main window and the view
// still stand (the host ends the window before it deletes the page).
CToothReferenceDlg::~CToothReferenceDlg() { m_rules.reset(); }

// The timer is stopped before the rules go, so OnStartupTimer cannot reach them. The rules are
// closed, then released, before the base tears the window down.
void CToothReferenceDlg::OnDestroy()
{
    if (m_timer) m_timer->stop();
    if (m_rules) {
        m_rules->Close();
        m_rules.reset();
    }
    ZtPage::OnDestroy();
}

CButtonEx* CToothReferenceDlg::GetChartButton(int index) const
{
    // Out-of-range indices, including -1 from HitChart, give null; every caller checks for it.
    return index >= 0 && index < kButtons ? chartButtons[size_t(index)] : nullptr;
}

CButtonEx* CToothReferenceDlg::GetSupernumeraryButton(int index) const
{
    return index >= 0 && index < kSupernumeraryButtons ? supernumeraryButtons[size_t(index)] : nullptr;
}

// All controls must exist before m_rules is created, because SyncChart, run right after Open,
// writes to every one of them.
BOOL CToothReferenceDlg::OnInitDialog()
{
    // Keeps the wait cursor for the whole set-up, including opening the rules.
    const ZtWaitCursor wait;
    ToolPage::OnInitDialog();
    auto* layout = new QVBoxLayout(GetBody());
    layout->setContentsMargins(0, 0, 0, 0);
    // Sits at the top left with a stretch below it, so the body's extra height goes under the
    // chart.
    m_chart = new ToothChartView(this, GetBody());
    layout->addWidget(m_chart, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch(1);
    // The step's hint, in the free space of the chart above the arch.
    m_stepHint = new QLabel(m_chart);
    m_stepHint->setObjectName("stepHint");
    m_stepHint->setWordWrap(true);
    m_stepHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_stepHint->setGeometry(kHintRect);
    m_stepHint->setStyleSheet("color: #1a5fb4; font-weight: bold;");

    upperJawRadio = new CRadioEx(QStringLiteral("上牙颌"), m_chart, ID_UPPER_JAW, true);
    lowerJawRadio = new CRadioEx(QStringLiteral("下牙颌"), m_chart, ID_LOWER_JAW);
    upperJawRadio->move(kRadioAt);
    lowerJawRadio->move(kRadioAt + QPoint(110, 0));
    // Disabled until the case is known to have the jaw.
    upperJawRadio->setEnabled(false);
    lowerJawRadio->setEnabled(false);
    for (int i = 0; i < kButtons; ++i) {
        chartButtons[size_t(i)] = new CButtonEx(m_chart, ID_FIRST_CHART_BUTTON + UINT(i));
        // NoFocus keeps the keyboard on the page, where PreTranslateMessage hands keys to the
        // rules.
        chartButtons[size_t(i)]->setFocusPolicy(Qt::NoFocus);
    }
    // The smaller supernumerary buttons lie above the chart buttons.
    for (int i = 0; i < kSupernumeraryButtons; ++i) {
        supernumeraryButtons[size_t(i)] = new CButtonEx(m_chart, ID_FIRST_SUPERNUMERARY + UINT(i));
        supernumeraryButtons[size_t(i)]->setFocusPolicy(Qt::NoFocus);
    }
    clearButton = new CButtonEx(m_chart, ID_CLEAR, QStringLiteral("清除"));
    aiButton = new CButtonEx(m_chart, ID_AI, QStringLiteral("AI分牙"));
    clearButton->setGeometry(QRect(kCommandsAt, QSize(100, 28)));
    aiButton->setGeometry(QRect(kCommandsAt + QPoint(120, 0), QSize(100, 28)));
    // The radios and the two command buttons all go through RunCommand, which refuses while the
    // page is locked.
    for (UINT id : {ID_UPPER_JAW, ID_LOWER_JAW, ID_CLEAR, ID_AI})
        SetCommandHandler(id, [this, id] { RunCommand(id); });
    // The buttons of the chart raise no command: the chart takes its clicks as they come (PreTranslateMessage).
    for (UINT id = ID_FIRST_SUPERNUMERARY; id <= ID_FIRST_SUPERNUMERARY + 16; ++id) SetCommandHandler(id, [] {});
    // The empty handlers make the buttons' own commands do nothing. Their effect comes only
    // through the WM_LBUTTONDOWN path.
    for (int i = 0; i < kButtons; ++i) SetCommandHandler(ID_FIRST_CHART_BUTTON + UINT(i), [] {});

    // The page passes itself as the rules' host, so the rules can call back into ChartChanged,
    // Lock and UnLock.
    m_rules = std::make_unique<ToothReferencePage>(Context(), *this);
    m_rules->Open();
    // The first sync shows the chart as the rules stand right after Open, before start-up has
    // finished.
    SyncChart();
    m_timer = new QTimer(this);
    m_timer->setInterval(toothref::kStartupPeriodMs);
    QObject::connect(m_timer, &QTimer::timeout, this, [this] { OnStartupTimer(); });
    // Fires every kStartupPeriodMs until OnStartupTick returns true.
    m_timer->start();
    return TRUE;
}

void CToothReferenceDlg::OnStartupTimer()
{
    // Ticks are skipped while the page is hidden, so start-up only advances while the page is on
    // screen.
    if (!m_rules || !isVisible()) return;
    CallScope scope(this);
    // True means start-up is finished. The timer stops for good, the busy cursor goes, and the
    // chart is synced once more.
    if (m_rules->OnStartupTick()) {
        m_timer->stop();
        unsetCursor();
        SyncChart();
    } else {
        // While start-up is still running, each tick sets the busy cursor again.
        setCursor(Qt::BusyCursor);
    }
}

void CToothReferenceDlg::SyncChart()
{
    // m_syncing stops a nested call, for example ChartChanged from the rules while this sync is
    // running. The outer pass already brings every control up to date.
    if (!m_rules || !m_chart || m_syncing) return;
    m_syncing = true;
    const bool upper = m_rules->IsUpperShown();
    // Corners are worked out once per sync for the shown jaw, one per button index.
    const auto corners = ChartButtonCorners(upper);
    for (int i = 0; i < kButtons; ++i) {
        CButtonEx* b = chartButtons[size_t(i)];
        const int slot = SlotOf(i, upper);
        const ChartSlot look = m_rules->PositionSlot(slot);
        // An image id of 0 keeps the current picture. The image is reloaded only when the id
        // changes, which avoids reloading the SVG on every sync.
        if (look.image && b->GetImageId() != look.image) b->LoadImage(look.image, true);
        b->SetTreated(look.treated);
        b->setEnabled(look.enabled);
        // Only the position comes from the chart; the size stays the button's own, as set by its
        // image.
        b->setGeometry(QRect(corners[size_t(i)], QSize(b->Width(), b->Height())));
        b->setToolTip(QString::number(ChartFdiTable[size_t(slot)]));
        b->show();
        b->raise();
    }
    for (int i = 0; i < kSupernumeraryButtons; ++i) {
        CButtonEx* b = supernumeraryButtons[size_t(i)];
        // A supernumerary button uses the same slot mapping as the chart button with the same
        // index.
        const int slot = SlotOf(i, upper);
        const ChartSlot look = m_rules->SupernumerarySlot(slot);
        if (look.image && b->GetImageId() != look.image) b->LoadImage(look.image, false);
        b->SetTreated(look.treated);
        b->setEnabled(look.enabled);
        // Placed relative to chart button i, whose geometry the loop above has just set. The chart
        // buttons must be laid out first.
        b->setGeometry(SupernumeraryRect(i, upper, chartButtons[size_t(i)]->geometry()));
        b->show();
        b->raise();
    }
    upperJawRadio->setEnabled(m_rules->IsUpperRadioEnabled());
    lowerJawRadio->setEnabled(m_rules->IsLowerRadioEnabled());
    upperJawRadio->SetCheck(upper ? BST_CHECKED : BST_UNCHECKED);
    // Exactly one radio is checked, matching the jaw the rules show, whatever the user clicked.
    lowerJawRadio->SetCheck(upper ? BST_UNCHECKED : BST_CHECKED);
    m_chart->update();
    m_stepHint->setText(QString::fromStdString(m_rules->StepHint()));
    // An empty hint is hidden so it does not cover the chart.
    m_stepHint->setVisible(!m_stepHint->text().isEmpty());
    m_syncing = false;
}

void CToothReferenceDlg::ChartChanged() { SyncChart(); }

void CToothReferenceDlg::RunCommand(UINT id)
{
    // With no rules, or while the page is locked, the command is dropped.
    if (!m_rules || IsLocked()) {
        // A radio clicked while the page cannot take it shows the jaw that is shown.
        SyncChart();
        return;
    }
    CallScope scope(this);
    const ZtWaitCursor wait(id == ID_AI);
    m_rules->OnCommand(id);
    // Every command run ends with a sync, whether or not the rules changed anything.
    SyncChart();
}

void CToothReferenceDlg::HitChart(const QPoint& screen, bool enabledOnly, int& chartIndex, int& supernumeraryIndex) const
{
    // Both results start at -1, which is what callers see when nothing is hit or there are no
    // rules.
    chartIndex = supernumeraryIndex = -1;
    if (!m_chart || !m_rules) return;
    // The message point is in screen coordinates, and the buttons' geometries are in chart
    // coordinates.
    const QPoint at = m_chart->mapFromGlobal(screen);
    const bool upper = m_rules->IsUpperShown();
    // The first button in index order wins. When enabledOnly is set, a disabled button counts as a
    // miss even under the point.
    for (int k = 0; k < kButtons && chartIndex < 0; ++k)
        if (chartButtons[size_t(k)]->geometry().contains(at) &&
            (!enabledOnly || m_rules->PositionSlot(SlotOf(k, upper)).enabled))
            chartIndex = k;
    // The two rows are searched separately, so one point can report a hit in both rows if their
    // rectangles overlap.
    for (int l = 0; l < kSupernumeraryButtons && supernumeraryIndex < 0; ++l)
        if (supernumeraryButtons[size_t(l)]->geometry().contains(at) &&
            (!enabledOnly || m_rules->SupernumerarySlot(SlotOf(l, upper)).enabled))
            supernumeraryIndex = l;
}

void CToothReferenceDlg::ShowChartMenu(int popup)
{
    CMenuEx menu;
    // A negative popup, or a menu that fails to load, shows nothing.
    if (popup < 0 || !menu.LoadMenu(IDR_KIND_MENU)) return;
    CMenuEx* sub = menu.GetSubMenu(popup);
    if (!sub) return;
    const QPoint at = QCursor::pos();
    // TPM_RETURNCMD makes the call return the chosen id, or 0 when the menu is dismissed. The
    // command then goes through RunCommand, where the lock check applies.
    const UINT id = sub->TrackPopupMenu(TPM_LEFTBUTTON | TPM_RETURNCMD, at.x(), at.y(), this);
    if (id) RunCommand(id);
}

BOOL CToothReferenceDlg::PreTranslateMessage(MSG* msg)
{
    // Without rules every message goes straight to the base page.
    if (!m_rules) return ZtPage::PreTranslateMessage(msg);
    switch (msg->message) {
    case WM_LBUTTONDOWN: {
        if (IsLocked()) break;
        int chart = -1, supernumerary = -1;
        // Only enabled buttons take a left press. The message still goes on to the base
        // afterwards, because of the break below.
        HitChart(msg->pt, true, chart, supernumerary);
        if (chart >= 0 || supernumerary >= 0) {
            CallScope scope(this);
            m_rules->ChartLButtonDown(chart, supernumerary);
            SyncChart();
        }
        break;
    }
    case WM_RBUTTONUP: {
        if (IsLocked()) break;
        int chart = -1, supernumerary = -1;
        // Disabled buttons are hit-tested too, so a right-click can offer, for example, the
        // restore menu on a missing tooth. The rules are called even when nothing is hit.
        HitChart(msg->pt, false, chart, supernumerary);
        CallScope scope(this);
        const ChartMenu menu = m_rules->ChartRButtonUp(chart, supernumerary);
        if (menu.popup >= 0) {
            ShowChartMenu(menu.popup);
            // A menu that was shown consumes the right-button-up, so the base never sees it.
            return TRUE;
        }
        break;
    }
    case WM_KEYDOWN: {
        const auto* key = dynamic_cast<QKeyEvent*>(msg->event);
        // A Qt key event supplies the modifiers directly. Otherwise the Ctrl state is read with
        // GetKeyState, where a negative value means the key is down.
        const bool ctrl = key ? key->modifiers().testFlag(Qt::ControlModifier) : GetKeyState(VK_CONTROL) < 0;
        CallScope scope(this);
        // Keys go to the rules even while the page is locked. The chart is synced after each key,
        // whether or not the rules took it.
        const bool taken = m_rules->OnKeyDown(UINT(msg->wParam), ctrl);
        SyncChart();
        if (taken) return TRUE;
        break;
    }
    default: break;
    }
    return ZtPage::PreTranslateMessage(msg);
}

// ----- callbacks --------------------------------------------------------------------------------

void CToothReferenceDlg::LButtonDownCallback(UINT, const QPoint& point)
{
    // The press itself does not sync; LButtonUpCallback does once the gesture ends.
    if (m_rules) m_rules->LButtonDownCallback(point);
}

void CToothReferenceDlg::LButtonUpCallback(UINT, const QPoint& point)
{
    if (!m_rules) return;
    m_rules->LButtonUpCallback(point);
    SyncChart();
}

void CToothReferenceDlg::RButtonUpCallback(UINT, const QPoint& point)
{
    if (!m_rules) return;
    // The rules return the vertex commands that apply at the point; an empty list means no menu.
    const std::vector<UINT> items = m_rules->RButtonUpCallback(point);
    if (items.empty()) return;
    CMenuEx all;
    if (!all.LoadMenu(IDR_VERTEX_MENU) || !all.GetSubMenu(0)) return;
    std::vector<ZtMenuItem> offered;
    for (const ZtMenuItem& item : all.GetSubMenu(0)->Items())
        if (std::find(items.begin(), items.end(), item.id) != items.end()) offered.push_back(item);
    CMenuEx menu(offered);
    // Opened 10 pixels to the right of the cursor.
    const QPoint at = QCursor::pos() + QPoint(10, 0);
    const UINT id = menu.TrackPopupMenu(TPM_LEFTBUTTON | TPM_RETURNCMD, at.x(), at.y(), this);
    // The rules hear that the menu closed before any chosen command runs, including when nothing
    // was picked.
    m_rules->MenuShown();
    if (id) RunCommand(id);
}

void CToothReferenceDlg::MouseMoveCallback(UINT, const QPoint& point)
{
    if (!m_rules) return;
    // Moves do not sync the chart.
    m_rules->MouseMoveCallback(point);
    // The page takes the keyboard, so that D, E, S, F and G reach it.
    if (!hasFocus() && QApplication::activePopupWidget() == nullptr) setFocus();
}

void CToothReferenceDlg::SpaceCallback()
{
    if (!m_rules) return;
    m_rules->SpaceCallback();
    SyncChart();
}

void CToothReferenceDlg::HighLightObjectCallback(ZtObject* hovered)
{
    if (m_rules) m_rules->HighLightObjectCallback(hovered);
}

// Goes through Undo, so the chart is synced after the rules undo.
void CToothReferenceDlg::UndoCallback() { Undo(); }

void CToothReferenceDlg::Undo()
{
    if (!m_rules) return;
    m_rules->Undo();
    SyncChart();
}

void CToothReferenceDlg::Draw()
{
    if (m_rules) m_rules->Draw();
}

void CToothReferenceDlg::ChangeEntityVisibleCallback(const std::vector<ZtEntity*>& entities)
{
    if (m_rules) m_rules->ChangeEntityVisibleCallback(entities);
}

void CToothReferenceDlg::RevertAll()
{
    if (m_rules) m_rules->RevertAll();
}

void CToothReferenceDlg::Apply()
{
    // A failed apply is reported to the base with SetApplyFailed(1); success sets nothing here.
    if (m_rules && !m_rules->Apply()) SetApplyFailed(1);
}

// ----- the host ---------------------------------------------------------------------------------

std::string CToothReferenceDlg::GetProgramFolder() { return ZtConfigMgr::GetInstance().GetInstallPath(); }

// These override the host interface of the rules and simply use the page's own lock.
void CToothReferenceDlg::Lock() { ZtPage::Lock(); }

void CToothReferenceDlg::UnLock() { ZtPage::UnLock(); }
