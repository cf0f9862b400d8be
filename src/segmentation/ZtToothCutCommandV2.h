#pragma once
// The crown-outline command: for one tooth, the closed line on the jaw along
// which the crown meets the gum.
//
// Stage 1 cuts the tooth region out of the jaw: the jaw vertices whose
// position falls, seen along the tooth's axis, inside the outline of the tooth
// side's curve, down to a depth (the cut depth ratio) of the column's axial
// extent, with every face at them. Its normalised mean curvature becomes the
// feature values: only the largest connected cluster of vertices at -0.02 or
// below, away from the axis point, keeps its values.
//
// Stage 2 drops feature vertices off a curve reconstructed through them in
// the cross-section plane, seeds a contour on the region's boundary and moves
// it vertex by vertex as an active contour pulled by a force field made from
// the feature values, repairing it after every sweep; last it is smoothed
// along shortest paths and its gaps closed. The loop is stored, as jaw vertex
// ids, in the result line.
//
// The same object answers the key-point and feature-point queries of the
// tooth reference page, which work on the region it built, and holds the
// flood fill that separates the crown from the rest of the region.
//
// Ids: region ids index the region's vertex list, jaw ids the jaw's; the
// region-to-jaw map is the only bridge. A loop is a cyclic sequence of
// region vertex ids (the first not repeated at the end).
//
// One command serves one tooth; it is not shared between threads. It uses the
// process-wide shortest-path service only around its own queries.
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "ZtCommand.h"
#include "ZtCutLine.h"
#include "ZtFrame.h"
#include "ZtLine.h"
#include "ZtMesh.h"
#include "ZtPlane.h"

class ZtCurvature;
class ZtJaw;
class ZtToothRef;

class ZtToothCutCommandV2 : public ZtCommand
{
public:
    // The constants of the extraction.
    static constexpr double kDefaultCutDepth = 0.96;
    static constexpr int kOutlineSamples = 20;
    static constexpr int kMinRegionVertices = 10;
    static constexpr double kClearRadius = 2.6;
    static constexpr double kClearRadiusLowerIncisor = 2.6 / 4;
    static constexpr double kConcaveThreshold = -0.02;
    static constexpr int kMinReconstructionPoints = 21;
    static constexpr double kRejectDistance = 0.5;
    // The reconstruction runs at one Wasserstein tolerance (mm) instead of
    // searching growing ones, on at most kMaxReconstructionPoints of the
    // plane points (evenly thinned): the filter only needs the curve's
    // course, and the reconstruction's cost grows steeply with its input
    // (it was four fifths of a tooth's time on a full scan).
    static constexpr double kReconstructionTolerance = 0.05;
    static constexpr size_t kMaxReconstructionPoints = 150;
    static constexpr int kMinInitialLoop = 40;  // a boundary loop must have more
    static constexpr int kMaxTraceSteps = 1000;
    static constexpr double kFieldWeight = 0.2;
    static constexpr int kFieldPasses = 5;
    static constexpr int kMaxSweeps = 40;
    static constexpr double kMinMoved = 1.0;
    static constexpr double kStartEnergy = 100;
    static constexpr double kInternalWeight = 0.6;
    static constexpr double kExternalWeight = 0.6;
    static constexpr double kSideWeight = 0.3;
    static constexpr int kSmoothStep = 4;
    static constexpr int kMaxGapPositions = 1000;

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
    bool GetReconstructionFlag() const { return m_reconstructed; }
    double GetSizeValue() const { return m_sizeValue; }
    bool GetCallerFlag() const { return m_callerFlag; }
    const ZtPoint& GetAxisPoint() const { return m_axisPoint; }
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

    // The flood fill over the faces of `mesh` from the first face at `seed`,
    // never across an edge joining two consecutive loop vertices (the last
    // joined to the first); `out` becomes the visited faces, `map` maps its
    // vertices to mesh vertices. `out` is left empty when the seed has no face.
    static void CutRegionByLoop(const ZtMesh& mesh, int seed, const std::vector<int>& loop, ZtMesh& out,
                                std::map<int, int>& map);
    // The faces the same fill visits, in visiting order. When the fill
    // reaches faces on both sides of the loop (glued or bridged geometry joins
    // the crown to its neighbour round the loop), the faces on the seed's side
    // (the side the fill reaches first) of the shortest cut between the
    // loop's two sides instead, the seed's face first.
    static std::vector<char> LoopBarrier(const ZtMesh& mesh, const std::vector<int>& loop);
    static std::vector<int> FloodFillFaces(const ZtMesh& mesh, int seed, const std::vector<int>& loop);

    // ----- The steps, open for tests -----------------------------------------------
    // Stage 1.
    ZtMesh* BuildToothRegion(std::map<int, int>& regionToJaw);
    void ClearCentralCurvature(std::vector<double>& values) const;
    void FilterCurvature(std::vector<double>& values, double threshold) const;
    static void ThresholdCurvature(std::vector<double>& values, double threshold);
    static std::vector<std::vector<int>> MakeClusters(const ZtMesh& mesh, const std::vector<double>& values);
    static void GetLargerCluster(const std::vector<std::vector<int>>& clusters, std::vector<double>& values);
    // The clearing radius for the reference's tooth.
    double ClearRadius() const;

    // Stage 2.
    void ExtractBorder(const std::map<int, int>& regionToJaw);
    void ExtractFeatureLoop(std::vector<int>& loop);
    void CollectConcavePoints(const std::vector<double>& values, std::vector<ZtPoint>& planePoints,
                              std::vector<ZtPoint>& positions, std::vector<int>& ids) const;
    // Zeroes the values of plane points off the reconstruction; sets the
    // reconstruction flag. The number of values zeroed.
    int FilterByReconstruction(const std::vector<ZtPoint>& planePoints, const std::vector<int>& ids,
                               std::vector<double>& values);
    // The same on a given reconstruction result.
    static int RejectOffCurve(bool ok, const std::vector<ZtPoint>& curve, const std::vector<ZtPoint>& planePoints,
                              const std::vector<int>& ids, std::vector<double>& values);
    void InitContour(const std::vector<double>& values, std::vector<int>& loop);
    static void FindInitialLoop(const ZtMesh& mesh, std::vector<int>& loop);
    static void TraceBoundaryLoop(const ZtMesh& mesh, int start, std::vector<int>& loop);
    // Fills `field`; false when no vector of it has a magnitude (no feature
    // left): the field then stays zero instead of being divided by zero.
    static bool BuildForceField(const ZtMesh& mesh, const std::vector<double>& values, double weight,
                                const std::vector<int>& loop, std::vector<ZtVector>& field);
    static void RemoveLoopEars(const ZtMesh& mesh, std::vector<int>& loop);
    void SnakeStep(std::vector<int>& loop, double& moved);
    static void RepairLoop(const ZtMesh& mesh, std::vector<int>& loop);
    static bool FindBridgeVertex(const ZtMesh& mesh, int a, int b, const std::vector<int>& na,
                                 const std::vector<int>& nb, int& x);
    static void FindBridgePair(const ZtMesh& mesh, int a, int b, const std::vector<int>& na,
                               const std::vector<int>& nb, int& x, int& y);
    static void SmoothLoop(const ZtMesh& mesh, std::vector<int>& loop);
    static void CloseLoopGaps(const ZtMesh& mesh, std::vector<int>& loop);

    // The energies, on the region with the current field and normals.
    double InternalEnergy(int a, int b, int c) const;
    double ExternalEnergy(int from, int to) const;
    double SideEnergy(int a, int b, int c, int x) const;
    ZtVector SideVector(int a, int b, int c) const;

    // For tests: sets the region, field and normals the energies and a sweep
    // read, without running the extraction.
    void SetContourState(std::unique_ptr<ZtMesh> region, std::vector<ZtVector> field, std::vector<ZtVector> normals);
    const std::vector<ZtVector>& GetForceField() const { return m_field; }

private:
    // Cross-section plane frame: world to local.
    void SetUpFrame();
    ZtPoint ToLocal(const ZtPoint& p) const { return m_toLocal * p; }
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
    bool m_reconstructed = false;
    std::unique_ptr<ZtMesh> m_region;
    ZtCutLine m_result;
    double m_cutDepth = kDefaultCutDepth;
    std::map<int, int> m_regionToJaw;

    std::vector<int> m_regionFaces;
    ZtPlane m_plane;
    ZtMatrix m_toLocal;
    // Working state of one extraction.
    std::vector<ZtVector> m_field;
    std::vector<ZtVector> m_normals;
    bool m_fieldEmpty = false;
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
