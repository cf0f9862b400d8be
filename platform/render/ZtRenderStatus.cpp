#include "ZtRenderStatus.h"

#include <algorithm>
#include <cstdlib>

#include "ZtAuxRender.h"
#include "ZtOpenGLRender.h"
#include "ZtOpenGLSelect.h"

namespace {

std::unique_ptr<ZtRenderStatus>& Slot()
{
    // Never destroyed: other singletons reach it while the program ends.
    static auto* s = new std::unique_ptr<ZtRenderStatus>();
    return *s;
}

}  // namespace

ZtRenderStatus::ZtRenderStatus()
    : m_render(std::make_unique<ZtOpenGLRender>()), m_aux(std::make_unique<ZtAuxRender>()),
      m_select(std::make_unique<ZtOpenGLSelect>())
{
}

ZtRenderStatus::~ZtRenderStatus()
{
    // Overlay objects may ask for the picker while they go.
    m_aux.reset();
    m_render.reset();
}

ZtRenderStatus& ZtRenderStatus::GetInstance()
{
    auto& s = Slot();
    if (!s) s.reset(new ZtRenderStatus);
    return *s;
}

bool ZtRenderStatus::Exists() { return Slot() != nullptr; }

void ZtRenderStatus::ResetInstance()
{
    Slot().reset();
    Slot().reset(new ZtRenderStatus);
}

void ZtRenderStatus::SetRender(std::unique_ptr<ZtOpenGLRender> render)
{
    if (!render) render = std::make_unique<ZtOpenGLRender>();
    if (m_render && !render->GetModel()) render->SetModel(m_render->GetModel());
    m_render = std::move(render);
}

void ZtRenderStatus::StartZoomArea(const QPoint& p)
{
    m_zoomStart = m_zoomEnd = p;
    m_zoomActive = true;
}

void ZtRenderStatus::UnderZoomArea(const QPoint& p)
{
    if (m_zoomActive) m_zoomEnd = p;
}

void ZtRenderStatus::FinishZoomArea() { m_zoomActive = false; }

QRect ZtRenderStatus::GetZoomArea() const
{
    // Corner to corner: a click without a drag gives an empty rectangle.
    const int x = std::min(m_zoomStart.x(), m_zoomEnd.x()), y = std::min(m_zoomStart.y(), m_zoomEnd.y());
    return QRect(x, y, std::abs(m_zoomEnd.x() - m_zoomStart.x()), std::abs(m_zoomEnd.y() - m_zoomStart.y()));
}
