/*
 * Keeps a numeric field's value rounded to its decimal places and within its range, and judges
 * typed text. SetDotPlaces and SetDeltaAndRange change the rules, then Settle re-rounds and
 * re-clamps the stored value. Parse, ValueOf and Commit turn text into a value, with
 * IsAcceptableInput as the gate, and Step moves the value by the step. Rounding always comes
 * before clamping, so a bound that is off the decimal grid can itself become the value.
 */
#include "ZtDigitalValue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
// Decimals a step needs to be shown exactly (0.05 -> 2, 1 -> 0).
int DecimalsOf(double step)
{
    // Takes the first place count that makes the scaled step whole, within a relative tolerance
    // for binary rounding error. For 0.05 the loop gives 0.05, then 0.5, then 5, so it returns 2.
    // A step that never comes out whole, such as 1/3, falls through to 9.
    for (int places = 0; places <= ZtDigitalValue::kMaxDotPlaces; ++places)
    {
        const double scaled = step * std::pow(10.0, places);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, std::fabs(scaled))) return places;
    }
    return ZtDigitalValue::kMaxDotPlaces;
}
}  // namespace

void ZtDigitalValue::SetDotPlaces(int places)
{
    m_dotPlaces = std::clamp(places, 0, kMaxDotPlaces);
    m_dotPlacesSet = true;
    Settle();
}

void ZtDigitalValue::SetDeltaAndRange(double delta, double maximum, double minimum)
{
    if (maximum < minimum) std::swap(maximum, minimum);
    m_max = maximum;
    m_min = minimum;
    // The decimals follow the step only until SetDotPlaces is called, and a zero step leaves them
    // as they are.
    if (!m_dotPlacesSet && delta != 0.0) m_dotPlaces = DecimalsOf(std::fabs(delta));
    // A zero step becomes one unit of the last decimal: with 2 places it is 0.01.
    m_delta = delta != 0.0 ? std::fabs(delta) : std::pow(10.0, -m_dotPlaces);
    Settle();
}

void ZtDigitalValue::SetInit(double value)
{
    m_value = Clamp(Round(value));
}

std::string ZtDigitalValue::Format(double value) const
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", m_dotPlaces, Round(value));
    std::string text = buf;
    // "-0.00" reads as a negative value; show zero plainly.
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

bool ZtDigitalValue::IsAcceptableInput(const std::string& text) const
{
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-')
    {
        // A minus sign is refused when the range has no negative values.
        if (m_min >= 0.0) return false;
        ++i;
    }
    bool point = false;
    int decimals = 0;
    for (; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '.')
        {
            // A second point is refused, and so is any point when no decimals are allowed.
            if (point || m_dotPlaces == 0) return false;
            point = true;
        }
        else if (c >= '0' && c <= '9')
        {
            // Only digits after the point are counted: with 2 places, "1.234" fails at the fourth
            // digit.
            if (point && ++decimals > m_dotPlaces) return false;
        }
        else
            return false;
    }
    return true;
}

std::optional<double> ZtDigitalValue::Parse(const std::string& text) const
{
    if (!IsAcceptableInput(text)) return std::nullopt;
    // "", "-" and "." pass the gate but hold no digit, so they parse to nothing rather than to 0.
    if (text.find_first_of("0123456789") == std::string::npos) return std::nullopt;
    return std::strtod(text.c_str(), nullptr);
}

double ZtDigitalValue::ValueOf(const std::string& text) const
{
    std::optional<double> v = Parse(text);
    return v ? Clamp(Round(*v)) : m_value;
}

bool ZtDigitalValue::Commit(const std::string& text)
{
    const double old = m_value;
    m_value = ValueOf(text);
    return m_value != old;
}

bool ZtDigitalValue::Step(int steps)
{
    const double old = m_value;
    // A negative count moves the value down. The result is rounded first and then clamped.
    m_value = Clamp(Round(m_value + steps * m_delta));
    return m_value != old;
}

double ZtDigitalValue::Clamp(double value) const { return std::clamp(value, m_min, m_max); }

double ZtDigitalValue::Round(double value) const
{
    const double scale = std::pow(10.0, m_dotPlaces);
    const double scaled = value * scale;
    // When a huge value overflows after scaling (1e305 with 9 places), it is returned unrounded
    // instead of becoming infinity.
    if (!std::isfinite(scaled)) return value;
    return std::round(scaled) / scale;
}

void ZtDigitalValue::Settle() { m_value = Clamp(Round(m_value)); }
