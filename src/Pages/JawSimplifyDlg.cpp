/*
 * Builds the simplification page's controls and handles its events. The ratio edit is kept valid
 * by putting back the last accepted text whenever a change leaves it outside (0, 100]. A click in
 * the view goes through LButtonDownCallback to PickObject, which sets m_currentJaw and refreshes
 * the count label. The button runs Simplify, which passes the ratio as a fraction to
 * ZtMeshSimplify through RunMeshEdit. Undo first makes the jaw of the newest mesh edit current, so
 * the count shown after the undo is that jaw's.
 */
#include "JawSimplifyDlg.h"

#include <cstdlib>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include "CButtonEx.h"
#include "ZtMeshSimplify.h"
#include "ZtModel.h"

ZT_IMPLEMENT_DYNCREATE(JawSimplifyDlg, ZtPage)

// ---------------------------------------------------------------- the keep ratio

float ParseKeepRatio(const std::string& text)
{
    // substr copes with text shorter than 64 characters, and atof reads only a leading number:
    // "80abc" gives 80, and "abc" or "" gives 0.
    const std::string head = text.substr(0, 64);
    return float(std::atof(head.c_str()));
}

bool IsValidKeepRatioText(const std::string& text)
{
    const float ratio = ParseKeepRatio(text);
    // Zero fails, so empty or non-numeric text is never kept: "0.5" and "100" pass, "100.5" fails.
    return ratio > 0.0f && ratio <= 100.0f;
}

// ---------------------------------------------------------------- page

JawSimplifyDlg::JawSimplifyDlg()
{
    auto* grid = new QGridLayout(GetBody());
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("保留比例"), GetBody()), 0, 0);
    m_ratio = new QLineEdit(GetBody());
    ZtCtrl::SetId(m_ratio, ID_RATIO);
    // The same 64-character limit that ParseKeepRatio applies when it reads the text.
    m_ratio->setMaxLength(64);
    grid->addWidget(m_ratio, 0, 1);
    auto* unit = new QLabel(QStringLiteral("%"), GetBody());
    ZtCtrl::SetId(unit, ID_UNIT);
    grid->addWidget(unit, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("顶点个数"), GetBody()), 1, 0);
    m_vertexCount = new QLabel(QStringLiteral("0"), GetBody());
    ZtCtrl::SetId(m_vertexCount, ID_VERTEX_COUNT);
    grid->addWidget(m_vertexCount, 1, 1, 1, 2);
    auto* simplify = new CButtonEx(GetBody(), ID_SIMPLIFY, QStringLiteral("简化"));
    grid->addWidget(simplify, 2, 0, 1, 3);
    SetCommandHandler(ID_SIMPLIFY, [this] {
        // A locked page ignores the button.
        if (!IsLocked()) Simplify();
    });
    QObject::connect(m_ratio, &QLineEdit::textChanged, this, [this] { OnRatioChanged(); });
}

JawSimplifyDlg::~JawSimplifyDlg() = default;

BOOL JawSimplifyDlg::OnInitDialog()
{
    ToolPage::OnInitDialog();
    m_vertexCount->setText(QStringLiteral("0"));
    // This is the text that the first rejected change falls back to.
    m_lastRatioText = QStringLiteral("80");
    m_ratio->setText(m_lastRatioText);
    return TRUE;
}

// A keystroke that makes the ratio invalid is taken back.
void JawSimplifyDlg::OnRatioChanged()
{
    const QString text = m_ratio->text();
    if (IsValidKeepRatioText(text.toStdString()))
    {
        m_lastRatioText = text;
        return;
    }
    // The blocker stops the restoring setText from coming back into this handler. Typing "0" after
    // "80" gives "800", which is put back to "80"; clearing the field gives ratio 0, so "80"
    // returns too.
    const QSignalBlocker block(m_ratio);
    m_ratio->setText(m_lastRatioText);
}

void JawSimplifyDlg::LButtonDownCallback(UINT, const QPoint& point)
{
    // A press on the view's corner pictures picks nothing; empty space and
    // entities are picks.
    if (Context().IsOverViewIcon()) return;
    PickObject(Context().PickAt(point));
}

void JawSimplifyDlg::PickObject(ZtObject* picked)
{
    // The cast gives null for a non-jaw pick or for no pick, and UpdateVertexCount then leaves the
    // old count shown.
    m_currentJaw = dynamic_cast<ZtJaw*>(picked);
    UpdateVertexCount();
}

void JawSimplifyDlg::UpdateVertexCount()
{
    if (m_currentJaw) m_vertexCount->setText(QString::number(m_currentJaw->GetVertexCount()));
}

QString JawSimplifyDlg::GetVertexCountText() const { return m_vertexCount->text(); }

bool JawSimplifyDlg::Simplify()
{
    ZtJaw* jaw = m_currentJaw;
    if (!jaw) return false;
    // The percentage becomes a fraction: "80" gives 0.8.
    const float keep = ParseKeepRatio(m_ratio->text().toStdString()) / 100.0f;
    ToolPageEditOptions how;
    how.failText = "简化失败，牙颌模型未改变。";
    how.verticesMove = true;
    how.cancellable = true;  // a large scan takes a while
    const ToolPageEditResult edit = RunMeshEdit(
        *this, *jaw, ZtMeshSnapshot::Geometry,
        [keep](ZtMesh& mesh, const ZtCancelCheck& cancelled) -> ZtOpResult {
            ZtMeshSimplifyOptions options;
            options.keepRatio = keep;
            options.cancelled = cancelled;
            return ZtMeshSimplify(mesh, options);
        },
        how);
    // The count is refreshed whether or not the edit succeeded.
    UpdateVertexCount();
    return edit.Succeeded();
}

void JawSimplifyDlg::Undo()
{
    // The newest mesh edit is read before ZtPage::Undo removes it; when it is not a jaw, the
    // current jaw stays as it was.
    if (auto* jaw = dynamic_cast<ZtJaw*>(NewestMeshEdit(*this))) m_currentJaw = jaw;
    ZtPage::Undo();
    UpdateVertexCount();
    ToolPageRedraw(*this, true);
}

