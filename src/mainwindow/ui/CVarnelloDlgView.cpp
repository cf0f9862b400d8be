// The main window and its 3D view window: the view draws the main window's
// case model, asks the main window for the open page and the model tree, and
// is called by the main window through the view adapter.
#include "CVarnelloDlg.h"

#include <QGuiApplication>

#include "CGraphicDispDlg.h"
#include "GraphicViewAdapter.h"
#include "MainViewHost.h"
#include "ZtDialog.h"
#include "ZtLogger.h"
#include "ZtViewManager.h"
#include "ZtViewRegion.h"

namespace {

// Display platforms whose windows cannot hold an OpenGL surface.
bool PlatformDrawsOpenGL()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace

void CVarnelloDlg::CreateGraphicView()
{
    if (m_pGraphicDisp) return;
    m_viewHost = std::make_unique<MainViewHost>(*this);
    m_pGraphicDisp = new CGraphicDispDlg(m_viewHost.get(), this, &m_model);
    m_pGraphicSlot = m_pGraphicDisp;
    m_pGraphicSlot->setObjectName(QStringLiteral("GraphicDispDlg"));
    ZtCtrl::SetId(m_pGraphicSlot, ID_GRAPHIC_VIEW);
    const ShellRect& v = m_layout.view;
    m_pGraphicSlot->setGeometry(v.left, v.top, v.Width(), v.Height());
    m_pGraphicSlot->show();
    m_pGraphicSlot->lower();
    m_pGraphicDisp->OnCreate(PlatformDrawsOpenGL());
    m_viewAdapter = std::make_unique<GraphicViewAdapter>(*m_pGraphicDisp);
    // A stand-in set by a test before the window was made stays. The
    // selection filter kept at start is the render state's.
    if (m_graphicView == &m_nullView) {
        m_graphicView = m_viewAdapter.get();
        SaveSelectionFilter();
    }
}

void CVarnelloDlg::DestroyGraphicView()
{
    if (m_graphicView == m_viewAdapter.get()) m_graphicView = &m_nullView;
    m_viewAdapter.reset();
    delete m_pGraphicDisp;
    m_pGraphicDisp = nullptr;
    m_pGraphicSlot = nullptr;
    m_viewHost.reset();
}

void CVarnelloDlg::SetGraphicView(IGraphicView* view)
{
    if (view)
        m_graphicView = view;
    else if (m_viewAdapter)
        m_graphicView = m_viewAdapter.get();
    else
        m_graphicView = &m_nullView;
}

ZtXForm CVarnelloDlg::CaseViewForm() const
{
    if (m_pGraphicDisp)
        if (const ZtViewRegion* v = ZtViewManager::GetInstance().GetView(0)) return v->GetXForm();
    return m_model.GetViewForm();
}

void CVarnelloDlg::ApplyCaseViewForm()
{
    if (!m_pGraphicDisp) return;
    ZtViewRegion* v = ZtViewManager::GetInstance().GetView(0);
    if (!v) return;
    if (m_model.GetViewForm() == ZtXForm()) {
        ZtViewManager::GetInstance().SetActiveView(v);
        m_pGraphicDisp->FitActiveView();
    } else {
        v->SetXForm(m_model.GetViewForm());
    }
    m_pGraphicDisp->Invalidate();
}
