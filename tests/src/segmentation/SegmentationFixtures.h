#pragma once
// Small meshes and a generated jaw for the segmentation tests.
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "JawGen.h"
#include "MeshFixtures.h"
#include "ToothCutAccuracy.h"
#include "ZtMesh.h"

namespace segfixtures {

using fixtures::GridBoundary;
using fixtures::GridId;
using fixtures::NewGrid;

// Consecutive loop vertices (the last with the first) share an edge.
inline bool LoopIsConnected(const ZtMesh& m, const std::vector<int>& loop)
{
    for (size_t i = 0; i < loop.size(); ++i)
        if (m.GetEdgeIdFromVertex(loop[i], loop[(i + 1) % loop.size()]) < 0) return false;
    return !loop.empty();
}

// A generated upper and lower jaw, made once per test program.
struct GeneratedJaws
{
    toothcut::LabelledJaw upper, lower;
    jawgen::Jaw upperGen, lowerGen;
};

inline const GeneratedJaws& Jaws()
{
    static const GeneratedJaws jaws = [] {
        GeneratedJaws g;
        jawgen::Options opt;
        opt.triangles = 30000;
        g.upperGen = jawgen::Generate(true, opt);
        g.lowerGen = jawgen::Generate(false, opt);
        toothcut::MakeLabelledJaw(g.upperGen.mesh, g.upperGen.labels, true, g.upper);
        toothcut::MakeLabelledJaw(g.lowerGen.mesh, g.lowerGen.labels, false, g.lower);
        return g;
    }();
    return jaws;
}

}  // namespace segfixtures
