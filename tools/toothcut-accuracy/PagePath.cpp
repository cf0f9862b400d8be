/*
 * Turns a labelled jaw into a click session, reads one from a JSON click file, replays it on the
 * real pages and scores what they cut. A session is a view plus, per tooth, the screen pixels to
 * click and the chart teeth to mark missing. PlanSession or ReadClickFile fills a ClickSession,
 * RunSession plays it through a PageClicker into a PageRun, and ScorePages compares the crown-cut
 * page's crowns with the face labels. NudgeSession reruns the whole session once per moved click
 * to see how far each crown depends on where a click lands.
 */
#include "PagePath.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include <json/json.h>

#include "CrownGum.h"
#include "LabelledMeshes.h"
#include "ZtFDI.h"
#include "ZtKDTree.h"
#include "ZtModel.h"
#include "ZtModelEntities.h"
#include "ZtToothRef.h"

namespace toothcut {

namespace {

// How far (pixels) a missed click lies from the scan's edge at most, and the step outward.
constexpr int kMissReach = 600;
// With a reach of 600 and a step of 3, MissNear tries at most 200 pixels before giving up.
constexpr int kMissStep = 3;
// How far (pixels) a click at the scan's edge is looked for on the scan.
constexpr int kEdgeReach = 2;

// Whether the scan is under a screen pixel: the pixel's line meets it, in
// front of the view's centre or behind it (as the view picks).
bool OnScan(const ZtMesh& jaw, const ClickView& view, const QPoint& screen)
{
    // Both the call's result and a non-empty face list are required, so a reported hit with no
    // face still counts as off the scan.
    std::vector<ZtPoint> points;
    std::vector<int> faces;
    return jaw.IntersectMeshWithLine(ScreenRay(view, screen), points, faces) && !faces.empty();
}

// The pixel a point on the scan shows at; when the scan's edge passes
// between pixels and the nearest misses it, the nearest pixel that shows
// the scan (a technician clicks what is seen).
QPoint PixelOnScan(const ZtMesh& jaw, const ClickView& view, const ZtPoint& p)
{
    // Usual case: the rounded pixel already shows the scan and no search is needed.
    const QPoint at = ScreenPixel(view, p);
    if (OnScan(jaw, view, at)) return at;
    // The unrounded screen position, so candidates are ranked by their distance from where the
    // point really lies rather than from the rounded pixel.
    const QPointF exact = view.region.ModelToScreen(p) + QPointF(view.origin);
    QPoint best = at;
    double bestD = 1e300;
    // Searches the 5×5 block around the pixel (kEdgeReach 2); when none of the 25 shows the scan,
    // the rounded pixel is returned even though it misses.
    for (int dy = -kEdgeReach; dy <= kEdgeReach; ++dy)
        for (int dx = -kEdgeReach; dx <= kEdgeReach; ++dx) {
            const QPoint q = at + QPoint(dx, dy);
            const double d = std::hypot(q.x() - exact.x(), q.y() - exact.y());
            // The distance test comes first, so the ray test is skipped for pixels that could not
            // win.
            if (d < bestD && OnScan(jaw, view, q)) best = q, bestD = d;
        }
    return best;
}

// A pixel near a click where the ray meets no face: outward from the middle
// of the shown jaw through the click, just past the scan's edge.
QPoint MissNear(const ZtMesh& jaw, const ClickView& view, const QPoint& click)
{
    // The outward direction is taken from the pixel of the jaw's bounding-box centre; a click
    // exactly on that pixel falls back to the +x direction.
    const QPoint centre = ScreenPixel(view, jaw.GetBBox().Center());
    QPointF out = QPointF(click - centre);
    const double length = std::hypot(out.x(), out.y());
    out = length > 0 ? out / length : QPointF(1, 0);
    // Steps outward 3, 6, … up to 600 pixels; e.g. a click at (500,300) with the centre at
    // (400,300) tries (503,300), (506,300), … and returns the first that shows no scan.
    for (int d = kMissStep; d <= kMissReach; d += kMissStep) {
        const QPoint at = click + QPoint(int(std::lround(out.x() * d)), int(std::lround(out.y() * d)));
        if (!OnScan(jaw, view, at)) return at;
    }
    // Reached only when every step still showed the scan.
    return view.origin + QPoint(2, 2);  // the view's corner
}

// The chart's permanent teeth of one side of the mouth.
std::vector<int> ChartTeeth(bool upper)
{
    std::vector<int> out;
    // Upper jaw gives 11–18 then 21–28, lower gives 41–48 then 31–38: sixteen numbers, quadrant by
    // quadrant.
    for (int q : upper ? std::vector<int>{1, 2} : std::vector<int>{4, 3})
        for (int k = 1; k <= 8; ++k) out.push_back(10 * q + k);
    return out;
}

std::vector<int> ArchOrder(std::vector<int> teeth)
{
    // Stable, so teeth with equal comparison indices keep the order they came in.
    std::stable_sort(teeth.begin(), teeth.end(),
                     [](int a, int b) { return ZtFDI(a).GetCmpIndex() < ZtFDI(b).GetCmpIndex(); });
    return teeth;
}

// Reads a list of numbers; false when it is not one of `size` numbers (any size when 0).
bool Numbers(const Json::Value& v, size_t size, std::vector<double>& out)
{
    // A size of 0 accepts any length; on a non-numeric element `out` is left partly filled and
    // false is returned.
    if (!v.isArray() || (size && v.size() != size)) return false;
    out.clear();
    for (const Json::Value& x : v) {
        if (!x.isNumeric()) return false;
        out.push_back(x.asDouble());
    }
    return true;
}

bool ToothNumber(const std::string& key, int& fdi)
{
    // One to three digits only, so stoi cannot overflow and signs, spaces or empty keys are
    // refused before the validity check.
    if (key.empty() || key.size() > 3 || !std::all_of(key.begin(), key.end(), ::isdigit)) return false;
    fdi = std::stoi(key);
    return ZtFDI::IsValidNumber(fdi);
}

}  // namespace

// A click's pixel moved on the screen by `options.screenOffset` (give or take
// half a millimetre) in a random direction, brought back towards where it
// was until it shows the scan.
QPoint OffOnScreen(const ZtMesh& jaw, const ClickView& view, const QPoint& at, const Options& options,
                   std::mt19937& random)
{
    // Draws exactly two numbers from `random` per call: the length then the angle.
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The offset varies uniformly within ±0.5 mm of screenOffset and is clamped at zero; e.g.
    // screenOffset 1.0 with a draw of 0.8 gives 1.3 mm, which at 0.05 mm per pixel is 26 pixels.
    const double mm = std::max(0.0, options.screenOffset + unit(random) - 0.5);
    const double angle = 2 * M_PI * unit(random);
    const double pixels = mm / view.region.ModelUnitsPerPixel();
    // Shrinks the offset in 5 % steps back towards the original pixel; if no step shows the scan
    // the click stays where it was.
    for (double k = 1.0; k > 0; k -= 0.05) {
        const QPoint q = at + QPoint(int(std::lround(k * pixels * std::cos(angle))),
                                     int(std::lround(k * pixels * std::sin(angle))));
        if (OnScan(jaw, view, q)) return q;
    }
    return at;
}

ClickSession PlanSession(const LabelledJaw& jaw, const Options& options)
{
    ClickSession s;
    // A fixed function of the seed, so the same options give the same session.
    std::mt19937 random(options.seed * 7919u + 17u);
    const ClickPlanner planner(jaw);
    s.view = LookingAlong(jaw.jaw->GetBBox(), planner.ViewDirection());
    // Mirroring changes only the numbers given to the chart; the planner is always asked about the
    // labelled number.
    const auto number = [&](int fdi) { return options.mirror ? MirroredFdi(fdi) : fdi; };
    const auto labelled = [&](int fdi) { return std::find(jaw.teeth.begin(), jaw.teeth.end(), fdi) != jaw.teeth.end(); };
    // (A deciduous tooth stands in its permanent tooth's place on the chart.)
    for (int fdi : ChartTeeth(jaw.jaw->IsUp()))
        if (!labelled(fdi) && !labelled(fdi + 40)) s.missing.push_back(number(fdi));
    for (int fdi : jaw.teeth) {
        ClickSession::Tooth t;
        t.fdi = number(fdi);
        const ToothClicks clicks = planner.ContactClicks(fdi, options);
        for (const ZtPoint& p : clicks.points) {
            QPoint at = PixelOnScan(*jaw.jaw, s.view, p);
            // The random generator is advanced only when an offset is asked for, so sessions
            // without one draw nothing.
            if (options.screenOffset > 0) at = OffOnScreen(*jaw.jaw, s.view, at, options, random);
            // Only the tooth's first click gets a preceding miss, so a tooth with two points
            // yields three pixels.
            if (options.missFirst && t.screen.empty()) t.screen.push_back(MissNear(*jaw.jaw, s.view, at));
            t.screen.push_back(at);
        }
        s.teeth.push_back(std::move(t));
    }
    return s;
}

bool ReadClickFile(const std::string& path, const ZtMesh& jaw, ClickSession& out, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string parseError;
    if (!Json::parseFromStream(builder, in, &root, &parseError) || !root.isObject()) {
        error = path + ": not a JSON object " + parseError;
        return false;
    }
    const auto fail = [&](const std::string& what) {
        error = path + ": " + what;
        return false;
    };
    // The session is reset before validation, so on failure `out` holds whatever was read up to
    // the error.
    out = ClickSession();
    std::vector<double> n;
    int width = kDisplayWidth, height = kDisplayHeight;
    if (root.isMember("display")) {
        if (!Numbers(root["display"], 2, n) || n[0] < 100 || n[1] < 100 || n[0] > 20000 || n[1] > 20000)
            return fail("\"display\" is not [width, height]");
        width = int(n[0]);
        height = int(n[1]);
    }
    // Exactly one of "clicks" and "points" must be present; the test fails both when neither is
    // given and when both are.
    const bool pixels = root.isMember("clicks");
    if (pixels == root.isMember("points")) return fail("give either \"clicks\" (screen pixels) or \"points\" (on the scan)");
    const Json::Value& teeth = root[pixels ? "clicks" : "points"];
    if (!teeth.isObject()) return fail("the clicks are not an object of teeth");
    if (pixels) {
        // Pixel clicks default to the view the import leaves; a "view" object replaces it.
        out.view = ImportedView(jaw.GetBBox(), width, height);
        if (root.isMember("view")) {
            const Json::Value& v = root["view"];
            std::vector<double> rect, rotation, translation;
            if (!v.isObject() || !Numbers(v["rect"], 4, rect) || !Numbers(v["rotation"], 9, rotation) ||
                !Numbers(v["translation"], 3, translation) || !v["scale"].isNumeric() || !(v["scale"].asDouble() > 0) ||
                rect[2] < 1 || rect[3] < 1)
                return fail("\"view\" needs \"rect\" [left, top, width, height], \"rotation\" (nine numbers), "
                            "\"translation\" [x, y, z] and a positive \"scale\"");
            ZtXForm transform;
            ZtMatrix r(3, 3);
            // The nine rotation numbers are read row by row.
            for (int i = 0; i < 9; ++i) r[i / 3][i % 3] = rotation[size_t(i)];
            transform.SetRotation(r);
            transform.SetTranslation(ZtVector(translation[0], translation[1], translation[2]));
            transform.SetScale(v["scale"].asDouble());
            out.view = GivenView(QRect(int(rect[0]), int(rect[1]), int(rect[2]), int(rect[3])), transform,
                                 jaw.GetBBox());
        }
    } else {
        // For 3D points "view" is instead a non-zero direction the points are projected along into
        // pixels.
        if (!Numbers(root["view"], 3, n) || ZtVector(n[0], n[1], n[2]).IsZero(1e-12))
            return fail("\"view\" is not the direction [dx, dy, dz] the points are looked at along");
        out.view = LookingAlong(jaw.GetBBox(), ZtVector(n[0], n[1], n[2]), width, height);
    }
    // Keyed by tooth number, so without an "order" the teeth arrive sorted numerically before
    // ArchOrder reorders them.
    std::map<int, std::vector<QPoint>> clicks;
    for (const std::string& key : teeth.getMemberNames()) {
        int fdi = 0;
        if (!ToothNumber(key, fdi)) return fail("\"" + key + "\" is no tooth number");
        const Json::Value& list = teeth[key];
        if (!list.isArray()) return fail("the clicks of " + key + " are not a list");
        for (const Json::Value& c : list) {
            if (!Numbers(c, pixels ? 2 : 3, n)) return fail("a click of " + key + " is not " + (pixels ? "[x, y]" : "[x, y, z]"));
            // Finite and below 1e6 in magnitude, so the integer conversions that follow stay in
            // range.
            if (!std::all_of(n.begin(), n.end(), [](double x) { return std::isfinite(x) && std::fabs(x) < 1e6; }))
                return fail("a click of " + key + " is out of range");
            // The pointer lands on a whole pixel: the nearest, a half going to
            // the even one (as the recorded clicks were replayed).
            clicks[fdi].push_back(pixels ? QPoint(int(std::nearbyint(n[0])), int(std::nearbyint(n[1])))
                                         : ScreenPixel(out.view, ZtPoint(n[0], n[1], n[2])));
        }
    }
    std::vector<int> order;
    if (root.isMember("order")) {
        if (!root["order"].isArray()) return fail("\"order\" is not a list of teeth");
        for (const Json::Value& v : root["order"]) {
            // Every listed tooth must have clicks; a tooth listed twice is clicked twice.
            if (!v.isInt() || !clicks.count(v.asInt())) return fail("\"order\" names a tooth without clicks");
            order.push_back(v.asInt());
        }
    }
    // Teeth with clicks but absent from "order" are appended after the listed ones in numeric
    // order.
    for (const auto& [fdi, c] : clicks)
        if (std::find(order.begin(), order.end(), fdi) == order.end()) order.push_back(fdi);
    // Arch ordering applies only when no "order" was given; a given order is kept as written.
    if (!root.isMember("order")) order = ArchOrder(order);
    for (int fdi : order) out.teeth.push_back({fdi, clicks[fdi]});
    if (root.isMember("missing_on_chart")) {
        if (!root["missing_on_chart"].isArray()) return fail("\"missing_on_chart\" is not a list of teeth");
        for (const Json::Value& v : root["missing_on_chart"]) {
            // Chart teeth are only checked to be valid numbers, not against the clicked teeth.
            if (!v.isInt() || !ZtFDI::IsValidNumber(v.asInt())) return fail("\"missing_on_chart\" holds no tooth number");
            out.missing.push_back(v.asInt());
        }
    }
    return true;
}

PageRun RunSession(const LabelledJaw& jaw, const ClickSession& session, const RunOptions& options)
{
    PageRun run;
    // The time measured includes constructing and destroying the clicker, because the scope closes
    // before it is read.
    const auto start = std::chrono::steady_clock::now();
    {
        PageClicker clicker(*jaw.jaw, jaw.jaw->IsUp());
        clicker.SetView(session.view);
        // Teeth are marked missing before any clicks, as a technician sets up the chart first.
        for (int fdi : session.missing) clicker.MarkMissing(fdi);
        for (const ClickSession::Tooth& t : session.teeth) run.references.push_back(clicker.ClickToothAt(t.fdi, t.screen));
        // The crown-cut page runs only when "完成" closed the reference page.
        run.finished = clicker.Finish();
        if (run.finished) run.cut = clicker.CutCrowns(options.beforeCut);
        // The result of the crown-cut page's "完成" is not recorded in the run.
        if (run.finished && options.finishCrownCut) clicker.FinishCrownCut();
        // Copied here because the messages go away with the clicker at the end of the scope.
        run.messages = clicker.Messages();
        if (ZtModel* model = options.model) {
            // The clicker's jaw and teeth die with it, so fresh copies are added to the caller's
            // model and the teeth are re-parented onto the copied jaw.
            auto* caseJaw = new ZtJaw(clicker.Jaw());
            model->AddEntity(caseJaw);
            for (ZtTooth* t : clicker.Model().GetTeeth()) {
                auto* copy = new ZtTooth(*t);
                copy->SetParent(caseJaw);
                model->AddEntity(copy);
            }
            model->SortTeeth();
        }
    }
    run.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return run;
}

std::string OneLine(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n' || c == '\r') c = ' ';
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string MessagesNaming(const std::vector<PageMessage>& messages, int fdi)
{
    const std::string number = std::to_string(fdi);
    std::string out;
    for (const PageMessage& m : messages) {
        const std::string& t = m.text;
        bool named = false;
        // A match counts only as a whole digit run, so looking for 1 skips "11" and "21" but finds
        // "tooth 1,"; matching messages are joined with " / ".
        for (size_t at = t.find(number); at != std::string::npos && !named; at = t.find(number, at + 1)) {
            const bool before = at == 0 || !std::isdigit(static_cast<unsigned char>(t[at - 1]));
            const size_t end = at + number.size();
            const bool after = end >= t.size() || !std::isdigit(static_cast<unsigned char>(t[end]));
            named = before && after;
        }
        if (!named) continue;
        if (!out.empty()) out += " / ";
        out += OneLine(t);
    }
    return out;
}

PageScore ScorePages(const LabelledJaw& jaw, const PageRun& run)
{
    PageScore score;
    score.messages = run.messages;
    // Only warnings and errors of "完成", "提取" or "切分" count as refusals; click-time messages do
    // not.
    for (const PageMessage& m : run.messages) score.refusals += m.IsRefusal();
    const ZtJaw& m = *jaw.jaw;
    const auto area = [&](int f) {
        const auto& t = m.GetFaceVtx(f);
        // The face area is half the magnitude of the cross product of two edges.
        return 0.5 * ((m.GetPos(t[1]) - m.GetPos(t[0])) * (m.GetPos(t[2]) - m.GetPos(t[0]))).Magnitude();
    };

    // The labelled tooth under a point: that of the nearest vertex of a labelled crown.
    std::vector<ZtPoint> crownPoints;
    std::vector<int> crownOf;
    for (int fdi : jaw.teeth)
        for (int v : LabelVertices(m, jaw.labels, fdi)) {
            crownPoints.push_back(m.GetPos(v));
            crownOf.push_back(fdi);
        }
    // Holds every vertex of every labelled crown; a point's tooth is the label of its nearest such
    // vertex, or 0 when no crown is labelled.
    const ZtKDTree crowns(crownPoints);
    const auto labelledAt = [&](const ZtPoint& p) {
        const int i = crownPoints.empty() ? -1 : crowns.SearchNearest(p);
        return i >= 0 ? crownOf[size_t(i)] : 0;
    };
    // Between a reference's side points (its vertex ids are the jaw's: the
    // pages worked on a copy).
    const auto between = [&](const PageToothResult& r) {
        // The midpoint of the first two side points decides the tooth; it is 0 when there is no
        // reference, no side or an invalid vertex id.
        if (!r.reference || !r.reference->GetToothSide()) return 0;
        const auto& side = r.reference->GetToothSide()->RefVertices().Items();
        if (side.size() < 2 || !m.IsValidVtx(side[0].id) || !m.IsValidVtx(side[1].id)) return 0;
        return labelledAt(ScalePoint(m.GetPos(side[0].id) + m.GetPos(side[1].id), 0.5));
    };

    // Every tooth the pages were given: where it lies (the labelled tooth its
    // crown overlaps most; without a crown, the one between its side points)
    // and how it came out.
    std::vector<const CutPageTooth*> lineOf;
    for (const PageToothResult& r : run.references) {
        const CutPageTooth* line = nullptr;
        // No break, so when several lines carry the same number the last one wins.
        for (const CutPageTooth& t : run.cut.teeth)
            if (t.fdi == r.fdi) line = &t;
        PageLineScore l;
        l.pageFdi = r.fdi;
        if (line && line->cut) {
            l.cut = true;
            std::map<int, int> count;
            // Counts the cut faces per label; the most frequent non-zero label is the crown's
            // tooth, ties going to the lower number because the map is ascending; e.g. {0:10,
            // 11:5, 21:5} gives 11.
            for (int f : line->faces) ++count[jaw.labels[size_t(f)]];
            int most = 0;
            for (const auto& [label, c] : count)
                if (label != 0 && c > most) most = c, l.onFdi = label;
            // A crown whose faces are all gum lies on no tooth and counts as straying.
            if (l.onFdi == 0) ++score.straying;
            std::vector<int> truth;
            for (int f = 0; f < m.GetFaceCount(); ++f)
                if (l.onFdi && jaw.labels[size_t(f)] == l.onFdi) truth.push_back(f);
            l.dice = l.onFdi ? Dice(truth, line->faces) : 0;
        } else {
            // Without a crown the tooth is located by its side points, and the reason is gathered
            // from messages naming it plus what the reference and the extraction lacked.
            l.onFdi = between(r);
            l.why = MessagesNaming(run.messages, r.fdi);
            const auto add = [&](const std::string& what) { l.why += (l.why.empty() ? "" : " / ") + what; };
            if (!r.complete) add("its reference lacks " + (r.lacking.empty() ? std::string("its tooth side") : r.lacking));
            if (!line) add("no line was extracted for it");
            if (l.why.empty()) add("named in no message");
        }
        score.lines.push_back(l);
        lineOf.push_back(line);
    }

    double sum = 0;
    std::vector<double> all;
    // Each labelled tooth takes the cut line on it with the highest Dice; every further cut line
    // on the same tooth counts as an extra crown.
    for (int fdi : jaw.teeth) {
        PageToothScore s;
        s.fdi = fdi;
        int best = -1, uncutOn = -1;
        for (size_t k = 0; k < score.lines.size(); ++k) {
            const PageLineScore& l = score.lines[k];
            if (l.onFdi != fdi) continue;
            if (!l.cut) {
                if (uncutOn < 0) uncutOn = int(k);
                continue;
            }
            if (best >= 0) ++s.extraCrowns;
            if (best < 0 || l.dice > score.lines[size_t(best)].dice) best = int(k);
        }
        if (best >= 0) {
            const PageLineScore& l = score.lines[size_t(best)];
            s.cut = true;
            s.dice = l.dice;
            s.pageFdi = l.pageFdi;
            s.lineDistances = BoundaryDistances(jaw, fdi, lineOf[size_t(best)]->line);
            // The crown's index in run.cut.teeth, taken from the pointer's distance to its first
            // element.
            s.crown = int(lineOf[size_t(best)] - run.cut.teeth.data());
            const std::vector<int>& faces = lineOf[size_t(best)]->faces;
            std::vector<char> in(size_t(m.GetFaceCount()), 0);
            for (int f : faces) {
                in[size_t(f)] = 1;
                const int label = jaw.labels[size_t(f)];
                // Cut faces not of this tooth are split by label into area over the gum (label 0)
                // and over other teeth.
                if (label != fdi) (label == 0 ? s.overGum : s.overOther) += area(f);
            }
            for (int f = 0; f < m.GetFaceCount(); ++f)
                if (jaw.labels[size_t(f)] == fdi && !in[size_t(f)]) s.under += area(f);
            all.insert(all.end(), s.lineDistances.begin(), s.lineDistances.end());
            score.lines[size_t(best)].shown = true;
            // The tooth is marked when any message contains the gum text for the page's number.
            const std::string gum = ztseg::MayHoldGumText(s.pageFdi);
            for (const PageMessage& message : run.messages)
                s.gumNamed = s.gumNamed || message.text.find(gum) != std::string::npos;
        } else if (uncutOn >= 0) {
            s.pageFdi = score.lines[size_t(uncutOn)].pageFdi;
            s.why = score.lines[size_t(uncutOn)].why;
            score.lines[size_t(uncutOn)].shown = true;
        } else {
            s.why = "no tooth of the pages lies on it";
        }
        score.uncut += !s.cut;
        // Uncut teeth add their unchanged Dice to the sum, and the mean divides by every labelled
        // tooth.
        sum += s.dice;
        if (s.dice < score.worst) score.worst = s.dice, score.worstFdi = fdi;
        score.teeth.push_back(std::move(s));
    }
    score.mean = jaw.teeth.empty() ? 0 : sum / double(jaw.teeth.size());
    // Sorted because the percentile is read from the ordered distances.
    std::sort(all.begin(), all.end());
    double dsum = 0;
    for (double d : all) dsum += d;
    score.meanDistance = all.empty() ? 0 : dsum / double(all.size());
    score.p95 = Percentile(all, 0.95);
    return score;
}

NudgeScore NudgeSession(const LabelledJaw& jaw, const ClickSession& session, double distance)
{
    NudgeScore out;
    out.distance = distance;
    const auto crowns = [](const PageRun& run) {
        std::map<int, std::vector<int>> by;
        for (const CutPageTooth& t : run.cut.teeth)
            if (t.cut) by[t.fdi] = t.faces;
        return by;
    };
    // The unchanged session is run first; crowns maps each cut page number to its faces as the
    // baseline.
    const PageRun base = RunSession(jaw, session);
    const std::map<int, std::vector<int>> before = crowns(base);
    const ZtMesh& m = *jaw.jaw;
    // Each click is replaced in turn by up to eight surface moves and four one-pixel moves, each a
    // full rerun of the session, so a click costs up to twelve runs.
    for (size_t t = 0; t < session.teeth.size(); ++t)
        for (size_t c = 0; c < session.teeth[t].screen.size(); ++c) {
            const QPoint at = session.teeth[t].screen[c];
            std::vector<QPoint> moved;
            // Along the surface: where the pixel's ray meets the scan, moved in
            // the plane the surface touches there.
            std::vector<ZtPoint> points;
            std::vector<int> faces;
            // Surface moves happen only when the click's ray meets the scan; otherwise only the
            // pixel moves are tried.
            if (m.IntersectMeshWithLine(ScreenRay(session.view, at), points, faces) && !faces.empty()) {
                const ZtVector n = m.GetFaceNormal(faces.front());
                // One pixel step to the right, in model units, with its component along the face
                // normal removed to lie in the surface.
                ZtVector e1 = ScreenRay(session.view, at + QPoint(1, 0)).Point() - ScreenRay(session.view, at).Point();
                e1 -= n * (e1 % n);
                // When that step is parallel to the normal nothing is left to normalise and the
                // surface moves are skipped.
                if (e1.Normalize()) {
                    const ZtVector e2 = (n * e1).Normalized();
                    // Eight directions 45° apart, each `distance` model units from the hit,
                    // brought back to a pixel that shows the scan.
                    for (int d = 0; d < 8; ++d) {
                        const double angle = d * M_PI / 4;
                        moved.push_back(PixelOnScan(m, session.view,
                                                    points.front() + (e1 * std::cos(angle) + e2 * std::sin(angle)) * distance));
                    }
                }
            }
            // One pixel on the screen.
            for (const QPoint& d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) moved.push_back(at + d);
            for (const QPoint& pixel : moved) {
                // The whole session is copied so each move changes just one click against the
                // baseline.
                ClickSession nudged = session;
                nudged.teeth[t].screen[c] = pixel;
                const PageRun run = RunSession(jaw, nudged);
                const std::map<int, std::vector<int>> after = crowns(run);
                ++out.rounds;
                // Keeps the largest count of uncut teeth over all rounds.
                out.uncut = std::max(out.uncut, ScorePages(jaw, run).uncut);
                for (const auto& [fdi, faces] : before) {
                    const auto it = after.find(fdi);
                    // The change is 1 − Dice against the baseline crown, or 1 when the crown is
                    // gone; e.g. a Dice of 0.9 is a change of 0.1. Crowns that appear only after a
                    // nudge are not counted.
                    const double change = it == after.end() ? 1.0 : 1.0 - Dice(faces, it->second);
                    // Changes are kept separately for the tooth whose click moved and for all
                    // other teeth, each as the largest seen and its tooth number.
                    if (fdi == session.teeth[t].fdi) {
                        if (change > out.movedTooth) out.movedTooth = change, out.movedFdi = fdi;
                    } else if (change > out.otherTeeth) {
                        out.otherTeeth = change, out.otherFdi = fdi;
                    }
                }
            }
        }
    return out;
}

}  // namespace toothcut
