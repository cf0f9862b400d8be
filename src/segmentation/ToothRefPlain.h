#pragma once
// The plain data of a tooth reference handed from the case model's reference
// classes to the geometry library (see ToothRefCutInfo.h). Internal to the
// tooth segmentation.
#include <vector>

#include "ZtMesh.h"
#include "ZtPoint.h"

namespace ztseg::detail {

struct PlainRefVertex
{
    int id = -1;
    ZtPoint pos;
    ZtVector dir;
};

struct PlainToothRef
{
    const ZtMesh* jaw = nullptr;
    int fdi = 0;
    std::vector<PlainRefVertex> side;
    double sideFactor[2] = {1.5, 1.5};
    std::vector<PlainRefVertex> facc;
    std::vector<ZtPoint> midCurve;
    int midIndex = -1;
};

// Implemented beside the geometry library.
bool PlainCutInfo(const PlainToothRef& ref, bool bySideOnly, double& size, ZtPoint& point, ZtVector& axis,
                  ZtVector& side);
bool PlainMesialNormal(const PlainToothRef& ref, ZtVector& normal);

}  // namespace ztseg::detail
