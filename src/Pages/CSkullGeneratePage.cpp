/*
 * A skull-matching tool page: the constructor lays out three control groups and wires every button
 * to one member, and OnInitDialog adds the gizmo and six point markers to the scene, which
 * OnDestroy takes out again. A loaded skull is placed by principal axes onto the upper jaw's
 * frame. The jaws are never edited: one display matrix, m_jawTransform, is laid on both and grows
 * with gizmo drags and three-point matches, and autosave is off while it is set. Apply moves the
 * skull by that matrix's inverse instead. Loads, cuts and simplifications are sealed out of Ctrl+Z
 * and undone only by RevertAll.
 */
#include "CSkullGeneratePage.h"

#include <cstdio>

#include <QApplication>
#include <QGridLayout>
#include <QVBoxLayout>

#include "AutoSaveMgr.h"
#include "CButtonEx.h"
#include "ToolPageKit.h"
#include "ZtAuxFrame.h"
#include "ZtAuxObjects.h"
#include "ZtButtons.h"
#include "ZtKeyState.h"
#include "ZtLogger.h"
#include "ZtMeshSimplify.h"
#include "ZtMeshStripCut.h"
#include "ZtModel.h"
#include "ZtOpenGLRender.h"
#include "ZtReadWriteFile.h"
#include "ZtStl.h"
#include "ZtToothRef.h"
#include "ZtTransformMatrix.h"

ZT_IMPLEMENT_DYNCREATE(CSkullGeneratePage, ZtPage)

namespace fs = std::filesystem;
using namespace skullmatch;

namespace {

const char* const kAskCut = "切割后模型不能进行二次切割！是否切割？";
const char* const kMsgSimplified = "模型简化30%";
const char* const kMsgSimplifyFailed = "模型简化失败，颅骨模型未改变";
const char* const kMsgCutFailed = "切割点未能把模型分成两部分，模型未改变";
// How long the text about several features sharing one click stays up: 6000 ms, six seconds.
constexpr int kTipMilliseconds = 6000;
// Entry i colours both jaw marker i and skull marker i, so each point pair to be matched shares a
// colour.
const ZtColor kMarkerColours[3] = {{255, 0, 0, 100}, {0, 255, 0, 100}, {0, 0, 255, 100}};
const COLORREF kHot = RGB(41, 106, 168);
constexpr int kMarkerStyle = 3;

// Every page button gets a 26-pixel minimum height, so the rows line up whatever their text.
CButtonEx* Button(QWidget* parent, int id, const char* text)
{
    auto* b = new CButtonEx(parent, UINT(id), QString::fromUtf8(text));
    b->setMinimumHeight(26);
    return b;
}

}  // namespace

CSkullGeneratePage::CSkullGeneratePage()
{
    auto* column = new QVBoxLayout(GetBody());
    column->setContentsMargins(0, 0, 0, 0);

    auto* build = new GroupboxEx(QStringLiteral("模型构建"), GetBody(), ID_GROUP_BUILD);
    auto* buildRow = new QGridLayout(build);
    buildRow->addWidget(Button(build, ID_IMAGING, "影像加工"), 0, 0);
    buildRow->addWidget(Button(build, ID_LOAD, "模型载入"), 0, 1);
    column->addWidget(build);

    auto* match = new GroupboxEx(QStringLiteral("颅颌匹配"), GetBody(), ID_GROUP_MATCH);
    auto* matchGrid = new QGridLayout(match);
    matchGrid->addWidget(new CCheckEx(QStringLiteral("颅骨"), match, ID_SHOW_SKULL), 0, 0);
    matchGrid->addWidget(new CCheckEx(QStringLiteral("上牙颌"), match, ID_SHOW_UPPER), 0, 1);
    matchGrid->addWidget(new CCheckEx(QStringLiteral("下牙颌"), match, ID_SHOW_LOWER), 0, 2);
    const int features[3] = {ID_FEATURE1, ID_FEATURE2, ID_FEATURE3};
    for (int i = 0; i < 3; ++i)
    {
        // The label's digit is char('1' + i), so i = 0, 1, 2 gives 特征点1, 特征点2, 特征点3; this only
        // holds for single digits.
        CButtonEx* f = Button(match, features[i], (std::string("特征点") + char('1' + i)).c_str());
        // As auto check boxes, the feature buttons stay down until clicked again, so IsChecked
        // tells whether a click picks that feature, and several can be down together.
        f->SetButtonStyle(BS_AUTOCHECKBOX);
        matchGrid->addWidget(f, 1, i);
    }
    matchGrid->addWidget(Button(match, ID_MATCH, "匹配"), 2, 0, 1, 3);
    column->addWidget(match);

    auto* cut = new GroupboxEx(QStringLiteral("切割模型"), GetBody(), ID_GROUP_CUT);
    auto* cutGrid = new QGridLayout(cut);
    cutGrid->addWidget(new CCheckEx(QStringLiteral("体切割"), cut, ID_VOLUME_CUT), 0, 0, 1, 2);
    cutGrid->addWidget(Button(cut, ID_CUT, "切割"), 1, 0);
    cutGrid->addWidget(Button(cut, ID_CLEAR_CUT, "清空切割点"), 1, 1);
    column->addWidget(cut);
    column->addWidget(Button(GetBody(), ID_SIMPLIFY, "简化模型"));

    // Only starts the imaging program; its result enters the case only through ID_LOAD.
    SetCommandHandler(ID_IMAGING, [this] {
        Context().Launch3DModel();
    });
    SetCommandHandler(ID_LOAD, [this] { LoadSkullModel(); });
    SetCommandHandler(ID_MATCH, [this] { MatchSkullToJaws(); });
    SetCommandHandler(ID_CUT, [this] { CutSkull(); });
    SetCommandHandler(ID_CLEAR_CUT, [this] { ClearCutPoints(); });
    SetCommandHandler(ID_SIMPLIFY, [this] { SimplifySkull(); });
    // All seven toggles share one handler that recomputes every visibility from the current
    // checks, so the order of clicks does not matter.
    for (int id : {ID_SHOW_UPPER, ID_SHOW_LOWER, ID_SHOW_SKULL, ID_FEATURE1, ID_FEATURE2, ID_FEATURE3, ID_VOLUME_CUT})
        SetCommandHandler(UINT(id), [this] { UpdateSkullVisibility(); });
}

CSkullGeneratePage::~CSkullGeneratePage() = default;

// The page's objects leave the view when its window ends (the main window is
// still whole then; the object itself may go later).
void CSkullGeneratePage::OnDestroy()
{
    // The null test covers objects that were never made, as when OnInitDialog did not run.
    const auto drop = [&](ZtAuxObject* o) {
        if (o) Context().RemoveEntity(o);
    };
    for (ZtAuxPoint* m : m_jawMarkers) drop(m);
    for (ZtAuxPoint* m : m_skullMarkers) drop(m);
    drop(m_gizmo);
    for (ZtAuxPoint* m : m_cutMarkers) drop(m);
    // The pointers are cleared so nothing later reaches objects already handed back to the
    // context.
    m_jawMarkers = {};
    m_skullMarkers = {};
    m_gizmo = nullptr;
    m_cutMarkers.clear();
    // The jaws are moved only for the show: whatever closed the page, their
    // scanned coordinates come back.
    RemoveJawTransforms();
    // The working skull file goes whenever the page ends, so a later load finds one only if it has
    // been written again.
    DeleteWorkFile(WorkFolder() / kSkullFile);
    ZtPage::OnDestroy();
}

ZtModel* CSkullGeneratePage::Model() const { return Context().GetModel(); }

ZtSkull* CSkullGeneratePage::Skull() const
{
    ZtModel* m = Model();
    return m ? m->GetSkull() : nullptr;
}

ZtJaw* CSkullGeneratePage::Jaw(bool upper) const
{
    ZtModel* m = Model();
    return m ? m->GetJaw(upper) : nullptr;
}

// Only BST_CHECKED counts; an indeterminate state reads as unchecked.
bool CSkullGeneratePage::IsChecked(int id) const { return IsDlgButtonChecked(id) == BST_CHECKED; }

ZtFrame CSkullGeneratePage::UpperFrame() const
{
    const ZtJaw* upper = Jaw(true);
    return upper && upper->GetFrame().IsValid() ? upper->GetFrame() : ZtFrame();
}

void CSkullGeneratePage::Redraw()
{
    Context().Redraw(true, false);
}

BOOL CSkullGeneratePage::OnInitDialog()
{
    // The base runs first so the dialog items exist before they are styled below.
    ToolPage::OnInitDialog();
    for (int id : {ID_GROUP_BUILD, ID_GROUP_MATCH, ID_GROUP_CUT})
        if (auto* g = GetDlgItemAs<GroupboxEx>(id))
        {
            g->SetBackgroundColor(RGB(201, 201, 151), RGB(255, 255, 204));
            g->SetFontBold(1);
        }
    if (auto* g = GetDlgItemAs<GroupboxEx>(ID_GROUP_MATCH)) g->SetCurtail(false);
    for (int id : {ID_FEATURE1, ID_FEATURE2, ID_FEATURE3, ID_IMAGING, ID_LOAD, ID_MATCH})
        if (auto* b = GetDlgItemAs<CButtonEx>(id))
        {
            b->SetColorHot(kHot);
            b->SetColorPressed(kHot);
        }
    // Skull and both jaws start shown; UpdateSkullVisibility at the end applies these checks.
    for (int id : {ID_SHOW_UPPER, ID_SHOW_LOWER, ID_SHOW_SKULL}) CheckDlgButton(id, BST_CHECKED);

    // The anchor teeth and where the scans have their reference points.
    const ZtToothRefStore* refs = Context().CaseReferences();
    // The predicate is false for every tooth when the case has no reference store, so the choice
    // then rests on ChooseAnchorTeeth alone.
    m_anchors = ChooseAnchorTeeth([&](int fdi) { return refs && refs->Get(fdi) != nullptr; });
    // An anchor without a reference leaves its optional empty; that hides its marker and makes
    // MatchSkullToJaws refuse.
    for (int i = 0; i < 3; ++i)
        if (const ZtToothRef* ref = refs ? refs->Get(m_anchors[size_t(i)]) : nullptr)
            m_anchorPoints[size_t(i)] = AnchorPoint(*ref);

    HideJawParts();
    // With no skull yet, showing it and matching make no sense; UpdateSkullVisibility enables both
    // once one exists.
    if (!Skull())
    {
        EnableDlgItem(ID_SHOW_SKULL, false);
        EnableDlgItem(ID_MATCH, false);
    }
    // The gizmo starts at the upper jaw's frame with SetShown(0); a load or PlaceJawMarkers shows
    // it.
    m_gizmo = new ZtAuxFrame;
    m_gizmo->SetRefDist(20);
    m_gizmo->SetGeometry(UpperFrame());
    m_gizmo->SetShown(0);
    Context().AddEntity(m_gizmo);
    // Markers must exist before UpdateSkullVisibility, which reads them.
    CreatePointMarkers();
    UpdateSkullVisibility();
    return TRUE;
}

void CSkullGeneratePage::HideJawParts()
{
    Context().ShowJaw(true, false, false);
    Context().ShowJaw(false, false, false);
}

void CSkullGeneratePage::CreatePointMarkers()
{
    ToolPageContext& context = Context();
    for (int i = 0; i < 3; ++i)
    {
        // A missing reference point puts the marker at the default point; UpdateSkullVisibility
        // keeps that marker hidden.
        auto* marker = new ZtAuxPoint(m_anchorPoints[size_t(i)].value_or(ZtPoint()));
        marker->SetStyle(kMarkerStyle);
        marker->SetColor(kMarkerColours[i]);
        marker->SetVisible(true);
        m_jawMarkers[size_t(i)] = marker;
        context.AddEntity(marker);
    }
    for (int i = 0; i < 3; ++i)
    {
        // Skull markers stay hidden at the default point until their feature is checked and
        // picked.
        auto* marker = new ZtAuxPoint;
        marker->SetColor(kMarkerColours[i]);
        marker->SetVisible(false);
        m_skullMarkers[size_t(i)] = marker;
        context.AddEntity(marker);
    }
}

void CSkullGeneratePage::UpdateSkullVisibility()
{
    if (ZtJaw* upper = Jaw(true)) upper->SetVisible(IsChecked(ID_SHOW_UPPER));
    if (ZtJaw* lower = Jaw(false)) lower->SetVisible(IsChecked(ID_SHOW_LOWER));
    if (ZtSkull* skull = Skull())
    {
        // The controls disabled in OnInitDialog come back as soon as a skull exists, for example
        // right after a load.
        EnableDlgItem(ID_SHOW_SKULL, true);
        EnableDlgItem(ID_MATCH, true);
        skull->SetVisible(IsChecked(ID_SHOW_SKULL));
    }
    const int features[3] = {ID_FEATURE1, ID_FEATURE2, ID_FEATURE3};
    for (int i = 0; i < 3; ++i)
    {
        // A jaw marker without a reference point shows nowhere.
        const bool on = IsChecked(features[i]);
        if (m_jawMarkers[size_t(i)]) m_jawMarkers[size_t(i)]->SetVisible(on && m_anchorPoints[size_t(i)].has_value());
        if (m_skullMarkers[size_t(i)]) m_skullMarkers[size_t(i)]->SetVisible(on);
    }
    Redraw();
}

// ---------------------------------------------------------------- skull

SkullLoadUndo::SkullLoadUndo(ToolPageContext& context, int loadedId, ZtModel::Taken replaced)
    : m_context(context), m_loadedId(loadedId), m_replaced(std::move(replaced))
{
}

void SkullLoadUndo::Undo()
{
    ZtModel* model = m_context.GetModel();
    if (!model) return;
    // The skull is found by ID, so if it has already left the model there is nothing to remove.
    if (ZtEntity* loaded = model->GetEntityByID(m_loadedId))
        m_context.RemoveEntity(loaded);  // out of the model, the tree and the view
    // With no earlier skull the undo ends with none.
    if (m_replaced.Empty()) return;
    // The pointer is read before PutBack moves m_replaced's entities away.
    auto* back = dynamic_cast<ZtSkull*>(m_replaced.entities.front().second.get());
    model->PutBack(std::move(m_replaced));
    // Reset after the move, so a repeated Undo does not reuse the moved-from value.
    m_replaced = ZtModel::Taken();
    // The skull put back into the model is added to the tree and view only if it really is a
    // ZtSkull.
    if (back) m_context.AddEntity(back);
}

void CSkullGeneratePage::KeepForCancelOnly()
{
    // The page's work is no step of the user's undo: "取消" alone takes it back.
    SealUndoData();
}

void CSkullGeneratePage::LoadSkullModel()
{
    ZtModel* model = Model();
    if (!model) return;
    ToolPageContext& context = Context();
    ZtSkull* old = model->GetSkull();
    // The skull a load replaces is kept aside: a cancel brings it back in
    // place of the new one.
    const bool oldVisible = old && old->IsVisible();
    // The old skull leaves the model before the read, so the skull the read creates becomes the
    // model's skull; on failure the kept one goes back (an empty Taken when there was none).
    ZtModel::Taken kept = old ? model->TakeEntityByID(old->GetID()) : ZtModel::Taken();
    ZtReadWriteFile reader(model, 0);
    if (!reader.ReadStlSkullMesh(WorkFolder() / kSkullFile))
    {
        ZT_LOG_INFO(ztlog::Morvik(), "skull: nothing loaded from " << (WorkFolder() / kSkullFile).string() << ": "
                                                                   << reader.GetError());
        model->PutBack(std::move(kept));
    }
    else
    {
        if (old)
        {
            // The model already lacks the old skull; only its tree item still needs to go.
            context.DeleteEntityItem(old->GetID());  // the skull it replaced leaves the tree
            // The new skull is shown or hidden as the one it replaced was.
            model->GetSkull()->SetVisible(oldVisible);
        }
        // The record holds the new skull's ID and the old skull, so undoing the load swaps them
        // back.
        AddUndoData(new SkullLoadUndo(context, model->GetSkull()->GetID(), std::move(kept)));
    }
    // Read again: after a failed read this is the old skull put back, so the placing below runs on
    // it too.
    ZtSkull* skull = Skull();
    if (skull)
    {
        context.AddEntity(skull);  // into the tree and the view (the model has it already)
        // Placed onto the upper jaw by its principal axes.
        const ZtFrame upper = UpperFrame();
        ToolPageEditOptions how;
        // The frame as it is now, before the edit sets a new one, is set back after an undo.
        how.afterUndo = [skull, frame = skull->GetFrame()] { skull->SetFrame(frame); };
        RunMeshEdit(*this, *skull, ZtMeshSnapshot::Positions, [skull, upper](ZtMesh&, const ZtCancelCheck&) {
            ZtOpResult r;
            ZtFrame frame;
            // The skull's own principal-axes frame becomes its frame, and the transform to the
            // upper frame then brings that frame onto the upper jaw's frame.
            if (!frame.CreateByPCA(skull->GetPositions(), true))
            {
                r.changes = ZT_MESH_UNCHANGED;
                r.log = "skull: no principal axes; left where it was read";
                return r;
            }
            skull->SetFrame(frame);
            skull->Transform(frame.GetTransformToNewFrame(upper));
            r.changes = ZT_MESH_POSITIONS;
            return r;
        }, how);
        // The gizmo is shown at the upper jaw's unmoved frame.
        context.ShowAuxObject(m_gizmo, true);
        m_gizmo->SetGeometry(upper);
    }
    // Sealed after the load and placing, so both stay out of Ctrl+Z and only the page's cancel
    // takes them back.
    KeepForCancelOnly();
    UpdateSkullVisibility();
}

// ---------------------------------------------------------------- the mouse

void CSkullGeneratePage::PickSkullFeature(int i, const ZtPoint& at)
{
    // Indices outside 0 to 2 are ignored.
    if (i < 0 || i > 2) return;
    m_skullFeatures[size_t(i)] = at;
    // A separate flag is kept because a picked point may equal the default ZtPoint.
    m_featurePicked[size_t(i)] = true;
    if (m_skullMarkers[size_t(i)]) m_skullMarkers[size_t(i)]->SetPos(at);
}

void CSkullGeneratePage::LButtonDownCallback(UINT flags, const QPoint& point)
{
    (void)flags;
    // One surface point serves the feature picks, the cut points and nothing else.
    const ZtPoint at = Context().MapScreenPointToSurface(point);
    const int features[3] = {ID_FEATURE1, ID_FEATURE2, ID_FEATURE3};
    const std::array<bool, 3> down = {IsChecked(features[0]), IsChecked(features[1]), IsChecked(features[2])};
    // Every checked feature takes the same point, and coincident points later make MatchTransform
    // refuse.
    for (int i = 0; i < 3; ++i)
        if (down[size_t(i)]) PickSkullFeature(i, at);
    // Every feature whose button is down takes the click: said as the
    // button comes up (a tip shown at the press goes with the release).
    m_sharedClick = SharedClickText(down);
    // In cut mode each click adds a visible marker and a point to the cut rows; ClearCutPoints
    // removes both.
    if (IsChecked(ID_VOLUME_CUT))
    {
        auto* marker = new ZtAuxPoint(at);
        marker->SetStyle(kMarkerStyle);
        marker->SetColor(ZtColor(255, 0, 0, 100));
        marker->SetVisible(true);
        Context().AddEntity(marker);
        m_rows.Add(at);
        m_cutMarkers.push_back(marker);
    }
    // A drag starts only from a press on the gizmo and lasts until the release clears the flag.
    if (m_gizmo && m_gizmo->HitTest(point.x(), point.y())) m_dragArmed = true;
    // The first drag step is measured from the press point.
    m_lastPoint = point;
    Redraw();
}

void CSkullGeneratePage::MouseMoveCallback(UINT flags, const QPoint& point)
{
    // Outside a gizmo drag the pointer is still tracked, so the next drag step starts from where
    // it really is.
    if (!m_gizmo || !m_gizmo->IsVisible() || !m_dragArmed || !ZtKeyState::IsPressed(flags, MK_LBUTTON))
    {
        m_lastPoint = point;
        return;
    }
    m_moved = true;
    const ZtMatrix step = m_gizmo->Transform(m_lastPoint, point, ZtKeyState::IsPressed(flags, MK_SHIFT),
                                             ZtKeyState::IsPressed(flags, MK_CONTROL));
    m_lastPoint = point;
    // A step the gizmo reports as identity changes nothing and is skipped.
    if (step.IsIdentity()) return;
    // The pivot is the upper frame's origin as currently shown: if the jaws are shifted by (10, 0,
    // 0) from an origin at (0, 0, 0), the step turns about (10, 0, 0) and the shown origin stays
    // put.
    const ZtPoint o = m_jawTransform * UpperFrame().GetOrigin();
    // The step goes on the left, so it acts in world coordinates after the transform already
    // there.
    SetJawTransform(TurnAbout(step, o) * m_jawTransform);
    PlaceJawMarkers();
}

void CSkullGeneratePage::LButtonUpCallback(UINT, const QPoint&)
{
    // Moves only set marker and gizmo positions; the release places them once more and redraws.
    PlaceJawMarkers();
    Redraw();
    // The tip appears only if the press set several features to one point.
    if (!m_sharedClick.empty()) Context().ShowPageTip(m_sharedClick, kTipMilliseconds);
    m_sharedClick.clear();
    // The drag ends with the release; the next drag needs a fresh press on the gizmo.
    m_dragArmed = false;
    m_moved = false;
}

void CSkullGeneratePage::PlaceJawMarkers()
{
    if (!Skull()) return;
    const ZtJaw* upper = Jaw(true);
    const ZtJaw* lower = Jaw(false);
    // With both jaws hidden the gizmo goes too and the jaw markers keep their last positions.
    const bool anyShown = (upper && upper->IsVisible()) || (lower && lower->IsVisible());
    if (!anyShown)
    {
        Context().ShowAuxObject(m_gizmo, false);
        return;
    }
    // The gizmo follows the jaws' shown frame, the upper frame moved by the display transform.
    ZtFrame frame = UpperFrame();
    frame.Transform(m_jawTransform);
    m_gizmo->SetGeometry(frame);
    Context().ShowAuxObject(m_gizmo, true);
    // Markers whose anchor has no reference point are not moved.
    for (int i = 0; i < 3; ++i)
        if (m_anchorPoints[size_t(i)] && m_jawMarkers[size_t(i)])
            m_jawMarkers[size_t(i)]->SetPos(m_jawTransform * *m_anchorPoints[size_t(i)]);
}

// ---------------------------------------------------------------- jaws shown moved

void CSkullGeneratePage::SetJawTransform(const ZtMatrix& m)
{
    m_jawTransform = m;
    // The flag pairs this one disabling with the re-enabling in RemoveJawTransforms, however many
    // times the transform changes.
    if (!m_displaced)
    {
        // The case is not autosaved while its jaws are shown out of place.
        Context().AutoSave().SetEnabled(false);
        m_displaced = true;
    }
    // Both jaws get the same matrix, so they keep their bite while shown moved.
    if (ZtJaw* upper = Jaw(true)) ZtTransformMatrix::Update(upper, m_jawTransform);
    if (ZtJaw* lower = Jaw(false)) ZtTransformMatrix::Update(lower, m_jawTransform);
}

void CSkullGeneratePage::RemoveJawTransforms()
{
    // Runs whether or not a transform was ever set; autosave is touched only when the jaws were
    // displaced.
    if (ZtJaw* lower = Jaw(false)) ZtTransformMatrix::Remove(lower);
    if (ZtJaw* upper = Jaw(true)) ZtTransformMatrix::Remove(upper);
    if (m_displaced)
    {
        Context().AutoSave().SetEnabled(true);
        m_displaced = false;
    }
}

bool CSkullGeneratePage::MatchSkullToJaws()
{
    // An anchor tooth without its reference point, or points never picked,
    // would match against the origin: the technician is told which.
    const std::array<bool, 3> hasPoint = {m_anchorPoints[0].has_value(), m_anchorPoints[1].has_value(),
                                          m_anchorPoints[2].has_value()};
    // Missing references are reported first, then unpicked features; either way nothing moves.
    if (const std::string missing = MissingAnchorsText(m_anchors, hasPoint); !missing.empty())
    {
        Context().ShowInfo(missing);
        return false;
    }
    if (const std::string notPicked = FeaturesNotPickedText(m_featurePicked); !notPicked.empty())
    {
        Context().ShowInfo(notPicked);
        return false;
    }
    std::array<ZtPoint, 3> jaw, skull;
    for (int i = 0; i < 3; ++i)
    {
        // Jaw marker positions already include the display transform, so the match is computed
        // from the jaws as shown.
        jaw[size_t(i)] = m_jawMarkers[size_t(i)] ? m_jawMarkers[size_t(i)]->GetPos() : ZtPoint();
        skull[size_t(i)] = m_skullMarkers[size_t(i)] ? m_skullMarkers[size_t(i)]->GetPos() : ZtPoint();
    }
    // The result maps the shown jaw points onto the skull points; it is empty when the three
    // points fix no transform.
    const auto t = MatchTransform(jaw, skull);
    if (!t)
    {
        // Points on one another (several feature buttons down for one click)
        // or on one line fix no turn: the user is told which, nothing moves.
        const std::string why = UnmatchablePointsText(jaw, m_anchors, skull);
        ZT_LOG_INFO(ztlog::Morvik(), "skull match refused: " << why);
        Context().ShowInfo(why);
        return false;
    }
    // Composed onto the current transform, since the jaw points it was computed from were already
    // moved by it.
    SetJawTransform(*t * m_jawTransform);
    Redraw();
    return true;
}

// ---------------------------------------------------------------- cut and simplification

void CSkullGeneratePage::DeleteWorkFile(const fs::path& file)
{
    std::error_code ec;
    // The error_code overloads keep file errors from throwing; an absent file returns without a
    // line.
    if (!fs::exists(file, ec)) return;
    const bool removed = fs::remove(file, ec);
    if (removed)
        std::printf("DeleteFile -> %d\n", 1);
    else
        std::printf("DeleteFile fail(%d)\n", ec.value());
    std::fflush(stdout);
}

bool CSkullGeneratePage::CutSkull()
{
    ZtSkull* skull = Skull();
    // Without a skull or with an empty first row there is nothing to cut and the skull is left
    // alone.
    if (!skull || m_rows.Row1().empty()) return false;
    PushOut(m_rows.Row1());
    PushOut(m_rows.Row2());
    // Refusing the question returns false with the mesh untouched.
    if (!Context().Ask(kAskCut, PageQuestion::OkCancel)) return false;
    ZtMeshStripCutOptions options{m_rows.Row1(), m_rows.Row2()};
    // The two parts go through the working folder as "one.stl" and
    // "other.stl"; the first comes back as the skull.
    const fs::path one = WorkFolder() / kCutPartFile, other = WorkFolder() / kCutOtherFile;
    const ToolPageEditResult edit = RunMeshEdit(*this, *skull, ZtMeshSnapshot::Geometry,
                                                [&](ZtMesh& mesh, const ZtCancelCheck&) -> ZtOpResult {
                                                    // The cut leaves one part in mesh and the other in
                                                    // result.other; a failed cut returns its own result
                                                    // unchanged.
                                                    ZtMeshStripCutResult result = ZtMeshStripCut(mesh, options);
                                                    ZtOpResult out = result;
                                                    if (!result.IsOk()) return out;
                                                    std::string error;
                                                    ZtMesh back;
                                                    bool ok = mesh.SaveAsStlFile(one, &error) &&
                                                              result.other.SaveAsStlFile(other, &error);
                                                    if (ok)
                                                    {
                                                        // The part saved as one.stl is read back into a
                                                        // fresh mesh, and that mesh becomes the skull; a
                                                        // failed save or read marks the edit failed and
                                                        // unchanged.
                                                        const ZtStlReadResult read = ztstl::Read(one, back);
                                                        ok = read.Ok();
                                                        if (!ok) error = read.message;
                                                    }
                                                    if (!ok)
                                                    {
                                                        out.status = ZtOpStatus::Failed;
                                                        out.changes = ZT_MESH_UNCHANGED;
                                                        out.log = "skull cut: " + error;
                                                        return out;
                                                    }
                                                    // Cleared first, so nothing of the old skull's data
                                                    // survives beside the copied geometry.
                                                    skull->ClearData();
                                                    skull->CopyGeometry(back);
                                                    out.changes = ZT_MESH_FACES;
                                                    // Cleared because the skull's faces now all come
                                                    // from the file read back.
                                                    out.faceSource.clear();
                                                    return out;
                                                });
    // Both working files go whatever the outcome; DeleteWorkFile is silent for a file never
    // written.
    DeleteWorkFile(one);
    DeleteWorkFile(other);
    KeepForCancelOnly();
    // A failed cut leaves the skull as it was and says so.
    if (!edit.Succeeded()) Context().ShowWarn(kMsgCutFailed);
    return edit.Succeeded();
}

void CSkullGeneratePage::ClearCutPoints()
{
    for (ZtAuxPoint* m : m_cutMarkers) Context().RemoveEntity(m);
    m_cutMarkers.clear();
    m_rows.Clear();
    Redraw();
}

bool CSkullGeneratePage::SimplifySkull()
{
    ZtSkull* skull = Skull();
    if (!skull) return false;
    const ToolPageEditResult edit =
        RunMeshEdit(*this, *skull, ZtMeshSnapshot::Geometry, [](ZtMesh& mesh, const ZtCancelCheck&) -> ZtOpResult {
            ZtMeshSimplifyOptions options;
            // The keep ratio comes from the rules' kSimplifyKeep, narrowed to float for the
            // options.
            options.keepRatio = float(kSimplifyKeep);
            return ZtMeshSimplify(mesh, options);
        });
    KeepForCancelOnly();
    // The simplification is told in the plain box; its failure is a warning.
    if (edit.Succeeded())
        Context().Tell(PageMessageKind::Plain, kMsgSimplified);
    else
        Context().ShowWarn(kMsgSimplifyFailed);
    return edit.Succeeded();
}

// ---------------------------------------------------------------- ending

void CSkullGeneratePage::Apply()
{
    if (ZtSkull* skull = Skull())
    {
        // The skull takes the inverse of what was shown on the jaws, so it keeps its place
        // relative to the unmoved jaws: jaws shown shifted +5 in x means the skull moves −5 in x.
        ZtMatrix inverse = m_jawTransform;
        // If the matrix cannot be inverted the skull is not moved, though it is still hidden and
        // the jaws reset.
        if (inverse.Inverse())
        {
            ToolPageEditOptions how;
            how.afterUndo = [skull, frame = skull->GetFrame()] { skull->SetFrame(frame); };
            RunMeshEdit(*this, *skull, ZtMeshSnapshot::Positions, [skull, inverse](ZtMesh&, const ZtCancelCheck&) {
                skull->Transform(inverse);  // its frame too
                ZtOpResult r;
                r.changes = ZT_MESH_POSITIONS;
                return r;
            }, how);
        }
        // The skull leaves the view after applying, whether or not it was moved.
        skull->SetVisible(false);
    }
    // Reset to identity so marker and gizmo placing afterwards use the scanned coordinates.
    RemoveJawTransforms();
    m_jawTransform.SetIdentity();
}

void CSkullGeneratePage::RevertAll()
{
    // The skull hidden and the jaws back where the scans have them; then
    // the page's sealed records (Cancel undoes them after this) give the
    // skull back as the page found it: its cuts, thinning and placing undone,
    // a loaded skull gone (the one it replaced back).
    RevertUndoUntilEmpty();
    if (ZtSkull* skull = Skull()) skull->SetVisible(false);
    RemoveJawTransforms();
    m_jawTransform.SetIdentity();
}

// Before a save the jaws go back where the scans have them.
bool CSkullGeneratePage::AboutToSave(bool forSave)
{
    // Only a real save with jaws shown moved needs anything; the save then always goes ahead.
    if (!forSave || !m_displaced) return true;
    RemoveJawTransforms();
    m_jawTransform.SetIdentity();
    // The gizmo and jaw markers follow the jaws back; matches and drags done so far are lost to
    // the view.
    PlaceJawMarkers();
    return true;
}

