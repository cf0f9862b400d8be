/*
 * Guards on counts derived from doubles, and checks that a mesh grown by an operation is still
 * sound. Each negated comparison also catches NaN.
 */
#include "ZtOpChecks.h"

#include <algorithm>
#include <cmath>

int ZtStepCount(double length, double step, int most)
{
    if (!std::isfinite(length) || !(step > 0) || !std::isfinite(step)) return -1;
    // Example: length -10 with step 3 gives ceil(3.33) = 4 steps; the sign of the length is
    // ignored.
    const double steps = std::ceil(std::fabs(length) / step);
    if (!(steps <= double(most))) return -1;
    return int(steps);
}

int ZtClampedCount(double wanted, int least, int most)
{
    // NaN fails both comparisons and so returns least. Example: 7.9 within [1, 10] truncates to 7.
    if (!(wanted > double(least))) return least;
    if (!(wanted < double(most))) return most;
    return int(wanted);
}

bool ZtNewFacesKeepManifold(const ZtMesh& mesh, int firstNewFace)
{
    // A negative firstNewFace is treated as 0, so the whole mesh is checked.
    for (int f = std::max(firstNewFace, 0); f < mesh.GetFaceCount(); ++f)
        for (int e : mesh.GetFace(f).Get3EdgeId())
            if (mesh.GetEdge(e).GetFaceCount() > 2) return false;
    return true;
}

bool ZtCheckGrown(const ZtMesh& mesh, int firstNewFace, std::string& why)
{
    if (!ZtIsSoundMesh(mesh, &why)) return false;
    if (!ZtNewFacesKeepManifold(mesh, firstNewFace))
    {
        why = "the new faces would give an edge more than two faces";
        return false;
    }
    return true;
}
