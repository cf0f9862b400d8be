#pragma once
// A whole generated case in a case model: both jaws, each with its dentition,
// fourteen teeth cut from the jaw along the labelled crown margins (with their
// cut lines, kinds and frames) and a gum; tooth references for every tooth;
// a patient record. For tests, benchmarks and the demo case.
#include "JawGen.h"

class ZtModel;

namespace jawgen {

struct CaseOptions
{
    Options jaw;
    bool withTeeth = true;
    bool withReferences = true;
    bool withGum = true;
};

// The vertices of a crown's margin: the longest boundary loop of its faces,
// as jaw vertex ids in boundary order (empty without faces).
std::vector<int> CrownMargin(const ZtMesh& jaw, const std::vector<int>& faces);

// Fills an empty model (its references too) and returns the two generated jaws for their labels.
void BuildCase(ZtModel& model, const CaseOptions& options, Jaw* upperOut = nullptr, Jaw* lowerOut = nullptr);

}  // namespace jawgen
