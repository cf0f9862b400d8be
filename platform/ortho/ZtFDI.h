#pragma once
// FDI tooth numbers: quadrant digit first, position digit second.
//
// Type 0 is an ordinary tooth: its id is its number (11 for the upper right
// central incisor). Type 1 is a supernumerary tooth standing after `tooth` in
// arch order, next to `neighbour`: its number (GetFDI) is `tooth`, its id is
// tooth * 100 + neighbour (1121 between 11 and 21), which no ordinary tooth
// can carry. Every reference, saved cut line and chart slot is keyed by the id.
//
// Valid numbers (CheckFDI): permanent quadrants 1 to 4 with positions 1 to 9,
// deciduous quadrants 5 to 8 with positions 1 to 5. A deciduous tooth is kept
// in the model with its permanent number and shown with that number plus 40.
//
// Arch order (GetCmpIndex): the upper jaw from the patient's right to left
// (18 ... 11, 21 ... 28), then the lower jaw from right to left (48 ... 41,
// 31 ... 38); a deciduous number sorts with its permanent number; a
// supernumerary tooth sorts just after its `tooth`; invalid numbers last.
#include <string>
#include <vector>

class ZtFDI
{
public:
    static constexpr int kInvalidCmpIndex = 1000000;

    // An ordinary tooth number; -1 (or any invalid number) makes an invalid FDI.
    explicit ZtFDI(int fdi = -1) : m_fdi(fdi), m_neighbour(-1), m_type(0) {}
    // A tooth of the given type; type 1 is the supernumerary tooth after `tooth`.
    ZtFDI(int tooth, int neighbour, int type) : m_fdi(tooth), m_neighbour(neighbour), m_type(type) {}

    int GetFDI() const { return m_fdi; }
    int GetNeighbour() const { return m_neighbour; }
    int GetFDIType() const { return m_type; }
    int GetID() const;

    bool CheckFDI() const;
    bool IsUpper() const;
    int GetCmpIndex() const;

    // The label text. Show type 0: the number ("11"), a supernumerary tooth "S"
    // followed by its id ("S1121"). Show type 1: as 0, but a permanent number is
    // shown as its deciduous number (+40).
    std::string toString(int showType = 0) const;

    bool operator==(const ZtFDI& o) const { return GetID() == o.GetID() && m_type == o.m_type; }
    bool operator!=(const ZtFDI& o) const { return !(*this == o); }

    // Number validity without building an object.
    static bool IsValidNumber(int fdi);
    // The number shown for a tooth of the given kind: a deciduous tooth held as
    // its permanent number (48 or less) is shown plus 40; a normal tooth held
    // as a number above 48 is shown less 40; anything else as it is.
    static int DisplayNumber(int fdi, int toothKind);
    // The model tree's rule on a typed tooth number: exactly two characters,
    // quadrant 1 to 4 and position 1 to 9, and no sibling label equal to it.
    static bool IsAcceptableRename(const std::string& text, const std::vector<std::string>& siblingLabels);
    // The FDI built from an id as GetID gives it (ordinary or supernumerary).
    static ZtFDI FromID(int id);

private:
    int m_fdi;
    int m_neighbour;
    int m_type;
};
