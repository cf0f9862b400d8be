/*
 * Gives each Status value a fixed English text for the log. The texts are string literals, so a
 * caller may keep the returned pointer for as long as the program runs.
 */
#include "SegStatus.h"

namespace ztseg {

const char* Describe(Status status)
{
    switch (status) {
    case Status::Done: return "done";
    case Status::Overlap: return "the region overlaps a tooth already cut";
    case Status::TooLarge: return "the region is larger than half the jaw";
    case Status::ReferenceOutside: return "a related vertex of the reference lies outside the region";
    case Status::BorderGap: return "two consecutive border vertices share no jaw edge";
    case Status::NoSeed: return "no seed vertex";
    case Status::NoReference: return "no reference, or one without related vertices";
    case Status::NoLine: return "no line to work on";
    case Status::NotOnLine: return "the vertex is not on the line";
    case Status::NoControlPoints: return "no control points round the point";
    case Status::NoPath: return "no shortest path joins the points";
    case Status::SamePoint: return "the edit joins a point to itself";
    case Status::NoCurve: return "no curve fits the border";
    case Status::NoFrame: return "no frame: no mesial normal, or one along the axis";
    case Status::SideNotFixed: return "a tooth side is not fixed";
    case Status::Cancelled: return "cancelled";
    case Status::BadRecord: return "the record cannot be read";
    case Status::UnknownReference: return "the record's tooth has no reference";
    }
    // This line is reached for an int that names no enumerator, such as a Status cast from 7 or
    // read from a record. The switch has no default, so a compiler can warn about a newly added
    // enumerator left unhandled.
    return "unknown status";
}

}  // namespace ztseg
