// Writes the seed corpora of the mesh operations' fuzz targets in their
// input format (MeshOpFuzz.h): the small meshes the test programs share
// (grids with holes, touching holes, fans, flat and crossing faces, a cube, a
// cylinder, a sphere) and the teeth and jaws of a small generated case.
// scripts/fuzz --seeds runs it; the corpora are kept in the sources.
//
//   fuzz_make_mesh_seeds <corpus folder>
#include <fstream>
#include <iostream>

#include "FuzzSupport.h"
#include "JawCase.h"
#include "MeshFixtures.h"
#include "MeshOpFuzz.h"

namespace fs = std::filesystem;

namespace {

fs::path g_root;

void Put(const std::string& target, const std::string& name, const std::string& bytes)
{
    fuzz::PutSeed(g_root, target, name, bytes);
}

std::string Encoded(const ZtMesh& mesh)
{
    std::string s;
    fuzz::PutMesh(s, mesh);
    return s;
}

void PutVector(std::string& s, const ZtVector& v)
{
    fuzz::PutParam(s, v.x);
    fuzz::PutParam(s, v.y);
    fuzz::PutParam(s, v.z);
}

// The shared small meshes, each a seed of the operations on one mesh.
void FixtureSeeds()
{
    ZtMesh oneTriangle;
    oneTriangle.SetGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    const std::pair<const char*, ZtMesh> meshes[] = {
        {"empty", ZtMesh()},
        {"one-triangle", oneTriangle},
        {"tetrahedron", fixtures::Tetrahedron()},
        {"grid", fixtures::Grid(6)},
        {"grid-hole", fixtures::GridWithHole()},
        {"touching-holes", fixtures::GridWithTouchingHoles()},
        {"fan", fixtures::NonManifoldFan()},
        {"fin", fixtures::GridWithNonManifoldEdge()},
        {"flat-face", fixtures::GridWithFlatFace()},
        {"crossing-face", fixtures::GridWithCrossingFace()},
        {"small-shell", fixtures::GridWithSmallShell()},
        {"flipped-face", fixtures::GridWithFlippedFace()},
        {"cube", fixtures::Cube()},
        {"tube", fixtures::Cylinder(2, 4, 12, 4, false)},
        {"sphere", fixtures::Sphere(3, 8, 12)},
    };
    for (const auto& [name, mesh] : meshes) {
        const std::string m = Encoded(mesh);
        for (const char* target : {"simplify", "repair", "plane_cut", "polygon_cut", "split_jaw", "smooth_carve"})
            Put(target, name, m);
        // Flat, smooth and the bridge.
        Put("fill_hole", std::string(name) + "-flat", m + std::string(1, '\0'));
        Put("fill_hole", std::string(name) + "-smooth", m + std::string(1, '\1'));
        Put("fill_hole", std::string(name) + "-bridge", m + std::string(1, '\2') + std::string(1, '\0') +
                                                            std::string(1, '\0') + std::string(1, '\3'));
        Put("virtual_root", name, m + std::string(1, '\1'));
        Put("crown_cut", name, m + std::string(1, '\1'));
        Put("collision", name, m + m);
        Put("adjacent_repair", name, m + Encoded(fixtures::Moved(mesh, ZtVector(6, 0, 0))));
    }
    // Two grids facing each other 0.1 mm apart, and two that cross.
    const std::string lower = Encoded(fixtures::Grid(6));
    Put("bite", "grids", Encoded(fixtures::Moved(fixtures::Grid(6), ZtVector(0, 0, 0.1))) + lower);
    Put("collision", "crossing", Encoded(fixtures::Cube()) + Encoded(fixtures::Moved(fixtures::Cube(), ZtVector(0.5, 0.5, 0.5))));
    // A smooth fill of a hole with one border vertex moved onto its neighbour.
    {
        ZtMesh g = fixtures::GridWithHole();
        g.SetVertex(fixtures::GridId(6, 2, 3), g.GetPos(fixtures::GridId(6, 3, 3)));
        Put("fill_hole", "welded-border-smooth", Encoded(g) + std::string(1, '\1'));
    }
}

// The teeth and jaws of a small generated case.
void CaseSeeds()
{
    ZtModel model;
    jawgen::CaseOptions options;
    options.jaw.triangles = 3000;
    options.withGum = false;
    jawgen::Jaw upper, lower;
    jawgen::BuildCase(model, options, &upper, &lower);
    for (const jawgen::Jaw* gen : {&upper, &lower}) {
        const std::string side = gen->upper ? "upper" : "lower";
        ZtJaw* jaw = model.GetJaw(gen->upper);
        std::vector<ZtTooth*> teeth;
        for (ZtTooth* t : model.GetTeeth())
            if (t->GetParent() == jaw) teeth.push_back(t);
        std::map<int, ZtVector> axis;
        for (const auto& info : gen->teeth) axis[info.fdi] = info.axis;
        // Every crown grows a root; its neighbour is repaired against it.
        for (size_t k = 0; k < teeth.size(); ++k) {
            const ZtTooth& t = *teeth[k];
            const std::string name = side + "-" + std::to_string(t.GetFDI());
            std::string root = Encoded(t) + std::string(1, '\1') + std::string(1, '\0');
            fuzz::PutU16(root, 0);
            fuzz::PutParam(root, 1.5);
            PutVector(root, -axis[t.GetFDI()]);
            Put("virtual_root", name, root);
            if (k + 1 < teeth.size()) Put("adjacent_repair", name, Encoded(t) + Encoded(*teeth[k + 1]));
            if (k % 4 == 0) {
                Put("fill_hole", name + "-smooth", Encoded(t) + std::string(1, '\1'));
                Put("simplify", name, Encoded(t));
                Put("repair", name, Encoded(t));
            }
        }
        // The gum under the crowns: their borders are the loops of one mesh.
        {
            ZtMesh crowns;
            for (const ZtTooth* t : teeth) crowns = fixtures::Combined(crowns, *t);
            std::string gum = Encoded(crowns);
            const ZtFrame& frame = jaw->GetFrame();
            if (frame.IsValid()) {
                PutVector(gum, frame.GetOrigin().ToVector());
                PutVector(gum, frame.DirX());
                PutVector(gum, frame.DirY());
            } else {
                const ZtPoint c = crowns.GetBBox().Center();
                PutVector(gum, c.ToVector());
                PutVector(gum, ZtVector(1, 0, 0));
                PutVector(gum, gen->upper ? ZtVector(0, -1, 0) : ZtVector(0, 1, 0));
            }
            Put("gum", side, gum);
        }
        // The crown outline and the crown cut of each tooth of the jaw.
        const std::string jawBytes = Encoded(*jaw);
        for (const ZtTooth* t : teeth) {
            const ZtToothRef* ref = model.GetReferences().Get(ZtFDI(t->GetFDI()).GetID());
            if (!ref || !ref->GetToothSide() || !ref->HasToothSidePointFixed()) continue;
            // An incisor, a canine and a molar on each side of the jaw: a
            // crown cut or outline seed holds the whole jaw.
            if (t->GetFDI() % 10 != 1 && t->GetFDI() % 10 != 3 && t->GetFDI() % 10 != 6) continue;
            const std::string name = side + "-" + std::to_string(t->GetFDI());
            if (t->GetFDI() % 10 != 6 || t->GetFDI() / 10 % 2 == 1) {
                std::string outline = jawBytes;
                static const int kFdi[] = {11, 12, 13, 14, 15, 16, 17, 21, 23, 26, 31, 32, 33, 34, 36, 41, 42, 44, 47, 18, 51};
                int index = 0;
                for (int i = 0; i < int(std::size(kFdi)); ++i)
                    if (kFdi[i] == t->GetFDI()) index = i;
                fuzz::PutU8(outline, index);
                const auto& items = ref->GetToothSide()->RefVertices().Items();
                for (const ZtRefVertex& v : items) {
                    fuzz::PutU16(outline, v.id);
                    PutVector(outline, v.dir);
                }
                Put("crown_outline", name, outline);
            }
            std::string cut = jawBytes;
            fuzz::PutU8(cut, 0);
            const auto& margin = t->GetCutLine().GetBorderVtx();
            fuzz::PutU16(cut, int(margin.size()));
            for (int v : margin) fuzz::PutU16(cut, v);
            fuzz::PutU8(cut, 1);
            const int mid = ref->GetMidCurve()->GetMidVtxId();
            fuzz::PutU16(cut, mid);
            fuzz::PutU16(cut, mid);
            Put("crown_cut", name, cut);
        }
        if (!gen->upper) {
            // The front teeth of both jaws (the bite target takes jaws of a few teeth).
            auto front = [](const jawgen::Jaw& g, std::initializer_list<int> fdis) {
                std::vector<int> faces;
                for (int f = 0; f < int(g.labels.size()); ++f)
                    if (std::find(fdis.begin(), fdis.end(), g.labels[size_t(f)]) != fdis.end()) faces.push_back(f);
                std::vector<int> map;
                return *g.mesh.CreateSubMesh(faces, map);
            };
            Put("bite", "front-teeth", Encoded(front(upper, {11, 12, 21, 22})) + Encoded(front(lower, {31, 32, 41, 42})));
        }
        if (gen->upper) {
            Put("split_jaw", side, jawBytes);
            Put("plane_cut", side, jawBytes);
            Put("polygon_cut", side, jawBytes);
        }
    }
    // Neighbouring crowns closed as the collision page sees them.
    if (model.GetTeeth().size() >= 2) {
        const ZtTooth* a = model.GetTeeth()[0];
        const ZtTooth* b = model.GetTeeth()[1];
        Put("collision", "neighbours", Encoded(*a) + Encoded(*b));
    }
    model.Clear();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: fuzz_make_mesh_seeds <corpus folder>\n";
        return 2;
    }
    fuzz::QuietLogs();
    g_root = argv[1];
    FixtureSeeds();
    CaseSeeds();
    return 0;
}
