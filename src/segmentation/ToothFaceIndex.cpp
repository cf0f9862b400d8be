/*
 * Reads and edits a jaw's face-to-tooth index, one tooth id per face. FaceToothIndex resizes the
 * index to the jaw's face count first, so marking, releasing and querying all work on an index of
 * the right length. TeethFaces caches the grouping of faces by tooth for each jaw pointer. That
 * cache is not refreshed when the index changes.
 */
#include "ToothFaceIndex.h"

#include "ZtModelEntities.h"

namespace ztseg {

std::vector<int>& FaceToothIndex(ZtJaw& jaw)
{
    // The resize also happens for callers that only read.
    if (int(jaw.GetFace2ToothIndex().size()) != jaw.GetFaceCount()) jaw.InitFace2ToothIndex();
    return jaw.GetFace2ToothIndex();
}

void MarkFaces(ZtJaw& jaw, const std::vector<int>& faces, int toothId)
{
    std::vector<int>& index = FaceToothIndex(jaw);
    for (int f : faces)
        if (f >= 0 && f < int(index.size())) index[size_t(f)] = toothId;
}

// Counts listed faces that are in range, including duplicates and faces already at -1. With 10
// faces, the list {3, 3, 99} returns 2.
int ReleaseFaces(ZtJaw& jaw, const std::vector<int>& faces)
{
    std::vector<int>& index = FaceToothIndex(jaw);
    int count = 0;
    for (int f : faces)
        if (f >= 0 && f < int(index.size())) {
            index[size_t(f)] = -1;
            ++count;
        }
    return count;
}

std::vector<int> FacesOfTooth(ZtJaw& jaw, int toothId)
{
    const std::vector<int>& index = FaceToothIndex(jaw);
    std::vector<int> faces;
    for (int f = 0; f < int(index.size()); ++f)
        if (index[size_t(f)] == toothId) faces.push_back(f);
    return faces;
}

namespace {

std::unordered_map<int, std::vector<int>> FacesOfTeethIn(const std::vector<int>& index)
{
    std::unordered_map<int, std::vector<int>> teeth;
    int last = -1;
    std::vector<int>* faces = nullptr;
    for (int f = 0; f < int(index.size()); ++f) {
        const int id = index[size_t(f)];
        if (id == -1) continue;
        // Keeps a pointer to the current tooth's vector so that a run of faces with the same id
        // skips the hash lookup. Pointers to unordered_map values stay valid across rehashing.
        if (id != last || !faces) {
            faces = &teeth[id];
            last = id;
        }
        faces->push_back(f);
    }
    return teeth;
}

}  // namespace

std::unordered_map<int, std::vector<int>> FacesOfTeeth(ZtJaw& jaw) { return FacesOfTeethIn(FaceToothIndex(jaw)); }

const std::vector<int>& TeethFaces::Of(ZtJaw& jaw, int toothId)
{
    auto it = m_jaws.find(&jaw);
    // The first ask for a jaw builds the whole grouping through FacesOfTeeth, which may resize the
    // jaw's index.
    if (it == m_jaws.end()) it = m_jaws.emplace(&jaw, FacesOfTeeth(jaw)).first;
    const auto faces = it->second.find(toothId);
    // m_none serves every tooth with no faces. A later Add on the same jaw replaces its entry, so
    // references taken earlier must not be kept across that call.
    return faces == it->second.end() ? m_none : faces->second;
}

std::size_t TeethFaces::Add(const ZtJaw& jaw)
{
    const std::vector<int>& index = jaw.GetFace2ToothIndex();
    if (int(index.size()) != jaw.GetFaceCount()) return 0;
    const auto& teeth = m_jaws.insert_or_assign(&jaw, FacesOfTeethIn(index)).first->second;
    std::size_t count = 0;
    // Sums the faces of every tooth id, which means every entry other than -1.
    for (const auto& [id, faces] : teeth) count += faces.size();
    return count;
}

}  // namespace ztseg
