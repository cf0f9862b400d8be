#pragma once
// The rules of the numeric edit: decimal places, step, range, what may be
// typed and how a typed text becomes the value. No display needed.
//
// Until SetDotPlaces is called the number of decimals follows the step (step
// 0.01 shows two decimals, step 1 none); before any step is set it is 2.
// Values are kept rounded to the decimals and within the range.
#include <limits>
#include <optional>
#include <string>

class ZtDigitalValue
{
public:
    static constexpr int kMaxDotPlaces = 9;

    void SetDotPlaces(int places);
    // Step, then maximum, then minimum; a maximum below the minimum swaps them,
    // and the step is taken as positive (a zero step becomes one unit of the
    // last decimal).
    void SetDeltaAndRange(double delta, double maximum, double minimum);
    // The initial value, kept within the range.
    void SetInit(double value);

    int DotPlaces() const { return m_dotPlaces; }
    double Delta() const { return m_delta; }
    double Maximum() const { return m_max; }
    double Minimum() const { return m_min; }
    double Value() const { return m_value; }

    // The value as shown: fixed with the decimal places, never "-0".
    std::string Text() const { return Format(m_value); }
    std::string Format(double value) const;

    // Whether a text may stand in the field while it is typed: digits, at most
    // one decimal point and no more decimals than allowed (none when the
    // decimals are 0), a leading minus only when the range reaches below 0.
    // Empty, "-" and "." are allowed as unfinished input.
    bool IsAcceptableInput(const std::string& text) const;
    // The number a text stands for, or nothing for unfinished or bad input.
    std::optional<double> Parse(const std::string& text) const;
    // The value a text gives when confirmed: parsed, rounded and kept within
    // the range; unfinished or bad input gives the present value.
    double ValueOf(const std::string& text) const;
    // Confirms a text: the value becomes ValueOf(text). True when it changed.
    bool Commit(const std::string& text);
    // Moves the value by steps times the step, within the range. True when it changed.
    bool Step(int steps);

    double Clamp(double value) const;
    double Round(double value) const;

private:
    void Settle();  // rounds and clamps the value after a rule changed

    int m_dotPlaces = 2;
    bool m_dotPlacesSet = false;
    double m_delta = 1.0;
    double m_max = std::numeric_limits<double>::max();
    double m_min = std::numeric_limits<double>::lowest();
    double m_value = 0.0;
};
