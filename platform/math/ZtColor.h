#pragma once
#include <cstdint>

// A colour: red, green and blue 0 to 255 and a fourth component (alpha or a
// style value the caller gives; 100 in most calls).
class ZtColor
{
public:
    int r = 0, g = 0, b = 0, a = 100;

    constexpr ZtColor() = default;
    constexpr ZtColor(int red, int green, int blue, int alpha = 100) : r(red), g(green), b(blue), a(alpha) {}

    // Windows colour value: red in the low byte, then green, then blue.
    static constexpr ZtColor FromColorRef(std::uint32_t c, int alpha = 100)
    {
        return ZtColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF), alpha);
    }
    constexpr std::uint32_t ToColorRef() const
    {
        return std::uint32_t(r & 0xFF) | (std::uint32_t(g & 0xFF) << 8) | (std::uint32_t(b & 0xFF) << 16);
    }
    float RedF() const { return r / 255.0f; }
    float GreenF() const { return g / 255.0f; }
    float BlueF() const { return b / 255.0f; }

    constexpr bool operator==(const ZtColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    constexpr bool operator!=(const ZtColor& o) const { return !(*this == o); }
};

// The Windows RGB macro's value.
constexpr std::uint32_t ZtRGB(int r, int g, int b) { return ZtColor(r, g, b).ToColorRef(); }
