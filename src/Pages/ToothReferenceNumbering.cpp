// Whether the numbers the technician gave the teeth on the reference page fit
// the arch (ArchNumbering.h): the check at a click that fixes a tooth side
// (both points far beyond the chart neighbour's crown), the checks of the
// whole arch at "完成", their marks and texts, and the move of every tooth's
// points with its crown when the tooth the check asked about is marked
// missing.
#include <algorithm>
#include <cstdio>

#include "AutoCutAllTeeth.h"
#include "CrownGraph.h"
#include "ToothChartTables.h"
#include "ToothPreviewBuild.h"
#include "ToothReferencePage.h"
#include "ZtLogger.h"
#include "ZtModel.h"
#include "ZtModelEntities.h"
#include "ZtUndoData.h"

namespace {

// The direction a tooth's side points were clicked along (the view's).
ZtVector ClickView(const ZtToothRef& ref)
{
    ZtVector sum;
    if (ref.GetToothSide())
        for (const ZtRefVertex& item : ref.GetToothSide()->RefVertices().Items()) sum += item.dir.Normalized();
    return sum.Normalized();
}

// The points of a tooth's side, as positions.
std::vector<ZtPoint> SidePoints(const ZtToothRef& ref)
{
    std::vector<ZtPoint> out;
    const ZtJaw* jaw = ref.GetOwnJaw();
    if (!ref.GetToothSide() || !jaw) return out;
    for (const ZtRefVertex& item : ref.GetToothSide()->RefVertices().Items())
        if (jaw->IsValidVtx(item.id)) out.push_back(jaw->GetPos(item.id));
    return out;
}

// The largest distance between two points of a line seen along `axis`: the
// crown's length across its longer side.
double Span(const ZtMesh& jaw, const std::vector<int>& border, const ZtVector& axis)
{
    double best = 0;
    for (size_t i = 0; i < border.size(); ++i)
        for (size_t j = i + 1; j < border.size(); ++j) {
            ZtVector d = jaw.GetPos(border[j]) - jaw.GetPos(border[i]);
            d -= axis * (d % axis);
            best = std::max(best, d.Magnitude());
        }
    return best;
}

}  // namespace

ztseg::ArchChart ToothReferencePage::ChartOf(const ZtJaw& jaw) const { return ztseg::ChartOfJaw(Refs(), jaw); }

// What the check at a click needs from the page (taken on the user-interface
// thread), and what it found (on the preview's worker).
struct ToothReferencePage::ClickCheck
{
    const ZtJaw* jaw = nullptr;
    ztseg::ArchChart chart;
    // The whole arch (after a fix of the chart), not only the clicked
    // tooth's neighbourhood.
    bool wholeArch = false;
    std::vector<ztseg::NumberingFinding> found;
};

std::shared_ptr<ToothReferencePage::ClickCheck> ToothReferencePage::PrepareArchCheck(const ZtJaw& jaw) const
{
    auto check = std::make_shared<ClickCheck>();
    check->jaw = &jaw;
    check->chart = ChartOf(jaw);
    check->wholeArch = true;
    return check;
}

std::shared_ptr<ToothReferencePage::ClickCheck> ToothReferencePage::PrepareClickCheck(const ZtToothRef& ref) const
{
    const ZtJaw* jaw = ref.GetOwnJaw();
    if (!jaw || ref.GetFDIEx().GetFDIType() == 1) return nullptr;
    const std::vector<ZtPoint> points = SidePoints(ref);
    const ZtVector view = ClickView(ref);
    if (points.size() < 2 || view.IsZero()) return nullptr;
    const ztseg::ArchChart chart = ChartOf(*jaw);
    const int at = chart.PositionOf(ref.GetID());
    if (at < 0) return nullptr;
    // Only points that keep a good way from a chart neighbour's points: the
    // solve of the arch is not needed where the tooth clearly meets it.
    bool far = false;
    for (int step : {-1, +1}) {
        const int p = at + step;
        if (p < 0 || p >= 16 || chart.slot[size_t(p)] != ztseg::ArchChart::Clicked) continue;
        const ZtToothRef* other = Refs().Get(chart.fdi[size_t(p)]);
        const std::vector<ZtPoint> theirs = other ? SidePoints(*other) : std::vector<ZtPoint>();
        if (theirs.size() < 2) continue;
        ZtVector span = theirs[1] - theirs[0];
        span -= view * (span % view);
        double nearest = -1;
        for (const ZtPoint& a : points)
            for (const ZtPoint& b : theirs) {
                ZtVector d = b - a;
                d -= view * (d % view);
                if (nearest < 0 || d.Magnitude() < nearest) nearest = d.Magnitude();
            }
        far = far || nearest >= toothref::kClickCheckShare * span.Magnitude();
    }
    if (!far) return nullptr;
    auto check = std::make_shared<ClickCheck>();
    check->jaw = jaw;
    check->chart = chart;
    return check;
}

void ToothReferencePage::RunClickCheck(ClickCheck& check, const ztseg::ArchPreview& arch, int id)
{
    if (!check.jaw || arch.teeth.size() < 2) return;
    const std::shared_ptr<const ztseg::CrownGraph> graph =
        arch.graph ? arch.graph : ztseg::JawCrownGraph(*check.jaw);
    if (!graph) return;
    check.found = check.wholeArch ? ztseg::CheckSolvedArch(*check.jaw, *graph, arch.teeth, check.chart)
                                  : ztseg::CheckAtClick(*check.jaw, *graph, arch.teeth, id, check.chart);
}

void ToothReferencePage::ApplyClickCheck(int id, const ClickCheck& check)
{
    if (check.wholeArch) {
        ApplyArchCheck(check);
        return;
    }
    ForgetNumbering(id);
    if (m_closed || check.found.empty()) return;
    const ztseg::NumberingFinding& finding = check.found.front();
    ZT_LOG_INFO(ztlog::Morvik(), "arch check at a click: " << finding.log);
    m_numbering.push_back(finding);
    MarkCrownChecks();
    m_host.Redraw(true, false);
    // The chain of clicks shifted by a missed click: the points from the
    // tooth on move on by one tooth in one step, when the technician agrees.
    if (finding.kind == ztseg::NumberingKind::ClicksFarFromNeighbour && !MovesOn(finding.tooth).empty()) {
        const std::string tooth = ZtFDI::FromID(finding.tooth).toString(0);
        const std::string other = ZtFDI::FromID(finding.other).toString(0);
        char text[768];
        std::snprintf(text, sizeof text, toothref::kMoveOnQuestion, other.c_str(), tooth.c_str(), tooth.c_str(),
                      tooth.c_str(), tooth.c_str());
        ZT_LOG_INFO(ztlog::Morvik(), "the page asks: " << text);
        if (m_host.AskYesNoAbout(text, {finding.where})) {
            MoveChainOn(finding.tooth);
            return;
        }
    }
    m_host.ShowPageTip(finding.text, toothref::kTipMs);
}

void ToothReferencePage::ApplyArchCheck(const ClickCheck& check)
{
    if (m_closed) return;
    // The findings of the arch as it now is replace those of before the fix.
    m_numbering = check.found;
    for (const ztseg::NumberingFinding& f : m_numbering) ZT_LOG_INFO(ztlog::Morvik(), "arch check after a fix: " << f.log);
    MarkCrownChecks();
    m_host.Redraw(true, false);
    if (!m_numbering.empty()) m_host.ShowPageTip(m_numbering.front().text, toothref::kTipMs);
}

void ToothReferencePage::ForgetNumbering(int id)
{
    const auto before = m_numbering.size();
    m_numbering.erase(std::remove_if(m_numbering.begin(), m_numbering.end(),
                                     [&](const ztseg::NumberingFinding& f) {
                                         return (f.kind == ztseg::NumberingKind::ClicksFarFromNeighbour ||
                                                 f.kind == ztseg::NumberingKind::PointsTogether) &&
                                                f.tooth == id;
                                     }),
                      m_numbering.end());
    if (m_numbering.size() != before) MarkCrownChecks();
}

std::string ToothReferencePage::CheckPointsTogether(int id)
{
    ForgetNumbering(id);
    const ZtToothRef* ref = Refs().Get(id);
    const ztseg::ReferenceSet::Preview* preview = m_set->PreviewOf(id);
    if (m_closed || !ref || !preview) return {};
    const ZtCutLine& line = preview->line;
    const ZtMesh* jaw = line.GetOwnerJaw();
    const std::vector<ZtPoint> points = SidePoints(*ref);
    const ZtVector view = ClickView(*ref);
    if (line.IsEmpty() || !jaw || points.size() < 2 || view.IsZero()) return {};
    double apart = 0;
    const ZtJaw* own = ref->GetOwnJaw();
    if (!ztseg::PointsTogetherAtClick(points[0], points[1], view, Span(*jaw, line.GetBorderVtx(), view), ref->GetFDI(),
                                      own && own->IsUp(),
                                      ref->GetToothKind() == TOOTH_KIND_DECIDUOUS, apart))
        return {};
    ztseg::NumberingFinding f;
    f.kind = ztseg::NumberingKind::PointsTogether;
    f.tooth = id;
    f.where = points[0];
    ztseg::DescribeFinding(f);
    ZT_LOG_INFO(ztlog::Morvik(), "arch check at a click: " << f.log << " (" << apart << " mm apart)");
    m_numbering.push_back(f);
    MarkCrownChecks();
    return f.text;
}

std::vector<ztseg::NumberingFinding> ToothReferencePage::FindNumbering(const ZtJaw& jaw,
                                                                      const std::vector<ztseg::CrownTooth>& teeth,
                                                                      const ztseg::CrownPartitionResult& cut,
                                                                      const ztseg::ArchChart& chart)
{
    const std::shared_ptr<const ztseg::CrownGraph> graph = ztseg::JawCrownGraph(jaw);
    if (!graph) return {};
    ztseg::ArchCheckInput in;
    in.jaw = &jaw;
    in.graph = graph.get();
    in.teeth = &teeth;
    in.cut = &cut;
    in.chart = chart;
    return ztseg::CheckArch(in);
}

void ToothReferencePage::CheckNumbering(std::vector<ztseg::NumberingFinding> found)
{
    for (ztseg::NumberingFinding& f : found) {
        ZT_LOG_INFO(ztlog::Morvik(), "arch check: " << f.log);
        // What holds no crown keeps no line.
        if (f.kind == ztseg::NumberingKind::NotACrown) m_set->ForgetPreview(f.tooth);
        m_numbering.push_back(std::move(f));
    }
}

std::string ToothReferencePage::NumberingText() const
{
    std::string text;
    for (const ztseg::NumberingFinding& f : m_numbering) text += "\n" + f.text;
    return text.empty() ? text : ztseg::kArchCheckHead + text;
}

void ToothReferencePage::MarkNumbering()
{
    for (const ztseg::NumberingFinding& f : m_numbering) {
        ZtAuxPoint& marker = m_checkMarkers.emplace_back();
        marker.SetColor(RefColorRed);
        marker.SetStyle(AUX_POINT_CROSS);
        marker.SetPos(f.where);
        marker.SetIsFront(true);
        marker.SetVisible(true);
        // A crown not cut is marked with the tooth asked about.
        const bool uncut = f.kind == ztseg::NumberingKind::CrownNotCut || f.kind == ztseg::NumberingKind::CrownBeyondEnd;
        const int named = uncut && f.missing >= 0 ? f.missing : f.tooth;
        ZtAuxText& label = m_checkLabels.emplace_back();
        label.SetColor(RefColorRed);
        label.SetTextType(AUX_TEXT_BESIDE);
        label.SetTextPos(f.where);
        label.SetText(ZtFDI::FromID(named).toString(0) + (uncut ? "?" : ""));
        label.SetSize(18);
        label.SetIsFront(true);
        label.SetVisible(true);
    }
}

bool ToothReferencePage::MoveChainForMissing(int id)
{
    // Only the tooth the check asked about moves the points along.
    const auto asked = std::find_if(m_numbering.begin(), m_numbering.end(), [&](const ztseg::NumberingFinding& f) {
        return f.kind == ztseg::NumberingKind::NumbersOff && f.step > 0 &&
               (f.missing == id || std::find(f.alternatives.begin(), f.alternatives.end(), id) != f.alternatives.end());
    });
    ZtJaw* jaw = ShownJaw();
    if (asked == m_numbering.end() || !jaw) return false;
    const std::map<int, int> moves = ztseg::MovesForMissing(ChartOf(*jaw), id);
    if (moves.empty()) return false;
    ZT_LOG_INFO(ztlog::Morvik(), "tooth " << id << " marked missing: the points of " << moves.size()
                                          << " teeth pass to the next tooth on the chart");
    MovePoints(*jaw, moves);
    return true;
}

std::map<int, int> ToothReferencePage::MovesOn(int id) const
{
    const ZtJaw* jaw = ShownJaw();
    if (!jaw) return {};
    // Every tooth from it on that holds side points, its side fixed or not,
    // passes them to the next tooth of the chart not marked missing.
    ztseg::ArchChart chart = ChartOf(*jaw);
    for (size_t k = 0; k < chart.fdi.size(); ++k) {
        const ZtToothRef* ref = m_set->Live(chart.fdi[k]);
        if (ref && ref->GetOwnJaw() == jaw && ref->GetToothSide() && ref->GetToothSide()->RefVertices().Size() > 0)
            chart.slot[k] = ztseg::ArchChart::Clicked;
    }
    if (chart.PositionOf(id) < 0 || chart.slot[size_t(chart.PositionOf(id))] != ztseg::ArchChart::Clicked) return {};
    return ztseg::MovesForMissing(chart, id);
}

bool ToothReferencePage::MoveChainOn(int id)
{
    ZtJaw* jaw = ShownJaw();
    const std::map<int, int> moves = MovesOn(id);
    if (!jaw || moves.empty()) return false;
    ZT_LOG_INFO(ztlog::Morvik(), "the points from tooth " << id << " on move on by one tooth (" << moves.size() << " teeth)");
    MovePoints(*jaw, moves);
    // The tooth the miss left empty is clicked again.
    SetCurrentIndex(toothchart::SlotOfId(id, false) - (showUpperJaw ? 0 : 16), false);
    return true;
}

void ToothReferencePage::MovePoints(const ZtJaw& jaw, const std::map<int, int>& moves)
{
    // From the end of the chart back, so that each tooth's new place is free
    // when its points arrive; one undo step.
    std::vector<std::pair<int, int>> order(moves.begin(), moves.end());
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return ToothToChartPosition(a.first) > ToothToChartPosition(b.first);
    });
    Push(m_set->MoveSides(order));
    // The findings are of the numbers as they were; the moved teeth's
    // previews are built again, and with the first of them the whole arch
    // is checked again as it now is.
    m_numbering.clear();
    m_set->ClearChecks();
    m_lastSideFixed = -1;
    m_archCheckWith = order.empty() ? -1 : order.back().second;
    m_archCheckJaw = &jaw;
    for (const auto& [from, to] : order) StartCutPreview(to);
    MarkCrownChecks();
    InvalidateChart();
}

bool ToothReferencePage::PreviewFitsPoints(int id, const ZtVector& view) const
{
    const ZtToothRef* ref = Refs().Get(id);
    const ztseg::ReferenceSet::Preview* preview = m_set->PreviewOf(id);
    if (!ref || !preview) return false;
    const ZtCutLine& line = preview->line;
    const ZtMesh* jaw = line.GetOwnerJaw();
    const std::vector<ZtPoint> own = SidePoints(*ref);
    if (line.IsEmpty() || !jaw || own.size() < 2) return false;
    ZtVector centre;
    for (int v : line.GetBorderVtx()) centre += jaw->GetPos(v).ToVector();
    centre = centre / double(line.GetBorderVtx().size());
    ZtVector off = ScalePoint(own[0] + own[1], 0.5) - ZtPoint(centre);
    off -= view * (off % view);
    ZtVector clicked = own[1] - own[0];
    clicked -= view * (clicked % view);
    return off.Magnitude() <= 0.5 * clicked.Magnitude() && Span(*jaw, line.GetBorderVtx(), view) <= 2 * clicked.Magnitude();
}

bool ToothReferencePage::GumPointFarFromCrowns(int id, int index) const
{
    const ZtToothRef* ref = Refs().Get(id);
    const std::vector<ZtPoint> points = ref ? SidePoints(*ref) : std::vector<ZtPoint>();
    if (index < 0 || size_t(index) >= points.size()) return false;
    // A preview that does not lie where the points are tells nothing.
    if (!PreviewFitsPoints(id, ClickView(*ref))) return false;
    const ZtPoint& p = points[size_t(index)];
    double nearest = -1, reach = 0;
    for (const auto& [tooth, preview] : m_set->Previews()) {
        const ZtCutLine& line = preview.line;
        const ZtMesh* jaw = line.GetOwnerJaw();
        if (line.IsEmpty() || !jaw || jaw != ref->GetOwnJaw()) continue;
        for (int v : line.GetBorderVtx()) {
            const double d = p.DistanceToPoint(jaw->GetPos(v));
            if (nearest < 0 || d < nearest) nearest = d;
        }
        if (tooth == id) reach = ztseg::ArchCheckOptions().gumShare * Span(*jaw, line.GetBorderVtx(), ClickView(*ref));
    }
    return nearest >= 0 && reach > 0 && nearest > reach;
}
