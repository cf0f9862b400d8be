// The STL reader: binary and ASCII scans, from memory and from a file.
#include <fstream>

#include "FuzzSupport.h"
#include "ZtMesh.h"
#include "ZtStl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (fuzz::QuietLogs(), true);
    (void)quiet;
    const std::string_view bytes = fuzz::Bytes(data, size);
    ZtMesh mesh;
    const ZtStlReadResult r = ztstl::ReadFromMemory(bytes, mesh);
    if (r.Ok()) {
        // A mesh that was read is whole: every face names vertices it has.
        for (int f = 0; f < mesh.GetFaceCount(); ++f)
            for (int v : mesh.GetFaceVtx(f))
                if (!mesh.IsValidVtx(v)) std::abort();
    }
    // The file road decides before it maps: it must agree with the memory road.
    const auto file = fuzz::Scratch() / "scan.stl";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    ZtMesh fromFile;
    if (ztstl::Read(file, fromFile).status != r.status) std::abort();
    return 0;
}
