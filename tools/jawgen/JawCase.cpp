#include "JawCase.h"

#include <map>

#include "ZtModel.h"

namespace jawgen {

// The margin is the longest boundary loop of the crown's faces, with the first such loop kept on
// equal lengths; its vertices are mapped back to jaw indices. Empty when the sub mesh cannot be
// made or has no boundary.
std::vector<int> CrownMargin(const ZtMesh& jaw, const std::vector<int>& faces)
{
    std::vector<int> subToJaw;
    auto sub = jaw.CreateSubMesh(faces, subToJaw);
    if (!sub) return {};
    std::vector<std::vector<int>> holes;
    sub->FindHoles(holes);
    std::vector<int> best;
    for (const auto& h : holes)
        if (h.size() > best.size()) best = h;
    for (int& v : best) v = subToJaw[size_t(v)];
    return best;
}

namespace {
void AddJaw(ZtModel& model, const Jaw& g, const CaseOptions& options)
{
    auto* jaw = new ZtJaw;
    jaw->CopyGeometry(g.mesh);
    jaw->SetUp(g.upper);
    // The face-to-tooth table is set up before the teeth below write their entity ids into it.
    jaw->InitFace2ToothIndex();
    model.AddEntity(jaw);
    if (!options.withTeeth) return;

    model.AddEntity(new ZtToothList(jaw));
    std::map<int, std::vector<int>> facesOf;
    for (int f = 0; f < int(g.labels.size()); ++f)
        if (g.labels[size_t(f)] != 0) facesOf[g.labels[size_t(f)]].push_back(f);

    for (const ToothInfo& info : g.teeth) {
        // A tooth with no labelled faces gets an empty face list, and the tooth is skipped when no
        // sub mesh comes of it.
        const auto& faces = facesOf[info.fdi];
        std::vector<int> subToJaw;
        auto crown = jaw->CreateSubMesh(faces, subToJaw);
        if (!crown) continue;
        auto* tooth = new ZtTooth;
        tooth->CopyGeometry(*crown);
        tooth->SetParent(jaw);
        tooth->SetFDI(info.fdi);
        tooth->SetToothKind(TOOTH_KIND_NORMAL);
        ZtFrame frame;
        frame.SetOrigin(info.cervical);
        // The helper direction avoids one nearly parallel to the axis, so the cross product that
        // gives the frame's first direction stays nonzero; an axis of (0, 0, 1) takes the x
        // direction.
        const ZtVector along = std::abs(info.axis.x) < 0.9 ? ZtVector(1, 0, 0) : ZtVector(0, 1, 0);
        frame.SetFrame(along * info.axis, info.axis);
        tooth->SetFrame(frame);
        ZtCutLine line(jaw, info.cervical, info.axis * 18.0);
        line.SetBorderVtx(CrownMargin(*jaw, faces));
        // Every eighth border vertex becomes a control point: with 40 vertices, indices 0, 8, 16,
        // 24 and 32.
        for (int i = 0; i < line.Size(); i += 8) line.SetBorderVtxType(i, ZT_PT_CONTROL);
        tooth->SetCutLine(line);
        tooth->UpdateToothBorder();
        const int id = model.AddEntity(tooth);
        for (int f : faces) jaw->GetFace2ToothIndex()[size_t(f)] = id;

        if (options.withReferences) {
            auto* ref = new ZtToothRef(ZtFDI(info.fdi), jaw);
            const auto& margin = line.GetBorderVtx();
            if (margin.size() >= 4) {
                // Two margin points roughly half the loop apart serve as side references, facing
                // down the axis.
                ref->GetToothSide()->AddRefVtx(jaw->GetVertex(margin[0]), -info.axis);
                ref->GetToothSide()->AddRefVtx(jaw->GetVertex(margin[margin.size() / 2]), -info.axis);
            }
            // Mid vertex: the crown vertex nearest to the tip.
            int tipV = -1;
            double best = 1e300;
            for (int sv = 0; sv < crown->GetVertexCount(); ++sv) {
                const double d = crown->GetPos(sv).DistanceToPoint(info.tip);
                if (d < best) {
                    best = d;
                    // Sub mesh indices are mapped back so the reference uses the jaw's vertex.
                    tipV = subToJaw[size_t(sv)];
                }
            }
            if (tipV >= 0) {
                ref->GetMidCurve()->AddRefVtx(jaw->GetVertex(tipV), true);
                ref->GetFacc()->AddRefVtx(jaw->GetVertex(tipV), info.axis);
            }
            model.GetReferences().Add(ref);
        }
    }
    if (options.withGum) {
        auto* gum = new ZtGum;
        std::vector<int> gumFaces;
        for (int f = 0; f < int(g.labels.size()); ++f)
            if (g.labels[size_t(f)] == 0) gumFaces.push_back(f);
        std::vector<int> map;
        // When the gum faces yield no sub mesh, an empty gum is still parented and added.
        if (auto sub = jaw->CreateSubMesh(gumFaces, map)) gum->CopyGeometry(*sub);
        gum->SetParent(jaw);
        model.AddEntity(gum);
    }
}
}  // namespace

void BuildCase(ZtModel& model, const CaseOptions& options, Jaw* upperOut, Jaw* lowerOut)
{
    Jaw upper = Generate(true, options.jaw);
    Jaw lower = Generate(false, options.jaw);
    AddJaw(model, upper, options);
    AddJaw(model, lower, options);
    // The patient record gets fixed values, so every generated case carries the same details.
    model.GetPatientInfo().SetPatientNum("1234");
    model.GetPatientInfo().SetName("王小明");
    model.GetPatientInfo().SetSex("男");
    model.GetPatientInfo().SetBirthDay("2010/05/17");
    model.GetPatientInfo().SetPeriod(3);
    // The jaws are moved out only after AddJaw has copied their geometry.
    if (upperOut) *upperOut = std::move(upper);
    if (lowerOut) *lowerOut = std::move(lower);
}

}  // namespace jawgen
