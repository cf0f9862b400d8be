/*
 * Runs the jaw-trimming page, which offers three tools on the working jaw: a plane cut, a
 * closed-curve split, and a line selection of triangles. The tool's picks live in a JawTrimState
 * that the page shares with JawTailorUndoData records. Each click step pushes a snapshot of the
 * picks, and undoing it restores them and calls ShowPicks through the state's changed hook. A
 * delete builds a mesh operation for the current tool and runs it through RunMeshEdit, optionally
 * keeping only the largest connected part. Switching tools seals the undo stack so the old tool's
 * step records are dropped. Overlays are added to the scene in OnInitDialog and removed in
 * OnDestroy, but only while the view still lives.
 */
#include "JawTailorDlg.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <numeric>
#include <tuple>

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "CButtonEx.h"
#include "NerithAlgo.h"
#include "ZtButtons.h"
#include "ZtMeshRefresh.h"
#include "ZtModel.h"
#include "ZtNurbsCurve.h"
#include "ZtOpenGLSelect.h"
#include "ZtOpenGLRender.h"
#include "ZtParameterData.h"
#include "ZtRenderStatus.h"
#include "ZtAuxRender.h"
#include "ZtToothRefGeometry.h"

ZT_IMPLEMENT_DYNCREATE(JawTailorDlg, ZtPage)

namespace {

// One arrow step moves the plane by this much along its normal.
constexpr double kOffsetStep = 0.1;  // millimetres per step of 1432
constexpr double kArrowLength = 5.0;

const ZtColor kHoverColor(255, 0, 0, 100);
const ZtColor kPlanePointColor(0, 0, 0, 100);
const ZtColor kPlaneColor(255, 255, 0, 100);
const ZtColor kArrowColor(255, 0, 0, 0);
const ZtColor kFirstCurvePointColor(0, 255, 0, 100);
const ZtColor kCurvePointColor(255, 0, 0, 100);
const ZtColor kCurveColor(255, 0, 0, 100);
const ZtColor kLineBandColor(200, 0, 0, 100);
const ZtColor kSelectionColor(255, 0, 0, 100);
const ZtColor kSelectedPartColor(255, 0, 0, 100);
const ZtColor kOtherPartColor(170, 200, 230, 100);
const ZtColor kCutAwayColor(255, 0, 0, 100);

// An edit that takes only digits from the keyboard; text set by the program
// may hold anything.
class DigitsEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        const QString t = e->text();
        // Printable non-digit keys are swallowed unless Ctrl is held, so Ctrl+V still pastes. A
        // typed "-" or "." is dropped, so negative or fractional offsets come only from the arrows
        // or from pasted text.
        if (!t.isEmpty() && t.at(0).isPrint() && !t.at(0).isDigit() && !(e->modifiers() & Qt::ControlModifier))
        {
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
};

// The up-down control: its arrows (and the arrow keys while it has the focus)
// step by one, -1 for up as a Windows up-down control reports it; a change
// of the style tells the page to write its number again.
class UpDownCtrl : public QWidget
{
public:
    UpDownCtrl(QWidget* parent, std::function<void(int)> step, std::function<void()> restyled)
        : QWidget(parent), m_step(std::move(step)), m_restyled(std::move(restyled))
    {
        setFocusPolicy(Qt::StrongFocus);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Up reports -1 and down reports +1; OnOffsetStep turns -1 into a positive step.
        for (auto [name, arrow, delta] : {std::tuple{"up", Qt::UpArrow, -1}, std::tuple{"down", Qt::DownArrow, 1}})
        {
            auto* b = new QToolButton(this);
            b->setObjectName(QString::fromLatin1(name));
            b->setArrowType(arrow);
            // While held, a button keeps emitting clicked, so the plane moves step after step.
            b->setAutoRepeat(true);
            b->setFixedSize(18, 12);
            const int d = delta;
            connect(b, &QToolButton::clicked, this, [this, d] { m_step(d); });
            layout->addWidget(b);
        }
    }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Up)
            m_step(-1);
        else if (e->key() == Qt::Key_Down)
            m_step(1);
        else
            QWidget::keyPressEvent(e);
    }
    void changeEvent(QEvent* e) override
    {
        if (e->type() == QEvent::StyleChange) m_restyled();
        QWidget::changeEvent(e);
    }

private:
    std::function<void(int)> m_step;
    std::function<void()> m_restyled;
};

// An id of 0 leaves the label without a control id.
QWidget* Labelled(QWidget* parent, const char* text, UINT id = 0)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    if (id) ZtCtrl::SetId(label, int(id));
    return label;
}

// The plane-tool controls, shown and hidden together (1413 stays).
constexpr UINT kPlaneControls[] = {JawTailorDlg::IDC_POINT1, JawTailorDlg::IDC_POINT2, JawTailorDlg::IDC_POINT3,
                                   JawTailorDlg::IDC_ALIGN,  JawTailorDlg::IDC_OFFSET_LABEL, JawTailorDlg::IDC_OFFSET,
                                   JawTailorDlg::IDC_OFFSET_STEP, JawTailorDlg::IDC_SIDE};

}  // namespace

// ---------------------------------------------------------------- the algorithm library's mesh

void JawTailorDlg::ToAlgoMesh(const ZtMesh* source, Nerith::Mesh* target)
{
    if (!source || !target) return;
    target->ClearAdjTriPerVer();
    target->ClearAdjVerPerVer();
    // Point i is vertex i and triangle j face j (with its style), all at once.
    target->Assign(*source);
    target->CalBoundingBox();
    target->CalcMeshNormal();
}

void JawTailorDlg::FromAlgoMesh(Nerith::Mesh* source, ZtMesh* target)
{
    if (!source || !target) return;
    // The target's geometry is replaced wholesale by the algorithm mesh's data.
    target->CopyGeometry(source->Data());
}

std::vector<QPoint> JawTailorDlg::LineSamples(const QPoint& press, const QPoint& release)
{
    std::vector<QPoint> out;
    const auto column = [&out](int x, int y) {
        out.emplace_back(x, y);
        // Each sample column is the line point plus five pixels above and five below, 11 samples
        // per step.
        for (int d = 1; d <= 5; ++d) out.emplace_back(x, y + d);
        for (int d = 1; d <= 5; ++d) out.emplace_back(x, y - d);
    };
    const int x1 = press.x(), y1 = press.y(), x2 = release.x(), y2 = release.y();
    if (x1 == x2)
    {
        for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) column(x1, y);
        return out;
    }
    // One column per x between the ends, with y taken on the line and truncated. For example,
    // (0,0) to (4,2) has slope 0.5 and gives y = 0, 0, 1, 1, 2: 55 samples. A vertical line steps
    // y instead. Repeated samples are harmless because LineRelease adds each triangle only once.
    const double slope = double(y2 - y1) / double(x2 - x1);
    for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x)
        column(x, int(std::trunc(slope * double(x - x1) + double(y1))));
    return out;
}

std::vector<int> JawTailorDlg::FacesThePlaneCutRemoves(const ZtMesh& mesh, const ZtPoint& point,
                                                       const ZtVector& normal, int side)
{
    std::vector<int> faces;
    // SIDE_DOWN removes faces whose centroid lies on the normal's side, and SIDE_UP removes those
    // on the other side. The test is strict, so a centroid exactly on the plane is kept. For
    // example, with normal (0,0,1) through z = 0, a centroid at z = 2 is removed for down.
    const double sign = side == SIDE_DOWN ? 1.0 : -1.0;  // the side taken away
    for (int f = 0; f < mesh.GetFaceCount(); ++f)
    {
        const auto& t = mesh.GetFaceVtx(f);
        const ZtPoint middle((mesh.GetPos(t[0]).ToVector() + mesh.GetPos(t[1]).ToVector() + mesh.GetPos(t[2]).ToVector()) *
                             (1.0 / 3.0));
        if (sign * ((middle - point) % normal) > 0) faces.push_back(f);
    }
    return faces;
}

QString JawTailorDlg::CutSideHint(int side)
{
    return side == SIDE_DOWN ? QStringLiteral("删除操作将删除红色部分（箭头所指一侧），保留平面另一侧")
                             : QStringLiteral("删除操作将删除红色部分（箭头反方向一侧），保留箭头所指一侧");
}

// ---------------------------------------------------------------- life

JawTailorDlg::JawTailorDlg() : m_trim(std::make_shared<JawTrimState>())
{
    // A step's undo puts its picks back; the page shows them.
    m_trim->changed = [this] { ShowPicks(); };
    m_hoverMarker.SetColor(kHoverColor);
    m_hoverMarker.SetVisible(false);
    SetButtonType(BUTTON_UNDO | BUTTON_FINISH | BUTTON_CANCEL);
}

// OnDestroy may run before this as well. After its first run, m_planeDisplay is null, so the scene
// is not touched again.
JawTailorDlg::~JawTailorDlg() { OnDestroy(); }

void JawTailorDlg::OnDestroy()
{
    // Undo records hold m_trim too and can outlive the page, so the hook into this page is cut
    // first.
    m_trim->changed = nullptr;  // the page shows nothing any more
    // When the 3D view went first (the main window closing), the overlays
    // went with it and the case is going: nothing is left to tidy.
    if (m_planeDisplay && SceneAlive())
    {
        for (ZtAuxObject* o : std::initializer_list<ZtAuxObject*>{m_planeDisplay, m_arrow, m_selectionBand,
                                                                  m_rubberBand, m_partA, m_partB, m_selectionMesh,
                                                                  m_cutPreview, m_curveDisplay})
            RemoveFromScene(o);
        // The pick markers and labels go through RemoveFromScene, which deletes them. Both jaws
        // are then shown again.
        ClearPickedPoints();
        if (ZtModel* model = Model())
            for (ZtJaw* jaw : model->GetJaws()) jaw->SetVisible(true);
    }
    // The pointers are cleared in every case: either removal deleted the overlays or they went
    // with the view.
    m_planeDisplay = nullptr;
    m_arrow = nullptr;
    m_selectionBand = nullptr;
    m_rubberBand = nullptr;
    m_partA = m_partB = m_selectionMesh = m_cutPreview = nullptr;
    m_curveDisplay = nullptr;
    m_points.clear();
    m_labels.clear();
    Picks().selected.clear();
    Picks().curveVertices.clear();
    m_segments.clear();
    m_curvePolygon.clear();
}

BOOL JawTailorDlg::OnInitDialog()
{
    ToolPage::OnInitDialog();
    BuildControls();
    // m_hadView records whether a view existed at all, so SceneAlive can tell "never had a view"
    // from "the view has gone".
    m_view = Context().ViewLifetime();
    m_hadView = !m_view.isNull();
    ZtModel* model = Model();
    // The jaws' parameter data go: they are made again after each delete.
    // Dropping them is cheap, so it is done here, on this thread.
    if (model)
        for (ZtJaw* jaw : model->GetJaws()) ZtDropJawParameters(*jaw);

    // Page defaults: the plane tool, the up side, keep-largest on, and the point radios disabled
    // until points are picked.
    auto* tool = GetDlgItemAs<QComboBox>(IDC_TOOL);
    tool->setCurrentIndex(0);
    GetDlgItemAs<QComboBox>(IDC_SIDE)->setCurrentIndex(SIDE_UP);
    CheckDlgButton(IDC_KEEP_LARGEST, BST_CHECKED);
    for (UINT id : {IDC_POINT1, IDC_POINT2, IDC_POINT3}) EnableDlgItem(int(id), false);

    // The overlays of the page.
    m_selectionBand = new ZtAuxPolyline;
    m_selectionBand->SetType(AUX_POLYLINE_TYPED);
    m_selectionBand->SetVisible(false);
    m_planeDisplay = new ZtAuxPlane;
    m_planeDisplay->SetVisible(true);
    m_planeDisplay->SetColor(kPlaneColor);
    const ZtBBox box = model ? model->GetBBox() : ZtBBox();
    // The plane starts through the model's box centre with normal +z, or at the origin when there
    // is no model or the box is invalid.
    m_plane.Set(box.IsValid() ? box.Center() : ZtPoint(), ZtVector(0, 0, 1));
    m_planeDisplay->Set(box, m_plane);
    m_arrow = new ZtAuxArrow;
    m_arrow->SetVisible(true);
    m_arrow->SetColor(kArrowColor);
    PlaceArrow(m_plane.Normal());
    m_rubberBand = new ZtAuxLine;
    m_rubberBand->SetVisible(false);
    m_rubberBand->SetColor(kArrowColor);
    m_rubberBand->SetWidth(1);
    m_curveDisplay = new ZtAuxCurve;
    m_curveDisplay->SetColor(kCurveColor);
    m_curveDisplay->SetVisible(true);
    AddToScene(m_curveDisplay);
    m_partA = new ZtAuxMesh;
    m_partB = new ZtAuxMesh;
    m_selectionMesh = new ZtAuxMesh;
    m_cutPreview = new ZtAuxMesh;
    m_cutPreview->SetColor(kCutAwayColor);
    // The part, selection and preview meshes stay hidden until a tool fills them.
    for (ZtAuxMesh* m : {m_partA, m_partB, m_selectionMesh, m_cutPreview}) m->SetVisible(false);
    for (ZtAuxObject* o : std::initializer_list<ZtAuxObject*>{m_selectionBand, m_planeDisplay, m_arrow, m_rubberBand,
                                                              m_partA, m_partB, m_selectionMesh, m_cutPreview})
        AddToScene(o);

    // InitJawRadios sets Picks().upper first. SetWorkingJaw then sees no change of jaw and keeps
    // the selection.
    InitJawRadios();
    SetWorkingJaw(Picks().upper);
    return TRUE;
}

void JawTailorDlg::BuildControls()
{
    QWidget* body = GetBody();
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* jaws = new QHBoxLayout;
    auto* upper = new CRadioEx(QStringLiteral("上牙颌"), body, IDC_UPPER, true);
    auto* lower = new CRadioEx(QStringLiteral("下牙颌"), body, IDC_LOWER);
    jaws->addWidget(upper);
    jaws->addWidget(lower);
    layout->addLayout(jaws);

    auto* toolRow = new QHBoxLayout;
    toolRow->addWidget(Labelled(body, "裁剪工具", IDC_TOOL_LABEL));
    auto* tool = new QComboBox(body);
    ZtCtrl::SetId(tool, int(IDC_TOOL));
    tool->addItems({QStringLiteral("用平面进行裁剪"), QStringLiteral("使用曲线修剪"), QStringLiteral("直线选择工具")});
    toolRow->addWidget(tool, 1);
    layout->addLayout(toolRow);

    auto* group = new GroupboxEx(QString(), body);
    group->setObjectName(QStringLiteral("planeGroup"));
    auto* g = new QGridLayout(group);
    const char* pointNames[] = {"第一个点", "第二个点", "第三个点"};
    for (int i = 0; i < 3; ++i)
        g->addWidget(new CRadioEx(QString::fromUtf8(pointNames[i]), group, IDC_POINT1 + UINT(i), i == 0), 0, i);
    g->addWidget(new CButtonEx(group, IDC_ALIGN, QStringLiteral("对齐")), 1, 0);
    g->addWidget(Labelled(group, "位置度", IDC_OFFSET_LABEL), 2, 0);
    auto* offset = new DigitsEdit(group);
    ZtCtrl::SetId(offset, int(IDC_OFFSET));
    g->addWidget(offset, 2, 1);
    auto* step = new UpDownCtrl(
        group, [this](int delta) { OnOffsetStep(delta); }, [this] { OnOffsetReformat(); });
    ZtCtrl::SetId(step, int(IDC_OFFSET_STEP));
    g->addWidget(step, 2, 2);
    auto* side = new QComboBox(group);
    ZtCtrl::SetId(side, int(IDC_SIDE));
    side->addItems({QStringLiteral("向上"), QStringLiteral("向下")});
    g->addWidget(side, 3, 0, 1, 3);
    auto* hint = new QLabel(CutSideHint(SIDE_UP), group);
    hint->setObjectName(QStringLiteral("cutSideHint"));
    hint->setWordWrap(true);
    g->addWidget(hint, 4, 0, 1, 3);
    layout->addWidget(group);

    layout->addWidget(new CCheckEx(QStringLiteral("保留最大连通域网格"), body, IDC_KEEP_LARGEST));

    auto* curveRow = new QHBoxLayout;
    curveRow->addWidget(new CButtonEx(body, IDC_SPLIT, QStringLiteral("选中区域")));
    curveRow->addWidget(new CButtonEx(body, IDC_SWAP, QStringLiteral("反选")));
    curveRow->addWidget(new CRadioEx(QStringLiteral("选择可见"), body, IDC_SELECT_VISIBLE, true));
    curveRow->addWidget(new CRadioEx(QStringLiteral("选择贯通"), body, IDC_SELECT_THROUGH));
    layout->addLayout(curveRow);
    layout->addWidget(new CButtonEx(body, IDC_CANCEL_SELECTION, QStringLiteral("取消选中")));
    layout->addWidget(new CButtonEx(body, IDC_DELETE, QStringLiteral("删除操作")));
    layout->addStretch(1);
    for (UINT id : {IDC_ALIGN, IDC_SPLIT, IDC_SWAP, IDC_CANCEL_SELECTION, IDC_DELETE})
        GetDlgItem(int(id))->setMinimumHeight(26);

    SetCommandHandler(IDC_UPPER, [this] {
        // Each jaw radio acts only when it changes the working jaw.
        if (!Picks().upper) SetWorkingJaw(true);
    });
    SetCommandHandler(IDC_LOWER, [this] {
        if (Picks().upper) SetWorkingJaw(false);
    });
    QObject::connect(tool, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) { OnToolChange(); });
    QObject::connect(side, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) {
        // A change of side changes which faces the cut would remove, so the red preview and the
        // hint follow it.
        ShowCutPreview();
        Redraw();
    });
    // Choosing a point radio picks which slot the next plane click fills or replaces.
    for (int i = 0; i < 3; ++i) SetCommandHandler(IDC_POINT1 + UINT(i), [this, i] { OnPointRadio(i); });
    SetCommandHandler(IDC_ALIGN, [this] { OnAlign(); });
    SetCommandHandler(IDC_DELETE, [this] { OnDelete(); });
    SetCommandHandler(IDC_SPLIT, [this] { OnSplit(); });
    SetCommandHandler(IDC_SWAP, [this] { OnSwap(); });
    SetCommandHandler(IDC_CANCEL_SELECTION, [this] { OnCancelSelection(); });
}

void JawTailorDlg::InitJawRadios()
{
    ZtModel* model = Model();
    ZtJaw* upper = model ? model->GetJaw(true) : nullptr;
    ZtJaw* lower = model ? model->GetJaw(false) : nullptr;
    // A jaw the case lacks cannot be chosen.
    EnableDlgItem(IDC_UPPER, upper != nullptr);
    EnableDlgItem(IDC_LOWER, lower != nullptr);
    // With both jaws present, the upper one is checked and shown and the lower one hidden; with
    // only one, that one is.
    if (upper)
    {
        CheckRadioButton(IDC_LOWER, IDC_UPPER, IDC_UPPER);
        upper->SetVisible(true);
    }
    if (lower)
    {
        if (upper)
            lower->SetVisible(false);
        else
        {
            CheckRadioButton(IDC_LOWER, IDC_UPPER, IDC_LOWER);
            lower->SetVisible(true);
        }
    }
    ShowPlaneControls(true);
    // The page opens on the plane tool, so the curve and line controls start hidden.
    for (UINT id : {IDC_SPLIT, IDC_SWAP, IDC_CANCEL_SELECTION, IDC_SELECT_THROUGH}) ShowDlgItem(int(id), false);
    CheckRadioButton(IDC_SELECT_VISIBLE, IDC_SELECT_THROUGH, IDC_SELECT_VISIBLE);
    ShowDlgItem(IDC_SELECT_VISIBLE, false);
    // upper stays true when the case has no jaw at all. For example, a case with only a lower jaw
    // gives false.
    Picks().upper = upper != nullptr || lower == nullptr;
}

void JawTailorDlg::ShowPlaneControls(bool show)
{
    for (UINT id : kPlaneControls) ShowDlgItem(int(id), show);
    if (QWidget* group = findChild<QWidget*>(QStringLiteral("planeGroup"))) group->setVisible(show);
}

void JawTailorDlg::RevertAll()
{
    ToolPage::RevertAll();
}

// ---------------------------------------------------------------- helpers

ZtModel* JawTailorDlg::Model() const { return Context().GetModel(); }

ZtJaw* JawTailorDlg::GetWorkingJaw() const
{
    ZtModel* model = Model();
    // Null when there is no model or the case lacks the chosen jaw.
    return model ? model->GetJaw(Picks().upper) : nullptr;
}

// Without a view the context keeps what it is given until it is removed.
bool JawTailorDlg::SceneAlive() const { return !m_hadView || !m_view.isNull(); }

void JawTailorDlg::AddToScene(ZtAuxObject* object)
{
    if (object && SceneAlive()) Context().AddEntity(object);
}

// The overlay renderer owns what was added: removing deletes it.
void JawTailorDlg::RemoveFromScene(ZtAuxObject* object)
{
    if (object && SceneAlive()) Context().RemoveEntity(object);
}

void JawTailorDlg::Redraw()
{
    Context().Redraw(true, false);
}

void JawTailorDlg::PlaceArrow(const ZtVector& normal)
{
    if (!m_planeDisplay || !m_arrow) return;
    ZtPoint c;
    ZtVector u, v;
    m_planeDisplay->Get(c, u, v);
    // The arrow starts halfway along u and v from the point the display reports, and points along
    // the normal for kArrowLength.
    const ZtPoint start = c + u * 0.5 + v * 0.5;
    m_arrow->SetPoint(start, start + normal.Normalized() * kArrowLength);
}

void JawTailorDlg::ShowPlaneAt(double offset)
{
    // The offset is measured from m_plane, which does not change here, so offsets are absolute
    // rather than cumulative. For example, 0.3 then 0.2 leaves the plane at 0.2 from its base.
    m_offset = offset;
    const ZtVector n = m_plane.Normal();
    const ZtPlane moved(m_plane.Point() + n * offset, n);
    ZtModel* model = Model();
    m_planeDisplay->Set(model ? model->GetBBox() : ZtBBox(), moved);
    PlaceArrow(n);
    ShowCutPreview();
}

void JawTailorDlg::ShowCutPreview()
{
    if (!m_cutPreview) return;
    const auto* sideBox = GetDlgItemAs<QComboBox>(IDC_SIDE);
    const int side = sideBox ? sideBox->currentIndex() : SIDE_UP;
    if (auto* hint = findChild<QLabel*>(QStringLiteral("cutSideHint"))) hint->setText(CutSideHint(side));
    ZtMesh& shown = m_cutPreview->GetMesh();
    const ZtJaw* jaw = GetWorkingJaw();
    // The preview exists only for the plane tool with a working jaw. In every other case it is
    // emptied and hidden.
    if (Picks().tool != TOOL_PLANE || !jaw || !m_planeDisplay)
    {
        shown.ClearData();
        m_cutPreview->SetVisible(false);
        return;
    }
    // The plane where its display stands, as the delete cuts.
    ZtPoint corner;
    ZtVector u, v;
    m_planeDisplay->Get(corner, u, v);
    // The displayed plane is used, so the offset is included, exactly as OnDelete reads it.
    const std::vector<int> faces = FacesThePlaneCutRemoves(*jaw, corner, m_planeDisplay->Normal(), side);
    std::vector<int> map;
    // No faces to remove give an empty preview; the sub-mesh's map is not used.
    std::unique_ptr<ZtMesh> part = faces.empty() ? nullptr : jaw->CreateSubMesh(faces, map);
    if (part)
        shown.CopyGeometry(std::move(*part));
    else
        shown.ClearData();
    ZtRefreshMesh(shown, ZT_MESH_FACES);
    m_cutPreview->SetVisible(!shown.IsEmpty());
}

bool JawTailorDlg::ReadOffset(double& value) const
{
    // The text is limited to 64 characters and trimmed. Empty text reads as 0 and succeeds.
    // Unparsable, infinite or NaN text fails and leaves value untouched.
    const QString text = GetDlgItemText(IDC_OFFSET).left(64).trimmed();
    if (text.isEmpty())
    {
        value = 0;
        return true;
    }
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// "%f" writes six decimals: 0.1 shows as "0.100000".
void JawTailorDlg::SetOffsetText(double value) { SetDlgItemText(IDC_OFFSET, QString::asprintf("%f", value)); }

// ---------------------------------------------------------------- working jaw and tools

void JawTailorDlg::SetWorkingJaw(bool upper)
{
    ZtModel* model = Model();
    ZtJaw* jaw = model ? model->GetJaw(upper) : nullptr;
    if (!jaw) return;
    // The selection and hover are reset only when the jaw actually changes.
    if (upper != Picks().upper)
    {
        // The selected triangles are faces of the jaw they were picked on.
        ClearSelection();
        m_hovered = ZtVertex();
        m_hoverMarker.SetVisible(false);
    }
    Picks().upper = upper;
    jaw->SetVisible(true);
    if (ZtJaw* other = model->GetJaw(!upper)) other->SetVisible(false);
    ShowCutPreview();
    Redraw();
}

void JawTailorDlg::OnToolChange()
{
    const int tool = GetDlgItemAs<QComboBox>(IDC_TOOL)->currentIndex();
    // Re-choosing the same tool, or index -1, does nothing. Otherwise the undo stack is sealed
    // before the old tool's picks are cleared.
    if (tool == Picks().tool || tool < 0) return;
    SealJawRecords();
    if (tool == TOOL_PLANE)
    {
        m_planeDisplay->SetVisible(true);
        m_arrow->SetVisible(true);
        for (ZtAuxMesh* m : {m_partA, m_partB, m_selectionMesh}) m->SetVisible(false);
        ShowPlaneControls(true);
        for (UINT id : {IDC_SPLIT, IDC_SWAP, IDC_CANCEL_SELECTION, IDC_SELECT_VISIBLE, IDC_SELECT_THROUGH})
            ShowDlgItem(int(id), false);
    }
    else
    {
        ShowPlaneControls(false);
        m_planeDisplay->SetVisible(false);
        m_arrow->SetVisible(false);
        if (tool == TOOL_CURVE)
        {
            for (UINT id : {IDC_SPLIT, IDC_SWAP, IDC_CANCEL_SELECTION}) ShowDlgItem(int(id), true);
            for (UINT id : {IDC_SELECT_VISIBLE, IDC_SELECT_THROUGH}) ShowDlgItem(int(id), false);
            m_selectionMesh->SetVisible(false);
        }
        else
        {
            for (UINT id : {IDC_SPLIT, IDC_SWAP}) ShowDlgItem(int(id), false);
            for (UINT id : {IDC_CANCEL_SELECTION, IDC_SELECT_VISIBLE, IDC_SELECT_THROUGH}) ShowDlgItem(int(id), true);
            for (ZtAuxMesh* m : {m_partA, m_partB, m_selectionMesh}) m->SetVisible(false);
        }
        // Leaving the plane tool restarts point numbering and unchecks and disables the point
        // radios.
        m_pointCounter = 0;
        for (UINT id : {IDC_POINT1, IDC_POINT2, IDC_POINT3})
        {
            EnableDlgItem(int(id), false);
            CheckDlgButton(int(id), BST_UNCHECKED);
        }
    }
    ResetToolState();
    // The new tool is stored before ShowCutPreview, which hides the preview for every tool except
    // the plane.
    Picks().tool = tool;
    ShowCutPreview();
    Redraw();
}

void JawTailorDlg::ResetToolState()
{
    ClearPickedPoints();
    m_segments.clear();
    Picks().selected.clear();
    m_curvePolygon.clear();
    m_selectionLine.clear();
    Picks().curveVertices.clear();
    Picks().selection.ClearData();
    if (m_selectionMesh) m_selectionMesh->GetMesh().ClearData();
}

void JawTailorDlg::ClearPickedPoints()
{
    // Removal deletes each marker, and the lists are emptied so no pointer to one remains.
    for (ZtAuxPoint* p : m_points) RemoveFromScene(p);
    for (ZtAuxText* t : m_labels) RemoveFromScene(t);
    m_points.clear();
    m_labels.clear();
}

void JawTailorDlg::ClearSelection()
{
    Picks().selected.clear();
    Picks().selection.ClearData();
    ShowSelection();
}

// ---------------------------------------------------------------- the view's events

void JawTailorDlg::HighLightObjectCallback(ZtObject* hovered)
{
    m_hovered = ZtVertex();
    m_hoverMarker.SetVisible(false);
    // Only a vertex of the working jaw counts as hovered; anything else leaves the marker hidden.
    if (!hovered || hovered->GetObjectType() != ZT_OBJ_VERTEX) return;
    const auto* v = dynamic_cast<ZtVertexObject*>(hovered);
    if (!v || v->GetMesh() != GetWorkingJaw()) return;
    m_hovered = v->GetVertex();
    m_hoverMarker.SetPos(v->GetPos());
    m_hoverMarker.SetVisible(true);
}

void JawTailorDlg::Draw()
{
    // The hover marker is drawn only while the context has no hit object.
    if (!Context().GetHitObject() && m_hoverMarker.IsVisible()) Context().DrawAuxObject(&m_hoverMarker);
}

void JawTailorDlg::LButtonDownCallback(UINT, const QPoint& point)
{
    // This flag marks a press that began on this page; the line tool's move and release handlers
    // depend on it.
    m_buttonHeld = true;
    switch (Picks().tool)
    {
    case TOOL_PLANE: PlanePointClick(); break;
    case TOOL_CURVE: CurveClick(point); break;
    case TOOL_LINE:
    {
        const ZtPoint p = Context().MapScreenPointToSurface(point);
        // The line starts as two equal points at the press, and the screen position is kept for
        // the samples.
        m_selectionLine = {p, p};
        m_selectionBand->SetPoints(m_selectionLine);
        m_selectionBand->SetIsFront(true);
        m_selectionBand->SetColor(kLineBandColor);
        m_selectionBand->SetVisible(true);
        m_lineEnds[0] = m_lineEnds[1] = point;
        break;
    }
    default: break;
    }
}

void JawTailorDlg::MouseMoveCallback(UINT, const QPoint& point)
{
    if (Picks().tool == TOOL_CURVE)
    {
        // While the curve is being drawn, the rubber band joins the last marker to the hovered
        // vertex.
        if (m_hovered.IsValid() && !m_points.empty() && Picks().curveState == CURVE_DRAWING)
        {
            m_rubberBand->SetPoint(m_points.back()->GetPos(), m_hovered.GetPos());
            m_rubberBand->SetVisible(true);
        }
    }
    else if (Picks().tool == TOOL_LINE && m_buttonHeld && m_selectionLine.size() == 2)
    {
        m_selectionLine[1] = Context().MapScreenPointToSurface(point);
        m_selectionBand->SetPoints(m_selectionLine);
    }
}

void JawTailorDlg::LButtonUpCallback(UINT, const QPoint& point)
{
    const bool held = m_buttonHeld;
    m_buttonHeld = false;
    // The flag is cleared before the release is handled, so a release that had no press on this
    // page selects nothing.
    if (Picks().tool == TOOL_LINE && held) LineRelease(point);
    m_selectionBand->SetVisible(false);
    // The selection overlay is shown after every release, whatever the tool.
    m_selectionMesh->SetColor(kSelectionColor);
    m_selectionMesh->SetSelected(true);
    m_selectionMesh->SetVisible(true);
}

void JawTailorDlg::EscapeCallback()
{
    // Escape closes the curve state in every tool, even with no points. When curve points exist,
    // the last one takes the first point's colour.
    Picks().curveState = CURVE_CLOSED;
    if (Picks().tool == TOOL_CURVE && !m_points.empty())
    {
        m_rubberBand->SetVisible(false);
        m_points.back()->SetColor(kFirstCurvePointColor);
        Redraw();
    }
}

BOOL JawTailorDlg::PreTranslateMessage(MSG* msg)
{
    if (!msg || msg->message != WM_KEYDOWN) return ZtDialog::PreTranslateMessage(msg);
    if (msg->wParam == VK_ESCAPE)
    {
        EscapeCallback();
        return TRUE;
    }
    // Enter applies the offset only when the offset edit has the focus.
    if (msg->wParam == VK_RETURN && ZtCtrl::GetId(QApplication::focusWidget()) == int(IDC_OFFSET))
    {
        OnOffsetEnter();
        return TRUE;
    }
    // Space and undo go on to the main window, which hands them to the callbacks.
    if (IsPageCallbackKey(*msg)) return FALSE;
    // Every other key is handed on and consumed here.
    DispatchToTarget(msg);
    return TRUE;
}

// ---------------------------------------------------------------- plane cut

ZtVertex JawTailorDlg::PressedVertex()
{
    // A click is read where it was pressed: the window may come to a press
    // after the pointer has moved on, or before the move that brought the
    // pointer there. A context that reports no press: where the pointer rests.
    const ZtPressPick press = Context().GetPressPick();
    // A serial of 0 means no press was recorded, so the hovered vertex is used instead.
    if (press.serial == 0) return m_hovered;
    const ZtJaw* jaw = GetWorkingJaw();
    // A press on another mesh, or on no vertex, gives an invalid vertex, and the click is ignored.
    if (!jaw || press.vertex.GetMesh() != jaw || !press.vertex.IsValid()) return {};
    return press.vertex;
}

void JawTailorDlg::PlanePointClick()
{
    const ZtVertex clicked = PressedVertex();
    if (!clicked.IsValid()) return;
    const ZtPoint pos = clicked.GetPos();
    // The first three clicks add points 1 to 3; later clicks replace slot counter % 3. For
    // example, with three points and counter 3, the next click moves point 1; picking radio 2 sets
    // counter 1, so the next click moves point 2.
    const int k = m_pointCounter % 3;
    if (m_points.size() < 3)
    {
        auto* point = new ZtAuxPoint(pos);
        point->SetVisible(true);
        point->SetColor(kPlanePointColor);
        auto* label = new ZtAuxText;
        label->SetTextType(AUX_TEXT_BESIDE);
        label->SetTextPos(pos);
        label->SetText(QString::number(m_pointCounter + 1));
        label->SetIsFront(true);
        m_points.push_back(point);
        m_labels.push_back(label);
        AddToScene(point);
        AddToScene(label);
    }
    else
    {
        m_points[size_t(k)]->SetPos(pos);
        m_labels[size_t(k)]->SetText(QString::number(k + 1));
        m_labels[size_t(k)]->SetTextPos(pos);
    }
    EnableDlgItem(int(IDC_POINT1) + k, true);
    CheckRadioButton(IDC_POINT1, IDC_POINT3, int(IDC_POINT1) + k);
    ++m_pointCounter;
    Redraw();
}

void JawTailorDlg::OnPointRadio(int index) { m_pointCounter = index; }

void JawTailorDlg::OnAlign()
{
    if (m_points.size() < 3)
    {
        Context().ShowError("需要选择3个点");
        return;
    }
    m_plane = ZtPlane(m_points[0]->GetPos(), m_points[1]->GetPos(), m_points[2]->GetPos());
    // Offset 0 puts the shown plane on the three points themselves, and the field is reset to
    // match.
    ShowPlaneAt(0.0);
    m_planeDisplay->SetVisible(true);
    m_arrow->SetBoldStyle(true);
    m_arrow->SetVisible(true);
    SetDlgItemText(IDC_OFFSET, QStringLiteral("0.0"));
    Redraw();
}

void JawTailorDlg::OnOffsetEnter()
{
    double value = 0;
    if (!ReadOffset(value))
    {
        // Text that is no number (pasted) changes nothing: the field shows
        // where the plane stands.
        SetOffsetText(m_offset);
        return;
    }
    // The plane moves to the typed offset, measured from the aligned plane.
    ShowPlaneAt(value);
    Redraw();
}

void JawTailorDlg::OnOffsetStep(int delta)
{
    double value = 0;
    // Unreadable text falls back to the plane's current offset. Up adds 0.1: for example, 0.3
    // becomes 0.4, shown as "0.400000".
    if (!ReadOffset(value)) value = m_offset;
    value += delta == -1 ? kOffsetStep : -kOffsetStep;
    ShowPlaneAt(value);
    SetOffsetText(value);
    Redraw();
}

void JawTailorDlg::OnOffsetReformat()
{
    double value = 0;
    // Text that is not a number is left as typed.
    if (ReadOffset(value)) SetOffsetText(value);
}

// ---------------------------------------------------------------- delete

void JawTailorDlg::OnDelete()
{
    ZtJaw* jaw = GetWorkingJaw();
    if (!jaw) return;  // a case without the jaw: nothing to cut
    // What the page shows now comes back when the delete is undone.
    auto shown = std::make_unique<JawTailorUndoData>(m_trim);
    ToolPageMeshOp cut;
    switch (Picks().tool)
    {
    case TOOL_PLANE:
    {
        ZtPoint corner;
        ZtVector u, v;
        m_planeDisplay->Get(corner, u, v);
        const ZtVector normal = m_planeDisplay->Normal();
        const bool down = GetDlgItemAs<QComboBox>(IDC_SIDE)->currentIndex() == SIDE_DOWN;
        // The plane's point, normal and side are captured now, so the operation cuts where the
        // plane stood when delete was pressed.
        cut = [corner, normal, down](ZtMesh& mesh, const ZtCancelCheck&) {
            ZtOpResult r;
            Nerith::Mesh algo, first, second;
            ToAlgoMesh(&mesh, &algo);
            if (!Nerith::NerithAlgoProcessor::MeshCutByPlane(algo, Nerith::Vector(corner), Nerith::Vector(normal), false,
                                                             first, second))
            {
                // When the cut yields nothing, the operation reports failure and the mesh is not
                // written.
                r.status = ZtOpStatus::Failed;
                r.log = "plane trim: the plane cuts nothing off";
                return r;
            }
            // The face source is taken before FromAlgoMesh. Down keeps the first part, otherwise
            // the second.
            r.faceSource = (down ? first : second).FaceSource();
            FromAlgoMesh(down ? &first : &second, &mesh);
            r.changes = ZT_MESH_FACES;
            return r;
        };
        break;
    }
    case TOOL_CURVE:
    {
        // Without a closed curve nothing is cut; only the step record is pushed.
        if (Picks().curveState != CURVE_CLOSED)
        {
            AddUndoData(shown.release());
            return;
        }
        Picks().curveState = CURVE_NONE;
        ClearPickedPoints();
        m_curveDisplay->SetVisible(false);
        Picks().curveVertices.clear();
        const bool a = m_partA->IsSelected(), b = m_partB->IsSelected();
        // If neither part is selected, the curve is cleared and nothing is deleted.
        if (!a && !b)
        {
            AddUndoData(shown.release());
            Redraw();
            return;
        }
        // The selected part is the one deleted, so the other part is kept. For example, A selected
        // keeps B with source index 1. Both are captured by pointer and copied only when the
        // operation runs.
        const ZtMesh* kept = &(a ? m_partB : m_partA)->GetMesh();
        const std::vector<int>* source = &m_partSource[a ? 1 : 0];
        cut = [kept, source](ZtMesh& mesh, const ZtCancelCheck&) {
            ZtOpResult r;
            mesh.CopyGeometry(*kept);
            r.faceSource = *source;
            r.changes = ZT_MESH_FACES;
            return r;
        };
        m_partA->SetVisible(false);
        m_partB->SetVisible(false);
        m_partA->SetSelected(false);
        m_partB->SetSelected(false);
        break;
    }
    case TOOL_LINE:
    {
        // When the selection mesh is empty, an empty set is used, so nothing is deleted. The set
        // is copied before the selection is cleared below.
        const std::set<int> selected = Picks().selection.IsEmpty() ? std::set<int>() : Picks().selected;
        cut = [selected](ZtMesh& mesh, const ZtCancelCheck&) {
            ZtOpResult r;
            Nerith::Mesh algo;
            ToAlgoMesh(&mesh, &algo);
            for (int t : selected) algo.MarkTriangle(t);
            algo.DeleteSelectedTris();
            r.faceSource = algo.FaceSource();
            FromAlgoMesh(&algo, &mesh);
            r.changes = ZT_MESH_FACES;
            return r;
        };
        Picks().selected.clear();
        ClearSelection();
        break;
    }
    default:
        AddUndoData(shown.release());
        return;
    }
    const bool keepLargest = IsDlgButtonChecked(IDC_KEEP_LARGEST);
    ToolPageEditOptions how;
    how.failText = "平面裁剪失败，牙颌模型未改变。";
    // The snapshot is shared with the afterUndo hook, so undoing the delete restores the picks as
    // they were when delete was pressed.
    how.afterUndo = [state = std::shared_ptr<JawTailorUndoData>(std::move(shown))] { state->Undo(); };
    const ToolPageEditResult edit = RunMeshEdit(
        *this, *jaw, ZtMeshSnapshot::Geometry,
        [&](ZtMesh& mesh, const ZtCancelCheck& cancelled) {
            ZtOpResult r = cut(mesh, cancelled);
            // Keep-largest runs only after a successful cut, and it rewrites faceSource to match
            // the reduced mesh.
            if (r.IsOk() && keepLargest) KeepLargestPart(mesh, r.faceSource);
            return r;
        },
        how);
    // After a failure the runner has already informed the user, and the page stops here.
    if (!edit.Succeeded()) return;
    // Every jaw's parameter data again, the trimmed one's as it is now (a
    // jaw whose data are made for its geometry keeps them).
    if (ZtModel* model = Model())
        for (ZtJaw* j : model->GetJaws()) ZtJawParameters(*j);
    jaw->SetVisible(true);
    m_hovered = ZtVertex();
    m_hoverMarker.SetVisible(false);
    ShowCutPreview();
    Redraw();
}

void JawTailorDlg::KeepLargestPart(ZtMesh& mesh, std::vector<int>& faceSource)
{
    if (mesh.IsEmpty()) return;
    std::vector<int> faces(size_t(mesh.GetFaceCount()));
    std::iota(faces.begin(), faces.end(), 0);
    std::vector<std::vector<int>> groups;
    mesh.GroupByFace(faces, groups);
    // The part with the most faces (the first of equal ones), whatever order
    // the groups come in.
    const auto largest = std::max_element(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        // A larger group wins; of equal sizes, the one with the smaller first face wins. For
        // example, groups of sizes 5 (first face 10), 5 (first face 2) and 3 give the one starting
        // at 2.
        return a.size() < b.size() || (a.size() == b.size() && a.front() > b.front());
    });
    // A mesh that forms a single part is left alone.
    if (groups.size() <= 1 || largest == groups.end()) return;
    // Sorted ids keep the kept faces in their old order. The face source is then chained, so each
    // new face maps through largest to its pre-delete face.
    std::sort(largest->begin(), largest->end());
    std::vector<int> map;
    if (std::unique_ptr<ZtMesh> part = mesh.CreateSubMesh(*largest, map))
    {
        mesh.CopyGeometry(std::move(*part));
        faceSource = ZtChainFaceSource(faceSource, *largest);
    }
}

// ---------------------------------------------------------------- curve trim

void JawTailorDlg::CurveClick(const QPoint& click)
{
    const ZtVertex clicked = PressedVertex();
    if (!clicked.IsValid()) return;
    // The record is pushed before the closed check, so even a click on a closed curve becomes an
    // undo step.
    AddUndoData(new JawTailorUndoData(m_trim));
    if (Picks().curveState == CURVE_CLOSED) return;
    // The view ray's direction is stored with each vertex and serves as the reference direction of
    // the segments built from it.
    ZtVector dir = Context().GetCursorRay(click).Direction();
    dir.Normalize();
    const bool first = Picks().curveState == CURVE_NONE;
    Picks().curveState = CURVE_DRAWING;
    auto* point = new ZtAuxPoint(clicked.GetPos());
    point->SetVisible(true);
    point->SetColor(first ? kFirstCurvePointColor : kCurvePointColor);
    AddToScene(point);
    m_points.push_back(point);
    Picks().curveVertices.emplace_back(clicked, dir);
    // A curve needs two points, so the first click builds none.
    if (!first) RebuildTrimCurve();
    Redraw();
}

void JawTailorDlg::RebuildTrimCurve()
{
    m_segments.clear();
    ZtJaw* jaw = GetWorkingJaw();
    const size_t n = Picks().curveVertices.size();
    const auto segment = [&](size_t i, size_t j) {
        if (!jaw) return;
        const auto& [vi, di] = Picks().curveVertices[i];
        const auto& [vj, dj] = Picks().curveVertices[j];
        if (!vi.IsValid() || !vj.IsValid() || vi.GetMesh() != jaw || vj.GetMesh() != jaw) return;
        auto facc = std::make_unique<ZtFacc>();
        facc->SetOwnJaw(jaw);
        facc->AddRefVtx(vi, di);
        facc->AddRefVtx(vj, dj);
        const std::vector<ztgeom::RefVertex> refs = {{vi.GetVtxId(), vi.GetPos(), di}, {vj.GetVtxId(), vj.GetPos(), dj}};
        facc->SetCurve(std::shared_ptr<ZtBSplineCurve>(ztgeom::FaccCurve(*jaw, refs)));
        if (facc->GetCurve()) m_segments.push_back(std::move(facc));
    };
    // Segments join consecutive vertices, and from three vertices on, the last is joined back to
    // the first. For example, n = 3 gives 0-1, 1-2 and 2-0. A segment is skipped when a vertex is
    // invalid, lies off the working jaw, or yields no curve.
    for (size_t i = 1; i < n; ++i) segment(i - 1, i);
    if (n > 2) segment(n - 1, 0);

    m_curvePolygon.clear();
    std::vector<ZtPoint> points;
    for (const auto& s : m_segments)
    {
        const ZtVector ray = s->GetRay();
        for (const ZtPoint& p : s->GetCurve()->CtrlPoints())
        {
            // Points that coincide with the previous one are skipped, so shared segment ends
            // appear once. Each polygon point keeps its segment's ray.
            if (!points.empty() && ZtTolerance::IsZero(points.back().DistanceToPoint(p))) continue;
            points.push_back(p);
            m_curvePolygon.emplace_back(p, ray);
        }
    }
    // If interpolation fails, the previous curve stays on display.
    if (std::unique_ptr<ZtBSplineCurve> curve = ZtBSplineCurve::CreateInterpolateCurve(points, false))
    {
        m_curveDisplay->SetCurve(curve.get());
        m_curveDisplay->SetVisible(true);
    }
}

void JawTailorDlg::OnSplit()
{
    // Only a closed curve splits. The undo stack is sealed first, and the curve's vertices go with
    // it.
    if (Picks().curveState != CURVE_CLOSED) return;
    ZtJaw* jaw = GetWorkingJaw();
    if (!jaw) return;
    SealJawRecords();
    Picks().curveVertices.clear();
    const ZtWaitCursor wait;
    Nerith::Mesh algo, first, second;
    ToAlgoMesh(jaw, &algo);
    std::vector<Nerith::Vector> polygon;
    // Only the points reach the polygon cut; the rays are dropped.
    for (const auto& [p, ray] : m_curvePolygon) polygon.emplace_back(p);
    m_curvePolygon.clear();
    if (!Nerith::NerithAlgoProcessor::MeshCutByPolyon(algo, polygon, first, second))
    {
        Context().ShowError("分割失败!");
        return;
    }
    FromAlgoMesh(&first, &m_partA->GetMesh());
    FromAlgoMesh(&second, &m_partB->GetMesh());
    // Each part's face source is kept for the delete that may keep the other part.
    m_partSource[0] = first.FaceSource();
    m_partSource[1] = second.FaceSource();
    for (ZtAuxMesh* part : {m_partA, m_partB})
    {
        ZtRefreshMesh(part->GetMesh(), ZT_MESH_FACES);
        part->SetVisible(true);
    }
    // B starts selected, and the jaw is hidden while the two parts stand in for it.
    ShowParts(true);
    jaw->SetVisible(false);
    Redraw();
}

void JawTailorDlg::ShowParts(bool selectB)
{
    m_partA->SetSelected(!selectB);
    m_partB->SetSelected(selectB);
    m_partA->SetColor(selectB ? kOtherPartColor : kSelectedPartColor);
    m_partB->SetColor(selectB ? kSelectedPartColor : kOtherPartColor);
}

void JawTailorDlg::OnSwap()
{
    // A swap happens only when exactly one part is selected; passing A's state selects B when A
    // was selected.
    if (m_partA->IsSelected() != m_partB->IsSelected()) ShowParts(m_partA->IsSelected());
    Redraw();
}

void JawTailorDlg::OnCancelSelection()
{
    if (ZtJaw* jaw = GetWorkingJaw()) jaw->SetVisible(true);
    if (Picks().tool == TOOL_CURVE)
    {
        // Cancelling the curve seals the undo stack and clears every trace of the curve and its
        // split.
        SealJawRecords();
        Picks().curveState = CURVE_NONE;
        for (ZtAuxMesh* part : {m_partA, m_partB})
        {
            part->SetSelected(false);
            part->SetVisible(false);
        }
        m_curveDisplay->SetVisible(false);
        m_rubberBand->SetVisible(false);
        ClearPickedPoints();
        m_segments.clear();
        m_curvePolygon.clear();
        Picks().curveVertices.clear();
    }
    else if (Picks().tool == TOOL_LINE)
    {
        ClearSelection();
    }
    Redraw();
}

// ---------------------------------------------------------------- line selection

void JawTailorDlg::LineRelease(const QPoint& point)
{
    ZtJaw* jaw = GetWorkingJaw();
    if (!jaw) return;
    AddUndoData(new JawTailorUndoData(m_trim));
    const ZtWaitCursor wait;
    Nerith::Mesh algo;
    ToAlgoMesh(jaw, &algo);
    m_lineEnds[1] = point;
    Nerith::KDTree tree(&algo);
    tree.BuildTree(0, 8, 32);
    const bool visibleOnly = IsDlgButtonChecked(IDC_SELECT_VISIBLE);
    ZtMesh& selection = Picks().selection;
    const ZtMesh& source = algo.Data();
    for (const QPoint& sample : LineSamples(m_lineEnds[0], m_lineEnds[1]))
    {
        const ZtLine ray = Context().GetCursorRay(sample);
        const auto hits =
            tree.rayCollision(Nerith::Vector(ray.Point()), Nerith::Vector(ray.Direction()), true);
        for (const auto& [triangle, distance] : hits)
        {
            // A triangle is added only the first time it is hit. AddVertexUnique shares the
            // corners of neighbouring triangles.
            if (Picks().selected.insert(triangle).second)
            {
                int ids[3];
                for (int k = 0; k < 3; ++k) ids[k] = selection.AddVertexUnique(source.GetPos(source.GetFaceVtx(triangle)[size_t(k)]));
                selection.AddFace(ids[0], ids[1], ids[2], 0);
            }
            // With "visible" chosen, only the first hit the tree reports for each ray is taken;
            // otherwise every hit along the ray is taken.
            if (visibleOnly) break;
        }
    }
    ShowSelection();
}

// ---------------------------------------------------------------- undo

void JawTailorDlg::SealJawRecords()
{
    // The tool's steps go with the tool; the jaw's edits leave the user's
    // undo but stay for a cancel.
    std::vector<ZtUndoData*> records;
    while (ZtUndoData* r = TakeNewestUndoData()) records.push_back(r);
    // Records are taken newest first, so walking them in reverse re-adds the kept ones in their
    // original order. Step records are deleted instead of re-added.
    for (auto it = records.rbegin(); it != records.rend(); ++it)
    {
        if (dynamic_cast<JawTailorUndoData*>(*it))
            delete *it;
        else
            AddUndoData(*it);
    }
    SealUndoData();
}

void JawTailorDlg::Undo()
{
    ZtPage::Undo();
    ToolPageRedraw(*this, true);
}

void JawTrimState::Restore(const JawTrimPicks& kept)
{
    picks = kept;
    // The page's hook, cleared in OnDestroy, redraws the restored picks.
    if (changed) changed();
}

JawTailorUndoData::JawTailorUndoData(std::shared_ptr<JawTrimState> state) : m_state(std::move(state))
{
    // The record holds the picks as they stand when it is made, that is, before the step it
    // undoes.
    if (m_state) m_kept = m_state->picks;
}

void JawTailorUndoData::Undo()
{
    if (m_state) m_state->Restore(m_kept);
}

void JawTailorDlg::ShowPicks()
{
    // The working jaw shown alone.
    if (ZtModel* model = Model())
        for (bool up : {true, false})
            if (ZtJaw* jaw = model->GetJaw(up)) jaw->SetVisible(up == Picks().upper);
    // One marker for every clicked vertex of the curve.
    if (Picks().tool == TOOL_CURVE)
    {
        const auto& vertices = Picks().curveVertices;
        // The markers are brought in line with the vertices: extra ones are removed from the end,
        // and missing ones are created at their vertices.
        while (m_points.size() > vertices.size())
        {
            RemoveFromScene(m_points.back());
            m_points.pop_back();
        }
        while (m_points.size() < vertices.size())
        {
            auto* point = new ZtAuxPoint(vertices[m_points.size()].first.GetPos());
            point->SetVisible(true);
            point->SetColor(m_points.empty() ? kFirstCurvePointColor : kCurvePointColor);
            AddToScene(point);
            m_points.push_back(point);
        }
        // A closed curve's last marker takes the first point's colour, as it does in
        // EscapeCallback.
        if (Picks().curveState == CURVE_CLOSED && !m_points.empty()) m_points.back()->SetColor(kFirstCurvePointColor);
        m_rubberBand->SetVisible(false);
        RebuildTrimCurve();
        // Fewer than two vertices leave no curve to show.
        if (vertices.size() < 2) m_curveDisplay->SetVisible(false);
    }
    ShowSelection();
    ShowCutPreview();
    m_hovered = ZtVertex();
    m_hoverMarker.SetVisible(false);
    Redraw();
}

void JawTailorDlg::ShowSelection()
{
    if (!m_selectionMesh) return;
    ZtMesh& shown = m_selectionMesh->GetMesh();
    // The overlay always shows a copy of the selection held in the picks.
    shown.CopyGeometry(Picks().selection);
    ZtRefreshMesh(shown, ZT_MESH_FACES);
}
