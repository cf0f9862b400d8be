#include "ZtFDI.h"

#include <algorithm>
#include <climits>

namespace {
int Quadrant(int fdi) { return fdi / 10; }
int Position(int fdi) { return fdi % 10; }

// Arch slot of an ordinary valid number, 0 (18) to 31 (38); positions 9 go
// before 8 on the right and after 8 on the left.
int ArchSlot(int fdi)
{
    int q = Quadrant(fdi);
    const int p = Position(fdi);
    if (q >= 5) q -= 4;  // deciduous sorts with permanent
    switch (q) {
    case 1: return 8 - p;        // 18 -> 0, 11 -> 7, 19 -> -1
    case 2: return 7 + p;        // 21 -> 8, 28 -> 15
    case 4: return 24 - p;       // 48 -> 16, 41 -> 23
    case 3: return 23 + p;       // 31 -> 24, 38 -> 31
    default: return 0;
    }
}
}  // namespace

bool ZtFDI::IsValidNumber(int fdi)
{
    const int q = Quadrant(fdi), p = Position(fdi);
    if (fdi < 11 || fdi > 85) return false;
    if (q >= 1 && q <= 4) return p >= 1 && p <= 9;
    if (q >= 5 && q <= 8) return p >= 1 && p <= 5;
    return false;
}

int ZtFDI::GetID() const
{
    if (m_type == 1) {
        // Computed wide: numbers that no valid tooth carries give no id rather than an overflow.
        const long long id = static_cast<long long>(m_fdi) * 100 + m_neighbour;
        return id < INT_MIN || id > INT_MAX ? -1 : int(id);
    }
    return m_fdi;
}

bool ZtFDI::CheckFDI() const
{
    if (m_type == 0) return IsValidNumber(m_fdi);
    if (m_type == 1) return IsValidNumber(m_fdi) && IsValidNumber(m_neighbour);
    return false;
}

bool ZtFDI::IsUpper() const
{
    const int q = Quadrant(m_fdi);
    return q == 1 || q == 2 || q == 5 || q == 6;
}

int ZtFDI::GetCmpIndex() const
{
    if (!CheckFDI()) return kInvalidCmpIndex;
    // Ten steps per arch slot leave room for a supernumerary tooth after each.
    return 100 + ArchSlot(m_fdi) * 10 + (m_type == 1 ? 5 : 0);
}

std::string ZtFDI::toString(int showType) const
{
    if (m_type == 1) return "S" + std::to_string(GetID());
    int n = m_fdi;
    if (showType == 1 && Quadrant(n) >= 1 && Quadrant(n) <= 4) n += 40;
    return std::to_string(n);
}

int ZtFDI::DisplayNumber(int fdi, int toothKind)
{
    if (toothKind == 6 && fdi <= 48) return fdi + 40;
    if (toothKind == 1 && fdi > 48) return fdi - 40;
    return fdi;
}

bool ZtFDI::IsAcceptableRename(const std::string& text, const std::vector<std::string>& siblingLabels)
{
    if (text.size() != 2) return false;
    const char q = text[0], p = text[1];
    if (q < '1' || q > '4' || p < '1' || p > '9') return false;
    return std::find(siblingLabels.begin(), siblingLabels.end(), text) == siblingLabels.end();
}

ZtFDI ZtFDI::FromID(int id)
{
    if (id >= 1000) return ZtFDI(id / 100, id % 100, 1);
    return ZtFDI(id);
}
