#pragma once
// The numeric edit: a text field that takes numbers within a range with a
// number of decimals (rules in ZtDigitalValue). The up and down keys and the
// wheel step the value; Enter, or leaving the field after a change, confirms
// what was typed (kept within the range and rounded to the decimals). Each
// confirmed or stepped change is sent to the dialog that holds the edit as
// WM_DIGITAL_EDIT_CHANGED (0, DIGITAL_EDIT_ENTERED or DIGITAL_EDIT_STEPPED).
#include <QLineEdit>

#include "ZtDigitalValue.h"
#include "ZtWinTypes.h"

class CDigitalEdit : public QLineEdit
{
public:
    explicit CDigitalEdit(QWidget* parent = nullptr, UINT id = 0);

    void SetInit(double value);
    // Step, maximum, minimum.
    void SetDeltaAndRange(double delta, double maximum, double minimum);
    void SetDotPlaces(int places);
    // The value the field shows, also when it has not been confirmed yet
    // (within the range); the last confirmed value while the text is unfinished.
    double GetCurrentValue() const;
    const ZtDigitalValue& Rules() const { return m_value; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void ShowValue();
    void Confirm();
    void StepBy(int steps);
    void Notify(LPARAM kind);

    ZtDigitalValue m_value;
};
