#include "SkullMatchRules.h"

#include <unistd.h>

#include "ZtFrame.h"
#include "ZtToothRef.h"

namespace skullmatch {

std::array<int, 3> ChooseAnchorTeeth(const std::function<bool(int)>& hasReference)
{
    std::array<int, 3> teeth{16, 26, 32};
    for (int& fdi : teeth)
        if (!hasReference || !hasReference(fdi)) --fdi;
    return teeth;
}

std::optional<ZtPoint> AnchorPoint(const ZtToothRef& ref)
{
    const ZtFacc* facc = ref.GetFacc();
    if (!facc) return std::nullopt;
    const std::vector<ZtVertex> vertices = facc->GetAllRefVtx();
    if (vertices.size() < 2 || !vertices[1].IsValid()) return std::nullopt;
    return vertices[1].GetPos();
}

int CutRows::Add(const ZtPoint& p)
{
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
    for (int i = 0; i < 3; ++i) r[i][3] = c[i] - (m[i][0] * c[0] + m[i][1] * c[1] + m[i][2] * c[2]) + m[i][3];
    return r;
}

std::filesystem::path WorkFolder()
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("varnello-skull-" + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

}  // namespace skullmatch
