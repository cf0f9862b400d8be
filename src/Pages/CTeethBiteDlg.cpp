/*
 * A page that brings a lower jaw into occlusion with an upper one. OnInitDialog gathers the jaws
 * and their present teeth, shows whole jaws, starts building the bite search structures on a
 * worker and puts a move gizmo in the scene. OnBite runs AutoBite, which solves on a worker and
 * applies its moves through MoveJaw with undo records. Gizmo drags move the selected jaw live and
 * its teeth, gum and references on release. The contact map is measured in the background and
 * shown by ShowContactMap, and the baselines are re-aimed and drawn per view in Draw.
 * m_actionCounter ties the first bite, the standard pose and Undo together.
 */
#include "CTeethBiteDlg.h"

#include <cmath>

#include <QApplication>
#include <QGridLayout>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include "CButtonEx.h"
#include "PageControls.h"
#include "PagePreconditions.h"
#include "ToolPageKit.h"
#include "ZtAuxFrame.h"
#include "ZtAuxObjects.h"
#include "ZtAuxRender.h"
#include "ZtButtons.h"
#include "ViewResources.h"
#include "ZtKeyState.h"
#include "ZtLogger.h"
#include "ZtMainPage.h"
#include "ZtModel.h"
#include "ZtOpenGLRender.h"
#include "ZtToothRef.h"
#include "ZtViewManager.h"
#include "ZtNurbsCurve.h"

ZT_IMPLEMENT_DYNCREATE(CTeethBiteDlg, ZtPage)

bool MatricesEqual(const ZtMatrix& a, const ZtMatrix& b)
{
    // All sixteen entries are compared with an absolute tolerance of 1e-8; one entry further apart
    // than that makes the matrices unequal.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (std::fabs(a[i][j] - b[i][j]) > 1e-8) return false;
    return true;
}

namespace {

// Teeth of this kind are left out of the jaw lists, the bite, condition-mode selection and the
// baseline references.
constexpr int kToothMissing = 4;

// The colour band of the contact map's scale, -reach on the left.
QPixmap LegendPixmap()
{
    // The gradient runs from x=10 to x=190 with five stops at 0, 0.25, 0.5, 0.75 and 1, that is
    // every 45 px. Each label box is 40 px wide starting at 10+45*i-20, so it centres on its stop:
    // "0" at i=2 sits at x=100, under green.
    QPixmap pixmap(200, 43);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    QLinearGradient band(10, 0, 190, 0);
    const QColor stops[5] = {Qt::red, Qt::yellow, Qt::green, Qt::cyan, Qt::blue};
    for (int i = 0; i < 5; ++i) band.setColorAt(i / 4.0, stops[i]);
    painter.fillRect(10, 2, 180, 20, band);
    painter.setPen(Qt::black);
    const char* labels[5] = {"-0.2", "-0.1", "0", "0.1", "0.2"};
    for (int i = 0; i < 5; ++i) painter.drawText(QRect(10 + 45 * i - 20, 24, 40, 17), Qt::AlignCenter, labels[i]);
    return pixmap;
}

}  // namespace

// The default page is the bite page, with the condition box.
CTeethBiteDlg::CTeethBiteDlg() : CTeethBiteDlg(true) {}

CTeethBiteDlg::CTeethBiteDlg(bool conditionMode)
{
    auto* grid = new QGridLayout(GetBody());
    grid->setContentsMargins(0, 0, 0, 0);
    auto* bite = new CButtonEx(GetBody(), ID_BITE, QStringLiteral("咬合"));
    m_photo = new CCheckEx(QStringLiteral("显示合像"), GetBody(), ID_PHOTO);
    m_baselines = new CCheckEx(QStringLiteral("显示基准线"), GetBody(), ID_BASELINES);
    // The bite page: the condition box first and the bite button last; the
    // alignment page has no condition mode and its bite button on top.
    int row = 0;
    if (conditionMode) {
        m_condition = new CCheckEx(QStringLiteral("设置条件"), GetBody(), ID_CONDITION);
        grid->addWidget(m_condition, row++, 0);
        SetCommandHandler(ID_CONDITION, [this] { OnSetCondition(); });
    } else {
        grid->addWidget(bite, row++, 0);
    }
    grid->addWidget(m_photo, row++, 0);
    grid->addWidget(m_baselines, row++, 0);
    // The contact map's controls, framed together.
    auto* frame = new QFrame(GetBody());
    frame->setFrameShape(QFrame::StyledPanel);
    m_contactMap = new CCheckEx(QStringLiteral("显示咬合图"), GetBody(), ID_CONTACT_MAP);
    m_area = new QLabel(GetBody());
    ZtCtrl::SetId(m_area, ID_AREA);
    m_legend = new QLabel(GetBody());
    ZtCtrl::SetId(m_legend, ID_LEGEND);
    m_legend->setAlignment(Qt::AlignCenter);
    // The frame spans the three rows the contact map box, the area and the legend take next, so it
    // is drawn behind those three widgets in the same cells.
    grid->addWidget(frame, row, 0, 3, 1);
    grid->addWidget(m_contactMap, row++, 0);
    grid->addWidget(m_area, row++, 0);
    grid->addWidget(m_legend, row++, 0);
    // The area and the legend keep their places while hidden, as a dialog's
    // controls do: showing them moves nothing and squeezes no control.
    m_area->setMinimumHeight(m_area->fontMetrics().height());
    m_legend->setMinimumHeight(LegendPixmap().height());
    for (QLabel* l : {m_area, m_legend}) {
        QSizePolicy policy = l->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        l->setSizePolicy(policy);
        l->hide();
    }
    // On the bite page the bite button goes below the framed contact map rows.
    if (conditionMode) grid->addWidget(bite, row++, 0);
    SetCommandHandler(ID_BITE, [this] { OnBite(); });
    SetCommandHandler(ID_CONTACT_MAP, [this] { OnShowContactMap(); });
    SetCommandHandler(ID_BASELINES, [this] { OnShowBaselines(); });
    SetCommandHandler(ID_PHOTO, [this] { OnShowPhoto(); });

    // The gizmo starts hidden and belongs to the page until AddGizmoToScene hands it to the scene;
    // m_gizmoInScene records which side holds it.
    m_gizmo = new ZtAuxFrame;
    m_gizmo->SetSupportTranslate(true);
    m_gizmo->SetShown(0);
}

// The baselines are never handed to the scene, so they are always deleted here.
CTeethBiteDlg::~CTeethBiteDlg()
{
    for (ZtAuxLine* l : m_baselineLines) delete l;
    for (ZtAuxPoint* p : m_baselineMarkers) delete p;
    // Objects the scene never took are the page's.
    if (!m_gizmoInScene) delete m_gizmo;
}

// Undoes what the page put in the scene and resets the page's own aids, leaving nothing for the
// destructor but a null gizmo.
void CTeethBiteDlg::ReleaseSceneObjects()
{
    // The background work is closed first, so a contact map result still pending cannot add
    // overlays after they are removed below.
    m_contactWork.Close();
    m_imageView.Close();
    ToolPageContext& context = Context();
    for (ZtAuxFace*& o : m_overlays) {
        if (o) context.RemoveEntity(o);
        o = nullptr;
    }
    if (m_gizmoInScene) context.RemoveEntity(m_gizmo);
    // The baselines are the page's own (never in the scene).
    for (ZtAuxLine* l : m_baselineLines) delete l;
    for (ZtAuxPoint* p : m_baselineMarkers) delete p;
    m_baselineLines.clear();
    m_baselineMarkers.clear();
    // The page drops its pointer to a gizmo the scene held. With m_gizmoInScene now false, the
    // destructor then deletes null rather than that object.
    if (m_gizmoInScene) m_gizmo = nullptr;
    m_gizmoInScene = false;
}

// Records of the jaws are cleared once the page is gone. With the page's objects out of the scene,
// the jaws are hidden again in favour of their teeth.
void CTeethBiteDlg::OnDestroy()
{
    ReleaseSceneObjects();
    if (m_upperJaw || m_lowerJaw) {
        // The moves made stay; both jaws show their teeth again.
        ShowTeeth(true, true, false);
        ShowTeeth(false, true, false);
    }
    ClearUndoData();
    Context().SetWholeJaws(true, true);
    Context().Redraw(true, false);
}

void CTeethBiteDlg::OpenPhotoOverlay() { m_imageView.Open(*this, m_photo, 0); }

void CTeethBiteDlg::PrecomputeBite()
{
    // The solver's and the contact map's search structures, once, on a
    // worker: the page answers meanwhile; the first bite or contact map
    // waits for them (WaitForBiteStructures).
    m_cache.PrecomputeInBackground(m_upperJaw, m_lowerJaw);
}

// Returns at once when the structures are ready. Otherwise it blocks behind the long-run dialog
// and returns that call's result, which AutoBite reads as false on cancel.
bool CTeethBiteDlg::WaitForBiteStructures()
{
    if (m_cache.IsReady()) return true;
    return ToolPageRunLong(*this, [&](const ZtCancelCheck& cancelled) { m_cache.Wait(cancelled); });
}

// Marks the gizmo as the scene's, which the destructor and ReleaseSceneObjects rely on.
void CTeethBiteDlg::AddGizmoToScene(bool fit)
{
    ToolPageContext& context = Context();
    context.AddEntity(m_gizmo);
    m_gizmoInScene = true;
    if (fit) context.FitActiveView();
}

// Without a model nothing is gathered and both jaw pointers stay null, which every later handler
// checks.
BOOL CTeethBiteDlg::OnInitDialog()
{
    ToolPage::OnInitDialog();
    ZtModel* model = Context().GetModel();
    if (!model) return TRUE;
    Context().SetWholeJaws(false, true);
    OpenPhotoOverlay();
    m_upperJaw = model->GetJaw(true);
    m_lowerJaw = model->GetJaw(false);
    for (ZtTooth* t : model->GetTeeth())
        if (t->GetToothKind() != kToothMissing && !t->IsDeleted()) (t->IsUp() ? m_upperTeeth : m_lowerTeeth).push_back(t);
    // Passing visible=false hides the teeth and tooth lists and shows whole jaws, so the bite and
    // drags act on jaws.
    ShowTeeth(true, false, false);
    ShowTeeth(false, false, false);
    PrecomputeBite();
    AddGizmoToScene(true);
    RedrawView();
    return TRUE;
}

ZtRuntimeClass* CTeethBiteDlg::CheckPrecondition(ZtMainPage* mainWnd) { return RunPrecondition(mainWnd, GetThisClass()); }

void CTeethBiteDlg::RelocateImageView() { m_imageView.Relocate(); }

void CTeethBiteDlg::OnShowPhoto() { m_imageView.OnBox(); }

void CTeethBiteDlg::SyncTree()
{
    Context().SyncTreeVisibility();
}

void CTeethBiteDlg::RedrawView()
{
    Context().Redraw(true, false);
}

// The visible flag applies to the teeth and the tooth list, and the jaw gets the opposite, so only
// one of them shows per side. The jaw is never left selected. The page's own tooth lists are
// updated even without a model.
void CTeethBiteDlg::ShowTeeth(bool upper, bool visible, bool selected)
{
    ZtModel* model = Context().GetModel();
    for (ZtTooth* t : upper ? m_upperTeeth : m_lowerTeeth) {
        t->SetVisible(visible);
        t->SetSelected(selected);
    }
    if (!model) return;
    if (ZtToothList* list = model->GetToothList(upper)) {
        list->SetVisible(visible);
        list->SetSelected(selected);
    }
    if (ZtJaw* jaw = model->GetJaw(upper)) {
        jaw->SetVisible(!visible);
        jaw->SetSelected(false);
    }
    SyncTree();
}

// ---------------------------------------------------------------- poses and the bite

void CTeethBiteDlg::ComputeStandardPose(ZtJaw* jaw, ZtMatrix& out)
{
    // A null jaw gives the identity. A jaw with no valid frame is first given one made from its
    // geometry, and that frame stays on the jaw.
    out.SetIdentity();
    if (!jaw) return;
    if (!jaw->GetFrame().IsValid()) jaw->SetFrame(ZtTeethBite::LocalFrameOf(*jaw));
    StandardPose(*jaw, jaw->GetFrame(), out);
}

// Maps the jaw's frame onto the world axes. For a lower jaw, rows 1 and 2, translation included,
// are negated: a half turn about x that turns it to face the upper jaw. It is then moved 20 down
// in z. For example, a point the frame maps to (3,4,5) ends at (3,-4,-25).
void CTeethBiteDlg::StandardPose(const ZtJaw& jaw, const ZtFrame& frame, ZtMatrix& out)
{
    const ZtFrame world(ZtPoint(0, 0, 0), ZtVector(1, 0, 0), ZtVector(0, 1, 0));
    out = frame.GetTransformToNewFrame(world);
    if (jaw.IsUp()) return;
    for (int i = 1; i <= 2; ++i)
        for (int j = 0; j < 4; ++j) out[i][j] = -out[i][j];
    out[2][3] -= 20.0;
}

// The record carries the move m and copies of everything that side moves: the jaw, the side's
// teeth, its gum and every reference whose own jaw is on the same side. A null jaw gives a record
// with nothing kept.
std::unique_ptr<ZtMoveUndoData> CTeethBiteDlg::KeepSide(ZtJaw* jaw, const ZtMatrix& m) const
{
    auto record = std::make_unique<ZtMoveUndoData>(m, jaw);
    if (!jaw) return record;
    const bool upper = jaw->IsUp();
    record->Keep(jaw);
    for (ZtTooth* t : upper ? m_upperTeeth : m_lowerTeeth) record->Keep(t);
    if (ZtModel* model = Context().GetModel())
        if (ZtGum* gum = model->GetGum(upper)) record->Keep(gum);
    if (const ZtToothRefStore* refs = Context().CaseReferences())
        for (const auto& [id, ref] : refs->GetAll())
            if (ref && ref->GetOwnJaw() && ref->GetOwnJaw()->IsUp() == upper) record->Keep(ref);
    return record;
}

// The record is taken before the move so it holds the prior state; the undo stack takes ownership
// through release.
void CTeethBiteDlg::MoveJawRecorded(ZtJaw* jaw, const ZtMatrix& m)
{
    std::unique_ptr<ZtMoveUndoData> record = KeepSide(jaw, m);
    MoveJaw(jaw, m);
    AddUndoData(record.release());
}

// In condition mode only the teeth picked in the view take part, otherwise every lower tooth does;
// missing ones are filtered either way.
std::vector<ZtTooth*> CTeethBiteDlg::BiteTeeth() const
{
    std::vector<ZtTooth*> teeth;
    for (ZtTooth* t : m_conditionMode ? m_selectedLowerTeeth : m_lowerTeeth)
        if (t->GetToothKind() != kToothMissing) teeth.push_back(t);
    return teeth;
}

// Takes up to 16 vertices evenly spread by index, at k*n/min(n,16). For n=100 that gives 0, 6, 12,
// ..., 93; for n=10, every vertex 0..9. A null or empty jaw gives none. The 64-bit product keeps
// k*n from overflowing on large meshes.
std::vector<ZtPoint> CTeethBiteDlg::Samples(const ZtJaw* jaw)
{
    std::vector<ZtPoint> out;
    const int n = jaw ? jaw->GetVertexCount() : 0;
    for (int k = 0; k < std::min(n, 16); ++k) out.push_back(jaw->GetPos(int(std::int64_t(k) * n / std::min(n, 16))));
    return out;
}

// Returns which of the proposal's two places (0 best, 1 runner-up) the jaws stand at, or -1. The
// upper jaw must match its samples with no move at all. The lower jaw's base samples, moved by
// place[k], must land within 1e-6 of where its vertices are now. Place 1 counts only when the bite
// found an alternative.
int CTeethBiteDlg::ProposalStandingAt() const
{
    if (!m_proposal.valid || !m_upperJaw || !m_lowerJaw) return -1;
    const auto same = [](const std::vector<ZtPoint>& a, const std::vector<ZtPoint>& b, const ZtMatrix& m) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if ((m * a[i]).DistanceToPoint(b[i]) > 1e-6) return false;
        return true;
    };
    if (!same(m_proposal.upper, Samples(m_upperJaw), ZtMatrix())) return -1;
    const std::vector<ZtPoint> lower = Samples(m_lowerJaw);
    for (int k = 0; k < 2; ++k)
        if ((k == 0 || m_proposal.bite.hasAlternative) && same(m_proposal.lowerBase, lower, m_proposal.place[k])) return k;
    return -1;
}

// Returns true when the bite gave an answer (a move, or jaws kept as they stand) and false on
// cancel, failure or refusal. m_biteMoved and m_biteMessage tell OnBite what to count and show.
bool CTeethBiteDlg::AutoBite()
{
    m_biteMoved = false;
    m_biteMessage.clear();
    if (!m_upperJaw || !m_lowerJaw) return false;
    // A bite that is not applied leaves the jaws as they were, an unset
    // frame unset (the standard pose gives it one to pose the jaw by); an
    // applied one is recorded from the jaws as they were, frames included.
    const ZtFrame upperFrame = m_upperJaw->GetFrame(), lowerFrame = m_lowerJaw->GetFrame();
    std::unique_ptr<ZtMoveUndoData> upperRecord, lowerRecord;
    // Restores the frames read at entry. It undoes the posed frames set further down on every path
    // that applies no move.
    const auto keepFrames = [&] {
        m_upperJaw->SetFrame(upperFrame);
        m_lowerJaw->SetFrame(lowerFrame);
        PlaceGizmo();
    };
    // The jaws where the last bite put them, not moved since: the other place
    // that bite named, as one more step.
    const int standing = ProposalStandingAt();
    if (standing >= 0) {
        const int other = 1 - standing;
        // Undoing the standing place and applying the other takes the lower jaw straight from one
        // candidate to the other. The record is taken at identity and given the move afterwards,
        // matching the move actually made.
        const ZtMatrix move = m_proposal.place[other] * m_proposal.place[standing].Inverted();
        lowerRecord = KeepSide(m_lowerJaw, ZtMatrix());
        MoveJaw(m_lowerJaw, move);
        lowerRecord->matrix = move;
        AddUndoData(lowerRecord.release());
        m_biteMoved = true;
        m_biteMessage = ProposalText(m_proposal.bite, other == 1);
        return true;
    }
    // Any earlier proposal is dropped here; it becomes valid again only if this bite ends
    // uncertain.
    m_proposal = Proposal();
    ZtMatrix upperPose, lowerPose, correction;
    double dz = 0;
    // A bite is first only while nothing has been counted yet, neither a bite that moved nor a
    // drag. Only then are the jaws laid into the standard pose.
    const bool first = m_actionCounter == 0;
    // The frames the standard pose lays down (an unset one made from the jaw).
    ZtFrame upperPosed = upperFrame, lowerPosed = lowerFrame;
    // The lower pose is lifted so the two bounding-box centres end 20 apart in z. For example,
    // with the posed centres at cl.z=-25 and cu.z=3, dz = -20-(-28) = 8, and the lower centre
    // moves to -17, which is 20 below 3.
    const auto posesAndRecords = [&] {
        // Passes over the jaws, on the worker below: the records of the
        // jaws as they are, and the standard pose of a first bite.
        upperRecord = KeepSide(m_upperJaw, ZtMatrix());
        lowerRecord = KeepSide(m_lowerJaw, ZtMatrix());
        if (!first) return;
        if (!upperPosed.IsValid()) upperPosed = ZtTeethBite::LocalFrameOf(*m_upperJaw);
        if (!lowerPosed.IsValid()) lowerPosed = ZtTeethBite::LocalFrameOf(*m_lowerJaw);
        StandardPose(*m_upperJaw, upperPosed, upperPose);
        StandardPose(*m_lowerJaw, lowerPosed, lowerPose);
        const ZtPoint cu = upperPose * m_upperJaw->GetBBox().Center();
        const ZtPoint cl = lowerPose * m_lowerJaw->GetBBox().Center();
        dz = -20.0 - (cl.z - cu.z);
        lowerPose[2][3] += dz;
    };
    ZtPreciseBiteResult detail;
    // The bite is solved on a worker behind the wait dialog, after the
    // search structures the page began making when it opened: it reads the
    // jaws and moves nothing (the poses come back), and its cancel leaves
    // the jaws where they are. A bite that is there is kept as the jaws
    // stand, the first bite's too (a scanner's bite registration exports
    // the jaws in their bite): the standard pose would throw it away.
    bool ok = false, kept = false;
    // These inputs are read on the UI thread before the worker starts: the teeth, the counter and
    // the side meshes.
    const std::vector<ZtTooth*> teeth = BiteTeeth();
    const int counter = m_actionCounter;
    const std::vector<ZtMesh*> upperSide = SideMeshes(true), lowerSide = SideMeshes(false);
    // m_biteCancelled is the negated result of the long run, so it is true when the wait dialog
    // was cancelled.
    m_biteCancelled = !ToolPageRunLong(*this, [&](const ZtCancelCheck& cancelled) {
        posesAndRecords();
        // A cache wait that is cancelled leaves ok and kept false.
        if (!m_cache.Wait(cancelled)) return;
        if (first) {
            // On a first bite the jaws are tried as they stand. Keeping them, a cancel or a
            // refusal all end the run before the precise bite is tried.
            kept = ZtTeethBite::KeepBite(m_upperJaw, teeth, ZtMatrix(), ZtMatrix(), correction, &m_cache, &detail,
                                         cancelled, m_upperTeeth);
            if (kept || ZtCancelled(cancelled) || detail.refused) return;
        }
        ok = ZtTeethBite::PreciseBite(m_upperJaw, teeth, upperPose, lowerPose, correction, counter, &m_cache, &detail,
                                      cancelled, m_upperTeeth);
        if (!ok || ZtCancelled(cancelled)) return;
        // Still on the worker: every mesh where the bite puts it, so that
        // the take-in below is a move of arrays (the moves MoveJaw makes).
        const auto prepare = [](const std::vector<ZtMesh*>& side, const ZtMatrix& m) {
            for (ZtMesh* mesh : side) mesh->PrepareMove(mesh->MakeMove(m));
        };
        if (first) prepare(upperSide, upperPose);
        prepare(lowerSide, first ? correction * lowerPose : correction);
    });
    // A move prepared and not taken (no bite, a refused one) goes at the end.
    struct DropUntaken
    {
        std::vector<ZtMesh*> meshes;
        ~DropUntaken()
        {
            for (ZtMesh* mesh : meshes) mesh->DropPreparedMove();
        }
    } dropUntaken{upperSide};
    dropUntaken.meshes.insert(dropUntaken.meshes.end(), lowerSide.begin(), lowerSide.end());
    // Running it here too means the records exist and the posed frames are filled before they are
    // stored just below.
    if (!upperRecord) posesAndRecords();  // the worker never ran
    // The posed frames are set even on a cancel; the branches that apply nothing put the entry
    // frames back through keepFrames.
    if (first) {
        // The frames the poses were made from, as the standard pose sets them.
        m_upperJaw->SetFrame(upperPosed);
        m_lowerJaw->SetFrame(lowerPosed);
    }
    // The result is kept on every path, so OnBite can build the refusal text from its reason.
    m_lastBite = detail;
    if (m_biteCancelled) {
        keepFrames();
        return false;
    }
    ZT_LOG_INFO(ztlog::Morvik(), detail.log);
    if (kept) {
        // Posed as they stand: nothing but the closing moves.
        keepFrames();
        // Kept jaws move only if the closing correction is not the identity; otherwise nothing is
        // recorded and the bite does not count as a move.
        if (MatricesDiffer(correction, ZtMatrix())) {
            MoveJaw(m_lowerJaw, correction);
            lowerRecord->matrix = correction;
            AddUndoData(lowerRecord.release());
            m_biteMoved = true;
        }
        m_biteMessage = KeptText(detail);
        return true;
    }
    if (!ok) {
        keepFrames();
        return false;
    }
    if (detail.certain) m_biteMessage = KeptText(detail);
    // t is the length of the correction's translation column. Written as !(t < kMaxCorrection),
    // the test also rejects a NaN length.
    const double t = std::sqrt(correction[0][3] * correction[0][3] + correction[1][3] * correction[1][3] +
                               correction[2][3] * correction[2][3]);
    // A correction this large is no bite: nothing moves and it is not counted.
    if (!(t < kMaxCorrection)) {
        m_lastBite.status = ZtOpStatus::Failed;
        m_lastBite.reason = ZtBiteRefusal::TooFarApart;
        keepFrames();
        return false;
    }
    // A proposal: where the lower jaw stood (sampled), and where each of the
    // two places puts it.
    if (!detail.certain) {
        m_proposal.valid = true;
        m_proposal.bite = detail;
        m_proposal.lowerBase = Samples(m_lowerJaw);
        m_proposal.place[0] = first ? correction * lowerPose : correction;
        m_proposal.place[1] = first ? detail.alternativeCorrection * lowerPose : detail.alternativeCorrection;
        m_biteMessage = ProposalText(detail, false);
    }
    m_biteMoved = true;
    // After the first bite only the lower jaw moves, with one record.
    if (!first) {
        MoveJaw(m_lowerJaw, correction);
        lowerRecord->matrix = correction;
        AddUndoData(lowerRecord.release());
    } else {
        const ZtMatrix lowerMove = correction * lowerPose;
        MoveJaw(m_upperJaw, upperPose);
        MoveJaw(m_lowerJaw, lowerMove);
        m_upperJaw->GetFrame().SetOrigin(ZtPoint(0, 0, 0));
        m_upperJaw->GetFrame().SetFrame(ZtVector(1, 0, 0), ZtVector(0, 1, 0));
        ZtFrame& lf = m_lowerJaw->GetFrame();
        lf.SetOrigin(ZtPoint(0, 0, dz - 20.0));
        lf.SetFrame(ZtVector(1, 0, 0), ZtVector(0, -1, 0));
        lf.Transform(correction);
        // The records keep the frames as they were before the standard pose.
        upperRecord->matrix = upperPose;
        lowerRecord->matrix = lowerMove;
        AddUndoData(upperRecord.release());
        AddUndoData(lowerRecord.release());
    }
    // The upper samples are taken after the upper jaw's own move, so an unmoved upper jaw matches
    // them at identity.
    if (m_proposal.valid) m_proposal.upper = Samples(m_upperJaw);
    return true;
}

namespace {

// A move of the lower jaw in the arch's words: left or right, forwards or
// backwards, and a turn.
std::string Where(const ZtBiteCandidate& c)
{
    // A part is written only if it is large enough: 0.05 mm for the two shifts, 0.1 degree for the
    // turn. Parts after the first get a separator, and a move too small for any part gives the
    // fallback word. For example, left=-0.3, front=0.02, turn=1.25 gives a rightward 0.3 mm and a
    // 1.3° turn, with no front part.
    std::string w;
    char part[96];
    if (std::fabs(c.left) >= 0.05) {
        std::snprintf(part, sizeof part, "向%s %.1f mm", c.left > 0 ? "左" : "右", std::fabs(c.left));
        w += part;
    }
    if (std::fabs(c.front) >= 0.05) {
        std::snprintf(part, sizeof part, "%s向%s %.1f mm", w.empty() ? "" : "、", c.front > 0 ? "前" : "后",
                      std::fabs(c.front));
        w += part;
    }
    if (std::fabs(c.turn) >= 0.1) {
        std::snprintf(part, sizeof part, "%s转 %.1f°", w.empty() ? "" : "、", c.turn);
        w += part;
    }
    return w.empty() ? std::string("附近") : w;
}

}  // namespace

std::string CTeethBiteDlg::KeptText(const ZtPreciseBiteResult& bite)
{
    // The wording depends on whether the closing move exceeded 0.0005 mm; a closing distance of
    // 0.0003 is reported as no move at all.
    char line[512];
    if (bite.closingDistance > 0.0005)
        std::snprintf(line, sizeof line,
                      "已咬合：上下牙颌已在咬合位置（两侧接触，没有穿透），只沿咬合方向闭合了 %.2f mm，没有搜索。"
                      "接触面积：右侧 %.2f mm²，左侧 %.2f mm²。",
                      bite.closingDistance, bite.sideArea[0], bite.sideArea[1]);
    else
        std::snprintf(line, sizeof line,
                      "已咬合：上下牙颌已在咬合位置（两侧接触，没有穿透），没有移动。接触面积：右侧 %.2f mm²，左侧 %.2f mm²。",
                      bite.sideArea[0], bite.sideArea[1]);
    return line;
}

std::string CTeethBiteDlg::ProposalText(const ZtPreciseBiteResult& bite, bool runnerUp)
{
    // runnerUp picks the alternative's side areas and deepest penetration for the figures. The
    // closing sentence either names the other place or, when there is none, ends the text early.
    char line[768];
    std::string text;
    const double* area = runnerUp ? bite.alternativeSideArea : bite.sideArea;
    const double deepest = runnerUp ? bite.alternativePenetration : bite.maxPenetration;
    if (!runnerUp)
        text = "已把下牙颌放到搜索找到的最佳位置。";
    else
        text = "已把下牙颌放到次佳位置（最佳位置" + Where(bite.alternative) + "）。";
    text += "这只是建议的位置，请对照咬合图和口内照片检查，必要时在视图中调整。";
    std::snprintf(line, sizeof line, "接触面积：右侧 %.2f mm²，左侧 %.2f mm²，最深穿透 %.2f mm。", area[0], area[1],
                  deepest);
    text += line;
    if (!bite.hasAlternative) {
        text += "\n搜索没有找到别的位置。";
        return text;
    }
    if (!runnerUp) {
        std::snprintf(line, sizeof line,
                      "\n次佳位置：%s，相距 %.1f mm，接近接触的牙面 %.1f mm²（最佳位置 %.1f mm²），接触面积右侧 %.2f mm²，"
                      "左侧 %.2f mm²。不移动牙颌再按一次“咬合”，改用次佳位置。",
                      Where(bite.alternative).c_str(), bite.alternative.apart, bite.alternative.near, bite.winner.near,
                      bite.alternativeSideArea[0], bite.alternativeSideArea[1]);
    } else {
        std::snprintf(line, sizeof line,
                      "\n最佳位置接近接触的牙面 %.1f mm²，次佳位置 %.1f mm²。不移动牙颌再按一次“咬合”，回到最佳位置。",
                      bite.winner.near, bite.alternative.near);
    }
    return text + line;
}

std::string CTeethBiteDlg::RefusalText(const ZtPreciseBiteResult& bite)
{
    // The general text always shows. A reason line is added for the four known refusals; any other
    // reason leaves line empty and adds nothing.
    std::string text = "没有发生咬合，若未达到期望值，请先在视图中调整牙颌后，再做咬合！";
    const char* line = "";
    switch (bite.reason) {
    case ZtBiteRefusal::NoContact:
        line = "下牙颌没有靠近上牙颌：请先在视图中把下牙颌移到上牙颌正下方，再做咬合。";
        break;
    case ZtBiteRefusal::TooFarApart:
        line = "两个牙颌相距太远：请先在视图中把下牙颌移到上牙颌下方，再做咬合。";
        break;
    case ZtBiteRefusal::SameSurface:
        line = "上、下牙颌是同一个扫描模型：请检查导入的模型。";
        break;
    case ZtBiteRefusal::Sliver:
        line = "下牙颌的牙齿太窄太小，无法咬合：请检查所选的下牙颌牙齿。";
        break;
    default:
        break;
    }
    if (line[0]) text += std::string("\n") + line;
    return text;
}

void CTeethBiteDlg::LookAtUpperJaw()
{
    // The view is aimed along the upper frame's axes only when that frame is valid, but it is
    // fitted either way.
    if (!m_upperJaw) return;
    const ZtFrame& f = m_upperJaw->GetFrame();
    if (f.IsValid()) Context().LookAt(f.GetOrigin(), f.DirY(), f.DirZ());
    Context().FitActiveView();
}

void CTeethBiteDlg::OnBite()
{
    // A wait cursor is held for the whole bite; the redraw first puts the current view on screen
    // before the worker starts.
    if (IsLocked()) return;
    const ZtWaitCursor wait;
    Context().RedrawNow();
    if (m_conditionMode && m_selectedLowerTeeth.empty()) {
        Context().ShowError("请选择下牙颌牙齿！");
        return;
    }
    const bool answered = AutoBite();
    if (answered) {
        if (m_biteMoved) {
            // Only a bite that moved the jaws is counted, so a bite that kept the jaws unmoved
            // leaves the next one still first.
            ++m_actionCounter;
            LookAtUpperJaw();
        }
        if (m_conditionMode) {
            // Unchecking the box and toggling leaves condition mode, since OnSetCondition flips
            // the mode and sets the box to match it.
            m_condition->SetCheck(BST_UNCHECKED);
            OnSetCondition();
        }
    }
    // Any shown contact map is dropped, because the jaws may have moved.
    if (m_contactMap->isChecked()) DropContactMap();
    PlaceGizmo();
    RedrawView();
    // What the bite found, once the jaws are drawn where it put them.
    if (answered && !m_biteMessage.empty())
        Context().ShowInfo(m_biteMessage);
    else if (!answered && !m_biteCancelled)
        Context().ShowError(RefusalText(m_lastBite).c_str());
}

void CTeethBiteDlg::OnSetCondition()
{
    // Entering condition mode makes teeth pickable, several at once, starts with every lower tooth
    // selected and hides the gizmo. Leaving it makes jaws pickable again and empties the tooth
    // selection. The lower side shows teeth only in condition mode, and the upper side always
    // shows its whole jaw.
    m_conditionMode = !m_conditionMode;
    m_condition->SetCheck(m_conditionMode ? BST_CHECKED : BST_UNCHECKED);
    Context().SetSelectType({m_conditionMode ? std::uint64_t(ZT_OBJ_TOOTH) : std::uint64_t(ZT_OBJ_JAW)});
    Context().SetAllowMultiSel(m_conditionMode);
    if (m_conditionMode) {
        m_selectedLowerTeeth = m_lowerTeeth;
        m_selectedJaw = nullptr;
        Context().ShowAuxObject(m_gizmo, false);
    } else {
        m_selectedLowerTeeth.clear();
    }
    ShowTeeth(false, m_conditionMode, m_conditionMode);
    ShowTeeth(true, false, false);
    if (m_contactMap->isChecked()) DropContactMap();
    RedrawView();
}

// ---------------------------------------------------------------- moving the jaws

void CTeethBiteDlg::MoveJaw(ZtJaw* jaw, const ZtMatrix& m)
{
    // The baselines follow only the upper jaw. The teeth, gum and references of the jaw's side
    // follow the jaw, then the gizmo is put on the selected jaw's frame.
    if (!jaw) return;
    const bool upper = jaw->IsUp();
    if (jaw == m_upperJaw)
        for (ZtPoint& p : m_baselinePoints) p = m * p;
    jaw->Transform(m);
    TransformTeeth(upper, m);
    TransformGum(upper, m);
    TransformReferences(upper, m);
    PlaceGizmo();
    RedrawView();
}

std::vector<ZtMesh*> CTeethBiteDlg::SideMeshes(bool upper) const
{
    // These are the meshes MoveJaw moves for a side, references aside; AutoBite prepares and drops
    // moves on exactly these.
    std::vector<ZtMesh*> meshes;
    if (ZtJaw* jaw = upper ? m_upperJaw : m_lowerJaw) meshes.push_back(jaw);
    for (ZtTooth* t : upper ? m_upperTeeth : m_lowerTeeth) meshes.push_back(t);
    if (ZtModel* model = Context().GetModel())
        if (ZtGum* gum = model->GetGum(upper)) meshes.push_back(gum);
    return meshes;
}

void CTeethBiteDlg::TransformTeeth(bool upper, const ZtMatrix& m)
{
    for (ZtTooth* t : upper ? m_upperTeeth : m_lowerTeeth) {
        t->Transform(m);
    }
}

void CTeethBiteDlg::TransformGum(bool upper, const ZtMatrix& m)
{
    ZtModel* model = Context().GetModel();
    if (!model) return;
    if (ZtGum* gum = model->GetGum(upper)) {
        gum->Transform(m);
    }
}

void CTeethBiteDlg::TransformReferences(bool upper, const ZtMatrix& m)
{
    // Reference vertices are jaw vertices and follow the jaw; the curves
    // made from them are moved with it.
    const ZtToothRefStore* refs = Context().CaseReferences();
    if (!refs) return;
    for (const auto& [id, ref] : refs->GetAll()) {
        if (!ref || !ref->GetOwnJaw() || ref->GetOwnJaw()->IsUp() != upper) continue;
        ZtRefPart* parts[] = {ref->GetFacc(), ref->GetMidCurve()};
        for (ZtRefPart* part : parts)
            if (part && part->GetCurve()) {
                // Curves are shared between copies of a reference: a moved copy.
                auto moved = std::make_shared<ZtBSplineCurve>(*part->GetCurve());
                moved->Transform(m);
                part->SetCurve(std::move(moved));
            }
    }
}

void CTeethBiteDlg::PlaceGizmo()
{
    // With no jaw selected the gizmo stays where it is.
    if (m_selectedJaw) m_gizmo->SetGeometry(m_selectedJaw->GetFrame());
}

void CTeethBiteDlg::DoSelect(ZtObject* picked)
{
    // In condition mode a lower, non-missing tooth is added, or removed when one with the same FDI
    // number is already picked. Other picks are deselected. Every lower tooth is cleared and then
    // only the picked ones are marked, so the view's own selection state does not linger.
    if (m_conditionMode) {
        auto* tooth = picked && picked->IsKindOf(ZT_OBJ_TOOTH) ? dynamic_cast<ZtTooth*>(picked) : nullptr;
        if (tooth && !tooth->IsUp()) {
            if (tooth->GetToothKind() == kToothMissing) return;
            auto it = std::find_if(m_selectedLowerTeeth.begin(), m_selectedLowerTeeth.end(),
                                   [&](ZtTooth* t) { return t->GetFDI() == tooth->GetFDI(); });
            if (it == m_selectedLowerTeeth.end()) {
                m_selectedLowerTeeth.push_back(tooth);
            } else {
                tooth->SetSelected(false);
                m_selectedLowerTeeth.erase(it);
            }
            for (ZtTooth* t : m_lowerTeeth) t->SetSelected(false);
        } else if (picked) {
            picked->SetSelected(false);
        }
        for (ZtTooth* t : m_selectedLowerTeeth) t->SetSelected(true);
        SyncTree();
        RedrawView();
        return;
    }
    // Picking anything but a jaw clears the selected jaw and hides the gizmo. For a jaw, the
    // gizmo's reference distance is the model's bounding-box diagonal over 2.5; a 100 mm diagonal
    // gives 40.
    auto* jaw = picked && picked->IsKindOf(ZT_OBJ_JAW) ? dynamic_cast<ZtJaw*>(picked) : nullptr;
    m_selectedJaw = jaw;
    if (jaw) {
        ZtModel* model = Context().GetModel();
        m_gizmo->SetRefDist((model ? model->GetBBox() : jaw->GetBBox()).Diagonal() / 2.5);
        m_gizmo->SetGeometry(jaw->GetFrame());
    }
    Context().ShowAuxObject(m_gizmo, jaw && jaw->IsVisible());
    RedrawView();
}

void CTeethBiteDlg::LButtonDownCallback(UINT, const QPoint& point)
{
    // A drag starts only on a hit on the visible gizmo over a selected jaw.
    if (!m_selectedJaw || !m_gizmo->IsVisible() || !m_gizmo->HitTest(point.x(), point.y())) return;
    Context().SetMouseMode(2);
    m_dragging = true;
    // What the drag will move, as it is now; the map waits for the release.
    m_pending = KeepSide(m_selectedJaw, ZtMatrix());
    HideContactMap();
}

void CTeethBiteDlg::MouseMoveCallback(UINT flags, const QPoint& point)
{
    if (!m_gizmo->IsVisible() || !m_selectedJaw) return;
    ToolPageContext& context = Context();
    // Each step is recentred at the gizmo's origin. Fine steps need both the page's setting and
    // Shift. Steps are multiplied on the left, so the record ends with the whole drag, last step
    // outermost.
    if (m_dragging && m_pending && ZtKeyState::IsPressed(flags, MK_LBUTTON)) {
        m_moved = true;
        // The pointer stays over the view until the jaw is let go.
        context.ConfineCursor(true);
        context.SetViewCursor(CURSOR_PAGE_DRAG);
        const ZtPoint o = m_gizmo->GetFrame().GetOrigin();
        const ZtMatrix s = ZtRecentreStep(
            m_gizmo->Transform(Context().GetLastCursorPoint(), point,
                               m_shiftFineSteps && ZtKeyState::IsPressed(flags, MK_SHIFT), false),
            o);
        if (MatricesDiffer(s, ZtMatrix())) {
            // Only the mesh and the frame follow the cursor; the rest follows
            // on release.
            m_selectedJaw->TransformGeoPos(s);
            m_selectedJaw->GetFrame().Transform(s);
            m_pending->matrix = s * m_pending->matrix;
            if (m_selectedJaw == m_upperJaw)
                for (ZtPoint& p : m_baselinePoints) p = s * p;
        }
    } else if (m_gizmo->HitTest(point.x(), point.y())) {
        context.SetViewCursor(CURSOR_PAGE_DRAG);
    }
    RedrawView();
}

void CTeethBiteDlg::LButtonUpCallback(UINT, const QPoint&)
{
    // A real drag is recorded once. The parts that did not follow the cursor (face normals,
    // references, teeth, gum) take the accumulated matrix here.
    if (m_dragging && m_moved && m_selectedJaw && m_pending && MatricesDiffer(m_pending->matrix, ZtMatrix())) {
        ++m_actionCounter;
        const ZtMatrix m = m_pending->matrix;
        AddUndoData(m_pending.release());
        m_selectedJaw->TransformFaceNormal(m);
        const bool upper = m_selectedJaw->IsUp();
        TransformReferences(upper, m);
        TransformTeeth(upper, m);
        TransformGum(upper, m);
    } else if (m_dragging && m_selectedJaw) {
        // A press on the gizmo with no move remembers the handle clicked, for UseDlgData.
        m_clickObject = m_gizmo->GetClickObject();
    } else if (!m_dragging) {
        m_clickObject = CLICK_NONE;
    }
    const bool dragged = m_dragging;
    // A record that was not handed to the undo stack is freed here.
    m_pending.reset();
    m_moved = m_dragging = false;
    Context().ConfineCursor(false);
    // Measured again where the jaw was let go.
    if (dragged) MeasureContactMap();
    RedrawView();
}

void CTeethBiteDlg::UseDlgData(double value)
{
    if (!m_selectedJaw) return;
    // The handle under the gizmo's current click wins; otherwise the one remembered at the last
    // click-release is used.
    const int handle = m_gizmo->GetClickObject() != CLICK_NONE ? m_gizmo->GetClickObject() : m_clickObject;
    const ZtMatrix s = ZtRecentreStep(m_gizmo->Transform(handle, value), m_gizmo->GetFrame().GetOrigin());
    // An identity step moves nothing and leaves no record.
    if (!MatricesDiffer(s, ZtMatrix())) return;
    MoveJawRecorded(m_selectedJaw, s);
    ++m_actionCounter;
    MeasureContactMap();
}

void CTeethBiteDlg::Undo()
{
    if (IsUndoEmpty()) return;
    // One record back: the jaws' copies put back; the page's own aids (the
    // baselines on the upper jaw) follow the move it undoes.
    const auto undoOne = [this] {
        // The baselines are moved back by the inverse of the upper jaw's recorded move before the
        // copies are restored.
        if (auto* record = dynamic_cast<ZtMoveUndoData*>(GetUndoRecords().back()))
            if (record->moved == m_upperJaw) {
                const ZtMatrix back = record->matrix.Inverted();
                for (ZtPoint& p : m_baselinePoints) p = back * p;
            }
        ZtPage::Undo();
    };
    {
        const ZtWaitCursor wait;
        undoOne();
        // The first bite from the standard pose left two records: they go together.
        if (m_actionCounter == 1 && !IsUndoEmpty()) undoOne();
        if (m_actionCounter > 0) --m_actionCounter;
    }
    PlaceGizmo();
    DropContactMap();
    // With every record undone, the view is aimed at the upper jaw again.
    if (IsUndoEmpty()) LookAtUpperJaw();
    RedrawView();
}

void CTeethBiteDlg::ChangeEntityVisibleCallback(const std::vector<ZtEntity*>& entities)
{
    ToolPageContext& view = Context();
    for (ZtEntity* e : entities) {
        // The gizmo and each jaw's overlay show or hide with their own jaw.
        if (e == m_selectedJaw) view.ShowAuxObject(m_gizmo, e->IsVisible());
        if (e == m_upperJaw && m_overlays[0]) view.ShowAuxObject(m_overlays[0], e->IsVisible());
        if (e == m_lowerJaw && m_overlays[1]) view.ShowAuxObject(m_overlays[1], e->IsVisible());
    }
}

// ---------------------------------------------------------------- contact map

QString CTeethBiteDlg::GetAreaText() const { return m_area->text(); }

void CTeethBiteDlg::DropContactMap()
{
    // Unchecking the box first keeps a pending result from being shown (ShowContactMap checks it).
    m_contactMap->SetCheck(BST_UNCHECKED);
    HideContactMap();
}

void CTeethBiteDlg::OnShowContactMap()
{
    // Only a checked box measures; otherwise the map is dropped and the view redrawn.
    if (!m_contactMap->isChecked()) {
        DropContactMap();
        RedrawView();
        return;
    }
    MeasureContactMap();
}

void CTeethBiteDlg::HideContactMap()
{
    // Overlays are removed from the scene and their slots cleared, so a second call finds nothing
    // to remove.
    for (ZtAuxFace*& o : m_overlays) {
        if (!o) continue;
        Context().RemoveEntity(o);
        o = nullptr;
    }
    m_area->hide();
    m_legend->hide();
}

void CTeethBiteDlg::MeasureContactMap()
{
    HideContactMap();
    // Every call drops the old map first, even when nothing is measured again.
    if (!m_contactMap->isChecked() || !m_upperJaw || !m_lowerJaw) return;
    // The jaws' surfaces the page made when it opened, placed where the jaws
    // stand now (a check of every vertex here, no copy): the worker measures
    // them while the view goes on; a newer measure, or the page closing,
    // drops this one's result.
    ZtMatrix upperPlace, lowerPlace;
    // The lower surface is asked for only when the upper one is ready, since the fast path needs
    // both.
    std::shared_ptr<const ZtJawSurface> upperSurface = m_cache.ReadySurfaceOf(*m_upperJaw, upperPlace);
    std::shared_ptr<const ZtJawSurface> lowerSurface =
        upperSurface ? m_cache.ReadySurfaceOf(*m_lowerJaw, lowerPlace) : nullptr;
    if (upperSurface && lowerSurface) {
        m_contactWork.Start(0, [this, upperSurface, lowerSurface, upperPlace,
                                lowerPlace]() -> ToolPageBackground::Apply {
            auto map = std::make_shared<ZtContactMapResult>(
                ZtTeethBite::MeasureContacts(*upperSurface, upperPlace, *lowerSurface, lowerPlace));
            // The worker only measures; the returned call builds the overlays on the UI thread.
            return [this, map] { ShowContactMap(*map); };
        });
        return;
    }
    // Else copies of the jaws where they stand (the topology is shared).
    const auto upper = std::make_shared<const ZtMesh>(*m_upperJaw);
    const auto lower = std::make_shared<const ZtMesh>(*m_lowerJaw);
    const ZtJaw* upperJaw = m_upperJaw;
    const ZtJaw* lowerJaw = m_lowerJaw;
    ZtBiteCache* cache = &m_cache;
    m_contactWork.Start(0, [this, upper, lower, upperJaw, lowerJaw, cache]() -> ToolPageBackground::Apply {
        auto map = std::make_shared<ZtContactMapResult>(
            ZtTeethBite::MeasureContacts(upperJaw, *upper, lowerJaw, *lower, *cache));
        return [this, map] { ShowContactMap(*map); };
    });
}

void CTeethBiteDlg::ShowContactMap(const ZtContactMapResult& map)
{
    // A result that arrives after the box was unchecked is thrown away.
    if (!m_contactMap->isChecked()) return;
    HideContactMap();
    double area = 0;
    ZtJaw* jaws[2] = {m_upperJaw, m_lowerJaw};
    ToolPageContext& context = Context();
    for (int s = 0; s < 2; ++s) {
        if (!jaws[s]) continue;
        std::vector<int> list;
        list.reserve(map.sides[s].faces.size());
        for (int index : map.sides[s].faces) {
            // Face indices outside the jaw's face count are skipped.
            if (index < 0 || index >= jaws[s]->GetFaceCount()) continue;
            const ZtTriangle& t = jaws[s]->GetFaceVtx(index);
            const ZtPoint &a = jaws[s]->GetPos(t[0]), &b = jaws[s]->GetPos(t[1]), &c = jaws[s]->GetPos(t[2]);
            // Half the length of the edges' vector product is the triangle's area. For example,
            // a=(0,0,0), b=(1,0,0), c=(0,2,0) gives a product of length 2 and an area of 1. Both
            // jaws' faces add to one total.
            area += 0.5 * ((b - a) * (c - a)).Magnitude();
            list.push_back(index);
        }
        m_overlays[s] = new ZtAuxFace(jaws[s]);
        m_overlays[s]->SetFaces(std::move(list));
        for (const auto& [v, color] : map.sides[s].colors) m_overlays[s]->AddColorVtx(v, color);
        m_overlays[s]->SetVisible(true);
        context.AddEntity(m_overlays[s]);
    }
    m_area->setText(QString::asprintf("对咬合面积为：%.4fmm^2", area));
    m_legend->setPixmap(LegendPixmap());
    m_area->show();
    m_legend->show();
    RedrawView();
}

bool CTeethBiteDlg::WaitForContactMap(int milliseconds) { return m_contactWork.Wait(milliseconds); }

// ---------------------------------------------------------------- baselines

void CTeethBiteDlg::ComputeBaselinePoints(std::vector<ZtPoint>& out) const
{
    // Two kinds of points are gathered, from the case references of teeth that are not missing.
    const ZtToothRefStore* refs = Context().CaseReferences();
    auto usable = [&](int fdi) -> ZtToothRef* {
        ZtToothRef* r = refs ? refs->Get(fdi) : nullptr;
        return r && r->GetToothKind() != kToothMissing ? r : nullptr;
    };
    auto curveOf = [&](int fdi) -> const ZtBSplineCurve* {
        ZtToothRef* r = usable(fdi);
        return r ? r->GetMidCurve()->GetCurve() : nullptr;
    };
    const ZtBSplineCurve* a = curveOf(11);
    const ZtBSplineCurve* b = curveOf(21);
    // With both upper central incisors (FDI 11 and 21), the point is the midpoint of their nearest
    // curve ends. q is the end of 21's curve nearer a0, and p is the end of 11's curve nearer q.
    if (a && b) {
        const ZtPoint a0 = a->Evaluate(0), a1 = a->Evaluate(1), b0 = b->Evaluate(0), b1 = b->Evaluate(1);
        const ZtPoint q = a0.DistanceToPoint(b0) > a0.DistanceToPoint(b1) ? b1 : b0;
        const ZtPoint p = q.DistanceToPoint(a0) > q.DistanceToPoint(a1) ? a1 : a0;
        out.push_back(ScalePoint(ZtPoint(p.x + q.x, p.y + q.y, p.z + q.z), 0.5));
    } else if (a || b) {
        // With one incisor curve, one end is picked by comparing its end points' projections on
        // the upper frame's y axis (world y with no upper jaw).
        const ZtBSplineCurve* c = a ? a : b;
        const ZtPoint s = c->Evaluate(0), e = c->Evaluate(1);
        const ZtVector y = m_upperJaw ? m_upperJaw->GetFrame().DirY() : ZtVector(0, 1, 0);
        const double sy = s.x * y.x + s.y * y.y + s.z * y.z, ey = e.x * y.x + e.y * y.y + e.z * y.z;
        out.push_back(std::fabs(sy) > ey ? e : s);
    }
    for (int fdi : {15, 13, 23, 25}) {
        // The cusp of the canine or premolar; in place of a missing second
        // premolar the first molar's mesio-buccal cusp.
        int type = FEATURE_CUSP;
        ZtToothRef* r = usable(fdi);
        if (!r) {
            r = usable(fdi + 1);
            // The fallback tooth is fdi+1. Only for 15 and 25 does it change the feature sought;
            // 13 and 23 fall back to the next tooth's cusp.
            if (r && fdi % 10 == 5) type = FEATURE_MESIOBUCCAL;
        }
        if (!r) continue;
        for (const ZtFeaturePoint& fp : r->GetFeaturePoint())
            if (fp.GetFeaturePointType() == type) out.push_back(fp.GetVtx().GetPos());
    }
}

void CTeethBiteDlg::OnShowBaselines()
{
    // The points are computed once, on the first show with none made. From then on they follow the
    // upper jaw through MoveJaw, drags and Undo. One line and one marker are made per point, and
    // the toggle only shows or hides them.
    m_baselinesShown = !m_baselinesShown;
    if (m_baselinesShown && m_baselinePoints.empty() && m_baselineLines.empty()) {
        ComputeBaselinePoints(m_baselinePoints);
        for (size_t i = 0; i < m_baselinePoints.size(); ++i) {
            auto* line = new ZtAuxLine;
            line->SetIsFront(true);
            line->SetDrawHidden(true);
            line->SetColor(ZtColor(255, 0, 0, 100));
            auto* marker = new ZtAuxPoint;
            marker->SetIsFront(true);
            marker->SetStyle(4);
            marker->SetColor(ZtColor(255, 0, 0, 100));
            m_baselineLines.push_back(line);
            m_baselineMarkers.push_back(marker);
        }
    }
    UpdateBaselineOverlays();
    for (ZtAuxLine* l : m_baselineLines) l->SetVisible(m_baselinesShown);
    for (ZtAuxPoint* p : m_baselineMarkers) p->SetVisible(m_baselinesShown);
    RedrawView();
}

// The baselines are drawn by the page into each view as it is painted,
// re-aimed for that view first, so they stand upright in every view.
void CTeethBiteDlg::Draw()
{
    PageScene& scene = Context();
    UpdateBaselineOverlays(scene.DrawingView());
    // Both bounds are checked, so points and overlays of different counts never index past either.
    for (size_t i = 0; i < m_baselinePoints.size() && i < m_baselineLines.size(); ++i) {
        scene.DrawAuxObject(m_baselineLines[i]);
        scene.DrawAuxObject(m_baselineMarkers[i]);
    }
}

void CTeethBiteDlg::UpdateBaselineOverlays(const ZtViewRegion* view)
{
    if (m_baselineLines.empty() || !m_upperJaw) return;
    // Without a view the active one is used. Without any view, or with a degenerate one, down
    // stays at world -z.
    const ZtViewRegion* region = view ? view : Context().ActiveView();
    ZtVector down(0, 0, -1);
    if (region) {
        // Two screen points one pixel apart vertically give the model direction that points down
        // the screen, normalised below.
        const ZtPoint a = region->ScreenToModel(QPointF(0, 0), 0), b = region->ScreenToModel(QPointF(0, 1), 0);
        ZtVector d = b - a;
        if (d.Magnitude() > 0) down = d * (1.0 / d.Magnitude());
    }
    // Each line runs h either side of its point along screen-down. A diagonal of 80 gives h=20, so
    // each line is 40 long.
    const double h = m_upperJaw->GetBBox().Diagonal() / 4;
    for (size_t i = 0; i < m_baselinePoints.size() && i < m_baselineLines.size(); ++i) {
        const ZtPoint& p = m_baselinePoints[i];
        m_baselineLines[i]->SetPoint(p - down * h, p + down * h);
        m_baselineMarkers[i]->SetPos(p);
    }
}
