// varnello-toothcut-fixtures: writes the labelled scans the crown-outline
// command is measured on (NAME.stl with NAME.fdi) into a folder, standing for
// scans of other patients and scanners:
//   - a labelled scan given with --real (STL and its label file beside it,
//     same name, .fdi): as it is, simplified to about 100,000 (when it is
//     larger), 60,000, 30,000 and 16,000 triangles (labels carried to the new
//     faces) and split into four (every triangle at its edge midpoints,
//     labels copied); remeshed isotropically (each new face labelled as the
//     scan's face nearest it), mirrored (the labels naming the mirrored
//     teeth) and with 0.02 mm of noise along the normals; as it is and split,
//     also moved to another pose (turned and shifted);
//   - generated jaws, upper and lower: seeds 1 to 20 at 100,000 triangles;
//     coarse and fine meshes (16,000 to 500,000); rotated and crowded teeth,
//     missing teeth, narrow incisors on tall gum walls, worn molars, scan
//     noise, contacts bridged by the scan, and all of them at once; two of
//     them moved to another pose.
// Files already there are kept (delete the folder to write them anew).
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "JawGen.h"
#include "LabelledMeshes.h"
#include "ToothCutAccuracy.h"
#include "ZtStl.h"

namespace fs = std::filesystem;

namespace {

struct Generated
{
    std::string name;
    jawgen::Options options;
    bool moved = false;  // written in another pose
};

std::vector<Generated> GeneratedFixtures()
{
    std::vector<Generated> out;
    auto add = [&](const std::string& name, int seed, int triangles, const std::function<void(jawgen::Options&)>& set) {
        jawgen::Options o;
        o.seed = std::uint64_t(seed);
        o.triangles = triangles;
        if (set) set(o);
        out.push_back({name, o});
    };
    for (int seed = 1; seed <= 20; ++seed) add("gen-s" + std::to_string(seed), seed, 100000, nullptr);
    add("coarse16k-s2", 2, 16000, nullptr);
    add("coarse30k-s3", 3, 30000, nullptr);
    add("fine250k-s4", 4, 250000, nullptr);
    add("fine500k-s5", 5, 500000, nullptr);
    auto rotated = [](jawgen::Options& o) {
        o.rotation = 25;
        o.crowding = 1.2;
    };
    add("rotated60k-s21", 21, 60000, rotated);
    add("rotated16k-s22", 22, 16000, rotated);
    add("missing30k-s23", 23, 30000, [](jawgen::Options& o) { o.missing = {14, 25, 35, 44}; });
    add("missing16k-s24", 24, 16000, [](jawgen::Options& o) { o.missing = {12, 36, 17, 47}; });
    add("narrow60k-s25", 25, 60000, [](jawgen::Options& o) { o.narrowIncisors = true; });
    add("narrow16k-s26", 26, 16000, [](jawgen::Options& o) { o.narrowIncisors = true; });
    add("worn30k-s27", 27, 30000, [](jawgen::Options& o) { o.wornMolars = true; });
    add("noisy100k-s28", 28, 100000, [](jawgen::Options& o) { o.noise = 0.03; });
    add("noisy30k-s29", 29, 30000, [](jawgen::Options& o) { o.noise = 0.05; });
    auto all = [](jawgen::Options& o) {
        o.rotation = 20;
        o.crowding = 1.0;
        o.missing = {15, 24, 34, 45};
        o.narrowIncisors = true;
        o.wornMolars = true;
        o.noise = 0.02;
    };
    add("all16k-s30", 30, 16000, all);
    add("all60k-s31", 31, 60000, all);
    add("all250k-s32", 32, 250000, all);
    add("bridged30k-s35", 35, 30000, [](jawgen::Options& o) { o.bridge = 0.6; });
    add("moved60k-s33", 33, 60000, nullptr);
    out.back().moved = true;
    add("allmoved30k-s34", 34, 30000, all);
    out.back().moved = true;
    return out;
}

bool Write(const fs::path& folder, const std::string& name, const ZtMesh& mesh, const std::vector<int>& labels)
{
    std::string error;
    if (!ztstl::WriteBinary(folder / (name + ".stl"), mesh, &error) ||
        !jawgen::WriteLabels(folder / (name + ".fdi"), labels, &error)) {
        std::cerr << "varnello-toothcut-fixtures: " << error << "\n";
        return false;
    }
    std::printf("%s: %d triangles\n", name.c_str(), mesh.GetFaceCount());
    return true;
}

bool Exists(const fs::path& folder, const std::string& name)
{
    return fs::exists(folder / (name + ".stl")) && fs::exists(folder / (name + ".fdi"));
}

void Usage()
{
    std::cout << "usage: varnello-toothcut-fixtures FOLDER [--real SCAN.stl] [--only PREFIX]\n"
                 "  FOLDER   where NAME.stl and NAME.fdi are written (kept when already there)\n"
                 "  --real   a labelled scan (its labels in SCAN.fdi): written as it is, simplified\n"
                 "           to 100k (when larger), 60k, 30k and 16k triangles, split into four,\n"
                 "           remeshed isotropically, mirrored and with 0.02 mm of noise\n"
                 "  --only   only the fixtures whose name starts with PREFIX\n";
}

}  // namespace

int main(int argc, char** argv)
{
    fs::path folder, real;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        }
        if (a == "--real" && i + 1 < argc) {
            real = argv[++i];
        } else if (a == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else if (folder.empty()) {
            folder = a;
        } else {
            Usage();
            return 2;
        }
    }
    if (folder.empty()) {
        Usage();
        return 2;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    auto wanted = [&](const std::string& name) { return name.compare(0, only.size(), only) == 0; };

    if (!real.empty()) {
        ZtMesh mesh;
        const ZtStlReadResult read = ztstl::Read(real, mesh);
        std::vector<int> labels;
        std::string error;
        if (!read.Ok() || !jawgen::ReadLabels(fs::path(real).replace_extension(".fdi"), labels, &error) ||
            int(labels.size()) != read.fileTriangles) {
            std::cerr << "varnello-toothcut-fixtures: cannot read " << real << " with its labels " << error << "\n";
            return 1;
        }
        const std::vector<int> kept = toothcut::DropSkipped(std::move(labels), read.skipped);
        const std::string stem = "real-" + real.stem().string();
        if (wanted(stem) && !Exists(folder, stem) && !Write(folder, stem, mesh, kept)) return 1;
        for (int triangles : {100000, 60000, 30000, 16000}) {
            if (triangles >= mesh.GetFaceCount()) continue;  // only smaller than the scan
            const std::string name = stem + "-" + std::to_string(triangles / 1000) + "k";
            // The smallest also moved: as the scans of other scanners come.
            const bool alsoMoved = triangles == 16000 && wanted(name + "-moved") && !Exists(folder, name + "-moved");
            if ((!wanted(name) || Exists(folder, name)) && !alsoMoved) continue;
            ZtMesh small;
            std::vector<int> smallLabels;
            if (!toothcut::SimplifyLabelled(mesh, kept, triangles, small, smallLabels)) {
                std::cerr << "varnello-toothcut-fixtures: the simplification of " << real << " failed\n";
                return 1;
            }
            if (wanted(name) && !Exists(folder, name) && !Write(folder, name, small, smallLabels)) return 1;
            if (alsoMoved && !Write(folder, name + "-moved", toothcut::MovedToAnotherPose(small), smallLabels)) return 1;
        }
        const std::string split = stem + "-split4";
        if ((wanted(split) && !Exists(folder, split)) || (wanted(split + "-moved") && !Exists(folder, split + "-moved"))) {
            ZtMesh fine;
            std::vector<int> fineLabels;
            toothcut::SplitInFour(mesh, kept, fine, fineLabels);
            if (wanted(split) && !Exists(folder, split) && !Write(folder, split, fine, fineLabels)) return 1;
            if (wanted(split + "-moved") && !Exists(folder, split + "-moved") &&
                !Write(folder, split + "-moved", toothcut::MovedToAnotherPose(fine), fineLabels))
                return 1;
        }
        // The same surface meshed otherwise, the same jaw mirrored, the same
        // scan noisier.
        if (const std::string name = stem + "-remeshed"; wanted(name) && !Exists(folder, name)) {
            ZtMesh remeshed;
            std::vector<int> remeshedLabels;
            if (!toothcut::RemeshLabelled(mesh, kept, remeshed, remeshedLabels)) {
                std::cerr << "varnello-toothcut-fixtures: the remeshing of " << real << " failed\n";
                return 1;
            }
            if (!Write(folder, name, remeshed, remeshedLabels)) return 1;
        }
        if (const std::string name = stem + "-mirrored"; wanted(name) && !Exists(folder, name)) {
            ZtMesh mirrored;
            std::vector<int> mirroredLabels;
            toothcut::MirrorLabelled(mesh, kept, mirrored, mirroredLabels);
            if (!Write(folder, name, mirrored, mirroredLabels)) return 1;
        }
        constexpr double kNoise = 0.02;
        constexpr unsigned kNoiseSeed = 42;
        if (const std::string name = stem + "-noise002"; wanted(name) && !Exists(folder, name) &&
                                                         !Write(folder, name, toothcut::WithNoise(mesh, kNoise, kNoiseSeed), kept))
            return 1;
        const std::string moved = stem + "-moved";
        if (wanted(moved) && !Exists(folder, moved) && !Write(folder, moved, toothcut::MovedToAnotherPose(mesh), kept))
            return 1;
    }
    for (const Generated& g : GeneratedFixtures())
        for (bool upper : {true, false}) {
            const std::string name = g.name + (upper ? "-u" : "-l");
            if (!wanted(name) || Exists(folder, name)) continue;
            const jawgen::Jaw jaw = jawgen::Generate(upper, g.options);
            if (!Write(folder, name, g.moved ? toothcut::MovedToAnotherPose(jaw.mesh) : jaw.mesh, jaw.labels)) return 1;
        }
    return 0;
}
