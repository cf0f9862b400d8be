/*
 * Holds the skull matching page's rules as free functions that share no state. Anchor teeth are
 * chosen first, their points come from AnchorPoint, and three of those jaw points with three
 * picked skull points go to MatchTransform. CutRows deals clicks between two rows, which PushOut
 * spreads before a cut. The text functions turn each failed precondition into a message for the
 * technician, and UnmatchablePointsText reuses MatchTransform to tell which triangle is
 * degenerate.
 */
#include "SkullMatchRules.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "ZtFrame.h"
#include "ZtTolerance.h"
#include "ZtToothRef.h"

namespace skullmatch {

std::array<int, 3> ChooseAnchorTeeth(const std::function<bool(int)>& hasReference)
{
    std::array<int, 3> teeth{16, 26, 32};
    // Each default tooth is lowered by one when it has no reference or no predicate is given. For
    // example, if 26 has none, the result is {16, 25, 32}; the lowered number is returned without
    // asking the predicate again.
    for (int& fdi : teeth)
        if (!hasReference || !hasReference(fdi)) --fdi;
    return teeth;
}

std::optional<ZtPoint> AnchorPoint(const ZtToothRef& ref)
{
    const ZtFacc* facc = ref.GetFacc();
    if (!facc) return std::nullopt;
    const std::vector<ZtVertex> vertices = facc->GetAllRefVtx();
    // Index 1 of the FACC's reference vertices is the anchor, so a list of one, or an invalid
    // second vertex, gives nothing.
    if (vertices.size() < 2 || !vertices[1].IsValid()) return std::nullopt;
    return vertices[1].GetPos();
}

int CutRows::Add(const ZtPoint& p)
{
    // The flag flips before the push: starting from false, the first point goes to row 1, the
    // second to row 2 and the third to row 1 again. Clear leaves the flag alone, so the turn
    // carries on.
    m_toggle = !m_toggle;
    (m_toggle ? m_row1 : m_row2).push_back(p);
    return m_toggle ? 1 : 2;
}

void CutRows::Clear()
{
    m_row1.clear();
    m_row2.clear();
}

void PushOut(std::vector<ZtPoint>& row, double distance)
{
    if (row.empty()) return;
    ZtVector sum(0, 0, 0);
    for (const ZtPoint& p : row) sum += p.ToVector();
    // The centre is the mean of the row. For example, the row (0,0,0),(2,0,0) has centre (1,0,0),
    // and a push of 10 moves the points to (-10,0,0) and (12,0,0).
    const ZtPoint centre = ZtPoint(sum * (1.0 / double(row.size())));
    for (ZtPoint& p : row)
    {
        ZtVector out = p - centre;
        if (!out.Normalize()) continue;  // at the centre: no direction to push in
        p = p + out * distance;
    }
}

std::optional<ZtMatrix> MatchTransform(const std::array<ZtPoint, 3>& jaw, const std::array<ZtPoint, 3>& skull)
{
    const auto frameOf = [](const std::array<ZtPoint, 3>& t) -> std::optional<ZtFrame> {
        const ZtVector x = t[1] - t[0];
        const ZtVector y = x * (t[2] - t[0]);
        ZtFrame f;
        f.SetOrigin(t[0]);
        // Coincident or collinear points make x or the cross product zero; the frame is refused,
        // and the whole match yields nothing.
        if (x.IsZero() || y.IsZero() || !f.SetFrame(x, y)) return std::nullopt;
        return f;
    };
    const auto j = frameOf(jaw), s = frameOf(skull);
    if (!j || !s) return std::nullopt;
    return j->GetTransformToNewFrame(*s);
}

ZtMatrix TurnAbout(const ZtMatrix& m, const ZtPoint& o)
{
    ZtMatrix r = m;
    const double c[3] = {o.x, o.y, o.z};
    // Only the translation column changes, to o - L·o + t, so r·o = o + t. For example, a 90° turn
    // about z with no translation and o = (1,0,0) gives the column (1,-1,0), and o stays put.
    for (int i = 0; i < 3; ++i) r[i][3] = c[i] - (m[i][0] * c[0] + m[i][1] * c[1] + m[i][2] * c[2]) + m[i][3];
    return r;
}

namespace {

constexpr const char* kWorkFolderPrefix = "varnello-skull-";

std::string FeatureList(const std::array<bool, 3>& which)
{
    std::string out;
    // Joins the labels of the flagged features in order, numbered 1 to 3 by position. No flag
    // gives "", which callers read as nothing to report.
    for (int i = 0; i < 3; ++i)
        if (which[size_t(i)]) out += (out.empty() ? "" : "、") + std::string("特征点") + char('1' + i);
    return out;
}

}  // namespace

std::filesystem::path WorkFolder()
{
    // The process id in the name keeps two running copies apart. A failed create is ignored, and
    // the path is returned anyway.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (kWorkFolderPrefix + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

void RemoveWorkFolders()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) return;
    const std::string prefix = kWorkFolderPrefix;
    std::vector<fs::path> gone;
    // The error code is passed through increment instead of throwing, and the loop stops at the
    // first error.
    for (auto it = fs::directory_iterator(temp, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size()) continue;
        const std::string digits = name.substr(prefix.size());
        // Only the prefix followed by at most nine digits qualifies, which keeps the number within
        // stol's range.
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
        const pid_t pid = pid_t(std::stol(digits));
        struct stat st{};
        // lstat skips a symbolic link that is named like a folder, and folders of other users are
        // skipped too.
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
        // This process's own, or one of a process that has ended.
        const bool ended = ::kill(pid, 0) != 0 && errno == ESRCH;
        // Signal 0 only probes. ESRCH means no such process; any other failure, such as EPERM,
        // counts as still running.
        if (pid == ::getpid() || ended) gone.push_back(it->path());
    }
    // Removal waits until the scan is done, so the directory being iterated is not changed under
    // it; errors stay in ec.
    for (const fs::path& folder : gone) fs::remove_all(folder, ec);
}

std::string FeaturesNotPickedText(const std::array<bool, 3>& picked)
{
    const std::array<bool, 3> missing = {!picked[0], !picked[1], !picked[2]};
    const std::string list = FeatureList(missing);
    if (list.empty()) return {};
    return "请先在颅骨上选取" + list + "：按下特征点按钮，再点击颅骨上对应的位置。";
}

std::string MissingAnchorsText(const std::array<int, 3>& anchors, const std::array<bool, 3>& hasPoint)
{
    std::string teeth;
    for (int i = 0; i < 3; ++i)
        if (!hasPoint[size_t(i)]) teeth += (teeth.empty() ? "" : "、") + std::to_string(anchors[size_t(i)]);
    if (teeth.empty()) return {};
    return "牙位" + teeth + "没有参考点，无法匹配：请先在牙齿基准页为该牙创建基准（FACC曲线）。";
}

std::string UnmatchablePointsText(const std::array<ZtPoint, 3>& jaw, const std::array<int, 3>& anchors,
                                  const std::array<ZtPoint, 3>& skull)
{
    if (MatchTransform(jaw, skull)) return {};
    // Skull points that are one point: the features whose buttons were down together.
    for (int i = 0; i < 3; ++i)
    {
        std::array<bool, 3> same{};
        same[size_t(i)] = true;
        int n = 1;
        // Compares each feature with the later ones; the first feature that has a coincident
        // partner names itself and all of its duplicates.
        for (int j = i + 1; j < 3; ++j)
            if (ZtTolerance::IsZero(skull[size_t(i)].DistanceToPoint(skull[size_t(j)])))
            {
                same[size_t(j)] = true;
                ++n;
            }
        if (n > 1)
            return FeatureList(same) +
                   "是同一个点，无法匹配：点击颅骨时，每个按下的特征点按钮都取这一点。请只按下一个特征点按钮再点击颅骨，三个特征点各取一点。";
    }
    // Matching the skull with itself tests the skull triangle alone. If it fails, the skull points
    // lie on a line; otherwise the jaw points must.
    if (!MatchTransform(skull, skull)) return "特征点1、特征点2、特征点3在一条直线上，无法匹配，请重新选取特征点。";
    return "牙位" + std::to_string(anchors[0]) + "、" + std::to_string(anchors[1]) + "、" + std::to_string(anchors[2]) +
           "的参考点在一条直线上，无法匹配。";
}

std::string SharedClickText(const std::array<bool, 3>& down)
{
    // Counts the buttons that are down; fewer than two give "".
    if (int(down[0]) + int(down[1]) + int(down[2]) < 2) return {};
    return FeatureList(down) + "的按钮都已按下，这次点击把它们设在同一点；每个特征点请只按下它自己的按钮再点击。";
}

}  // namespace skullmatch
