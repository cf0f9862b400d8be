#pragma once
// The crown partition's per-jaw data (CrownGraph.h) kept for each jaw and its
// geometry stamp, so that every preview of the reference page and its finish
// solve on the data built once. Built from the jaw's parameter data
// (ZtParameterData.h), made for it when it has none. A jaw's entry is made again when its geometry changed and
// leaves with the jaw.
#include <memory>

#include "ZtMeshRegistry.h"
#include "internal/CrownGraph.h"

class ZtMesh;

namespace ztseg {

class CrownGraphCache : public ZtMeshRegistry<const internal::CrownGraph>
{
public:
    static CrownGraphCache& GetInstance();
    // Drops every entry (for tests).
    static void ResetInstance();
    // The jaw's data for its present geometry, built now when there is none
    // (null for a jaw without faces). Safe from any thread.
    std::shared_ptr<const internal::CrownGraph> Get(const ZtMesh& jaw);

private:
    CrownGraphCache() = default;
};

}  // namespace ztseg
