/*
 * Every box goes through Ask. Ask fills an empty caption from the kind and fetches the installed
 * answerer. It then calls that answerer's Answer directly on the user-interface thread, or through
 * ZtRunOnUiThread from any other thread. The modal answerer builds a QMessageBox whose buttons,
 * icon and default button come from the kind or, for the plain kind, from the MB_* bits of the
 * type; it may also move the box off given screen points using PlaceClearOf. The scripted answerer
 * keeps its script and its record of boxes behind one mutex, which is shared by the answering
 * thread and the test that reads them.
 */
#include "ZtMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSvgRenderer>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include "ZtMessageRouter.h"

namespace {
// Guards g_answerer only. Ask keeps its own shared_ptr copy, so an answerer replaced while its box
// is open stays alive until that Answer returns.
std::mutex g_answererMutex;
std::shared_ptr<ZtMessageBoxAnswerer> g_answerer;

// Tells whether a box takes an answer from the script. That is true for both question kinds, and
// for a plain box whose low four type bits (the buttons) are anything but MB_OK; info, warning and
// error boxes give false.
bool HasChoice(const ZtMsgBoxRequest& r)
{
    switch (r.kind)
    {
    case ZtMsgBoxKind::Question:
    case ZtMsgBoxKind::QuestionWithCancel: return true;
    case ZtMsgBoxKind::Plain: return (r.type & 0x0F) != MB_OK;
    default: return false;
    }
}

// The request is taken by value, so filling in the caption leaves the caller's copy as it was.
int Ask(ZtMsgBoxRequest request)
{
    if (request.caption.isEmpty()) request.caption = MessageBoxCaption(request.kind);
    std::shared_ptr<ZtMessageBoxAnswerer> answerer = GetMessageBoxAnswerer();
    if (IsUiThread()) return answerer->Answer(request);
    // IDCANCEL is what comes back if the lambda never assigns result.
    int result = IDCANCEL;
    ZtRunOnUiThread([&] { result = answerer->Answer(request); });
    return result;
}

// The picture follows the kind; only the plain kind reads the icon bits (type & 0xF0). A plain box
// with none of the four listed icon values gets an empty pixmap, so Answer leaves the box without
// an icon. An SVG resource that fails to load gives an empty pixmap too.
QPixmap IconFor(ZtMsgBoxKind kind, UINT type)
{
    const char* name = "msg_info";
    switch (kind)
    {
    case ZtMsgBoxKind::Warn: name = "msg_warn"; break;
    case ZtMsgBoxKind::Error: name = "msg_error"; break;
    case ZtMsgBoxKind::Question:
    case ZtMsgBoxKind::QuestionWithCancel: name = "msg_question"; break;
    case ZtMsgBoxKind::Plain:
        switch (type & 0xF0)
        {
        case MB_ICONERROR: name = "msg_error"; break;
        case MB_ICONQUESTION: name = "msg_question"; break;
        case MB_ICONWARNING: name = "msg_warn"; break;
        case MB_ICONINFORMATION: name = "msg_info"; break;
        default: return {};
        }
        break;
    default: break;
    }
    QSvgRenderer svg(QStringLiteral(":/ztcontrols/icons/%1.svg").arg(name));
    if (!svg.isValid()) return {};
    // The pixmap is cleared to transparent before the SVG is drawn, so the parts the picture
    // leaves empty show the box behind it.
    QPixmap pm(40, 40);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    svg.render(&p);
    return pm;
}
}  // namespace

int ZtModalMessageBoxAnswerer::Answer(const ZtMsgBoxRequest& r)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(r.caption);
    box.setText(r.text);
    const QPixmap icon = IconFor(r.kind, r.type);
    if (!icon.isNull()) box.setIconPixmap(icon);
    struct Choice
    {
        int id;
        const char* text;
        QMessageBox::ButtonRole role;
    };
    std::vector<Choice> choices;
    // Buttons for the question kinds are fixed. The plain kind takes the low four type bits, and
    // any value other than MB_OKCANCEL, MB_YESNO or MB_YESNOCANCEL (MB_OK included) gets a single
    // OK button.
    UINT buttons = MB_OK;
    if (r.kind == ZtMsgBoxKind::Question) buttons = MB_YESNO;
    if (r.kind == ZtMsgBoxKind::QuestionWithCancel) buttons = MB_YESNOCANCEL;
    if (r.kind == ZtMsgBoxKind::Plain) buttons = r.type & 0x0F;
    switch (buttons)
    {
    case MB_OKCANCEL:
        choices = {{IDOK, "确定", QMessageBox::AcceptRole}, {IDCANCEL, "取消", QMessageBox::RejectRole}};
        break;
    case MB_YESNO: choices = {{IDYES, "是", QMessageBox::YesRole}, {IDNO, "否", QMessageBox::NoRole}}; break;
    case MB_YESNOCANCEL:
        choices = {{IDYES, "是", QMessageBox::YesRole},
                   {IDNO, "否", QMessageBox::NoRole},
                   {IDCANCEL, "取消", QMessageBox::RejectRole}};
        break;
    default: choices = {{IDOK, "确定", QMessageBox::AcceptRole}}; break;
    }
    // Each created button is paired with the ID it returns, in the order of choices; the escape
    // and default buttons below rely on that order.
    std::vector<std::pair<QAbstractButton*, int>> made;
    for (const Choice& c : choices)
    {
        QPushButton* b = box.addButton(QString::fromUtf8(c.text), c.role);
        made.emplace_back(b, c.id);
    }
    // Escape gives the last choice (no, cancel or OK); the default button is
    // the first (yes, OK) unless the caller chose otherwise.
    box.setEscapeButton(made.back().first);
    // A question asked with flags 0 makes the second button the default, which is no for both
    // question kinds. 1 % size keeps the index at 0 when there is a single OK button.
    const bool firstDefault = r.kind == ZtMsgBoxKind::Plain || r.flags != 0;
    box.setDefaultButton(static_cast<QPushButton*>(firstDefault ? made.front().first : made[1 % made.size()].first));
    if (!r.keepClear.empty()) {
        // Once shown (its size is known then), the box moves clear of what
        // its text is about, within its window or else the screen.
        const std::vector<QPoint> keep = r.keepClear;
        // The timer fires inside the event loop of exec, by which time the box is laid out and
        // frameGeometry has its real size. The lambda holds box by reference, and box lives until
        // Answer returns; box is also the timer's context, so the call is dropped if box is gone.
        QTimer::singleShot(0, &box, [&box, keep] {
            const QSize size = box.frameGeometry().size();
            const QWidget* window = box.parentWidget() ? box.parentWidget()->window() : nullptr;
            const QRect screen = box.screen() ? box.screen()->availableGeometry() : QRect();
            // The parent's top-level window is used when there is one; a box without a parent uses
            // the available screen area.
            QRect area = window ? window->frameGeometry() : screen;
            const QPoint at = PlaceClearOf(area, size, keep);
            const auto clear = [&](const QPoint& p) {
                const QRect placed(p, size);
                return std::none_of(keep.begin(), keep.end(), [&](const QPoint& k) { return placed.contains(k); });
            };
            // PlaceClearOf returns the middle when no grid place is clear, so its answer is
            // checked again here (without the margin). If it still covers a point, the box is
            // placed within the whole screen instead; a null screen keeps the window's answer.
            box.move(clear(at) || screen.isNull() ? at : PlaceClearOf(screen, size, keep));
        });
    }
    box.exec();
    for (auto& [b, id] : made)
        if (box.clickedButton() == b) return id;
    // If no button of the list was clicked, for instance when the box was closed some other way,
    // the last choice's ID is returned, the same as escape.
    return made.back().second;
}

// Answers are appended at the back and Answer takes them from the front, so they are used in the
// order pushed.
void ZtScriptedAnswerer::Push(int answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script.push_back(answer);
}

QPoint PlaceClearOf(const QRect& area, const QSize& size, const std::vector<QPoint>& keepClear, int margin)
{
    // This is the top-left that centres the box in area. For area 0,0 800x600 and size 300x200,
    // the centre is (399,299), so middle is (249,199).
    const QPoint middle = area.center() - QPoint(size.width() / 2, size.height() / 2);
    // A place is clear when the box, grown by margin on every side, contains none of the points.
    // With an empty keepClear every place is clear, and the middle is returned.
    const auto clear = [&](const QPoint& at) {
        const QRect placed = QRect(at, size).adjusted(-margin, -margin, margin, margin);
        return std::none_of(keepClear.begin(), keepClear.end(), [&](const QPoint& p) { return placed.contains(p); });
    };
    if (clear(middle)) return middle;
    // Every place on a grid of the area where the box fits, nearest the
    // middle first.
    constexpr int kStep = 16;
    QPoint best = middle;
    long long bestDistance = -1;
    // Top-left corners step by 16 from the area's top-left while the whole box still fits; right()
    // and bottom() are inclusive. In the example above, x runs 0..496 and y runs 0..400. Squared
    // distances are taken in long long, and the strict < keeps the first place found on a tie.
    // With no clear place, best stays at middle.
    for (int y = area.top(); y + size.height() <= area.bottom() + 1; y += kStep)
        for (int x = area.left(); x + size.width() <= area.right() + 1; x += kStep) {
            const QPoint at(x, y);
            if (!clear(at)) continue;
            const QPoint d = at - middle;
            const long long distance = 1LL * d.x() * d.x() + 1LL * d.y() * d.y();
            if (bestDistance < 0 || distance < bestDistance) best = at, bestDistance = distance;
        }
    return best;
}

int ZtScriptedAnswerer::Answer(const ZtMsgBoxRequest& r)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Every request is recorded, even one that takes no scripted answer. onUiThread lets a test
    // check that a worker's box was answered on the user-interface thread.
    m_shown.push_back({r.kind, r.text.toStdString(), r.caption.toStdString(), IsUiThread(), r.keepClear});
    if (!HasChoice(r)) return IDOK;
    // An empty script gives the constructor's default answer (IDNO unless another is given) and
    // leaves the script empty.
    if (m_script.empty()) return m_default;
    const int answer = m_script.front();
    m_script.pop_front();
    return answer;
}

// Returns a copy taken under the lock, so the caller can read it while other boxes are still being
// recorded.
std::vector<ZtScriptedAnswerer::Shown> ZtScriptedAnswerer::GetShown() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shown;
}

std::vector<std::string> ZtScriptedAnswerer::Texts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> texts;
    for (const auto& s : m_shown) texts.push_back(s.text);
    return texts;
}

std::size_t ZtScriptedAnswerer::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shown.size();
}

// Empties both the record and the remaining script; the default answer is kept.
void ZtScriptedAnswerer::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shown.clear();
    m_script.clear();
}

// A null answerer is stored as it is; the next GetMessageBoxAnswerer replaces it with a new modal
// answerer.
void SetMessageBoxAnswerer(std::shared_ptr<ZtMessageBoxAnswerer> answerer)
{
    std::lock_guard<std::mutex> lock(g_answererMutex);
    g_answerer = std::move(answerer);
}

std::shared_ptr<ZtMessageBoxAnswerer> GetMessageBoxAnswerer()
{
    std::lock_guard<std::mutex> lock(g_answererMutex);
    if (!g_answerer) g_answerer = std::make_shared<ZtModalMessageBoxAnswerer>();
    return g_answerer;
}

// Plain falls to the default branch, so a plain box without a caption gets the same caption as an
// info box.
QString MessageBoxCaption(ZtMsgBoxKind kind)
{
    switch (kind)
    {
    case ZtMsgBoxKind::Warn: return QStringLiteral("警告");
    case ZtMsgBoxKind::Error: return QStringLiteral("错误");
    case ZtMsgBoxKind::Question:
    case ZtMsgBoxKind::QuestionWithCancel: return QStringLiteral("询问");
    default: return QStringLiteral("提示");
    }
}

namespace {
// flags defaults to 1, so info, warning and error boxes, and questions asked without flags, make
// the first button the default.
int Show(ZtMsgBoxKind kind, const QString& text, UINT flags = 1)
{
    ZtMsgBoxRequest r;
    r.kind = kind;
    r.text = text;
    r.flags = flags;
    return Ask(r);
}
}  // namespace

int ShowInfo(const QString& text) { return Show(ZtMsgBoxKind::Info, text); }
int ShowInfo(const std::string& text) { return ShowInfo(QString::fromStdString(text)); }
int ShowInfo(const char* text) { return ShowInfo(QString::fromUtf8(text)); }
int ShowWarn(const QString& text) { return Show(ZtMsgBoxKind::Warn, text); }
int ShowWarn(const std::string& text) { return ShowWarn(QString::fromStdString(text)); }
int ShowWarn(const char* text) { return ShowWarn(QString::fromUtf8(text)); }
int ShowError(const QString& text) { return Show(ZtMsgBoxKind::Error, text); }
int ShowError(const std::string& text) { return ShowError(QString::fromStdString(text)); }
int ShowError(const char* text) { return ShowError(QString::fromUtf8(text)); }
// Any answer but IDYES counts as no, including a scripted IDNO or the escape button.
bool ShowQuestion(const QString& text, UINT flags) { return Show(ZtMsgBoxKind::Question, text, flags) == IDYES; }
// Builds the request by hand because Show has no way to pass keepClear.
bool ShowQuestionClearOf(const QString& text, const std::vector<QPoint>& keepClear, UINT flags)
{
    ZtMsgBoxRequest r;
    r.kind = ZtMsgBoxKind::Question;
    r.text = text;
    r.flags = flags;
    r.keepClear = keepClear;
    return Ask(r) == IDYES;
}
bool ShowQuestion(const std::string& text, UINT flags) { return ShowQuestion(QString::fromStdString(text), flags); }
bool ShowQuestion(const char* text, UINT flags) { return ShowQuestion(QString::fromUtf8(text), flags); }
int ShowQuestionWithCancel(const QString& text, UINT flags)
{
    const int answer = Show(ZtMsgBoxKind::QuestionWithCancel, text, flags);
    // An answer other than yes or no, such as a scripted IDOK, is reported as IDCANCEL.
    return answer == IDYES || answer == IDNO ? answer : IDCANCEL;
}
int ShowQuestionWithCancel(const std::string& text, UINT flags)
{
    return ShowQuestionWithCancel(QString::fromStdString(text), flags);
}
int ShowQuestionWithCancel(const char* text, UINT flags)
{
    return ShowQuestionWithCancel(QString::fromUtf8(text), flags);
}

// The type goes in whole: the low four bits choose the buttons and the next four the icon. flags
// keeps its default, and a plain box always makes its first button the default anyway.
int ZtMessageBox(const QString& text, const QString& caption, UINT type)
{
    ZtMsgBoxRequest r;
    r.kind = ZtMsgBoxKind::Plain;
    r.text = text;
    r.caption = caption;
    r.type = type;
    return Ask(r);
}
