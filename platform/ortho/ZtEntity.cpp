#include "ZtEntity.h"

void ZtMeshEntity::Transform(const ZtMatrix& m)
{
    // A move made ahead by a worker is taken as it is.
    if (TakePreparedMove(m)) return;
    TransformGeoPos(m);
    TransformFaceNormal(m);
}
