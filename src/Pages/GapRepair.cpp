/*
 * Supports the gap work between neighbouring teeth. It orders FDI numbers along the arch and
 * collects signed step-0 gap records from a collision service. It runs a loop that smooths two
 * teeth's contact areas until their gap reaches a wanted value, and it explains why such a loop
 * stopped. It also builds the rows and edit decisions of the per-jaw gap grid. MoveToGap does not
 * move a tooth: it measures the teeth in place and at a trial placement through hooks.measure,
 * smooths through hooks.smoothAround and hooks.rebuildTrees, and logs every pass to the stream.
 */
#include "GapRepair.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "ZtModel.h"
#include "ZtTolerance.h"

// The tens digit is the quadrant and the units digit the tooth. Within quadrants 1 and 4 the
// higher number comes first; within others the lower does. Across quadrants, 1 precedes all, 2 all
// but 1, 4 only 3, and 3 none. For example, (13, 11) gives true, and (11, 21) gives true.
bool IsBeforeInArch(const int& fdiA, const int& fdiB)
{
    const int qa = fdiA / 10, qb = fdiB / 10;
    const int ta = fdiA % 10, tb = fdiB % 10;
    if (qa == qb) return qa % 3 == 1 ? ta > tb : ta < tb;
    switch (qa) {
    case 1: return true;
    case 2: return qb != 1;
    case 3: return false;
    default: return qb == 3;
    }
}

IprRecordsByStep BuildIprRecords(ZtModel* model, ZtCollisionDetectMgr& service)
{
    IprRecordsByStep records;
    // Only step 0 is filled.
    std::vector<ZtIPR>& step0 = records[0];
    service.SetModel(model);
    std::vector<ZtGapInfo*> results;
    service.GetStepResult(0, true, false, results);
    for (const ZtGapInfo* g : results) {
        // A collision is stored as a negative value; for example, a collision of 0.3 becomes -0.3.
        const double gap = g->GetValue() * (g->IsCollision() ? -1.0 : 1.0);
        auto* t0 = dynamic_cast<ZtTooth*>(g->GetMesh(0));
        auto* t1 = dynamic_cast<ZtTooth*>(g->GetMesh(1));
        // Pairs where either mesh is not a tooth are skipped.
        if (!t0 || !t1) continue;
        const bool firstIs0 = IsBeforeInArch(t0->GetFDI(), t1->GetFDI());
        // The tooth that comes first along the arch is given first.
        ZtIPR ipr(firstIs0 ? t0 : t1, firstIs0 ? t1 : t0, 0, gap);
        ipr.SetGapPos(g->GetValuePos());
        ipr.SetMaxGapValue(gap);
        step0.push_back(ipr);
    }
    return records;
}

// ---------------------------------------------------------------- repair loop

namespace {

// Where a tooth stands: its frame's origin, or the centre of its box when it
// has no frame.
ZtPoint Anchor(const ZtTooth& t) { return t.GetFrame().IsValid() ? t.GetFrame().GetOrigin() : t.GetBBox().Center(); }

}  // namespace

GapRepairEnd MoveToGap(ZtModel& model, int fdiFirst, int fdiSecond, double need, const GapRepairHooks& hooks,
                       std::ostream& out, double* lastGap)
{
    // Early failures leave the reported gap at 0.
    if (lastGap) *lastGap = 0;
    ZtTooth* a = model.GetTooth(fdiFirst);
    ZtTooth* b = model.GetTooth(fdiSecond);
    // The loop needs two distinct teeth, neither deleted, and a measure hook.
    if (!a || !b || a == b || a->IsDeleted() || b->IsDeleted() || !hooks.measure) {
        out << "ERR:noTooth:" << fdiFirst << "," << fdiSecond << "\n";
        return GapRepairEnd::NoTeeth;
    }

    const ZtFrame frameA = a->GetFrame();
    const ZtPoint originA = Anchor(*a);
    // The direction u runs from the first tooth's anchor to the second's and is fixed, like frameA
    // and originA, for every pass.
    ZtVector u = Anchor(*b) - originA;
    u.Normalize();
    // The identity matrix measures a tooth where it stands.
    ZtMatrix4X4 identity;
    identity.SetIdentity();

    bool measuredBefore = false;
    ZtContactKind kindBefore = ZtContactKind::None;
    double valueBefore = 0;
    for (int pass = 1; pass <= kGapRepairPasses; ++pass) {
        std::shared_ptr<ZtGapInfo> now;
        hooks.measure->GetCollisionOrGap(a, identity, b, identity, now);
        if (!now) {
            out << "ERR:gapInfos1\n";
            return GapRepairEnd::NoMeasure;
        }
        double real = now->GetValue();
        // The reported gap is signed like the records: negative for a collision.
        if (lastGap) *lastGap = now->IsCollision() ? -real : real;
        out << "LOOP:" << pass << ",real:" << real << " need:" << need << "\n";
        // A real value and a need that are both zero within tolerance end the loop at once.
        if (ZtTolerance::IsZero(real) && ZtTolerance::IsZero(need)) {
            out << "OK-ZtTolerance:real:" << real << " need:" << need << "\n";
            return GapRepairEnd::Tolerance;
        }
        // A gap counts as reached when need is at most real plus half a step.
        if (now->IsGap() && need <= real + kGapRepairStep * 0.5) {
            out << "OK:real:" << real << " need:" << need << "\n";
            return GapRepairEnd::Reached;
        }
        // The same kind and an equal value as the previous pass mean smoothing achieved nothing.
        if (measuredBefore && now->GetKind() == kindBefore && ZtTolerance::IsEqual(real, valueBefore)) {
            // The smoothing of the last pass left the measurement as it was.
            out << "ERR:noProgress\n";
            return GapRepairEnd::NoProgress;
        }
        measuredBefore = true;
        kindBefore = now->GetKind();
        valueBefore = real;
        if (now->IsCollision()) real = -real;
        // A gap of 0.1 with need 0.2 gives d = 0.3: the trial closes the gap and overlaps by need,
        // and that overlap marks where to smooth. A collision becomes negative here and gives d =
        // 0, so the trial is the current position.
        const double d = real >= 0 ? real + need : 0.0;

        // The first tooth at the trial position: moved by d towards the second.
        ZtMatrix place = ZtMatrix::s_GetTranslationMatrix(u * d);
        // With a frame, the trial is the transform to a copy of the frame whose origin is shifted
        // by d along u; without one it is a plain translation.
        if (frameA.IsValid()) {
            ZtFrame trial = frameA;
            trial.SetOrigin(originA + u * d);
            place = frameA.GetTransformToNewFrame(trial);
        }
        std::shared_ptr<ZtGapInfo> trial;
        hooks.measure->GetCollisionOrGap(a, place, b, identity, trial);
        if (!trial) {
            out << "ERR:gapInfos2\n";
            return GapRepairEnd::NoTrialMeasure;
        }
        if (trial->IsGap()) {
            // The same trial would follow on every pass: nothing can change.
            out << "moved:Error:IsGap" << d << "\n";
            return GapRepairEnd::TrialIsGap;
        }

        out << "Smooth-LOOP:" << pass << "\n";
        // The geometry stamps show afterwards whether any smoothing changed either tooth.
        const std::uint64_t stampA = a->GetGeometryStamp(), stampB = b->GetGeometryStamp();
        // Deleted teeth are never smoothed (both were checked above, and the
        // contact faces belong to these two).
        for (const ZtFace& f : trial->GetFaces(0))
            if (hooks.smoothAround) hooks.smoothAround(a, f.Get3VtxId()[0]);
        // As with the first tooth, smoothAround is called once per contact face, on that face's
        // first vertex id.
        for (const ZtFace& f : trial->GetFaces(1))
            if (hooks.smoothAround) hooks.smoothAround(b, f.Get3VtxId()[0]);
        // Both measurements are released, and the next pass measures afresh after the trees are
        // rebuilt.
        now.reset();
        trial.reset();
        if (hooks.rebuildTrees) hooks.rebuildTrees();
        if (a->GetGeometryStamp() == stampA && b->GetGeometryStamp() == stampB) {
            // Every contact vertex is on a border: the next pass would be the same.
            out << "ERR:noSmooth\n";
            return GapRepairEnd::NothingSmoothed;
        }
    }
    // Every pass ran without reaching the gap.
    return GapRepairEnd::PassLimit;
}

// Tolerance and Reached share one text; a value not listed gives an empty string.
std::string GapRepairEndReason(GapRepairEnd end)
{
    switch (end) {
    case GapRepairEnd::Tolerance:
    case GapRepairEnd::Reached: return "已达到";
    case GapRepairEnd::NoMeasure:
    case GapRepairEnd::NoTrialMeasure: return "无法测量这两颗牙齿之间的间隙（两牙相距过远）";
    case GapRepairEnd::TrialIsGap: return "两牙移近后仍不接触，找不到需要平滑的部位";
    case GapRepairEnd::NothingSmoothed: return "接触部位在牙齿模型的边界上，边界不能平滑";
    case GapRepairEnd::NoProgress: return "平滑已不能再增大间隙：决定间隙的部位在牙齿模型的边界上，边界不能平滑";
    case GapRepairEnd::NoTeeth: return "牙齿缺失或已删除";
    case GapRepairEnd::PassLimit: return "平滑" + std::to_string(kGapRepairPasses) + "次后仍未达到";
    }
    return {};
}

// The same half-step margin as the loop applies: for example, with wanted 0.30, a reached value of
// 0.20 falls short when the step is 0.2, but not when it is 0.3.
bool FellShort(const GapRepairOutcome& o) { return double(o.reached) < double(o.wanted) - kGapRepairStep * 0.5; }

std::string GapShortfallText(const std::vector<GapRepairOutcome>& outcomes)
{
    std::string lines;
    for (const GapRepairOutcome& o : outcomes) {
        if (!FellShort(o)) continue;
        char values[96];
        std::snprintf(values, sizeof values, "：设置 %.2f，达到 %.2f（", double(o.wanted), double(o.reached));
        lines += "\n" + o.label + values + GapRepairEndReason(o.end) + "）";
    }
    // The text is empty when no pair fell short; otherwise a heading is followed by one line per
    // short pair.
    return lines.empty() ? std::string() : "以下牙齿间隙未达到设置值：" + lines;
}

// ---------------------------------------------------------------- grids

std::vector<ZtTooth*> GridTeeth(ZtModel& model, bool upper)
{
    // The model's teeth are sorted in place first, so the result follows that order.
    model.SortTeeth();
    std::vector<ZtTooth*> teeth;
    for (ZtTooth* t : model.GetTeeth())
        if (!t->IsDeleted() && t->IsUp() == upper) teeth.push_back(t);
    return teeth;
}

std::string GridToothLabel(const ZtTooth& tooth)
{
    const int fdi = tooth.GetFDI();
    // A deciduous tooth shows its FDI plus 40; for example, 11 shows as 51.
    if (tooth.GetToothKind() == TOOTH_KIND_DECIDUOUS) return std::to_string(fdi + 40);
    return ZtFDI(fdi).toString(0);
}

namespace {
std::string Format2(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}
}  // namespace

std::vector<GapGridRow> BuildGapGridRows(const std::vector<ZtTooth*>& teeth, const std::vector<ZtIPR>& records,
                                         const PlannedGapMap& planned, bool gapsRepaired)
{
    std::vector<GapGridRow> rows;
    // One row per neighbouring pair: n teeth give n-1 rows, and fewer than two give none.
    for (size_t l = 1; l < teeth.size(); ++l) {
        GapGridRow row;
        row.firstFdi = teeth[l - 1]->GetFDI();
        row.secondFdi = teeth[l]->GetFDI();
        row.label = GridToothLabel(*teeth[l - 1]) + "-" + GridToothLabel(*teeth[l]);
        // The last record of this very pair.
        for (const ZtIPR& r : records) {
            ZtTooth *first = nullptr, *second = nullptr;
            r.GetTooth(first, second);
            // Only a record in the same first-second order matches; a reversed pair does not.
            if (first && second && first->GetFDI() == row.firstFdi && second->GetFDI() == row.secondFdi)
                row.measured = float(r.GetValue_double());
        }
        float set = 0;
        // After repair the set value is the measured one. Otherwise it is the planned value keyed
        // by the first tooth's FDI, or 0.00 when there is none.
        if (gapsRepaired) {
            set = row.measured;
        } else if (const auto it = planned.find(row.firstFdi); it != planned.end()) {
            set = it->second;
        }
        row.setText = Format2(set);
        rows.push_back(row);
    }
    return rows;
}

// In one-click mode the text is kept. A value equal to the measured one within tolerance, or a
// negative value, is ignored. For example, measured 0.20 and typed 0.35 gives Repair.
GapEditAction DecideGapEdit(bool oneClickMode, float measured, float value)
{
    if (oneClickMode) return GapEditAction::KeepText;
    if (ZtTolerance::IsZero(measured - value) || value < 0) return GapEditAction::Ignore;
    return GapEditAction::Repair;
}

// Text that is not a number reads as 0.
float ReadGapText(const std::string& text) { return float(std::atof(text.c_str())); }
