#include "ZtEntity.h"

void ZtMeshEntity::Transform(const ZtMatrix& m)
{
    TransformGeoPos(m);
    TransformFaceNormal(m);
}
