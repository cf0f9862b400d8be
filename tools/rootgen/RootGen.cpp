#include "RootGen.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace rootgen {

namespace {

constexpr double kPi = std::numbers::pi;

double Deg(double d) { return d * kPi / 180.0; }

// The trunk narrows by this much of its section down to the furcation (and a
// single root by kTipScale down to its cap).
constexpr double kTrunkNarrowing = 0.12;
constexpr double kTipScale = 0.33;
// A root of several narrows to this much of its sector.
constexpr double kSectorTipScale = 0.42;
// Each apex moves away from the others by this much of its sector's offset.
constexpr double kDivergence = 0.5;
// The apices lean distally by this much of the root length.
constexpr double kDistalLean = 0.06;

struct P2
{
    double x = 0, y = 0;
};

// The area centroid of a simple polygon.
P2 Centroid(const std::vector<P2>& poly)
{
    double a = 0, cx = 0, cy = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const P2& p = poly[i];
        const P2& q = poly[(i + 1) % poly.size()];
        const double c = p.x * q.y - q.x * p.y;
        a += c;
        cx += (p.x + q.x) * c;
        cy += (p.y + q.y) * c;
    }
    if (std::abs(a) < 1e-12) {
        P2 m;
        for (const P2& p : poly) m = {m.x + p.x / double(poly.size()), m.y + p.y / double(poly.size())};
        return m;
    }
    return {cx / (3 * a), cy / (3 * a)};
}

double Smoothstep(double u) { return u * u * (3 - 2 * u); }

class Builder
{
public:
    explicit Builder(ZtMesh& mesh) : m_mesh(mesh) {}

    std::vector<int> Ring(const std::vector<P2>& profile, const P2& centre, double scale, const P2& at, double z)
    {
        std::vector<int> ring;
        ring.reserve(profile.size());
        for (const P2& p : profile)
            ring.push_back(AddVertex(at.x + scale * (p.x - centre.x), at.y + scale * (p.y - centre.y), z));
        return ring;
    }
    int AddVertex(double x, double y, double z)
    {
        m_pos.push_back(ZtPoint(x, y, z));
        return int(m_pos.size()) - 1;
    }
    // A band between two rings of one count, both running the same way.
    void Band(const std::vector<int>& a, const std::vector<int>& b)
    {
        const size_t n = a.size();
        for (size_t k = 0; k < n; ++k) {
            const size_t k1 = (k + 1) % n;
            m_faces.push_back({a[k], b[k], a[k1]});
            m_faces.push_back({a[k1], b[k], b[k1]});
        }
    }
    // A rounded tip under the ring: two shrinking rings, then the apex.
    void Cap(const std::vector<int>& last, const P2& at, double z, double length)
    {
        std::vector<P2> profile;
        for (int v : last) profile.push_back({m_pos[size_t(v)].x, m_pos[size_t(v)].y});
        std::vector<int> prev = last;
        for (double theta : {kPi / 6, kPi / 3}) {
            std::vector<int> ring = Ring(profile, at, std::cos(theta), at, z + length * std::sin(theta));
            Band(prev, ring);
            prev = std::move(ring);
        }
        const int apex = AddVertex(at.x, at.y, z + length);
        for (size_t k = 0; k < prev.size(); ++k) m_faces.push_back({prev[k], apex, prev[(k + 1) % prev.size()]});
    }
    // The mean distance of a profile's points from its centre.
    static double MeanRadius(const std::vector<P2>& profile, const P2& centre)
    {
        double r = 0;
        for (const P2& p : profile) r += std::hypot(p.x - centre.x, p.y - centre.y);
        return r / double(profile.size());
    }
    P2 Pos2(int v) const { return {m_pos[size_t(v)].x, m_pos[size_t(v)].y}; }

    void Finish(int cervicalCount, double length)
    {
        // The apices lean distally (towards -x); a shift that depends on the
        // depth alone keeps every section as it was.
        for (ZtPoint& p : m_pos) {
            const double u = std::clamp(p.z / length, 0.0, 1.0);
            p.x -= kDistalLean * length * u * u;
        }
        // Outwards: the surface closed by a fan over the cervical loop
        // encloses a positive volume.
        double volume = 0;
        auto det = [&](const ZtPoint& a, const ZtPoint& b, const ZtPoint& c) {
            return a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
        };
        for (const ZtTriangle& t : m_faces) volume += det(m_pos[size_t(t[0])], m_pos[size_t(t[1])], m_pos[size_t(t[2])]);
        // The fan's faces run against the boundary edges, which the first
        // band uses from k + 1 to k; its apex is the origin, which adds nothing.
        (void)cervicalCount;
        if (volume < 0)
            for (ZtTriangle& t : m_faces) std::swap(t[1], t[2]);
        if (!m_mesh.SetGeometry(std::move(m_pos), std::move(m_faces))) throw std::logic_error("root mesh");
    }

private:
    ZtMesh& m_mesh;
    std::vector<ZtPoint> m_pos;
    std::vector<ZtTriangle> m_faces;
};

}  // namespace

const std::vector<ToothSpec>& PublishedTable()
{
    const auto one = [](double length) { return std::vector<RootSpec>{{0, 2 * kPi, length}}; };
    // Upper molars: mesiobuccal, distobuccal, palatal; lower molars: mesial, distal.
    const auto upperMolar = [](double mb, double db, double p) {
        return std::vector<RootSpec>{{Deg(-20), Deg(90), mb}, {Deg(90), Deg(200), db}, {Deg(200), Deg(340), p}};
    };
    const auto lowerMolar = [](double m, double d) {
        return std::vector<RootSpec>{{Deg(-90), Deg(90), m}, {Deg(90), Deg(270), d}};
    };
    static const std::vector<ToothSpec> table = {
        {true, 1, 7.0, 6.0, 0, one(13.0)},
        {true, 2, 5.0, 5.0, 0, one(13.0)},
        {true, 3, 5.5, 7.0, 0, one(17.0)},
        // Buccal and palatal roots.
        {true, 4, 5.0, 8.0, 7.5, {{0, kPi, 14.0}, {kPi, 2 * kPi, 13.5}}},
        {true, 5, 5.0, 8.0, 0, one(14.0)},
        {true, 6, 8.0, 10.0, 4.0, upperMolar(12.0, 11.5, 13.0)},
        {true, 7, 7.0, 10.0, 4.5, upperMolar(11.0, 10.5, 12.0)},
        {true, 8, 6.5, 9.5, 5.5, upperMolar(10.5, 10.0, 11.0)},
        {false, 1, 3.5, 5.3, 0, one(12.5)},
        {false, 2, 4.0, 5.8, 0, one(14.0)},
        {false, 3, 5.5, 7.0, 0, one(16.0)},
        {false, 4, 5.0, 6.5, 0, one(14.0)},
        {false, 5, 5.0, 7.0, 0, one(14.5)},
        {false, 6, 9.0, 9.0, 3.0, lowerMolar(14.0, 13.0)},
        {false, 7, 8.0, 9.0, 4.0, lowerMolar(13.0, 12.5)},
        {false, 8, 7.5, 9.0, 5.0, lowerMolar(11.0, 10.5)},
    };
    return table;
}

ZtStdRoot Build(const ToothSpec& spec, const BuildOptions& options)
{
    const int m = options.cervicalCount;
    if (m < 12 || spec.roots.empty() || spec.roots.size() > 3 || !(options.spacing > 0))
        throw std::invalid_argument("root spec");
    ZtStdRoot root;
    root.upper = spec.upper;
    root.position = spec.position;
    root.rootCount = int(spec.roots.size());
    root.cervicalWidth = spec.cervicalWidth;
    root.cervicalDepth = spec.cervicalDepth;
    root.cervicalCount = m;
    double length = 0;
    for (const RootSpec& r : spec.roots) length = std::max(length, r.length);
    root.rootLength = length;

    const double a = spec.cervicalWidth / 2, b = spec.cervicalDepth / 2;
    std::vector<P2> ellipse(static_cast<size_t>(m));
    for (int k = 0; k < m; ++k) {
        const double t = 2 * kPi * k / m;
        ellipse[size_t(k)] = {a * std::cos(t), b * std::sin(t)};
    }
    const P2 origin;
    Builder mesh(root.mesh);
    std::vector<int> prev = mesh.Ring(ellipse, origin, 1.0, origin, 0.0);  // vertices 0 .. m - 1

    if (spec.roots.size() == 1) {
        // One root: the section narrows to the cap.
        const double tipRadius = kTipScale * Builder::MeanRadius(ellipse, origin);
        const double end = length - tipRadius;
        const int rings = std::max(3, int(std::ceil(end / options.spacing)));
        for (int j = 1; j <= rings; ++j) {
            const double u = double(j) / rings;
            std::vector<int> ring = mesh.Ring(ellipse, origin, 1 - (1 - kTipScale) * std::pow(u, 1.3), origin, end * u);
            mesh.Band(prev, ring);
            prev = std::move(ring);
        }
        mesh.Cap(prev, origin, end, tipRadius);
        root.trunkLength = length;
        mesh.Finish(m, length);
        return root;
    }

    // The trunk, down to the furcation.
    const double trunk = spec.trunkLength;
    if (!(trunk > 0 && trunk < length)) throw std::invalid_argument("root trunk");
    root.trunkLength = trunk;
    const int trunkRings = std::max(2, int(std::ceil(trunk / options.spacing)));
    for (int j = 1; j <= trunkRings; ++j) {
        const double u = double(j) / trunkRings;
        std::vector<int> ring = mesh.Ring(ellipse, origin, 1 - kTrunkNarrowing * u, origin, trunk * u);
        mesh.Band(prev, ring);
        prev = std::move(ring);
    }
    const std::vector<int> section = prev;

    // The sectors meet at spokes of the last trunk section: a chord through
    // its middle for two roots, three spokes from its centre for three.
    std::vector<RootSpec> roots = spec.roots;
    std::sort(roots.begin(), roots.end(), [](const RootSpec& x, const RootSpec& y) { return x.from < y.from; });
    for (size_t i = 0; i < roots.size(); ++i) {
        const RootSpec& next = roots[(i + 1) % roots.size()];
        const double gap = std::remainder(next.from - roots[i].to, 2 * kPi);
        if (std::abs(gap) > 1e-9 || !(roots[i].to > roots[i].from) || roots[i].to - roots[i].from > kPi + 1e-9)
            throw std::invalid_argument("root sectors must tile the section, each at most half of it");
    }
    const auto spokeIndex = [m](double t) {
        int k = int(std::lround(t / (2 * kPi) * m)) % m;
        return k < 0 ? k + m : k;
    };
    const double spokeSpacing = 2 * kPi * std::sqrt((a * a + b * b) / 2) / m;
    // The inner points of a spoke from a section vertex to a point, excluding both ends.
    const auto innerPoints = [&](const P2& from, const P2& to, double z) {
        const double len = std::hypot(to.x - from.x, to.y - from.y);
        const int pieces = std::max(3, int(std::lround(len / spokeSpacing)));
        std::vector<int> ids;
        for (int s = 1; s < pieces; ++s) {
            const double u = double(s) / pieces;
            ids.push_back(mesh.AddVertex(from.x + (to.x - from.x) * u, from.y + (to.y - from.y) * u, z));
        }
        return ids;
    };
    std::vector<int> spokes;
    for (const RootSpec& r : roots) spokes.push_back(spokeIndex(r.from));
    // For each root, the way back from the end of its arc to its start.
    std::vector<std::vector<int>> back(roots.size());
    if (roots.size() == 2) {
        const std::vector<int> chord = innerPoints(mesh.Pos2(section[size_t(spokes[0])]),
                                                   mesh.Pos2(section[size_t(spokes[1])]), trunk);
        back[0].assign(chord.rbegin(), chord.rend());  // the arc ends at spoke 1
        back[1] = chord;
    } else {
        const int centre = mesh.AddVertex(0, 0, trunk);
        std::vector<std::vector<int>> in;  // spoke s: from its section vertex inwards
        for (int s : spokes) in.push_back(innerPoints(mesh.Pos2(section[size_t(s)]), {0, 0}, trunk));
        for (size_t i = 0; i < roots.size(); ++i) {
            const std::vector<int>& toCentre = in[(i + 1) % roots.size()];
            back[i] = toCentre;
            back[i].push_back(centre);
            back[i].insert(back[i].end(), in[i].rbegin(), in[i].rend());
        }
    }
    for (size_t i = 0; i < roots.size(); ++i) {
        std::vector<int> first;
        const int from = spokes[i], to = spokes[(i + 1) % roots.size()];
        for (int k = from;; k = (k + 1) % m) {
            first.push_back(section[size_t(k)]);
            if (k == to) break;
        }
        first.insert(first.end(), back[i].begin(), back[i].end());
        std::vector<P2> profile;
        for (int v : first) profile.push_back(mesh.Pos2(v));
        const P2 centre = Centroid(profile);
        const P2 apexShift{centre.x * kDivergence, centre.y * kDivergence};
        const double tipRadius = kSectorTipScale * Builder::MeanRadius(profile, centre);
        const double end = roots[i].length - tipRadius;
        const int rings = std::max(3, int(std::ceil((end - trunk) / options.spacing)));
        std::vector<int> last = first;
        P2 at = centre;
        for (int j = 1; j <= rings; ++j) {
            const double u = double(j) / rings;
            const double s = Smoothstep(u);
            at = {centre.x + apexShift.x * s, centre.y + apexShift.y * s};
            std::vector<int> ring =
                mesh.Ring(profile, centre, 1 - (1 - kSectorTipScale) * std::pow(u, 1.2), at, trunk + (end - trunk) * u);
            mesh.Band(last, ring);
            last = std::move(ring);
        }
        mesh.Cap(last, at, end, tipRadius);
    }
    mesh.Finish(m, length);
    return root;
}

std::vector<ZtStdRoot> BuildAll(const BuildOptions& options)
{
    std::vector<ZtStdRoot> out;
    for (const ToothSpec& spec : PublishedTable()) out.push_back(Build(spec, options));
    return out;
}

}  // namespace rootgen
