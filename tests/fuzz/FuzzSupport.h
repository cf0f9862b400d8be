#pragma once
// What the fuzz targets share: quiet logs, a private scratch folder per
// process, and the small case the cut-line autosave records are read against
// (the seed writer builds its records on the same case).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <log4cxx/level.h>
#include <log4cxx/logger.h>

#include "ZtLogger.h"
#include "ZtModel.h"

namespace fuzz {

inline void QuietLogs()
{
    ztlog::Get("Morvik");  // the default set-up first, then nothing is written
    log4cxx::Logger::getRootLogger()->setLevel(log4cxx::Level::getOff());
}

// A folder of this process, emptied for each input.
inline const std::filesystem::path& Scratch()
{
    static const std::filesystem::path dir = [] {
        const char* base = std::getenv("TMPDIR");
        auto d = std::filesystem::path(base && *base ? base : "/tmp") /
                 ("varnello-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

inline void ClearScratch()
{
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(Scratch(), ec)) std::filesystem::remove_all(e.path(), ec);
}

// Writes a seed of a target: <root>/<target>/seed-<name>.
inline void PutSeed(const std::filesystem::path& root, const std::string& target, const std::string& name,
                    const std::string& bytes)
{
    const std::filesystem::path dir = root / target;
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / ("seed-" + name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size)
{
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// An upper jaw: a flat grid of n x n vertices (ids row by row), two triangles a cell.
inline ZtJaw* AddGridJaw(ZtModel& model, int n, bool up)
{
    std::vector<ZtPoint> pts;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) pts.emplace_back(x, y, up ? 0.0 : -5.0);
    std::vector<ZtTriangle> faces;
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            const int a = j * n + i, b = a + 1, c = a + n, d = c + 1;
            faces.push_back({a, b, d});
            faces.push_back({a, d, c});
        }
    auto* jaw = new ZtJaw;
    jaw->SetGeometry(std::move(pts), std::move(faces));
    jaw->SetUp(up);
    jaw->InitFace2ToothIndex();
    model.AddEntity(jaw);
    return jaw;
}

// The case of the cut-line records: an upper jaw of 10 x 10 vertices and a
// lower one of 4 x 4, with references 11, 12 (upper) and 31 (lower).
constexpr int kUpperGrid = 10;
constexpr int kLowerGrid = 4;
inline void BuildRecordCase(ZtModel& model)
{
    ZtJaw* upper = AddGridJaw(model, kUpperGrid, true);
    ZtJaw* lower = AddGridJaw(model, kLowerGrid, false);
    const struct
    {
        int fdi;
        ZtJaw* jaw;
        int mid;
    } refs[] = {{11, upper, 22}, {12, upper, 26}, {31, lower, 5}};
    for (const auto& r : refs) {
        auto* ref = new ZtToothRef(ZtFDI(r.fdi), r.jaw);
        ref->SetToothKind(TOOTH_KIND_NORMAL);
        ref->GetMidCurve()->AddRefVtx(r.jaw->GetVertex(r.mid), true);
        model.GetReferences().Add(ref);
    }
}

}  // namespace fuzz
