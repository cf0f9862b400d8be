// The photo archive: extracted into a folder of its own, as the photo
// download does, with and without the download's choice of names. Nothing is
// ever written outside that folder, and only accepted names inside it.
#include <fstream>

#include "FuzzSupport.h"
#include "ZtZip.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (fuzz::QuietLogs(), true);
    (void)quiet;
    fuzz::ClearScratch();
    const fs::path archive = fuzz::Scratch() / "pic.zip";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const fs::path folder = fuzz::Scratch() / "photos";
    fs::create_directories(folder);
    ExtractZipInto(archive, folder, [](const std::string& name) { return name == "Left.jpg" || name == "Upper.jpg"; });
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename() != "Left.jpg" && e.path().filename() != "Upper.jpg") std::abort();
    const ZipExtractResult all = ExtractZipInto(archive, folder);
    for (const auto& e : fs::directory_iterator(fuzz::Scratch()))
        if (e.path() != archive && e.path() != folder) std::abort();
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.path().parent_path() != folder) std::abort();
    (void)all;
    return 0;
}
