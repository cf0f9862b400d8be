#pragma once
// The crown-outline command: for one tooth, the closed line on the jaw along
// which the crown meets the gum.
//
// Stage 1 cuts the tooth region out of the jaw: the jaw vertices whose
// position falls, seen along the tooth's axis, inside the outline of the tooth
// side's curve, down to a depth (the cut depth ratio) of the column's axial
// extent, with every face at them. Its normalised mean curvature, cleared
// round the axis point, becomes the feature values: the least cut weighs
// every value at -0.02 or below; the older road keeps only the largest
// connected cluster of them.
//
// Stage 2 finds the outline as the least cut round the crown's top: every
// edge of the region costs its length, made cheap where the feature values
// are concave (the crease where crown meets gum), and the cheapest closed
// cut that parts the faces within the crown-top radius of the axis point
// from the region's cut border is taken (Boykov-Kolmogorov maximum flow over
// the region's faces); weighing by length gives the same outline at any
// density of the triangles. Only when no such cut exists does the older
// road run: feature vertices off a curve reconstructed through them in the
// cross-section plane are dropped, a contour seeded on the region's boundary
// moves vertex by vertex as an active contour pulled by a force field of the
// feature values, and is smoothed along shortest paths with its gaps closed.
// The loop is stored, as jaw vertex ids, in the result line. (The steps are
// in internal/CrownOutlineSteps.h.)
//
// The same object answers the key-point and feature-point queries of the
// tooth reference page, which work on the region it built
// (ZtToothCutQueries.cpp).
//
// Ids: region ids index the region's vertex list, jaw ids the jaw's; the
// region-to-jaw map is the only bridge.
//
// One command serves one tooth; it is not shared between threads. It uses the
// process-wide shortest-path service only around its own queries.
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "ZtCommand.h"
#include "ZtCutLine.h"
#include "ZtMatrix.h"
#include "ZtMesh.h"
#include "ZtOpResult.h"
#include "ZtPlane.h"
#include "ZtToothRefGeometry.h"
#include "internal/CrownOutlineSteps.h"
#include "internal/ToothSideSnap.h"

class ZtJaw;
class ZtToothRef;
class ZtToothRefStore;

class ZtToothCutCommandV2 : public ZtCommand
{
public:
    // The cut depth ratio the automatic cuts use unless the setting says otherwise.
    static constexpr double kDefaultCutDepth = 0.96;

    ZtToothCutCommandV2(ZtJaw* jaw, const ZtPoint& axisPoint, const ZtVector& axisDirection, double sizeValue,
                        ZtToothRef* reference, bool callerFlag);
    ~ZtToothCutCommandV2() override;

    ZtToothCutCommandV2& SetCutToothDeep(double ratio)
    {
        m_cutDepth = ratio;
        return *this;
    }
    double GetCutToothDeep() const { return m_cutDepth; }

    // Builds the region and, when there is one, extracts the outline. True
    // when a region was built, whatever the outline came to.
    bool Execute() override;

    // The result line (owned by the command; callers copy it).
    ZtCutLine& GetResult() { return m_result; }
    const ZtCutLine& GetResult() const { return m_result; }
    // Copies the region-to-jaw map; the region (owned, null before Execute).
    ZtMesh* GetRegion(std::map<int, int>& regionToJaw) const;
    ZtMesh* GetRegion() const { return m_region.get(); }
    // The jaw faces the region was made of; region face k is jaw face [k].
    const std::vector<int>& GetRegionFaces() const { return m_regionFaces; }
    // The crown the outline encloses (after Execute): the jaw faces of the
    // region the crown fill (CrownFill.h) reaches from the region vertex
    // nearest the axis point, ascending; empty without an outline.
    std::vector<int> GetCrownFaces() const;
    bool GetReconstructionFlag() const
    {
        Reconstruct();
        return m_reconstructed;
    }
    double GetSizeValue() const { return m_sizeValue; }
    bool GetCallerFlag() const { return m_callerFlag; }
    const ZtPoint& GetAxisPoint() const { return m_axisPoint; }
    // Where the tooth side's clicks were snapped to (after Execute): the
    // contacts with the neighbours and the pieces of crown that seed the
    // outline. Not ok when the reference has no two side points on the jaw.
    const ztseg::internal::ToothSideSnap& GetSnap() const { return m_snap; }
    // Points of other teeth (their references' vertices: mid curve, FACC,
    // feature points): the outline keeps them out of the crown.
    ZtToothCutCommandV2& SetGuardPoints(std::vector<ZtPoint> points)
    {
        m_guard = std::move(points);
        return *this;
    }
    // Asked as the command works (over the jaw's vertices, between its
    // stages, at every sweep of the contour): once it answers true the
    // command stops, with no region (Execute false) or an empty outline.
    ZtToothCutCommandV2& SetCancelCheck(ZtCancelCheck cancelled)
    {
        m_cancelled = std::move(cancelled);
        return *this;
    }
    bool WasCancelled() const { return ZtCancelled(m_cancelled); }
    // The faces of the region the least cut was seeded with (after Execute):
    // what must stay with the crown and what must not.
    const ztseg::internal::CutSeeds& GetCutSeeds() const { return m_cutSeeds; }
    const ZtVector& GetAxisDirection() const { return m_axisDir; }

    // A folder for the feature dump of every extraction (a developer's
    // setting); empty, the default, writes nothing.
    static void SetDumpFolder(const std::filesystem::path& folder);
    static std::filesystem::path GetDumpFolder();

    // ----- Queries of the tooth reference page, after Execute ---------------------
    // Four jaw vertices [far positive, near positive, far negative, near
    // negative] of the region's section across the side direction; the near
    // positive point before it is moved as a jaw vertex and a region id.
    bool FindSideKeyPoints(std::vector<ZtVertex>& keys, ZtVertex& keyVertex, int& keyRegionId, double offset);
    // Points on plane sections and lines through the tooth side's reference vertices.
    bool FindSectionFeaturePoints(std::vector<ZtVertex>& points, const ZtVertex& keyVertex, int keyRegionId);
    // Points chosen by the tooth type.
    bool FindTypeFeaturePoints(std::vector<ZtVertex>& points, int keyRegionId, const std::vector<ZtVertex>& keys);

private:
    // Cross-section plane frame: world to local.
    void SetUpFrame();
    ZtPoint ToLocal(const ZtPoint& p) const { return m_toLocal * p; }
    // The clicks of the tooth side snapped to the contacts (m_snap).
    void SnapSide();
    // The outline of the region's column, in the cross-section plane's frame:
    // round the snapped ends, else the reference's side curve.
    std::vector<ZtPoint> ColumnOutline() const;
    // Stage 1: the region of the jaw under the tooth side's outline.
    ZtMesh* BuildToothRegion(std::map<int, int>& regionToJaw);
    // Stage 2: the outline on the region, stored in the result as jaw ids.
    void ExtractBorder(const std::map<int, int>& regionToJaw);
    void ExtractFeatureLoop(std::vector<int>& loop);
    void FilterCurvature(std::vector<double>& values, double threshold) const;
    void CollectConcavePoints(const std::vector<double>& values, std::vector<ZtPoint>& planePoints,
                              std::vector<int>& ids) const;
    // Zeroes the values of plane points off the reconstruction; sets the
    // reconstruction flag. The number of values zeroed.
    int FilterByReconstruction(const std::vector<ZtPoint>& planePoints, const std::vector<int>& ids,
                               std::vector<double>& values) const;
    // The reconstruction through the feature values (m_features), once per
    // extraction, when first asked for: sets the reconstruction flag and
    // zeroes the values off the curve.
    void Reconstruct() const;
    // The region faces on the pieces the snap found: our crown (sources of
    // the least cut) and the neighbours' crowns (sinks).
    // `values`: the thresholded curvature of the region's vertices.
    ztseg::internal::CutSeeds SnapSeeds(const std::vector<double>& values) const;
    // Our crown's seeds carried on below the contacts to a concave ring round
    // them, when one closes them in (`piece`: per region vertex, 1 our
    // crown's piece, 2 a neighbour's; `crownFace`: per face, 2 a source).
    // The seeds stay as they were when no ring closes them in.
    void ExtendCrownBelowContacts(const std::vector<double>& values, const std::vector<char>& piece,
                                  const std::vector<char>& crownFace, ztseg::internal::CutSeeds& seeds) const;
    // One flag per region edge: the region was cut out of the jaw there.
    std::vector<char> RegionCutEdges() const;
    // The radius round the axis point of the crown's top, which the contour
    // encloses (mm).
    double CrownTopRadius() const;
    void DumpFeatures(const char* label, const std::vector<double>& values, bool truncate) const;
    // The command's crown: the region cut by the result's border from a seed.
    bool BuildCrown(int keyRegionId, ZtMesh& crown, std::map<int, int>& crownToRegion) const;
    int RegionToJaw(int regionId) const;
    ZtVertex JawVertex(int regionId) const;

    ZtToothRef* m_reference = nullptr;
    ZtJaw* m_jaw = nullptr;
    ZtPoint m_axisPoint;
    ZtVector m_axisDir;
    double m_sizeValue = 0;
    bool m_callerFlag = false;
    mutable bool m_reconstructed = false;
    mutable bool m_reconstructionDone = true;
    mutable std::vector<double> m_features;  // the feature values of the last extraction
    std::unique_ptr<ZtMesh> m_region;
    ZtCutLine m_result;
    double m_cutDepth = kDefaultCutDepth;
    std::map<int, int> m_regionToJaw;
    std::vector<int> m_regionFaces;
    ztseg::internal::ToothSideSnap m_snap;
    ztseg::internal::CutSeeds m_cutSeeds;
    std::vector<ZtPoint> m_guard;
    ZtCancelCheck m_cancelled;
    ZtPlane m_plane;
    ZtMatrix m_toLocal;
};

// The cut line of one tooth reference as the automatic cuts make it: the
// command from the reference's tooth-side cut information (its own jaw, the
// axis point, the axis, the size value, the caller flag true) with the cut
// depth ratio, executed. The tooth side's curve is made first when the
// reference has none. Null when the reference has no fixed tooth side or no
// jaw, when its tooth side gives no frame, or when no region could be built;
// otherwise a copy of the result line, whose border may be empty (no outline
// found).
std::unique_ptr<ZtCutLine> ExtractToothCutLine(ZtToothRef& reference, double cutDepth);
// The same on a cut frame already found for the reference.
// `cancelled` is handed to the command (SetCancelCheck): null once it answered true.
std::unique_ptr<ZtCutLine> ExtractToothCutLine(ZtToothRef& reference, const ztgeom::ZtToothCutInfo& frame,
                                               double cutDepth, std::vector<ZtPoint> guard = {},
                                               const ZtCancelCheck& cancelled = {});
// The points that guard a reference's outline: the vertices of the other
// references in `refs` of its jaw (mid curve, FACC, feature points), whose
// teeth are not missing.
std::vector<ZtPoint> NeighbourGuardPoints(const ZtToothRefStore& refs, const ZtToothRef& reference);
