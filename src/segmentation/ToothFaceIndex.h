#pragma once
// The jaw's face-to-tooth index (ZtJaw::GetFace2ToothIndex): one entry per
// jaw face, the entity id of the tooth the face belongs to, -1 for a face of
// no tooth. It is shared with the rest of the system: a face belongs to at
// most one tooth. A line being edited releases its faces (entries -1) until it
// is deselected, and marks them with its tooth's id again then.
#include <cstddef>
#include <map>
#include <unordered_map>
#include <vector>

class ZtJaw;

namespace ztseg {

// The jaw's index, first brought to the jaw's face count when its length
// differs (ZtJaw::InitFace2ToothIndex: new entries -1).
std::vector<int>& FaceToothIndex(ZtJaw& jaw);
// Gives every listed face the tooth id; face ids out of range are skipped.
void MarkFaces(ZtJaw& jaw, const std::vector<int>& faces, int toothId);
// Sets every listed face's entry to -1; the number of faces in range.
int ReleaseFaces(ZtJaw& jaw, const std::vector<int>& faces);
// The faces whose entry is the tooth id, ascending.
std::vector<int> FacesOfTooth(ZtJaw& jaw, int toothId);
// FacesOfTooth of every tooth the index names, by tooth id, in one pass
// over the jaw (not one per tooth).
std::unordered_map<int, std::vector<int>> FacesOfTeeth(ZtJaw& jaw);

// FacesOfTooth for many teeth while no index changes: each jaw's index is
// passed over once, when a tooth of it is first asked for.
class TeethFaces
{
public:
    const std::vector<int>& Of(ZtJaw& jaw, int toothId);
    // Passes over the jaw now, ahead of the asks (on a worker while the
    // window waits), only reading: a jaw whose index does not fit its faces
    // is left to Of. The number of tooth faces found.
    std::size_t Add(const ZtJaw& jaw);

private:
    std::map<const ZtJaw*, std::unordered_map<int, std::vector<int>>> m_jaws;
    std::vector<int> m_none;
};

}  // namespace ztseg
