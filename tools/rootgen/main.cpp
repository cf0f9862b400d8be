// varnello-rootgen: writes the root data file (docs/root-data.md) of the
// standard roots made from the published measurements (RootGen.h).
#include <filesystem>
#include <iostream>
#include <string>

#include "RootGen.h"

// Accepts exactly one argument pair, --out FILE; any other argument, a --out with no value after
// it, or no --out at all prints the usage and exits with 2, and a repeated --out keeps the last
// path. It builds every root of the published table with the default build options and creates the
// output's parent folders when the path names any. It then writes the roots through
// ztstdroot::WriteFile, exiting with 1 and WriteFile's message on failure, and finally prints how
// many roots and faces went into the file.
int main(int argc, char** argv)
{
    std::filesystem::path out;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else {
            std::cerr << "usage: varnello-rootgen --out FILE\n";
            return 2;
        }
    }
    if (out.empty()) {
        std::cerr << "usage: varnello-rootgen --out FILE\n";
        return 2;
    }
    const std::vector<ZtStdRoot> roots = rootgen::BuildAll();
    std::error_code ec;
    if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ec);
    std::string error;
    if (!ztstdroot::WriteFile(out, roots, &error)) {
        std::cerr << "varnello-rootgen: " << error << "\n";
        return 1;
    }
    int faces = 0;
    for (const ZtStdRoot& r : roots) faces += r.mesh.GetFaceCount();
    std::cout << "varnello-rootgen: " << roots.size() << " standard roots, " << faces << " faces, in " << out.string()
              << "\n";
    return 0;
}
