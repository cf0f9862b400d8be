/*
 * Builds the overlay mesh of a tooth's kept real root: a copy of its backup root, drawn in a fixed
 * colour and never hit by picking.
 */
#include "ZtRoot.h"

#include "ZtModelEntities.h"

namespace {

// A null tooth or one without a backup root gives an empty mesh.
ZtMesh RootMesh(const ZtTooth* tooth)
{
    return tooth && tooth->GetBackupRoot() ? *tooth->GetBackupRoot() : ZtMesh();
}

}  // namespace

ZtColor ZtRootColor() { return ZtColor(214, 178, 132); }

ZtRoot::ZtRoot(ZtTooth* tooth) : ZtAuxMesh(RootMesh(tooth)), m_tooth(tooth)
{
    SetColor(ZtRootColor());
    SetHitable(false);
    SetVisible(true);
}

ZtRoot::ZtRoot(const ZtRoot& other) : ZtAuxMesh(other.GetMesh()), m_tooth(other.m_tooth)
{
    SetColor(other.GetColor());
    SetHitable(false);
    SetVisible(other.IsVisible());
}
