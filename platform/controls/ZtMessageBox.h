#pragma once
// The program's modal message boxes, with Chinese captions and buttons. They
// may be called from any thread: from a worker the box is carried to the
// user-interface thread, which answers, and the worker waits for the answer.
//
// Who answers is replaceable: by default a modal box answered by the user;
// tests install a ZtScriptedAnswerer, which records every text shown and gives
// scripted answers, so that no test ever waits on a real box.
#include <memory>
#include <mutex>
#include <string>
#include <deque>
#include <vector>

#include <QPoint>
#include <QRect>
#include <QString>

#include "ZtWinTypes.h"

enum class ZtMsgBoxKind
{
    Info,
    Warn,
    Error,
    Question,             // yes or no
    QuestionWithCancel,   // yes, no or cancel
    Plain,                // the plain box: caption and MB_* style given by the caller
};

struct ZtMsgBoxRequest
{
    ZtMsgBoxKind kind = ZtMsgBoxKind::Info;
    QString text;
    QString caption;
    UINT type = MB_OK;  // MB_* style (buttons and icon)
    UINT flags = 1;     // questions: 1 makes "yes" the default button
    // Screen points the box must not cover (what its text is about, as the
    // 3D view shows it); empty: the box stands where boxes stand.
    std::vector<QPoint> keepClear;
};

// Where a box of `size` stands inside `area`, clear of every point of
// `keepClear` by `margin` pixels: the place nearest the middle of `area`
// that covers none of them; the middle of `area` when there is none.
QPoint PlaceClearOf(const QRect& area, const QSize& size, const std::vector<QPoint>& keepClear, int margin = 40);

class ZtMessageBoxAnswerer
{
public:
    virtual ~ZtMessageBoxAnswerer() = default;
    // Runs on the user-interface thread; gives IDOK, IDYES, IDNO or IDCANCEL.
    virtual int Answer(const ZtMsgBoxRequest& request) = 0;
};

// The boxes the user answers.
class ZtModalMessageBoxAnswerer : public ZtMessageBoxAnswerer
{
public:
    int Answer(const ZtMsgBoxRequest& request) override;
};

// Records every box and answers from a script: boxes with a choice take the
// next scripted answer, or the default answer when the script is used up;
// boxes with only OK give IDOK and take nothing from the script.
class ZtScriptedAnswerer : public ZtMessageBoxAnswerer
{
public:
    struct Shown
    {
        ZtMsgBoxKind kind;
        std::string text;
        std::string caption;
        bool onUiThread;
        std::vector<QPoint> keepClear;
    };

    explicit ZtScriptedAnswerer(int defaultAnswer = IDNO) : m_default(defaultAnswer) {}
    void Push(int answer);
    int Answer(const ZtMsgBoxRequest& request) override;
    std::vector<Shown> GetShown() const;
    std::vector<std::string> Texts() const;
    std::size_t Count() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    int m_default;
    std::deque<int> m_script;
    std::vector<Shown> m_shown;
};

// Installs who answers the boxes; nullptr brings back the modal boxes.
void SetMessageBoxAnswerer(std::shared_ptr<ZtMessageBoxAnswerer> answerer);
std::shared_ptr<ZtMessageBoxAnswerer> GetMessageBoxAnswerer();

// Captions of the boxes.
QString MessageBoxCaption(ZtMsgBoxKind kind);

// Information, warning and error: IDOK.
int ShowInfo(const QString& text);
int ShowInfo(const std::string& text);
int ShowInfo(const char* text);
int ShowWarn(const QString& text);
int ShowWarn(const std::string& text);
int ShowWarn(const char* text);
int ShowError(const QString& text);
int ShowError(const std::string& text);
int ShowError(const char* text);
// True when the user answers yes.
bool ShowQuestion(const QString& text, UINT flags = 1);
// The same, the box clear of the screen points given.
bool ShowQuestionClearOf(const QString& text, const std::vector<QPoint>& keepClear, UINT flags = 1);
bool ShowQuestion(const std::string& text, UINT flags = 1);
bool ShowQuestion(const char* text, UINT flags = 1);
// IDYES (6), IDNO (7) or IDCANCEL (2).
int ShowQuestionWithCancel(const QString& text, UINT flags = 1);
int ShowQuestionWithCancel(const std::string& text, UINT flags = 1);
int ShowQuestionWithCancel(const char* text, UINT flags = 1);
// The plain box with a caption and an MB_* style; IDOK, IDCANCEL, IDYES or IDNO.
int ZtMessageBox(const QString& text, const QString& caption = QString(), UINT type = MB_OK);
