#pragma once
// What the automatic bite (ZtIntercuspBite.h) answers, and its refusals
// before any search.
#include <vector>

#include "ZtJawSurface.h"
#include "ZtMatrix.h"
#include "ZtOpResult.h"

// Why a bite was refused.
enum class ZtBiteRefusal
{
    None,
    Sliver,       // the teeth have no extent to bite with
    TooFarApart,  // the jaws are farther apart than a jaw is long
    SameSurface,  // the lower jaw is the upper jaw's own scan
    NoContact,    // the teeth are under no part of the upper jaw
    Cancelled,
};

// A place a search found, seen from the winner: how closely the teeth face
// the upper jaw there (the mean gap, each counted up to 2 mm; the area
// nearly touching), how far the
// lower teeth's centre closed from the start, and the move from the winner
// to it (world, millimetres and degrees): along the patient's left and the
// arch's front, about the closing direction (positive anticlockwise seen
// from below), and the largest move of a tooth.
struct ZtBiteCandidate
{
    double gap = 0;
    double near = 0;  // mm² of the teeth nearly touching (within 0.3 mm, counted less the farther)
    double closure = 0;
    double left = 0, front = 0, turn = 0;
    double apart = 0;
};

struct ZtPreciseBiteResult : ZtOpResult
{
    // The rigid move of the lower jaw (world), applied after its pose: the
    // best place found (or the bite that was there, closed).
    ZtMatrix correction;
    int pointsUsed = 0;
    int contacts = 0;                // vertices within the contact gap of the other jaw at the end
    double contactShare = 0;         // the share of the teeth's surface they stand for
    double sideShare[2] = {0, 0};    // of each side's teeth's surface, its contact
    double contactArea = 0;          // mm²
    double spread = 0;               // across the arch between the two sides' contacts (mm)
    double maxPenetration = 0;       // deepest vertex inside the other jaw at the end, >= 0
    double closingDistance = 0;      // how far the last closing moved the lower jaw
    int iterations = 0;              // settling steps made
    int fits = 0;                    // poses closed by the search
    // Refused before any search (the correction the identity), and why.
    bool refused = false;
    ZtBiteRefusal reason = ZtBiteRefusal::None;
    double sideArea[2] = {0, 0};     // contact area a side (mm²), 0 the patient's right
    // The best place and the runner-up, each seen from the best.
    ZtBiteCandidate winner, alternative;
    bool hasAlternative = false;
    double cell = 0;                 // of the height maps
    // The start was a bite already (both sides of the arch touch, nothing
    // passes in beyond the tolerance, measured on every vertex of both jaws):
    // the correction only closes it along the closing direction and nothing
    // was searched. The only answer that is certain; any other is the best
    // place a search found, a proposal.
    bool certain = false;
    // The runner-up (hasAlternative): its correction as `correction` is, and
    // its contact a side and deepest point once it rests there.
    ZtMatrix alternativeCorrection;
    double alternativeSideArea[2] = {0, 0};
    double alternativePenetration = 0;
    // Where the arches' alignment put the lower jaw before the search (as a
    // correction), when the search began from it.
    bool arranged = false;
    ZtMatrix arrangement;
};

// Refusals before any search, by name: lower teeth of no extent (a sliver:
// less than a square millimetre of surface, or less than a millimetre
// across the arch), jaws farther apart than a jaw is long, and two
// identical jaws (the lower jaw's mesh, when given, the upper one's scan
// moved; or the lower teeth lying on the upper surface itself). The points
// in the world, the upper surface placed by `upperPlace`; `areas` per point
// (none: equal). True, with `out` the refusal (Failed, refused, its reason
// and log), when refused.
bool ZtRefuseBiteBeforeSearch(const ZtJawSurface& upper, const ZtMatrix& upperPlace,
                              const std::vector<ZtPoint>& lowerPoints, const std::vector<double>& areas,
                              const ZtVector& closing, const ZtMesh* lowerJaw, ZtPreciseBiteResult& out);
