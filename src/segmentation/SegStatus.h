#pragma once
// What an operation of the tooth segmentation came to.
//
// One convention for the whole library: an operation that can fail returns a
// Status, or a result struct whose `status` member is one. Status::Done is the
// only success; any other value says why the operation did nothing (it changed
// nothing it was given). The texts are for the log; what the user reads is the
// page's to choose.
namespace ztseg {

enum class Status : int
{
    Done = 0,
    // The crown cut. 1 to 3 keep the numbers the crown-cut page reports by.
    Overlap = 1,           // the region overlaps a tooth already cut
    TooLarge = 2,          // the region is larger than half the jaw
    ReferenceOutside = 3,  // a related vertex of the reference lies outside the region
    BorderGap = 4,         // two consecutive border vertices share no jaw edge
    NoSeed = 5,            // neither a seed vertex nor a related vertex of the reference
    NoReference = 6,       // no reference, or one without related vertices
    // Lines and their edits.
    NoLine = 10,           // no jaw, or no border to work on
    NotOnLine = 11,        // a vertex the edit names is not on the border
    NoControlPoints = 12,  // the point has no control point before and after it
    NoPath = 13,           // no shortest path joins the points
    SamePoint = 14,        // the edit would join a point to itself
    NoCurve = 15,          // no curve could be fitted to the border
    NoFrame = 16,          // no mesial normal, or one along the axis
    // Cutting all teeth.
    SideNotFixed = 20,     // a reference's tooth side is not fixed
    Cancelled = 21,        // the user stopped it: nothing made
    // The cut-line autosave.
    BadRecord = 30,        // a record or a file that cannot be read
    UnknownReference = 31, // a record whose tooth has no live reference
};

// A short text for the log.
const char* Describe(Status status);

}  // namespace ztseg
