#pragma once
// The crowns that may hold gum: after the crowns of a jaw are cut (by the
// crown partition, or from cut lines), a crown that reaches well past where
// its margin should lie (a flap of gum behind a last molar, a sheet on the
// palate or the tongue's side, a skirt down into a gap) is named, so that
// the technician looks at its border before going on. Where the margin
// should lie comes from two pieces of evidence: the crown-outline command's
// outline of the tooth, when the caller has one, and the size of the tooth's
// kind (its width along the arch scaled to the tooth's own points, its
// width across and its height from the textbook means of permanent teeth).
// Headless: the jaw, the crowns and the points in; the findings and their
// texts out.
#include <string>
#include <vector>

#include "CrownPartition.h"
#include "ZtMesh.h"
#include "ZtModelEntities.h"
#include "ZtToothRef.h"
#include "ZtPoint.h"

namespace ztseg {

// One crown as it was cut.
struct JawCrown
{
    int id = 0;               // its tooth id (CrownTooth::id)
    int fdi = 0;              // its FDI number (11 ... 48)
    std::vector<int> faces;   // its faces on the jaw
    ZtPoint a, b;             // its two side points
    ZtVector rootward;        // the occlusal axis, towards the roots
    // The faces the crown-outline command's outline of the tooth encloses
    // (empty: no outline, the kind's size alone says where the margin lies).
    std::vector<int> outline;
};

struct CrownGumOptions
{
    // Where the margin should lie by the tooth's kind: within its points
    // along the arch, its kind's width across and its kind's height below
    // its top, each with a margin (mm) for the kind's spread. A crown with
    // this much (mm^2) beyond is named whatever its outline says: only a
    // gross flap, as the kind's sizes spread widely.
    double alongMargin = 1.5;
    double acrossMargin = 1.5;
    double depthMargin = 1.5;
    double beyondArea = 60.0;
    // Where the margin should lie by the crown-outline command's outline:
    // a crown with this much (mm^2) farther than outlineMargin (mm) outside
    // the outline is named. An outline is taken as evidence only where it
    // agrees with the crown in the main: this share of it lies in the
    // crown, and it covers this share of the crown (a failed outline says
    // nothing).
    double outlineMargin = 1.0;
    double outlineArea = 15.0;
    double outlineInside = 0.85;
    double outlineCover = 0.5;
};

struct CrownGumFinding
{
    int id = 0;  // the tooth id
    int fdi = 0;
    int index = -1;             // the crown's index among those given
    double beyond = 0;          // mm^2 of the crown beyond its kind's size
    double outsideOutline = 0;  // mm^2 of the crown outside its outline (0 without one)
    ZtPoint where;              // the middle of what lies beyond (for the view)
};

// The measures of one crown (each area in mm^2), for the findings and the log.
struct CrownGumMeasure
{
    double area = 0;
    double beyondAlong = 0, beyondAcross = 0, beyondDepth = 0;
    double beyond = 0;  // beyond any of the three
    double outsideOutline = 0;
    ZtPoint where;
};
CrownGumMeasure MeasureCrownGum(const ZtMesh& jaw, const JawCrown& crown, const CrownGumOptions& options = {});

// The crowns that may hold gum, in the order given.
std::vector<CrownGumFinding> CrownsThatMayHoldGum(const ZtMesh& jaw, const std::vector<JawCrown>& crowns,
                                                  const CrownGumOptions& options = {});

// The crowns the partition cut (status Cut), each with its tooth's FDI
// number (the teeth's ids are FDI ids) and the partition's occlusal axis.
std::vector<JawCrown> JawCrownsOf(const ZtMesh& jaw, const std::vector<CrownTooth>& teeth,
                                  const CrownPartitionResult& cut);

// The rootward direction the crowns of a jaw are measured along: the
// occlusal axis of the teeth's points (as the partition takes it) or, where
// they give none (teeth clicked on one side of the arch), the jaw's own;
// zero when neither is known.
ZtVector CrownsRootward(const ZtMesh& jaw, const std::vector<CrownTooth>& teeth);

// The crown the crown-outline command's outline of the tooth encloses (its
// jaw faces, ascending), from the reference's tooth side; empty when the
// command finds no outline.
std::vector<int> OutlineCrownFaces(ZtToothRef& ref, double depth);

// The crowns cut into a jaw (the crown-cut page's teeth) that may hold gum:
// `toothOfFace` gives per jaw face the tooth id whose crown holds it (-1:
// the gum); each tooth's points are its reference's tooth side, its outline
// the command's from that side (OutlineCrownFaces, cut `depth` deep).
std::vector<CrownGumFinding> CutTeethThatMayHoldGum(const ZtJaw& jaw, const ZtToothRefStore& refs,
                                                    const std::vector<int>& toothOfFace, double depth,
                                                    const CrownGumOptions& options = {});

// "牙位 38 的牙冠可能带有牙龈：请检查其边缘"
std::string MayHoldGumText(int fdi);
// The findings' texts, one a line; empty when there are none.
std::string MayHoldGumTexts(const std::vector<CrownGumFinding>& findings);

}  // namespace ztseg
