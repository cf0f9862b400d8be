// varnello-3dmodel: a stand-in of the outside imaging program that builds a
// skull model. Started by the skull matching page in its working folder with
// the launch string on its standard input, it leaves "Vazov3a.stl" there: a
// closed, egg-shaped shell about the size of a skull (written whole through
// a temporary file and a rename, so the page never reads half a file).
#include <cmath>
#include <iostream>
#include <string>

#include "ZtMesh.h"

int main()
{
    std::string launch;
    std::getline(std::cin, launch);  // the launch string: this stand-in needs nothing of it

    constexpr double kPi = 3.14159265358979323846;
    constexpr int kRings = 40, kSegments = 80;
    const double rx = 70, ry = 90, rz = 75;  // millimetres
    std::vector<ZtPoint> pos;
    std::vector<ZtTriangle> faces;
    pos.emplace_back(0, 0, rz);  // top
    for (int i = 1; i < kRings; ++i)
    {
        const double theta = kPi * i / kRings;
        for (int j = 0; j < kSegments; ++j)
        {
            const double phi = 2 * kPi * j / kSegments;
            // A little wider at the back, as a skull is.
            const double back = 1.0 + 0.12 * std::max(0.0, -std::sin(phi)) * std::sin(theta);
            pos.emplace_back(rx * std::sin(theta) * std::cos(phi), ry * back * std::sin(theta) * std::sin(phi),
                             rz * std::cos(theta));
        }
    }
    pos.emplace_back(0, 0, -rz);  // bottom
    const auto ring = [&](int i, int j) { return 1 + (i - 1) * kSegments + (j % kSegments); };
    const int bottom = int(pos.size()) - 1;
    for (int j = 0; j < kSegments; ++j) faces.push_back({0, ring(1, j), ring(1, j + 1)});
    for (int i = 1; i + 1 < kRings; ++i)
        for (int j = 0; j < kSegments; ++j)
        {
            faces.push_back({ring(i, j), ring(i + 1, j), ring(i + 1, j + 1)});
            faces.push_back({ring(i, j), ring(i + 1, j + 1), ring(i, j + 1)});
        }
    for (int j = 0; j < kSegments; ++j) faces.push_back({bottom, ring(kRings - 1, j + 1), ring(kRings - 1, j)});
    ZtMesh skull;
    skull.SetGeometry(std::move(pos), std::move(faces));
    std::string error;
    if (!skull.SaveAsStlFile("Vazov3a.stl", &error))
    {
        std::cerr << "varnello-3dmodel: " << error << "\n";
        return 1;
    }
    return 0;
}
