/*
 * A lazily created process-wide instance holds the model pointer, the display switches, the
 * collision patches and a curve sampler. Draw reads them afresh on each call and feeds the painter
 * in three stages: collision patches as lit triangles, then reference points and curves, then FDI
 * labels. The gap-result overload of ShowCollisionInfo turns penetration depths into colours
 * through ZtCollisionScale and stores the patches through the vector overload. Clear,
 * UpdateToothRef and ShowCollisionInfo also bump revision counters, which Draw itself does not
 * read.
 */
#include "ZtCacheStuff.h"

#include <algorithm>

#include "ZtAuxObject.h"
#include "ZtCollisionScale.h"
#include "ZtGapInfo.h"
#include "ZtModel.h"
#include "ZtToothRef.h"
#include "ZtViewRegion.h"

namespace {

// The slot is heap-allocated and never freed. GetInstance fills it on first use, and ResetInstance
// replaces it, which destroys the previous instance along with any reference still held to it.
std::unique_ptr<ZtCacheStuff>& Slot()
{
    // Never destroyed: other singletons reach it while the program ends.
    static auto* s = new std::unique_ptr<ZtCacheStuff>();
    return *s;
}

// Only a jaw that exists, is visible and is not deleted counts as drawn.
bool Drawn(const ZtJaw* jaw) { return jaw && jaw->IsVisible() && !jaw->IsDeleted(); }

// Turns a polyline into segment end pairs: points p0, p1, p2 give p0, p1, p1, p2. Fewer than two
// points add nothing.
void AddStrip(const std::vector<ZtPoint>& pts, std::vector<ZtPoint>& ends)
{
    for (size_t i = 1; i < pts.size(); ++i) {
        ends.push_back(pts[i - 1]);
        ends.push_back(pts[i]);
    }
}

}  // namespace

ZtCacheStuff& ZtCacheStuff::GetInstance()
{
    auto& s = Slot();
    // Created on the first call and reused afterwards.
    if (!s) s = std::make_unique<ZtCacheStuff>();
    return *s;
}

void ZtCacheStuff::ResetInstance() { Slot() = std::make_unique<ZtCacheStuff>(); }

void ZtCacheStuff::Clear()
{
    m_collisions.clear();
    // Both revisions move, so anything comparing against an earlier value sees a change.
    ++m_collisionRevision;
    ++m_refRevision;
}

void ZtCacheStuff::ShowCollisionInfo(const std::vector<ZtGapInfo*>& results)
{
    std::vector<ZtCollisionPatch> patches;
    for (const ZtGapInfo* g : results) {
        // Null entries and gaps are skipped, so a list holding only gaps yields no patches and
        // clears the colouring.
        if (!g || !g->IsCollision()) continue;
        // Each result has two sides, 0 and 1, each with its own mesh and face list, and each side
        // becomes a separate patch.
        for (int i = 0; i < 2; ++i) {
            ZtCollisionPatch p;
            p.mesh = g->GetMesh(i);
            p.faces = g->GetFaceIds(i);
            if (!p.mesh || p.faces.empty()) continue;
            const std::vector<float>& depths = g->GetFaceDepths(i);
            // A face with no depth entry gets the colour of depth 0. For example, 4 faces and 3
            // depths give the fourth face ColorAt(0).
            for (size_t k = 0; k < p.faces.size(); ++k)
                p.faceColors.push_back(ZtCollisionScale::ColorAt(k < depths.size() ? depths[k] : 0.0));
            patches.push_back(std::move(p));
        }
    }
    ShowCollisionInfo(std::move(patches));
}

void ZtCacheStuff::Draw(ZtAuxPainter& painter) const
{
    if (!m_model) return;
    // The jaw list is copied once, and inModel checks membership against that copy for every
    // reference.
    const std::vector<ZtJaw*> jaws = m_model->GetJaws();
    auto inModel = [&](const ZtJaw* j) { return std::find(jaws.begin(), jaws.end(), j) != jaws.end(); };

    for (const ZtCollisionPatch& p : m_collisions) {
        if (!p.mesh || p.faces.empty()) continue;
        // Only meshes that are entities can be hidden or deleted. A patch mesh that is not an
        // entity is always drawn.
        if (const auto* e = dynamic_cast<const ZtEntity*>(p.mesh); e && (!e->IsVisible() || e->IsDeleted())) continue;
        // Per-face colours are used only when their count matches the face count. Otherwise
        // `colors` stays empty and every face takes p.color; for example, 10 faces with 9 colours
        // are all drawn in p.color.
        const bool ownColors = p.faceColors.size() == p.faces.size();
        std::vector<ZtPoint> corners;
        std::vector<ZtVector> normals;
        std::vector<ZtColor> colors;
        for (size_t k = 0; k < p.faces.size(); ++k) {
            const int f = p.faces[k];
            // An invalid face adds neither corners nor colours, so the corner, normal and colour
            // lists stay aligned.
            if (!p.mesh->IsValidFace(f)) continue;
            for (int v : p.mesh->GetFaceVtx(f)) {
                corners.push_back(p.mesh->GetPos(v));
                normals.push_back(p.mesh->GetVertexNormal(v));
                // The face's colour is repeated for each of its corners, because the painter takes
                // one colour per corner.
                if (ownColors) colors.push_back(p.faceColors[k]);
            }
        }
        ZtAuxStyle s;
        s.color = p.color;
        s.lit = true;
        painter.DrawTriangles(corners, normals, colors, s);
    }

    if (m_showRef) {
        ZtAuxStyle green, red, curve;
        green.color = ZtColor(40, 200, 60);
        green.pointShape = 2;
        green.pointSize = 7;
        red = green;
        red.color = ZtColor(230, 40, 40);
        curve.color = ZtColor(40, 160, 230);
        std::vector<ZtPoint> greenPts, redPts, ends;
        for (const auto& [id, ref] : m_model->GetReferences().GetAll()) {
            const ZtJaw* jaw = ref->GetOwnJaw();
            // A reference is skipped when its own jaw is not among the model's jaws or is hidden
            // or deleted.
            if (!inModel(jaw) || !Drawn(jaw)) continue;
            auto pos = [&](int v) { return jaw->GetPos(v); };
            auto curvePts = [&](const ZtRefPart& part) {
                std::vector<ZtPoint> pts;
                // The sampler is tried first. When there is no sampler, no curve, or the sampler
                // returns no points, the valid reference vertices are used in list order.
                if (m_sampler && part.GetCurve()) pts = m_sampler(part.GetCurve());
                if (pts.empty())
                    for (const ZtRefVertex& r : part.RefVertices().Items())
                        if (jaw->IsValidVtx(r.id)) pts.push_back(pos(r.id));
                return pts;
            };
            for (const ZtRefVertex& r : ref->GetFacc()->RefVertices().Items())
                if (jaw->IsValidVtx(r.id)) greenPts.push_back(pos(r.id));
            // On the mid curve, the vertex whose id equals the mid vertex id is drawn red and the
            // others green.
            for (const ZtRefVertex& r : ref->GetMidCurve()->RefVertices().Items())
                if (jaw->IsValidVtx(r.id)) (r.id == ref->GetMidCurve()->GetMidVtxId() ? redPts : greenPts).push_back(pos(r.id));
            // Feature points are drawn red, and only those whose vertex is valid.
            for (const ZtFeaturePoint& f : ref->GetFeaturePoint())
                if (f.GetVtx().IsValid()) redPts.push_back(f.GetVtx().GetPos());
            AddStrip(curvePts(*ref->GetFacc()), ends);
            AddStrip(curvePts(*ref->GetMidCurve()), ends);
        }
        // Points and curve segments from every reference are collected first, so each style costs
        // one draw call.
        if (!ends.empty()) painter.DrawLines(ends, curve);
        if (!greenPts.empty()) painter.DrawPoints(greenPts, green);
        if (!redPts.empty()) painter.DrawPoints(redPts, red);
    }

    if (m_showFdi) {
        ZtAuxStyle s;
        s.color = ZtColor(20, 20, 120);
        s.front = true;
        // The view is fetched once. If it is null, the check inside the loop skips every tooth.
        const ZtViewRegion* view = painter.CurrentView();
        for (const ZtTooth* t : m_model->GetTeeth()) {
            if (t->IsDeleted() || !t->IsVisible() || !view) continue;
            // Deciduous teeth show their FDI plus 40, so 11 shows as 51. Numbers of 0 or less draw
            // no label.
            const int fdi = t->GetToothKind() == TOOTH_KIND_DECIDUOUS ? t->GetFDI() + 40 : t->GetFDI();
            if (fdi <= 0) continue;
            const QString text = QString::number(fdi);
            // The label sits on the tooth's centre.
            const QPointF at = view->ModelToScreen(t->GetBBox().Center());
            // The text is shifted 4 pixels left per character and 7 pixels down from the projected
            // box centre; a two-character label moves 8 pixels left.
            painter.DrawScreenText(text, QPointF(at.x() - 4 * text.size(), at.y() + 7), 14, s);
        }
    }
}
