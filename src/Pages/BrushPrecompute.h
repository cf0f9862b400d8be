#pragma once
// The brushes' precomputation when their page opens: the topology and the
// picking tree of every visible mesh of the scene, so that each step pays
// only for its own neighbourhood.
class ZtModel;

void PrecomputeBrushMeshes(ZtModel* model);
