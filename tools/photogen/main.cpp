// varnello-photogen: writes the ten photographs of a phase folder that are
// missing there (Anterior.jpg ... Upper.jpg).
#include <cstdlib>
#include <iostream>
#include <string>

#include <QGuiApplication>

#include "PhotoGen.h"

int main(int argc, char** argv)
{
    std::filesystem::path out = ".";
    std::uint64_t seed = 1;
    // Only --out and --seed followed by a value are accepted; anything else prints usage, and the
    // exit code is 0 for -h or --help and 2 otherwise.
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if ((a == "--out" || a == "--seed") && i + 1 < argc)
        {
            const std::string v = argv[++i];
            if (a == "--out")
                out = v;
            else
                seed = std::strtoull(v.c_str(), nullptr, 10);
            continue;
        }
        std::cout << "usage: varnello-photogen [--out FOLDER] [--seed S]\n"
                     "  writes the photographs of a phase folder that it lacks (default folder .)\n";
        return a == "-h" || a == "--help" ? 0 : 2;
    }
    // Pictures only: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object must exist before painting and saving, which load the JPEG writer.
    QGuiApplication app(argc, argv);
    std::string error;
    if (!photogen::WritePhotos(out, seed, &error))
    {
        std::cerr << "varnello-photogen: " << error << "\n";
        return 1;
    }
    return 0;
}
