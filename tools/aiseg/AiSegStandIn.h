#pragma once
// The answer of a tooth segmentation program for a jaw whose faces carry
// their FDI numbers (0 for gum): for each tooth, its label, its crown
// outline (the margin of its faces, in boundary order) and its landmarks,
// in the order the tooth reference page reads them:
//   [0], [1] the ends of the FACC line on the buccal surface, near the
//            occlusal edge and near the margin;
//   [2], [3], [4] the mid curve over the occlusal surface or incisal edge:
//            its mesial end, its middle (the crown's top), its distal end;
//   [5] ... the feature points: incisors and canines a labial and a
//            lingual point, premolars the buccal and lingual cusps and the
//            mesial ridge, molars the four cusps.
// The crown's directions come from its own faces: the axis from the margin's
// plane towards the crown, the mesial direction from the neighbours' centres
// along the arch, the buccal direction across both, away from the arch's centre.
#include <filesystem>
#include <string>
#include <vector>

#include "ZtAiSegExchange.h"
#include "ZtMesh.h"

namespace aiseg {

// landmarkLimit: keep at most that many landmarks per tooth (-1: all).
ztai::JawAnswer AnswerFromLabels(const ZtMesh& jaw, const std::vector<int>& fdiPerFace, int landmarkLimit = -1);

// A labelled scan: its mesh and one FDI number per face.
struct Truth
{
    ZtMesh mesh;
    std::vector<int> labels;
};
// Reads "<stem>.stl" and "<stem>.fdi" of a folder.
bool ReadTruth(const std::filesystem::path& folder, const std::string& stem, Truth& out, std::string* error);
// The FDI number of each face of `jaw`: the label of the truth face whose
// centre is nearest to the face's centre.
std::vector<int> TransferLabels(const ZtMesh& jaw, const Truth& truth);
// The mean distance from the jaw's vertices (a sample) to the truth's nearest vertices.
double MeanDistance(const ZtMesh& jaw, const Truth& truth);

}  // namespace aiseg
