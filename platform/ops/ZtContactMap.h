#pragma once
// The contact map of two jaws: for every vertex of each jaw its signed
// distance to the other jaw's surface (negative inside it), and the faces
// where the jaws touch or nearly touch, coloured by that distance.
//
// - A vertex is measured against the other jaw placed in the world; its
//   distance is searched within a bound (2 mm, or twice the reach when that
//   is more); farther vertices, and those whose nearest point is on the
//   other's border, count as far.
// - A face belongs to the contact region when the mean of its corners'
//   distances (far ones counted at the bound) is at most the reach: the
//   surface within the reach of the other jaw, penetrations included.
// - Every corner of a region face gets the colour of its distance on the
//   ramp red (-reach), yellow, green (0), cyan, blue (+reach), distances
//   beyond the ends taking the end colours.
#include <map>
#include <vector>

#include "ZtColor.h"
#include "ZtJawSurface.h"
#include "ZtOpResult.h"

struct ZtContactMapOptions
{
    double reach = 0.2;  // millimetres
};

struct ZtContactSide
{
    std::vector<int> faces;          // the contact region, ascending face ids
    std::map<int, ZtColor> colors;   // vertex id -> colour, the corners of those faces
    std::map<int, double> distances; // vertex id -> signed distance, the same vertices
    double area = 0;                 // of the region's faces, mm^2
};

struct ZtContactMapResult : ZtOpResult
{
    ZtContactSide sides[2];  // 0 the first jaw (the upper), 1 the second
    double area = 0;         // both regions
    int measured = 0;        // vertices whose distance was searched
};

// The colour of a signed distance on the ramp of the reach.
ZtColor ZtContactColor(double distance, double reach);

// Each surface with its placement in the world (built geometry to world).
// InvalidInput for a surface that is not built or a reach that is not
// positive. The surfaces are not changed.
ZtContactMapResult ZtContactMap(const ZtJawSurface& first, const ZtMatrix& firstPlace, const ZtJawSurface& second,
                                const ZtMatrix& secondPlace, const ZtContactMapOptions& options = {});
