#pragma once
// The skull matching page's rules without a window: which teeth anchor the
// match, the reference point of an anchor tooth, the two rows of cut points
// that the clicks fill in turn, pushing a row outwards before a cut, the
// transform that matches three skull points to three jaw points, a turn made
// about a point, and the page's working folder.
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ZtMatrix.h"
#include "ZtPoint.h"

class ZtToothRef;

namespace skullmatch {

// The files of the working folder: the skull the imaging program leaves, and
// the two parts of a cut.
constexpr const char* kSkullFile = "Vazov3a.stl";
constexpr const char* kCutPartFile = "one.stl";
constexpr const char* kCutOtherFile = "other.stl";
// How far a cut row is pushed away from its centre, millimetres.
constexpr double kPushOut = 10.0;
// The share of the skull's vertices a simplification keeps.
constexpr double kSimplifyKeep = 0.7;

// For 16, 26 and 32 in this order: the number itself when it has a
// reference, else the number minus one.
std::array<int, 3> ChooseAnchorTeeth(const std::function<bool(int fdi)>& hasReference);

// The reference point of an anchor tooth: its FACC curve's second reference
// vertex; nothing when the reference has fewer than two.
std::optional<ZtPoint> AnchorPoint(const ZtToothRef& ref);

// The cut points: clicks go to row 1 and row 2 in turn, row 1 first.
class CutRows
{
public:
    // Adds a point; gives the row it went to (1 or 2).
    int Add(const ZtPoint& p);
    // Empties both rows; the turn is kept (the next click goes where it would have).
    void Clear();
    const std::vector<ZtPoint>& Row1() const { return m_row1; }
    const std::vector<ZtPoint>& Row2() const { return m_row2; }
    std::vector<ZtPoint>& Row1() { return m_row1; }
    std::vector<ZtPoint>& Row2() { return m_row2; }
    bool Toggle() const { return m_toggle; }

private:
    std::vector<ZtPoint> m_row1, m_row2;
    bool m_toggle = false;
};

// Moves every point of a row `distance` further from the row's mean. A point
// at the mean (a row of one point) stays where it is.
void PushOut(std::vector<ZtPoint>& row, double distance = kPushOut);

// The transform T that lays the jaw triangle (j0, j1, j2) onto the skull
// triangle (s0, s1, s2): from the frame (j0, j1 - j0, (j1 - j0) x (j2 - j0))
// to the same frame of the skull points. Nothing when either triangle is
// degenerate.
std::optional<ZtMatrix> MatchTransform(const std::array<ZtPoint, 3>& jaw, const std::array<ZtPoint, 3>& skull);

// An increment M made a turn about the point o: M[i][3] = o[i] - (M[i][0] o[0] +
// M[i][1] o[1] + M[i][2] o[2]) + M[i][3] for rows 0 to 2.
ZtMatrix TurnAbout(const ZtMatrix& m, const ZtPoint& o);

// The page's working folder, of this process alone (in the temporary folder);
// created when missing. The imaging program is started in it.
std::filesystem::path WorkFolder();
// Removes this process's working folder with what is left in it, and the
// working folders of this user's processes that have ended (a program that
// was killed); others stay. For the program's close.
void RemoveWorkFolders();

// What stops a match, said for the technician ("" when nothing does):
// features never picked, anchor teeth without their reference point, skull
// points that are one point (every feature whose button is down takes each
// click) or lie on a line, jaw points on a line.
std::string FeaturesNotPickedText(const std::array<bool, 3>& picked);
std::string MissingAnchorsText(const std::array<int, 3>& anchors, const std::array<bool, 3>& hasPoint);
std::string UnmatchablePointsText(const std::array<ZtPoint, 3>& jaw, const std::array<int, 3>& anchors,
                                  const std::array<ZtPoint, 3>& skull);
// Said as a click picks: the feature points that take it when more than one
// button is down ("" for one or none).
std::string SharedClickText(const std::array<bool, 3>& down);

}  // namespace skullmatch
