#include "ToothFaceIndex.h"

#include "ZtModelEntities.h"

namespace ztseg {

std::vector<int>& FaceToothIndex(ZtJaw& jaw)
{
    if (int(jaw.GetFace2ToothIndex().size()) != jaw.GetFaceCount()) jaw.InitFace2ToothIndex();
    return jaw.GetFace2ToothIndex();
}

void MarkFaces(ZtJaw& jaw, const std::vector<int>& faces, int toothId)
{
    std::vector<int>& index = FaceToothIndex(jaw);
    for (int f : faces)
        if (f >= 0 && f < int(index.size())) index[size_t(f)] = toothId;
}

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

}  // namespace ztseg
