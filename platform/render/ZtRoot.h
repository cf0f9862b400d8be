#pragma once
// The copy of a tooth's backup root (its standard root as merged) that the
// root page shows while "显示真实牙根" is on: an overlay mesh of the root's
// own faces in the root's colour. It is not picked, so clicks reach the
// teeth. While the render status shows backup roots, a tooth that has one is
// drawn without its root faces, so the copy shows in their place.
#include "ZtAuxObjects.h"

class ZtTooth;

class ZtRoot : public ZtAuxMesh
{
public:
    // A copy of the tooth's backup root (an empty mesh when it has none).
    explicit ZtRoot(ZtTooth* tooth);
    ZtRoot(const ZtRoot& other);
    ZtRoot& operator=(const ZtRoot&) = delete;

    ZtTooth* GetTooth() const { return m_tooth; }

private:
    ZtTooth* m_tooth;
};

// The colour the copies are drawn in.
ZtColor ZtRootColor();
