/*
 * Scores cutting every labelled tooth of a jaw in one of two ways. Click mode plans a session,
 * runs it through the pages (PlanSession, RunSession) and turns the run into a score in
 * ScoreOfPages. Label mode places each tooth's reference from its labels in a model of its own and
 * runs AutoCutAllTeeth over those references. It then cuts each returned line out of the jaw with
 * TeethCutStuff and compares each cut's faces with the labelled faces by Dice. CutTeethIntoModel
 * reuses label mode's MeasureAllTeeth and moves the crowns it cut, with a copy of the jaw as their
 * parent, into the caller's model.
 */
#include "AllTeethAccuracy.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "AutoCutAllTeeth.h"
#include "PageClicks.h"
#include "PagePath.h"
#include "ZtModel.h"
#include "TeethCutStuff.h"
#include "ToothSideGeometry.h"
#include "ZtAdjacentRegion.h"
#include "ZtFDI.h"
#include "ZtToothRef.h"

namespace toothcut {

namespace {

// The program's default AdjacentRegionFactor setting.
constexpr double kAdjacentRegionFactor = 6.0;

// Label mode: every tooth's reference made from its labels, with the crown's
// middle on the mid curve as the technician marks it: the jaw vertex nearest
// the axis point of the tooth's cut frame.
void PlaceLabelReferences(ZtToothRefStore& refs, const LabelledJaw& jaw, const Options& options)
{
    // Every vertex of the jaw is searched linearly for each tooth; because the test is a strict
    // less-than, a tie keeps the lowest vertex index.
    const ZtJaw& m = *jaw.jaw;
    for (int fdi : jaw.teeth) {
        auto ref = PlaceReference(jaw, fdi, options);
        // A tooth whose reference cannot be placed is left out of the store, so it gets no line
        // and no cut later on.
        if (!ref) continue;
        ztgeom::ZtToothCutInfo frame;
        // Without a cut frame the reference is still added, only without a vertex on its mid
        // curve.
        if (ztseg::GetToothCutInfoByToothSide(*ref, frame)) {
            int nearest = -1;
            double best = 0;
            for (int v = 0; v < m.GetVertexCount(); ++v) {
                const double d = m.GetPos(v).SquaredDistanceToPoint(frame.centre);
                if (nearest < 0 || d < best) nearest = v, best = d;
            }
            // nearest stays -1 only when the jaw has no vertices.
            if (nearest >= 0) ref->GetMidCurve()->AddRefVtx(m.GetVertex(nearest), true);
        }
        refs.Add(std::move(ref));
    }
}

}  // namespace

namespace {

// Click mode: the pages' session of the labels' clicks, and its score.
AllTeethScore ScoreOfPages(const LabelledJaw& jaw, const PageRun& run, const Options& options,
                           std::vector<ToothScore>* outlines)
{
    AllTeethScore out;
    // The session clicks the labelled teeth in arch order, a reference each.
    for (size_t k = 0; k < run.references.size() && k < jaw.teeth.size(); ++k) {
        // The k-th page result belongs to the k-th labelled tooth; the loop stops at the shorter
        // list, so labelled teeth beyond the session's results get no outline and no incomplete
        // flag.
        const PageToothResult& clicked = run.references[k];
        if (!clicked.complete) out.incomplete.push_back(jaw.teeth[k]);
        if (outlines) outlines->push_back(MeasureClicked(jaw, jaw.teeth[k], clicked, options));
    }
    const PageScore score = ScorePages(jaw, run);
    out.joined = run.cut.extracted;
    // Click mode has no command status, so every tooth's code is 0 here.
    for (const PageToothScore& t : score.teeth) out.teeth.push_back({t.fdi, t.cut, 0, t.dice, t.why});
    out.messages = run.messages;
    out.p95 = score.p95;
    out.milliseconds = run.milliseconds;
    return out;
}

}  // namespace

AllTeethScore MeasureAllTeeth(LabelledJaw& jaw, const Options& options, std::vector<std::unique_ptr<ZtTooth>>* crowns,
                              std::vector<ToothScore>* outlines)
{
    // Click mode returns here, so `crowns` is never filled in that mode.
    if (options.placement == Placement::Clicks)
        return ScoreOfPages(jaw, RunSession(jaw, PlanSession(jaw, options)), options, outlines);
    AllTeethScore out;
    // The references placed from the labels live in a model of their own.
    ZtModel refs;
    if (outlines)
        for (int fdi : jaw.teeth) outlines->push_back(MeasureTooth(jaw, fdi, options));
    PlaceLabelReferences(refs.GetReferences(), jaw, options);
    ZtJaw& m = *jaw.jaw;
    m.InitFace2ToothIndex();
    // Every face starts unowned (-1), so the first cut sees the whole jaw free and only the faces
    // earlier cuts in this call have marked count as taken.
    std::fill(m.GetFace2ToothIndex().begin(), m.GetFace2ToothIndex().end(), -1);

    std::map<int, std::vector<int>> cutFaces;
    std::map<int, int> codes;
    // The clock starts after the references are placed and the outlines measured, so the time
    // covers extraction, join and cuts only.
    const auto start = std::chrono::steady_clock::now();
    AutoCutLineMap lines;
    const AutoCutResult autoCut = AutoCutAllTeeth(lines, refs.GetReferences(), refs.GetSavedCutLines(), options.cutDepth);
    out.joined = autoCut.status == ztseg::Status::Done;
    out.failedTooth = autoCut.failedToothId;
    // Cut teeth get ids 1000, 1001 and so on, in the order of the line map.
    int nextId = 1000;
    for (auto& [id, line] : lines) {
        ZtToothRef* ref = refs.GetReferences().Get(id);
        // A line with fewer than three border vertices, or with no reference behind it, is skipped
        // and records no code, so that tooth reports code 0 and not cut.
        if (!ref || !line || line->GetBorderVtx().size() < 3) continue;
        TeethCutStuff stuff(ref, &m, ZtVertex(), ZtVector(0, 0, 1));
        *stuff.GetCutLine() = *line;
        stuff.SetClosed(true);
        TeethCutStuff::ToothCutResult cut = stuff.BuildToothFromCutLine();
        // The status is kept even when the cut produced no tooth, which is how a failed cut shows
        // its reason.
        codes[ref->GetFDI()] = int(cut.status);
        std::unique_ptr<ZtTooth> tooth = std::move(cut.newTooth);
        if (!tooth) continue;
        // The model would number the tooth; here each cut marks its faces
        // with an id of its own, so that the next cut sees them taken.
        tooth->SetID(nextId++);
        // Marking must follow SetID, since the marks carry the tooth's id into the face-to-tooth
        // index the next cut reads.
        stuff.MarkFaces();
        cutFaces[ref->GetFDI()] = stuff.GetFaceIds();
        if (crowns) {
            tooth->SetFDI(ref->GetFDI());
            tooth->SetParent(jaw.jaw.get());
            stuff.SetLocalFrame(tooth.get());
            crowns->push_back(std::move(tooth));
        }
    }
    out.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    // Counts, for each face, how many teeth's face lists name it; a face in both tooth 11's and
    // tooth 21's lists gets 2 and adds 1 to sharedFaces.
    std::vector<int> owners(size_t(m.GetFaceCount()), 0);
    for (const auto& [fdi, faces] : cutFaces)
        for (int f : faces) ++owners[size_t(f)];
    out.sharedFaces = int(std::count_if(owners.begin(), owners.end(), [](int n) { return n > 1; }));

    for (int fdi : jaw.teeth) {
        CutToothScore s;
        s.fdi = fdi;
        // A labelled tooth that never got a line keeps code 0 and Dice 0 with cut false.
        s.code = codes.count(fdi) ? codes[fdi] : 0;
        auto it = cutFaces.find(fdi);
        if (it != cutFaces.end()) {
            s.cut = true;
            std::vector<int> truth;
            for (int f = 0; f < m.GetFaceCount(); ++f)
                if (jaw.labels[size_t(f)] == fdi) truth.push_back(f);
            // The face list is sorted and made unique before Dice, so a face listed twice counts
            // once against the labelled set.
            std::vector<int> got = it->second;
            std::sort(got.begin(), got.end());
            got.erase(std::unique(got.begin(), got.end()), got.end());
            s.dice = Dice(truth, got);
        }
        out.teeth.push_back(s);
    }
    return out;
}

AllTeethScore CutTeethIntoModel(LabelledJaw& jaw, ZtModel& model, const Options& options)
{
    if (options.placement == Placement::Clicks) {
        // The model pointer lets the pages' run put its teeth into the caller's model; no outlines
        // are measured here.
        return ScoreOfPages(jaw, RunSession(jaw, PlanSession(jaw, options), {{}, true, &model}), options, nullptr);
    }
    std::vector<std::unique_ptr<ZtTooth>> crowns;
    AllTeethScore score = MeasureAllTeeth(jaw, options, &crowns);
    // The crowns' parent is a copy of the labelled jaw, so the jaw the caller keeps is not the one
    // handed to the model.
    auto* caseJaw = new ZtJaw(*jaw.jaw);
    model.AddEntity(caseJaw);
    for (auto& tooth : crowns) {
        // MeasureAllTeeth set each crown's parent to the labelled jaw; it is moved here to the
        // copy that now sits in the model.
        tooth->SetParent(caseJaw);
        model.AddEntity(tooth.release());
    }
    model.SortTeeth();
    // Walls are built only after SortTeeth has ordered the teeth, and the number of neighbour
    // pairs that received walls becomes walledPairs.
    score.walledPairs = ZtCreateAdjacentRegionCommand::TeethsRepair(&model, kAdjacentRegionFactor);
    return score;
}

}  // namespace toothcut
