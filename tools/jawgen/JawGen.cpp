#include "JawGen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>

#include "ZtFileUtil.h"

namespace jawgen {
namespace {

// Repeatable on every platform: the engine is fixed by the standard, the
// distributions here are our own.
class Random
{
public:
    explicit Random(std::uint64_t seed) : m_rng(seed) {}
    double Uniform() { return double(m_rng() >> 11) * 0x1.0p-53; }
    double Symmetric() { return Uniform() * 2.0 - 1.0; }
    double Gauss()
    {
        const double u = std::max(Uniform(), 1e-300);
        const double v = Uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * v);
    }

private:
    std::mt19937_64 m_rng;
};

struct Tooth
{
    ToothType type;
    double width;   // along the arch
    double neck;    // half the crown's thickness across the arch at its margin
    double height;  // crown height above the margin at the middle
};

constexpr ToothType kTypes[7] = {ToothType::Incisor, ToothType::Incisor, ToothType::Canine, ToothType::Premolar,
                                 ToothType::Premolar, ToothType::Molar,   ToothType::Molar};
constexpr double kUpperWidth[7] = {8.6, 6.6, 7.6, 7.0, 6.6, 10.2, 9.2};
constexpr double kUpperNeck[7] = {3.4, 3.1, 3.9, 4.4, 4.4, 5.2, 5.0};
constexpr double kUpperHeight[7] = {9.5, 8.5, 9.8, 7.8, 7.2, 6.4, 6.0};
constexpr double kLowerWidth[7] = {5.3, 5.9, 6.9, 7.0, 7.1, 11.2, 10.4};
constexpr double kLowerNeck[7] = {2.9, 3.0, 3.6, 3.8, 4.0, 5.0, 4.8};
constexpr double kLowerHeight[7] = {8.2, 8.4, 9.6, 7.8, 7.4, 6.6, 6.2};
// The lower crowns of a jaw made to occlude: the canine and premolars
// shorter, so that they meet the upper ones about as deep as the molars do.
constexpr double kOccludingLowerHeight[7] = {8.2, 8.4, 6.8, 5.8, 6.2, 6.6, 6.2};

constexpr double kGumHeight = 10.0;   // base bottom to the margin in the middle of a crown
constexpr double kPapilla = 2.5;      // the margin rises this much towards a contact
constexpr double kEndRidge = 0.3;     // the gum ridge behind the last crown, above the margin
constexpr double kEndLength = 4.0;    // gum behind the last molar
constexpr double kBuccalBase = 2.2;   // base half-width beyond the crown's neck
constexpr double kLingualBase = 1.8;
constexpr double kMarginAngle = 25.0 * M_PI / 180.0;  // the gum's rise as it reaches the crown
constexpr double kOcclusalGap = 1.0;  // crown tips to the occlusal plane
constexpr double kOcclusionSetBack = 3.5;  // how much further back an occluding lower arch stands
// Narrow incisors on a tall gum wall (Options::narrowIncisors).
constexpr double kNarrowIncisor = 0.75;   // of the crown's width
constexpr double kTallWall = 3.0;         // the margin this much higher above the base
constexpr double kSteepBuccalBase = 0.5;  // base half-width beyond the neck, lip side
constexpr double kSteepMarginAngle = 65.0 * M_PI / 180.0;
constexpr double kWornMolar = 0.67;       // of a worn molar's height
constexpr double kMissingSpace = 2.0 / 3;  // of a missing tooth's width

double Gauss(double x) { return std::exp(-x * x); }
// The nearest float. Through a volatile: GCC 12 at -O2 drops a float round
// trip inside a vectorised loop.
double ToFloat(double v)
{
    volatile float f = float(v);
    return f;
}
double SmoothStep(double x) { return x <= 0 ? 0 : (x >= 1 ? 1 : x * x * (3 - 2 * x)); }
// A superellipse quarter: 1 at 0, 0 at |x| = 1, vertical there.
double Dome(double x, double m) { return std::pow(std::max(0.0, 1.0 - std::pow(std::fabs(x), m)), 1.0 / m); }

// Where along the arch each crown (and the gum at both ends) lies.
struct Segment
{
    double s0, s1;
    int tooth;  // 0..6, or -1 for the gum at an end
    int fdi;
    int side;   // -1 the patient's right, +1 the left
};

// A contact (or the end of the last crown): the crown's size there.
struct Contact
{
    double neck, height;
};

// The cross-section of the jaw at one place along the arch, in (x across,
// buccal positive; z up from the base bottom).
struct Row
{
    double X, H, Zm, Wb, Wl;
    double Ab;      // the buccal gum's rise as it reaches the crown
    ToothType type;
    double u;       // -1..1 across the crown; 0 in the end gum
    double blend;   // 0: the crown's own shape, 1: the contact shape
    double ridge;   // 0: crown shape, 1: the smooth gum ridge behind the arch
    bool worn;      // a molar worn flat
};

// How a crown is turned and shifted (Options::rotation, crowding).
struct Pose
{
    double s = 0;      // the crown's middle along the arch
    double reach = 0;  // half its width
    double zm = 0;     // its margin's height
    double angle = 0;  // radians
    double shift = 0;  // mm across the arch
};

class Generator
{
public:
    Generator(bool upper, const Options& opt) : m_upper(upper), m_opt(opt), m_rand(opt.seed * 2 + (upper ? 1 : 0)) {}

    Jaw Run();

private:
    void Layout();
    void BuildArc();
    Row RowAt(double s) const;
    double NeckAt(double s) const;
    double Shape(const Row& r, double xi) const;
    void Profile(const Row& r, int nb, int nc, int nl, std::vector<std::pair<double, double>>& out) const;
    ZtPoint Place(double s, double x, double z) const;
    // Turns and shifts the crowns (in arch coordinates).
    void Deform(double& s, double& x, double z) const;
    // 1 over the incisors, fading to 0 over the canines (narrow incisors only).
    double IncisorWeight(double s) const;

    bool m_upper;
    Options m_opt;
    Random m_rand;
    Tooth m_teeth[2][7];  // [side][position]
    std::vector<Segment> m_segments;
    std::vector<Contact> m_contacts;  // m_contacts[i] lies between segments i and i+1
    double m_half = 0;                // half the arch length
    double m_rx = 0, m_ry = 0, m_yFront = 0;
    std::vector<double> m_arcTheta, m_arcLength;
    std::vector<Pose> m_poses;
};

void Generator::Layout()
{
    const double* w = m_upper ? kUpperWidth : kLowerWidth;
    const double* n = m_upper ? kUpperNeck : kLowerNeck;
    const double* h = m_upper ? kUpperHeight : (m_opt.occlusion ? kOccludingLowerHeight : kLowerHeight);
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 7; ++i) {
            m_teeth[side][i].type = kTypes[i];
            m_teeth[side][i].width = w[i] * (1 + 0.04 * m_rand.Symmetric());
            m_teeth[side][i].neck = n[i] * (1 + 0.05 * m_rand.Symmetric());
            m_teeth[side][i].height = h[i] * (1 + 0.05 * m_rand.Symmetric());
            if (m_opt.narrowIncisors && kTypes[i] == ToothType::Incisor) m_teeth[side][i].width *= kNarrowIncisor;
            if (m_opt.wornMolars && kTypes[i] == ToothType::Molar) m_teeth[side][i].height *= kWornMolar;
        }
    const int quadRight = m_upper ? 1 : 4;
    const int quadLeft = m_upper ? 2 : 3;
    // A missing tooth leaves part of its space as gum; a missing last molar
    // leaves none (the arch ends at the tooth before it).
    auto missing = [&](int fdi) {
        return std::find(m_opt.missing.begin(), m_opt.missing.end(), fdi) != m_opt.missing.end();
    };
    auto space = [&](int side, int i) {
        const int fdi = (side == 0 ? quadRight : quadLeft) * 10 + i + 1;
        if (!missing(fdi)) return m_teeth[side][i].width;
        const bool last = i == 6 || (i == 5 && missing(fdi + 1));
        return last ? 0.0 : kMissingSpace * m_teeth[side][i].width;
    };
    double sumR = 0, sumL = 0;
    for (int i = 0; i < 7; ++i) {
        sumR += space(0, i);
        sumL += space(1, i);
    }
    // The arch is centred on the midline contact; the end gum takes the rest.
    m_half = std::max(sumR, sumL) + kEndLength;
    auto add = [&](double s0, int side, int i) {
        const int fdi = (side < 0 ? quadRight : quadLeft) * 10 + i + 1;
        const double w = space(side < 0 ? 0 : 1, i);
        if (w <= 0) return s0;
        if (missing(fdi)) m_segments.push_back({s0, s0 + w, -1, 0, side});
        else m_segments.push_back({s0, s0 + w, i, fdi, side});
        return s0 + w;
    };
    m_segments.push_back({-m_half, -sumR, -1, 0, -1});
    double s = -sumR;
    for (int i = 6; i >= 0; --i) s = add(s, -1, i);
    s = 0;
    for (int i = 0; i < 7; ++i) s = add(s, +1, i);
    m_segments.push_back({sumL, m_half, -1, 0, +1});

    for (size_t k = 0; k + 1 < m_segments.size(); ++k) {
        const Segment& a = m_segments[k];
        const Segment& b = m_segments[k + 1];
        if (a.tooth < 0 && b.tooth < 0) {
            m_contacts.push_back({0, kEndRidge});  // two gum segments never meet
        } else if (a.tooth < 0 || b.tooth < 0) {
            // The far side of the last molar stands on a low, flat ridge of
            // gum (the retromolar pad): its distal wall falls to the ridge
            // with a crease, as its other walls fall to the gum.
            const Segment& t = a.tooth < 0 ? b : a;
            const Tooth& tooth = m_teeth[t.side < 0 ? 0 : 1][t.tooth];
            m_contacts.push_back({0.8 * tooth.neck, kEndRidge});
        } else {
            const Tooth& ta = m_teeth[a.side < 0 ? 0 : 1][a.tooth];
            const Tooth& tb = m_teeth[b.side < 0 ? 0 : 1][b.tooth];
            m_contacts.push_back({std::max(0.35, m_opt.bridge) * std::min(ta.neck, tb.neck),
                                  std::max(0.45, m_opt.bridge) * std::min(ta.height, tb.height)});
        }
    }
}

void Generator::BuildArc()
{
    m_rx = (m_upper ? 28.0 : 25.0) * (1 + 0.03 * m_rand.Symmetric());
    m_ry = (m_upper ? 52.0 : 50.0) * (1 + 0.03 * m_rand.Symmetric());
    // A lower jaw made to occlude stands further back, its incisors behind
    // the upper ones rather than under them.
    m_yFront = m_upper ? -28.5 : (m_opt.occlusion ? -26.0 + kOcclusionSetBack : -26.0);
    const int n = 8192;
    const double thetaMax = 0.9 * M_PI;
    m_arcTheta.resize(n + 1);
    m_arcLength.resize(n + 1);
    auto speed = [&](double t) { return std::hypot(m_rx * std::cos(t), m_ry * std::sin(t)); };
    double len = 0;
    for (int i = 0; i <= n; ++i) {
        const double t = thetaMax * i / n;
        if (i > 0) {
            const double t0 = thetaMax * (i - 1) / n;
            len += (t - t0) / 6 * (speed(t0) + 4 * speed((t0 + t) / 2) + speed(t));
        }
        m_arcTheta[size_t(i)] = t;
        m_arcLength[size_t(i)] = len;
    }
}

double Generator::NeckAt(double s) const
{
    // Piecewise linear through the middles of the crowns, flat beyond.
    std::vector<std::pair<double, double>> knots;
    for (const auto& seg : m_segments)
        if (seg.tooth >= 0) knots.emplace_back((seg.s0 + seg.s1) / 2, m_teeth[seg.side < 0 ? 0 : 1][seg.tooth].neck);
    if (s <= knots.front().first) return knots.front().second;
    if (s >= knots.back().first) return knots.back().second;
    for (size_t i = 1; i < knots.size(); ++i)
        if (s <= knots[i].first) {
            const double a = (s - knots[i - 1].first) / (knots[i].first - knots[i - 1].first);
            return knots[i - 1].second * (1 - a) + knots[i].second * a;
        }
    return knots.back().second;
}

Row Generator::RowAt(double s) const
{
    size_t k = 0;
    while (k + 1 < m_segments.size() && s > m_segments[k].s1) ++k;
    const Segment& seg = m_segments[k];
    Row r{};
    const double neck = NeckAt(s);
    const double inc = IncisorWeight(s);
    r.Wb = neck + kBuccalBase * (1 - inc) + kSteepBuccalBase * inc;
    r.Wl = neck + kLingualBase;
    r.Ab = kMarginAngle * (1 - inc) + kSteepMarginAngle * inc;
    const double gumHeight = kGumHeight + kTallWall * inc;
    if (seg.tooth < 0) {
        // The gum behind the last crown: ue 0 at the crown, 1 at the arch's
        // end; in the space of a missing tooth, 1 in its middle.
        const bool rightEnd = k == 0, leftEnd = k + 1 == m_segments.size();
        const double a = (s - seg.s0) / (seg.s1 - seg.s0);
        const bool fromLeft = leftEnd || (!rightEnd && a < 0.5);
        const Contact& c = m_contacts[fromLeft ? k - 1 : k];
        const double ue = rightEnd ? 1 - a : leftEnd ? a : 1 - std::fabs(2 * a - 1);
        r.X = c.neck * (1 - 0.3 * ue);
        r.H = kEndRidge;
        r.Zm = gumHeight;
        r.type = ToothType::Molar;
        r.blend = 1;
        r.ridge = SmoothStep(ue);
        return r;
    }
    const Tooth& t = m_teeth[seg.side < 0 ? 0 : 1][seg.tooth];
    const double u = std::clamp((2 * s - seg.s0 - seg.s1) / (seg.s1 - seg.s0), -1.0, 1.0);
    const Contact& c = u < 0 ? m_contacts[k - 1] : m_contacts[k];
    const double au = std::fabs(u);
    const double wx = std::pow(au, 2.5), wh = au * au * au;
    double top = 1.0;
    if (t.type == ToothType::Canine) top = 1 - 0.45 * std::pow(au, 1.2);
    r.X = t.neck * (1 - wx) + c.neck * wx;
    r.H = t.height * top * (1 - wh) + c.height * wh;
    // The gum rises to a papilla only between two crowns; behind the last
    // one the margin stays at the height it has on the crown's middle.
    const bool freeEnd = m_segments[u < 0 ? k - 1 : k + 1].tooth < 0;
    r.Zm = gumHeight + (freeEnd ? 0.0 : kPapilla * u * u);
    r.type = t.type;
    r.worn = m_opt.wornMolars && t.type == ToothType::Molar;
    r.u = u;
    r.blend = au * au * au * au;
    r.ridge = 0;
    return r;
}

// Height of the crown's top above its margin, as a fraction of H, across the
// crown (xi 1 buccal margin, 0 middle, -1 lingual margin).
double Generator::Shape(const Row& r, double xi) const
{
    const double contact = Dome(xi, 2.2);
    double own = contact;
    switch (r.type) {
    case ToothType::Incisor: own = std::pow(std::max(0.0, 1 - std::pow(std::fabs(xi), 1.6)), 0.55); break;
    case ToothType::Canine: own = std::pow(std::max(0.0, 1 - std::pow(std::fabs(xi), 1.8)), 0.5); break;
    case ToothType::Premolar:
        own = contact * (1 - 0.22 * Gauss(xi / 0.22));
        break;
    case ToothType::Molar:
        own = r.worn ? Dome(xi, 5.0) : contact * (1 - 0.18 * Gauss(xi / 0.2)) * (1 - 0.14 * Gauss(r.u / 0.18));
        break;
    }
    const double crown = own * (1 - r.blend) + contact * r.blend;
    return crown * (1 - r.ridge) + (1 - xi * xi) * r.ridge;
}

// The profile of a row as nb + nc + nl + 1 points evenly spaced along each of
// its three parts: buccal gum, crown, lingual gum.
void Generator::Profile(const Row& r, int nb, int nc, int nl, std::vector<std::pair<double, double>>& out) const
{
    out.clear();
    using P = std::pair<double, double>;
    auto hermite = [](P p0, P p1, P t0, P t1, double a) {
        const double h00 = 2 * a * a * a - 3 * a * a + 1, h10 = a * a * a - 2 * a * a + a;
        const double h01 = -2 * a * a * a + 3 * a * a, h11 = a * a * a - a * a;
        return P{h00 * p0.first + h10 * t0.first + h01 * p1.first + h11 * t1.first,
                 h00 * p0.second + h10 * t0.second + h01 * p1.second + h11 * t1.second};
    };
    auto resample = [&](auto curve, int segments, bool skipFirst) {
        const int dense = std::max(64, segments * 6);
        std::vector<P> pts(size_t(dense) + 1);
        std::vector<double> len(size_t(dense) + 1, 0.0);
        for (int i = 0; i <= dense; ++i) {
            pts[size_t(i)] = curve(double(i) / dense);
            if (i) len[size_t(i)] = len[size_t(i) - 1] + std::hypot(pts[size_t(i)].first - pts[size_t(i) - 1].first,
                                                                    pts[size_t(i)].second - pts[size_t(i) - 1].second);
        }
        size_t j = 1;
        for (int i = skipFirst ? 1 : 0; i <= segments; ++i) {
            if (i == 0) { out.push_back(pts.front()); continue; }
            if (i == segments) { out.push_back(pts.back()); continue; }
            const double target = len.back() * i / segments;
            while (j < len.size() - 1 && len[j] < target) ++j;
            const double a = (target - len[j - 1]) / std::max(1e-300, len[j] - len[j - 1]);
            out.push_back({pts[j - 1].first + (pts[j].first - pts[j - 1].first) * a,
                           pts[j - 1].second + (pts[j].second - pts[j - 1].second) * a});
        }
    };
    const double ca = std::cos(kMarginAngle), sa = std::sin(kMarginAngle);
    const double cb = std::cos(r.Ab), sb = std::sin(r.Ab);
    const P b0{r.Wb, 0}, b1{r.X, r.Zm};
    const double lb = std::hypot(b1.first - b0.first, b1.second - b0.second);
    resample([&](double a) { return hermite(b0, b1, {0, lb}, {-cb * lb, sb * lb}, a); }, nb, false);
    resample([&](double a) {
        const double xi = 1 - 2 * a;
        return P{r.X * xi, r.Zm + r.H * Shape(r, xi)};
    }, nc, true);
    const P l0{-r.Wl, 0}, l1{-r.X, r.Zm};
    const double ll = std::hypot(l1.first - l0.first, l1.second - l0.second);
    resample([&](double a) { return hermite(l0, l1, {0, ll}, {ca * ll, sa * ll}, 1 - a); }, nl, true);
}

double Generator::IncisorWeight(double s) const
{
    if (!m_opt.narrowIncisors) return 0;
    // Faded over a canine's width beyond the outer incisors' far ends.
    double lo = 0, hi = 0, canine = 0;
    for (const auto& seg : m_segments) {
        if (seg.tooth < 0 || kTypes[seg.tooth] != ToothType::Incisor) continue;
        lo = std::min(lo, seg.s0);
        hi = std::max(hi, seg.s1);
        canine = std::max(canine, m_teeth[seg.side < 0 ? 0 : 1][2].width);
    }
    const double out = s < 0 ? lo - s : s - hi;
    return 1 - SmoothStep(out / std::max(1.0, canine));
}

void Generator::Deform(double& s, double& x, double z) const
{
    for (const Pose& p : m_poses) {
        const double ds = s - p.s;
        const double r = std::hypot(ds, x);
        // The crown's middle turns and shifts whole; the turn fades out
        // towards the neighbours' middles and over the gum below the margin.
        const double wz = SmoothStep((z - (p.zm - 4.0)) / 3.0);
        if (wz <= 0) continue;
        const double wr = 1 - SmoothStep((r - 0.7 * p.reach) / (1.3 * p.reach));
        if (p.angle != 0 && wr > 0) {
            const double a = p.angle * wr * wz;
            const double c = std::cos(a), sn = std::sin(a);
            const double ns = c * ds - sn * x, nx = sn * ds + c * x;
            s = p.s + ns;
            x = nx;
        }
        // The shift fades over at least twice its size: no fold.
        const double fade = std::max(1.3 * p.reach, 3 * std::fabs(p.shift));
        const double ws = 1 - SmoothStep((std::hypot(s - p.s, x) - 0.7 * p.reach) / fade);
        x += p.shift * ws * wz;
    }
}

ZtPoint Generator::Place(double s, double x, double z) const
{
    // The arch's middle line, by arc length from the midline.
    const double as = std::fabs(s);
    const auto it = std::lower_bound(m_arcLength.begin(), m_arcLength.end(), as);
    const size_t i = std::clamp<size_t>(size_t(it - m_arcLength.begin()), 1, m_arcLength.size() - 1);
    const double a = (as - m_arcLength[i - 1]) / (m_arcLength[i] - m_arcLength[i - 1]);
    const double theta = std::copysign(m_arcTheta[i - 1] + (m_arcTheta[i] - m_arcTheta[i - 1]) * a, s);
    const ZtPoint c(m_rx * std::sin(theta), m_yFront + m_ry * (1 - std::cos(theta)), 0);
    ZtVector t(m_rx * std::cos(theta), m_ry * std::sin(theta), 0);
    t.Normalize();
    const ZtVector n(t.y, -t.x, 0);  // outwards, to the cheek or lip
    return c + n * x + ZtVector(0, 0, m_upper ? -z : z);
}

Jaw Generator::Run()
{
    Layout();
    BuildArc();
    if (m_opt.rotation > 0 || m_opt.crowding > 0) {
        // A stream of its own: the jaw without them stays the same.
        Random pose(m_opt.seed * 7919 + (m_upper ? 17 : 29));
        for (const auto& seg : m_segments) {
            if (seg.tooth < 0) continue;
            Pose p;
            p.s = (seg.s0 + seg.s1) / 2;
            p.reach = (seg.s1 - seg.s0) / 2;
            p.zm = RowAt(p.s).Zm;
            p.angle = m_opt.rotation * M_PI / 180 * pose.Symmetric();
            p.shift = m_opt.crowding * pose.Symmetric();
            m_poses.push_back(p);
        }
    }

    // Grid spacing for about the asked number of triangles.
    const double profileLength = 44.0;
    const double cells = std::max(1000.0, m_opt.triangles / 2.0);
    const double ds = std::sqrt(2 * m_half * profileLength / cells);
    const int nb = std::max(3, int(std::lround(11.0 / ds)));
    const int nc = std::max(6, int(std::lround(22.0 / ds)));
    const int nl = std::max(3, int(std::lround(11.0 / ds)));
    const int cols = nb + nc + nl + 1;

    std::vector<double> rowS;
    std::vector<int> rowSegment;  // segment of the cells below each row
    for (size_t k = 0; k < m_segments.size(); ++k) {
        const Segment& seg = m_segments[k];
        const int n = std::max(seg.tooth < 0 ? 2 : 3, int(std::lround((seg.s1 - seg.s0) / ds)));
        for (int i = 0; i < n; ++i) {
            rowS.push_back(seg.s0 + (seg.s1 - seg.s0) * i / n);
            rowSegment.push_back(int(k));
        }
    }
    rowS.push_back(m_segments.back().s1);
    const int rows = int(rowS.size());

    std::vector<ZtPoint> pos;
    pos.reserve(size_t(rows) * size_t(cols));
    std::vector<std::pair<double, double>> prof;
    for (int i = 0; i < rows; ++i) {
        const Row r = RowAt(rowS[size_t(i)]);
        Profile(r, nb, nc, nl, prof);
        for (const auto& [x, z] : prof) {
            double s = rowS[size_t(i)], xd = x;
            Deform(s, xd, z);
            pos.push_back(Place(s, xd, z));
        }
    }

    Jaw jaw;
    jaw.upper = m_upper;
    std::vector<ZtTriangle> faces;
    faces.reserve(size_t(rows - 1) * size_t(cols - 1) * 2);
    jaw.labels.reserve(faces.capacity());
    for (int i = 0; i + 1 < rows; ++i) {
        const Segment& seg = m_segments[size_t(rowSegment[size_t(i)])];
        for (int j = 0; j + 1 < cols; ++j) {
            const int a = i * cols + j, b = (i + 1) * cols + j, c = (i + 1) * cols + j + 1, d = i * cols + j + 1;
            const bool crown = seg.tooth >= 0 && j >= nb && j < nb + nc;
            const int label = crown ? seg.fdi : 0;
            if (m_upper) {
                faces.push_back({a, c, b});
                faces.push_back({a, d, c});
            } else {
                faces.push_back({a, b, c});
                faces.push_back({a, c, d});
            }
            jaw.labels.push_back(label);
            jaw.labels.push_back(label);
        }
    }

    // The highest crown tip a gap away from the occlusal plane z = 0.
    double top = 0;
    for (const auto& p : pos) top = std::max(top, m_upper ? -p.z : p.z);
    const ZtVector shift(0, 0, m_upper ? top + kOcclusalGap : -top - kOcclusalGap);
    for (auto& p : pos) p += shift;

    if (m_opt.noise > 0) {
        ZtMesh tmp;
        tmp.SetGeometry(pos, faces);
        const auto& normals = tmp.GetVertexNormals();
        for (size_t v = 0; v < pos.size(); ++v) pos[v] += normals[v] * (m_opt.noise * m_rand.Gauss());
    }
    // Exact floats, numbered in order of first use as a reader of the STL
    // file numbers them, so that the jaw survives the file unchanged.
    for (auto& p : pos) p = ZtPoint(ToFloat(p.x), ToFloat(p.y), ToFloat(p.z));
    {
        ZtMesh grid;
        grid.SetGeometry(std::move(pos), std::move(faces));
        std::vector<int> all(size_t(grid.GetFaceCount())), map;
        for (size_t f = 0; f < all.size(); ++f) all[f] = int(f);
        jaw.mesh.CopyGeometry(std::move(*grid.CreateSubMesh(all, map)));
    }

    for (const auto& seg : m_segments) {
        if (seg.tooth < 0) continue;
        const double s = (seg.s0 + seg.s1) / 2;
        const Row r = RowAt(s);
        ToothInfo info;
        info.fdi = seg.fdi;
        info.type = kTypes[seg.tooth];
        info.width = seg.s1 - seg.s0;
        auto placed = [&](double z) {
            double sd = s, xd = 0;
            Deform(sd, xd, z);
            return Place(sd, xd, z) + shift;
        };
        info.cervical = placed(r.Zm);
        info.tip = placed(r.Zm + r.H * Shape(r, 0));
        info.axis = (info.tip - info.cervical).Normalized();
        jaw.teeth.push_back(info);
    }
    return jaw;
}

// The lowest point of a mesh on vertical lines: its triangles binned by
// their extent in x and y.
class LowestSurface
{
public:
    explicit LowestSurface(const ZtMesh& mesh) : m_mesh(mesh)
    {
        const ZtBBox& box = mesh.GetBBox();
        m_x0 = box.GetMin().x;
        m_y0 = box.GetMin().y;
        m_nx = std::max(1, int((box.GetMax().x - m_x0) / kCell) + 1);
        m_ny = std::max(1, int((box.GetMax().y - m_y0) / kCell) + 1);
        m_faces.resize(size_t(m_nx) * size_t(m_ny));
        for (int f = 0; f < mesh.GetFaceCount(); ++f) {
            const ZtTriangle& t = mesh.GetFaceVtx(f);
            double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
            for (int v : t) {
                const ZtPoint& p = mesh.GetPos(v);
                lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
                lo[1] = std::min(lo[1], p.y), hi[1] = std::max(hi[1], p.y);
            }
            for (int i = Cell(lo[0], m_x0, m_nx); i <= Cell(hi[0], m_x0, m_nx); ++i)
                for (int j = Cell(lo[1], m_y0, m_ny); j <= Cell(hi[1], m_y0, m_ny); ++j)
                    m_faces[Index(i, j)].push_back(f);
        }
    }
    // The lowest z where the vertical line through (x, y) meets the mesh;
    // false when it misses it.
    bool Lowest(double x, double y, double& z) const
    {
        bool found = false;
        for (int f : m_faces[Index(Cell(x, m_x0, m_nx), Cell(y, m_y0, m_ny))]) {
            const ZtTriangle& t = m_mesh.GetFaceVtx(f);
            const ZtPoint &a = m_mesh.GetPos(t[0]), &b = m_mesh.GetPos(t[1]), &c = m_mesh.GetPos(t[2]);
            const double det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
            if (std::fabs(det) < 1e-12) continue;  // seen edge-on from below
            const double u = ((x - a.x) * (c.y - a.y) - (c.x - a.x) * (y - a.y)) / det;
            const double v = ((b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y)) / det;
            if (u < 0 || v < 0 || u + v > 1) continue;
            const double zf = a.z + u * (b.z - a.z) + v * (c.z - a.z);
            if (!found || zf < z) z = zf;
            found = true;
        }
        return found;
    }
private:
    static constexpr double kCell = 1.0;
    static int Cell(double v, double v0, int n) { return std::clamp(int((v - v0) / kCell), 0, n - 1); }
    size_t Index(int i, int j) const { return size_t(j) * size_t(m_nx) + size_t(i); }

    const ZtMesh& m_mesh;
    double m_x0 = 0, m_y0 = 0;
    int m_nx = 1, m_ny = 1;
    std::vector<std::vector<int>> m_faces;
};

// Raises and closes a lower jaw made to occlude onto the upper jaw
// (Options::occlusion); its tooth tips and cervical points follow.
void Occlude(const Jaw& upper, Jaw& lower);

}  // namespace

Jaw Generate(bool upper, const Options& options)
{
    Jaw jaw = Generator(upper, options).Run();
    if (!upper && options.occlusion) Occlude(Generator(true, options).Run(), jaw);
    return jaw;
}

namespace {

void Occlude(const Jaw& upper, Jaw& lower)
{
    const LowestSurface surface(upper.mesh);
    const ZtMesh& mesh = lower.mesh;
    // The rise that makes the first molar touch the upper jaw, then
    // kOcclusionRise more: the molars' gap, straight up, at its narrowest.
    std::vector<char> molar(size_t(mesh.GetVertexCount()), 0);
    for (int f = 0; f < mesh.GetFaceCount(); ++f)
        if (lower.labels[size_t(f)] % 10 >= 6)
            for (int v : mesh.GetFaceVtx(f)) molar[size_t(v)] = 1;
    double gap = 1e300;
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        const ZtPoint& p = mesh.GetPos(v);
        double z = 0;
        if (molar[size_t(v)] && surface.Lowest(p.x, p.y, z)) gap = std::min(gap, z - p.z);
    }
    if (gap > 1e299) gap = 2 * kOcclusalGap;
    const double rise = gap + kOcclusionRise;
    // Each vertex inside the upper jaw goes straight down onto its lowest
    // surface: the lower occlusal surfaces take the upper ones' shape, so the
    // pair has one closed position, in contact over those surfaces.
    auto close = [&](ZtPoint p) {
        p.z += rise;
        double z = 0;
        if (surface.Lowest(p.x, p.y, z) && p.z > z) p.z = z;
        // Rounded down: the float stays below the upper surface.
        float f = float(p.z);
        if (double(f) > p.z) f = std::nextafter(f, -1e30f);
        return ZtPoint(ToFloat(p.x), ToFloat(p.y), double(f));
    };
    std::vector<ZtPoint> pos = mesh.GetPositions();
    for (size_t v = 0; v < pos.size(); ++v) pos[v] = close(pos[v]);
    std::vector<ZtTriangle> faces = mesh.GetTriangles();
    lower.mesh.SetGeometry(std::move(pos), std::move(faces));
    for (ToothInfo& t : lower.teeth) {
        t.tip = close(t.tip);
        t.cervical.z += rise;
        t.axis = (t.tip - t.cervical).Normalized();
    }
}

}  // namespace

bool WriteLabels(const std::filesystem::path& file, const std::vector<int>& labels, std::string* error)
{
    std::string text;
    text.reserve(labels.size() * 3);
    for (int l : labels) {
        text += std::to_string(l);
        text += '\n';
    }
    return ztfile::WriteFileAtomically(file, text, error);
}

bool ReadLabels(const std::filesystem::path& file, std::vector<int>& labels, std::string* error)
{
    labels.clear();
    const auto text = ztfile::ReadWholeFile(file, error);
    if (!text) return false;
    size_t i = 0;
    int line = 1;
    while (i < text->size()) {
        const size_t end = std::min(text->find('\n', i), text->size());
        std::string_view w(text->data() + i, end - i);
        while (!w.empty() && (w.back() == '\r' || w.back() == ' ')) w.remove_suffix(1);
        if (!w.empty()) {
            int v = 0;
            const auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
            if (ec != std::errc() || p != w.data() + w.size()) {
                if (error) *error = "Line " + std::to_string(line) + " of " + file.string() + " is not a number.";
                labels.clear();
                return false;
            }
            labels.push_back(v);
        }
        i = end + 1;
        ++line;
    }
    return true;
}

bool WriteJaw(const Jaw& jaw, const std::filesystem::path& folder, std::string* error)
{
    const char* stem = jaw.upper ? "u" : "l";
    return jaw.mesh.SaveAsStlFile(folder / (std::string(stem) + ".stl"), error) &&
           WriteLabels(folder / (std::string(stem) + ".fdi"), jaw.labels, error);
}

}  // namespace jawgen
