/*
 * Implements the entity behaviour beyond accessors: sizing a jaw's face-to-tooth index, choosing a
 * tooth's border loop, and moving each entity's frames and extra points along with its mesh.
 */
#include "ZtModelEntities.h"

#include <algorithm>

// resize keeps existing entries, fills new ones with -1 and truncates when there are fewer faces.
void ZtJaw::InitFace2ToothIndex() { m_face2Tooth.resize(size_t(GetFaceCount()), -1); }

void ZtJaw::Transform(const ZtMatrix& m)
{
    ZtMeshEntity::Transform(m);
    // A frame never set moves along and stays unset, as a drag moves it.
    m_frame.Transform(m);
}

void ZtTooth::UpdateToothBorder()
{
    std::vector<std::vector<int>> holes;
    FindHoles(holes);
    m_border.clear();
    // Keeps the longest loop, the first on ties; with no holes the border stays empty.
    for (auto& h : holes)
        if (h.size() > m_border.size()) m_border = std::move(h);
}

void ZtTooth::Transform(const ZtMatrix& m)
{
    ZtMeshEntity::Transform(m);
    if (m_frame.IsValid()) m_frame.Transform(m);
    if (m_hasResistance) m_resistance = m * m_resistance;
    std::vector<ZtPoint> pts = m_cutLine.GetBorderPts();
    for (auto& p : pts) p = m * p;
    m_cutLine.SetBorderPts(pts);
    m_cutLine.SetPtCenter(m * m_cutLine.GetPtCenter());
    m_cutLine.SetCenterAxis(m * m_cutLine.GetCenterAxis());
}

void ZtSkull::Transform(const ZtMatrix& m)
{
    ZtMeshEntity::Transform(m);
    if (m_frame.IsValid()) m_frame.Transform(m);
}
