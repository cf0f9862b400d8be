/*
 * Ties a line edit to a ZtDigitalValue. A validator checks each keystroke against the value's
 * rules, and each change of settings or value rewrites the field from the value's own Text().
 * Confirm and StepBy first commit the typed text into the value, then redisplay it, then notify
 * the holding dialog, so the dialog reads a value that is already committed.
 */
#include "CDigitalEdit.h"

#include <QKeyEvent>
#include <QValidator>
#include <QWheelEvent>

#include "ZtDialog.h"
#include "ZtWinMessages.h"

namespace {
// Lets through only what the rules accept while typing.
class DigitalValidator : public QValidator
{
public:
    DigitalValidator(const ZtDigitalValue& rules, QObject* parent) : QValidator(parent), m_rules(rules) {}
    // Text the rules reject is Invalid, so the keystroke is refused. Text that is allowed but does
    // not parse yet is Intermediate, so an unfinished number can stay in the field while typing.
    State validate(QString& input, int&) const override
    {
        const std::string text = input.toStdString();
        if (!m_rules.IsAcceptableInput(text)) return Invalid;
        return m_rules.Parse(text) ? Acceptable : Intermediate;
    }

private:
    // Refers to the edit's own m_value. The validator is parented to the edit, so it does not
    // outlive what it refers to.
    const ZtDigitalValue& m_rules;
};
}  // namespace

CDigitalEdit::CDigitalEdit(QWidget* parent, UINT id) : QLineEdit(parent)
{
    if (id) ZtCtrl::SetId(this, int(id));
    // m_value is a member and is built before this body runs, so the reference handed to the
    // validator is valid.
    setValidator(new DigitalValidator(m_value, this));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ShowValue();
}

void CDigitalEdit::SetInit(double value)
{
    m_value.SetInit(value);
    ShowValue();
}

void CDigitalEdit::SetDeltaAndRange(double delta, double maximum, double minimum)
{
    m_value.SetDeltaAndRange(delta, maximum, minimum);
    ShowValue();
}

void CDigitalEdit::SetDotPlaces(int places)
{
    m_value.SetDotPlaces(places);
    ShowValue();
}

double CDigitalEdit::GetCurrentValue() const { return m_value.ValueOf(text().toStdString()); }

void CDigitalEdit::ShowValue() { setText(QString::fromStdString(m_value.Text())); }

void CDigitalEdit::Confirm()
{
    m_value.Commit(text().toStdString());
    ShowValue();
    Notify(DIGITAL_EDIT_ENTERED);
}

void CDigitalEdit::StepBy(int steps)
{
    // The typed text is committed first, so the step starts from what the user sees rather than
    // from the last confirmed value.
    m_value.Commit(text().toStdString());
    m_value.Step(steps);
    ShowValue();
    Notify(DIGITAL_EDIT_STEPPED);
}

void CDigitalEdit::Notify(LPARAM kind)
{
    // Without a holding dialog, the notification is dropped.
    if (ZtDialog* d = ZtDialog::DialogOf(parentWidget())) SendMessage(d, WM_DIGITAL_EDIT_CHANGED, 0, kind);
}

void CDigitalEdit::keyPressEvent(QKeyEvent* e)
{
    switch (e->key())
    {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Confirm();
        e->accept();
        return;
    case Qt::Key_Up:
        StepBy(1);
        e->accept();
        return;
    case Qt::Key_Down:
        StepBy(-1);
        e->accept();
        return;
    default: QLineEdit::keyPressEvent(e);
    }
}

void CDigitalEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    // The field is confirmed only when its text differs from the value's text, so tabbing through
    // an unchanged field sends no notification.
    if (text().toStdString() != m_value.Text()) Confirm();
}

void CDigitalEdit::wheelEvent(QWheelEvent* e)
{
    // An unfocused field, or a purely horizontal wheel, goes to the base class, so scrolling past
    // the field does not change it.
    if (!hasFocus() || e->angleDelta().y() == 0)
    {
        QLineEdit::wheelEvent(e);
        return;
    }
    // Steps once per event whatever the size of the delta; a delta of 240 still moves the value by
    // one step.
    StepBy(e->angleDelta().y() > 0 ? 1 : -1);
    e->accept();
}
