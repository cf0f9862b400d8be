#pragma once
// Synthetic jaws: an upper or a lower arch of 14 crowns (central and lateral
// incisors, canine, two premolars, two molars on each side, each kind shaped
// differently) standing on a gum base that is open at the bottom and at both
// ends of the arch, as an intraoral scan is. Where a crown meets the gum the
// surface turns in a concave crease; neighbouring crowns touch along a short
// contact with a concave valley between them, the gum rising to a papilla
// under it. Behind the last crowns no papilla rises: the distal wall of the
// last molar falls, with the same crease, to a low flat ridge of gum. Every
// face carries the FDI number of its crown, 0 for the gum.
//
// Frame (as the real scans): x towards the patient's left, y backwards, z up;
// the upper crowns point down, the lower crowns up, the two arches a little
// apart in occlusion. Millimetres. Coordinates are exact floats, so a jaw
// written as STL and read back is the same mesh.
//
// The surface is a grid swept along the arch: rows across the arch (every
// contact and the ends of each crown are rows), columns along the profile (the
// crown margins are columns), so every crown is one rectangle of grid cells.
// The same options give the same jaw, bit for bit.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ZtMesh.h"

namespace jawgen {

enum class ToothType
{
    Incisor,
    Canine,
    Premolar,
    Molar,
};

struct ToothInfo
{
    int fdi = 0;
    ToothType type = ToothType::Incisor;
    ZtPoint tip;       // the top of the crown at its middle
    ZtPoint cervical;  // the middle of the crown at the height of its margin
    ZtVector axis;     // unit, from the cervical point towards the tip
    double width = 0;  // along the arch
};

struct Options
{
    // About this many triangles per jaw; at least a few thousand are made.
    int triangles = 20000;
    // Varies the sizes of the crowns and the arch a little.
    std::uint64_t seed = 1;
    // Standard deviation of a random displacement of every vertex along its
    // normal, in millimetres (0: none).
    double noise = 0.0;
    // The lower jaw closed onto the upper jaw of the same options: its arch
    // set back and its canine and premolars made shorter (so that its
    // incisors stand behind the upper ones and its crowns meet the upper
    // ones about equally deep), raised until its molars touch the upper jaw,
    // then by kOcclusionRise more, and every vertex that would then lie
    // inside the upper jaw put straight down (along z) onto the upper
    // surface. The canines, premolars and first molars touch over their
    // occlusal surfaces and interlock with the upper cusps, so the pair has
    // one closed position. The upper jaw is the same either way.
    bool occlusion = false;

    // What real arches have; none of it by default (the same jaw as without).
    // Rotated teeth: every crown turned about its own axis by a random angle
    // up to this many degrees; the turn fades out over the gum below the
    // crown and towards the neighbours' middles.
    double rotation = 0.0;
    // Crowding: every crown shifted across the arch (to the lip or the
    // tongue) by a random distance up to this many millimetres, fading out
    // the same way.
    double crowding = 0.0;
    // Teeth that are not there (FDI numbers): gum takes their place, the
    // space two thirds of the tooth's width; the crowns beside it fall to
    // the gum with their margin's crease, as a last molar does.
    std::vector<int> missing;
    // Narrow incisors (a quarter narrower) standing on a tall, steep gum
    // wall on the lip side that meets the crown almost in line.
    bool narrowIncisors = false;
    // Molars worn flat: a third lower, with flat tops and no cusps or fissures.
    bool wornMolars = false;
    // Contacts bridged, as a scan fills the gap between touching crowns: the
    // crowns joined up to this fraction of the lower one's height, over a
    // neck of this fraction of the narrower one's width (0: ordinary
    // contacts, 0.45 of the height and 0.35 of the width).
    double bridge = 0.0;
};

// How far the lower jaw of an occluded pair is raised past the first touch
// of its molars (millimetres): the depth of the occlusal surfaces that take
// the upper's shape.
constexpr double kOcclusionRise = 0.8;

struct Jaw
{
    bool upper = false;
    ZtMesh mesh;
    std::vector<int> labels;  // one FDI number per face, 0 for gum
    std::vector<ToothInfo> teeth;  // in arch order, patient's right to left
};

Jaw Generate(bool upper, const Options& options);

// Label files as the real scans have them: one number per line, one line per
// triangle in file order.
bool WriteLabels(const std::filesystem::path& file, const std::vector<int>& labels, std::string* error = nullptr);
bool ReadLabels(const std::filesystem::path& file, std::vector<int>& labels, std::string* error = nullptr);

// Writes "u.stl" and "u.fdi" (upper) or "l.stl" and "l.fdi" (lower) into a folder.
bool WriteJaw(const Jaw& jaw, const std::filesystem::path& folder, std::string* error = nullptr);

}  // namespace jawgen
