#pragma once
// Labelled scans made from other labelled scans, so that the crown-outline
// command can be measured on meshes it has not been tuned on: the same
// surface split finer, the same surface simplified, every face keeping the
// label of the surface it covers.
#include <vector>

#include "ZtMesh.h"

namespace toothcut {

// Every triangle split into four at its edge midpoints (the same surface);
// the children carry their parent's label. Triangle f of the input becomes
// triangles 4f to 4f + 3. Midpoints are rounded to floats, so the mesh
// survives an STL file unchanged.
void SplitInFour(const ZtMesh& mesh, const std::vector<int>& labels, ZtMesh& out, std::vector<int>& outLabels);

// The mesh simplified (quadric edge collapse, ZtMeshSimplify) to about
// `triangles` triangles; each triangle left keeps the label of the input
// triangle it was (the simplification's face map). False when the
// simplification fails.
bool SimplifyLabelled(const ZtMesh& mesh, const std::vector<int>& labels, int triangles, ZtMesh& out,
                      std::vector<int>& outLabels);

// The mesh as the mesh doctor and the hole-filling page leave a scan: the
// doctor's one-click repair, then every hole filled smoothly but the longest
// (the scan's open rim). Each face takes the label of the input triangle
// nearest its centroid. False when the repair fails.
bool RepairLabelled(const ZtMesh& mesh, const std::vector<int>& labels, ZtMesh& out, std::vector<int>& outLabels);

// The mesh remeshed isotropically (ZtIsotropicRemesh: edges of the mean edge
// length, the borders kept); each new face takes the label of the input
// triangle nearest its centroid. Coordinates rounded to floats. False when
// the remeshing fails.
bool RemeshLabelled(const ZtMesh& mesh, const std::vector<int>& labels, ZtMesh& out, std::vector<int>& outLabels);

// The number of the tooth in the same place on the other side of the arch
// (1x and 2x, 3x and 4x, 5x and 6x, 7x and 8x change places); 0 stays 0.
int MirroredFdi(int fdi);

// The mesh mirrored (x to -x, every face turned round so that its normal
// still points out of the jaw), its labels naming the same teeth: a tooth of
// the patient's right becomes one of the left (MirroredFdi), gum stays gum.
void MirrorLabelled(const ZtMesh& mesh, const std::vector<int>& labels, ZtMesh& out, std::vector<int>& outLabels);

// The mesh with scan noise: every vertex moved along its normal by a normal
// random amount of that standard deviation (mm), the same for the same seed;
// coordinates rounded to floats. The labels stay as they are.
ZtMesh WithNoise(const ZtMesh& mesh, double sigma, unsigned seed);

// The mesh moved to another pose: turned 35 degrees about an oblique axis
// through its centre, then shifted by (40, -25, 60) mm; coordinates rounded
// to floats, so that the mesh survives an STL file. The labels stay as they are.
ZtMesh MovedToAnotherPose(const ZtMesh& mesh);

// For each point, the label of the mesh triangle nearest to it.
std::vector<int> NearestFaceLabels(const ZtMesh& mesh, const std::vector<int>& labels,
                                   const std::vector<ZtPoint>& points);

}  // namespace toothcut
