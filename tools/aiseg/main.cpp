// varnello-aiseg: a stand-in of the outside tooth segmentation program for
// tests and development. It answers for each jaw it is given (a binary STL
// the tooth reference page exported) from a labelled scan of the same jaw:
// the folder named by VARNELLO_AISEG_TRUTH holds "u.stl" with "u.fdi" and
// "l.stl" with "l.fdi" (what varnello-jawgen writes; the real scan's labels
// have the same form). Each jaw is matched with the nearer of the two, its
// faces take the labels of the nearest labelled faces, and the answer files
// are written into the result folder (docs/ai-segmentation.md).
//
//   varnello-aiseg [--out FOLDER] JAW.stl ...      (FOLDER: "res" by default)
//
// For tests of the caller's failure paths it also reads
//   VARNELLO_AISEG_DELAY_MS   wait that long before answering;
//   VARNELLO_AISEG_EXIT       end at once with that exit code, answering nothing;
//   VARNELLO_AISEG_LANDMARKS  give at most that many landmarks per tooth.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "AiSegStandIn.h"
#include "ZtStl.h"

namespace fs = std::filesystem;

namespace {
int EnvInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return end && *end == '\0' ? int(n) : fallback;
}
}  // namespace

int main(int argc, char** argv)
{
    fs::path out = "res";
    std::vector<fs::path> jaws;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out" && i + 1 < argc)
            out = argv[++i];
        else
            jaws.emplace_back(a);
    }
    if (const int code = EnvInt("VARNELLO_AISEG_EXIT", -1); code >= 0) return code;
    if (const int ms = EnvInt("VARNELLO_AISEG_DELAY_MS", 0); ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    const char* truthFolder = std::getenv("VARNELLO_AISEG_TRUTH");
    if (!truthFolder || jaws.empty()) {
        std::cerr << "varnello-aiseg: usage: VARNELLO_AISEG_TRUTH=FOLDER varnello-aiseg [--out FOLDER] JAW.stl ...\n";
        return 2;
    }
    std::vector<aiseg::Truth> truths;
    for (const char* stem : {"u", "l"}) {
        aiseg::Truth t;
        std::string error;
        if (aiseg::ReadTruth(truthFolder, stem, t, &error)) truths.push_back(std::move(t));
    }
    if (truths.empty()) {
        std::cerr << "varnello-aiseg: no labelled scan in " << truthFolder << "\n";
        return 1;
    }
    const int landmarkLimit = EnvInt("VARNELLO_AISEG_LANDMARKS", -1);
    int answered = 0;
    for (const fs::path& file : jaws) {
        ZtMesh jaw;
        if (!ztstl::Read(file, jaw).Ok()) {
            std::cerr << "varnello-aiseg: cannot read " << file << "\n";
            continue;
        }
        const aiseg::Truth* best = nullptr;
        double bestDistance = 1e300;
        for (const aiseg::Truth& t : truths) {
            const double d = aiseg::MeanDistance(jaw, t);
            if (d < bestDistance) {
                bestDistance = d;
                best = &t;
            }
        }
        const ztai::JawAnswer answer =
            aiseg::AnswerFromLabels(jaw, aiseg::TransferLabels(jaw, *best), landmarkLimit);
        std::string error;
        if (!ztai::WriteAnswer(out, file.filename().string(), jaw, answer, &error)) {
            std::cerr << "varnello-aiseg: " << error << "\n";
            return 1;
        }
        ++answered;
    }
    return answered == int(jaws.size()) ? 0 : 1;
}
