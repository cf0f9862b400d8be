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

// Fills an empty model (and the reference manager, with the references of the
// case) and returns the two generated jaws for their labels.
void BuildCase(ZtModel& model, const CaseOptions& options, Jaw* upperOut = nullptr, Jaw* lowerOut = nullptr);

}  // namespace jawgen
