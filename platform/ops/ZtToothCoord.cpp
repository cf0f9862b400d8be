/*
 * Computes a tooth's frame from its crown (the faces of style 0), with the origin at the mean of
 * the crown points. Z is the normal of the oriented border loop or, when there is no border, a
 * principal axis. X is the mesial hint made square to Z, or else a principal axis.
 * ZtToothCoord::OptionsFor gathers the hints: the border, the jaw frame's Z as the root direction,
 * and the neighbour teeth for the mesial direction. Execute runs the computation and writes the
 * frame to the tooth only when the result is OK.
 */
#include "ZtToothCoord.h"

#include <cmath>
#include <sstream>

#include "ZtModel.h"
#include "ZtToothGeometry.h"

namespace {

// Principal axes of a point cloud, largest spread first.
bool PrincipalAxes(const std::vector<ZtPoint>& pts, ZtVector axes[3])
{
    // When no frame can be built from the points, the caller reports Failed rather than
    // InvalidInput.
    ZtFrame pca;
    if (!pca.CreateByPCA(pts, false)) return false;
    axes[0] = pca.DirX();
    axes[1] = pca.DirY();
    axes[2] = pca.DirZ();
    return true;
}

// Removes the part of v along z; this is exact only for a unit z. For example, v = (1,0,1) and z =
// (0,0,1) give (1,0,0).
ZtVector SquareTo(const ZtVector& v, const ZtVector& z) { return v - z * (v % z); }

}  // namespace

ZtToothCoordResult ZtComputeToothCoord(const ZtMesh& tooth, const ZtToothCoordOptions& options)
{
    ZtToothCoordResult r;
    const std::vector<ZtPoint> crown = ZtStylePoints(tooth, 0);
    // Fewer than four points is treated as bad input, before any spread is measured.
    if (crown.size() < 4) {
        r.status = ZtOpStatus::InvalidInput;
        r.log = "tooth frame: the crown has fewer than four points";
        return r;
    }
    const ZtPoint centre = ZtMeanPoint(crown);
    ZtVector axes[3];
    if (!PrincipalAxes(crown, axes)) {
        r.status = ZtOpStatus::Failed;
        r.log = "tooth frame: the crown points have no principal axes";
        return r;
    }
    // Empty when the given border does not run as a boundary loop and the mesh has no hole; the
    // loop normal is then zero and the fallback below is used.
    const std::vector<int> border = ZtOrientedBorderLoop(tooth, options.border);
    std::vector<ZtPoint> borderPts;
    for (int v : border) borderPts.push_back(tooth.GetPos(v));

    const ZtVector rootward = options.rootward.Normalized();
    ZtVector z = ZtLoopNormal(borderPts);
    if (z.IsZero()) {
        // No border to measure: the principal axis nearest the root direction,
        // else the one of least spread.
        z = axes[2];
        if (!rootward.IsZero()) {
            // Starting at -1 makes the first axis win at once; a later axis replaces it only when
            // strictly more aligned. With |a·rootward| of 0.1, 0.9 and 0.3, the second axis is
            // chosen.
            double best = -1;
            for (const ZtVector& a : axes)
                if (std::abs(a % rootward) > best) {
                    best = std::abs(a % rootward);
                    z = a;
                }
        }
    }
    // Rootward: from the crown's top to its border, and with the jaw.
    if (!rootward.IsZero()) {
        // With a root direction, z is made to agree with it; without one, z is turned towards the
        // border's mean point, which lies rootward of the crown centre.
        if (z % rootward < 0) z = -z;
    } else if (!borderPts.empty()) {
        if ((ZtMeanPoint(borderPts) - centre) % z < 0) z = -z;
    }

    // Without a usable mesial hint, the first principal axis (in spread order) whose part square
    // to z is longer than 0.5 is taken; since the axes are unit, that means more than 30 degrees
    // away from z.
    ZtVector x = SquareTo(options.mesial, z);
    if (!x.Normalize() || x.Magnitude() < 0.5) {
        x = ZtVector();
        for (const ZtVector& a : axes) {
            ZtVector s = SquareTo(a, z);
            if (s.Magnitude() > 0.5 && s.Normalize()) {
                x = s;
                break;
            }
        }
    }
    ZtFrame frame;
    frame.SetOrigin(centre);
    // The second axis given is z × x, the Y of a right-handed frame; any failure to build a valid
    // frame is reported as Failed.
    if (x.IsZero() || !frame.SetFrame(x, z * x) || !frame.IsValid()) {
        r.status = ZtOpStatus::Failed;
        r.log = "tooth frame: no axis square to the tooth axis";
        return r;
    }
    r.frame = frame;
    std::ostringstream log;
    log << "tooth frame: " << crown.size() << " crown points, border of " << border.size();
    r.log = log.str();
    return r;
}

ZtToothCoordOptions ZtToothCoord::OptionsFor(const ZtTooth& tooth, const ZtModel* model)
{
    ZtToothCoordOptions o;
    // A stored border that is not a boundary loop becomes empty, and the computation then uses the
    // longest boundary loop.
    o.border = ZtUsableBorder(tooth, tooth.GetToothBorder());
    if (const ZtJaw* jaw = tooth.GetParent(); jaw && jaw->GetFrame().IsValid()) o.rootward = jaw->GetFrame().DirZ();
    if (!model) return o;
    // Quadrants 1, 4 (and 5, 8) run towards the middle in arch order.
    const int quadrant = tooth.GetFDI() / 10;
    const bool forwardIsMesial = quadrant == 1 || quadrant == 4 || quadrant == 5 || quadrant == 8;
    const ZtPoint own = tooth.GetBaryCentre();
    // Mesial points to the mesial neighbour's barycentre, or away from the distal one when the
    // mesial neighbour is missing or empty. With neither, it stays zero and X falls back to the
    // principal axes.
    if (const ZtTooth* m = model->GetNextTooth(&tooth, forwardIsMesial); m && m->GetVertexCount() > 0)
        o.mesial = m->GetBaryCentre() - own;
    else if (const ZtTooth* d = model->GetNextTooth(&tooth, !forwardIsMesial); d && d->GetVertexCount() > 0)
        o.mesial = own - d->GetBaryCentre();
    return o;
}

bool ZtToothCoord::Execute()
{
    if (!m_tooth) {
        m_result = {};
        m_result.status = ZtOpStatus::InvalidInput;
        m_result.log = "tooth frame: no tooth";
        return false;
    }
    // With a null model, the options carry only the border and the root direction.
    m_result = ZtComputeToothCoord(*m_tooth, OptionsFor(*m_tooth, m_model));
    if (!m_result.IsOk()) return false;
    // The tooth is changed only here, after a successful result.
    m_tooth->SetFrame(m_result.frame);
    return true;
}
