// varnello-jawgen: writes a synthetic case, u.stl and l.stl with their label
// files u.fdi and l.fdi (one FDI number per triangle, 0 for gum).
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "JawGen.h"

namespace {
// Prints help on stdout; the ranges it lists are the ones main checks before it accepts a value.
void Usage()
{
    std::cout << "usage: varnello-jawgen [--triangles N] [--seed S] [--noise MM] [--occlusion] [--out FOLDER] [anatomy]\n"
                 "  --triangles  about N triangles per jaw (default 20000, 2000 to 4000000)\n"
                 "  --seed       varies the crowns and the arch (default 1)\n"
                 "  --noise      standard deviation of a random surface noise in mm (default 0)\n"
                 "  --occlusion  the lower jaw closed onto the upper one (default: a little apart)\n"
                 "  --out        folder to write u.stl, l.stl, u.fdi and l.fdi into (default .)\n"
                 "anatomy (none by default):\n"
                 "  --rotation DEG     every crown turned about its axis by up to DEG degrees (0 to 45)\n"
                 "  --crowding MM      every crown shifted across the arch by up to MM (0 to 3)\n"
                 "  --missing FDI      that tooth is missing (repeatable)\n"
                 "  --narrow-incisors  narrow incisors on a tall, steep gum wall on the lip side\n"
                 "  --worn-molars      molars worn flat\n"
                 "  --bridge F         contacts bridged by the scan: the crowns joined up to F of the lower\n"
                 "                     one's height over F of the narrower one's width (0.45 to 1)\n";
}

// strtod must use up the whole text: "12x" is rejected, and so is "", for which strtod takes
// nothing and leaves end at the terminator. A NaN result fails every range check below, so it is
// rejected too.
bool ParseNumber(const std::string& text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0';
}
}  // namespace

int main(int argc, char** argv)
{
    jawgen::Options opt;
    std::filesystem::path out = ".";
    // Switches without a value are handled first; any other argument takes the next one as its
    // value.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        }
        if (a == "--occlusion") {
            opt.occlusion = true;
            continue;
        }
        if (a == "--narrow-incisors" || a == "--worn-molars") {
            (a == "--narrow-incisors" ? opt.narrowIncisors : opt.wornMolars) = true;
            continue;
        }
        // An option that needs a value but comes last prints usage and exits with 2.
        if (i + 1 >= argc) {
            std::cerr << "varnello-jawgen: " << a << " needs a value\n";
            Usage();
            return 2;
        }
        const std::string v = argv[++i];
        double num = 0;
        // --out is taken as any text; every other value must parse and lie in range. Otherwise it
        // falls to the last branch, like an unknown option. Repeating an option overrides it,
        // except --missing, which adds.
        if (a == "--out") {
            out = v;
        } else if (a == "--triangles" && ParseNumber(v, num) && num >= 2000 && num <= 4000000) {
            // The count is truncated: 2500.7 becomes 2500.
            opt.triangles = int(num);
        } else if (a == "--seed" && ParseNumber(v, num) && num >= 0) {
            opt.seed = std::uint64_t(num);
        } else if (a == "--noise" && ParseNumber(v, num) && num >= 0 && num <= 1) {
            opt.noise = num;
        } else if (a == "--rotation" && ParseNumber(v, num) && num >= 0 && num <= 45) {
            opt.rotation = num;
        } else if (a == "--bridge" && ParseNumber(v, num) && num >= 0.45 && num <= 1) {
            opt.bridge = num;
        } else if (a == "--crowding" && ParseNumber(v, num) && num >= 0 && num <= 3) {
            opt.crowding = num;
        } else if (a == "--missing" && ParseNumber(v, num) && int(num) % 10 >= 1 && int(num) % 10 <= 7 && int(num) / 10 >= 1 && int(num) / 10 <= 4) {
            opt.missing.push_back(int(num));
        } else {
            std::cerr << "varnello-jawgen: bad option or value: " << a << " " << v << "\n";
            Usage();
            return 2;
        }
    }
    // The error code is not checked; writing the jaw below is what fails if the folder is
    // unusable.
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    // Upper first, then lower, both from the same options, as the occlusion option expects. A
    // failure on the lower jaw leaves the upper files already written.
    for (bool upper : {true, false}) {
        const jawgen::Jaw jaw = jawgen::Generate(upper, opt);
        std::string error;
        if (!jawgen::WriteJaw(jaw, out, &error)) {
            std::cerr << "varnello-jawgen: " << error << "\n";
            return 1;
        }
        std::cout << (upper ? "u.stl" : "l.stl") << ": " << jaw.mesh.GetFaceCount() << " triangles, "
                  << jaw.mesh.GetVertexCount() << " vertices\n";
    }
    return 0;
}
