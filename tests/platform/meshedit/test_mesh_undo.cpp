// The mesh undo record, previews and the one refresh after an edit.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MeshFixtures.h"
#include "ZtCacheStuff.h"
#include "ZtMeshTree.h"
#include "ZtMeshRefresh.h"
#include "ZtMeshUndo.h"
#include "ZtModelEntities.h"
#include "ZtParameterData.h"
#include "ZtShortestPath.h"

namespace {

bool SameGeometry(const ZtMesh& a, const ZtMesh& b)
{
    return a.GetPositions() == b.GetPositions() && a.GetTriangles() == b.GetTriangles() &&
           a.GetFaceStyles() == b.GetFaceStyles() && a.GetFaceNormals() == b.GetFaceNormals();
}

// A jaw on a 6 x 6 grid whose first faces belong to a tooth.
void MakeJaw(ZtJaw& jaw)
{
    fixtures::MakeGrid(jaw, 6);
    jaw.InitFace2ToothIndex();
    jaw.GetFace2ToothIndex()[0] = jaw.GetFace2ToothIndex()[1] = 7;
}

// The grid with its middle vertex lifted by h.
void Lift(ZtMesh& mesh, int v, double h)
{
    ZtPoint p = mesh.GetPos(v);
    p.z += h;
    mesh.SetVertex(v, p);
}

class MeshEditTest : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        ZtShortestPath::ResetInstance();
        ZtMeshTreeCache::ResetInstance();
        ZtCacheStuff::ResetInstance();
    }
};

}  // namespace

// A brush stroke is one record of the positions it moved, kept before the
// first move of each vertex; undoing it puts them back exactly.
TEST_F(MeshEditTest, StrokeRecordRoundTrip)
{
    ZtMesh mesh = fixtures::Grid(6);
    const ZtMesh before = mesh;
    auto stroke = ZtMeshUndoData::Stroke(&mesh);
    EXPECT_TRUE(stroke->IsEmpty());
    for (int step = 0; step < 3; ++step)
        for (int v : {fixtures::GridId(6, 3, 3), fixtures::GridId(6, 2, 3)})
        {
            stroke->KeepVertex(v);
            Lift(mesh, v, 0.5);
        }
    ZtRefreshMesh(mesh, ZT_MESH_POSITIONS);
    EXPECT_EQ(stroke->GetSnapshot().KeptVertexCount(), 2) << "each vertex kept once, before its first move";
    EXPECT_FALSE(SameGeometry(mesh, before));
    stroke->Undo();
    EXPECT_TRUE(SameGeometry(mesh, before)) << "positions and the face normals they give";

    // The whole positions as one record, too.
    ZtMeshUndoData all(&mesh, ZtMeshSnapshot::Positions);
    for (int v = 0; v < mesh.GetVertexCount(); ++v) Lift(mesh, v, 1.0);
    all.Undo();
    EXPECT_TRUE(SameGeometry(mesh, before));
}

// A record of the whole geometry brings back vertices, faces and a jaw's
// face-to-tooth index after the faces changed; its copy shares the topology.
TEST_F(MeshEditTest, GeometryRecordRoundTrip)
{
    ZtJaw jaw;
    MakeJaw(jaw);
    jaw.BuildTopology();
    ZtJaw before;
    before.CopyGeometry(jaw);
    const std::vector<int> index = jaw.GetFace2ToothIndex();
    ZtMeshUndoData record(&jaw, ZtMeshSnapshot::Geometry);
    EXPECT_TRUE(record.GetSnapshot().GetGeometry().HasTopology()) << "the copy shares the topology it had";
    EXPECT_EQ(record.GetSnapshot().Changes(), ZT_MESH_FACES | ZT_MESH_REFERENCES)
        << "a jaw's references come back with it";

    jaw.RemoveFaces({0, 1, 2, 3, 4, 5}, true);
    ZtRefreshMesh(jaw, ZT_MESH_FACES);
    ASSERT_EQ(jaw.GetFace2ToothIndex().size(), size_t(jaw.GetFaceCount()));
    record.Undo();
    EXPECT_TRUE(SameGeometry(jaw, before));
    EXPECT_EQ(jaw.GetFace2ToothIndex(), index) << "the tooth faces are the tooth's again";
}

// A record whose mesh died (a jaw deleted while its page was open) forgets
// it: undoing it then touches nothing.
TEST_F(MeshEditTest, ARecordForgetsAMeshThatDied)
{
    auto jaw = std::make_unique<ZtJaw>();
    MakeJaw(*jaw);
    ZtMeshUndoData geometry(jaw.get(), ZtMeshSnapshot::Geometry);
    auto stroke = ZtMeshUndoData::Stroke(jaw.get());
    stroke->KeepVertex(0);
    ASSERT_EQ(geometry.GetMesh(), jaw.get());
    jaw.reset();
    EXPECT_EQ(geometry.GetMesh(), nullptr);
    EXPECT_EQ(stroke->GetMesh(), nullptr);
    geometry.Undo();
    stroke->Undo();
    stroke->KeepVertex(1);
}

// Records folded into one (a step sealed below a page's undo, the edits of a
// press) undo newest first, each step's meshes and then its after-undo; a
// newer snapshot of a mesh whose whole geometry an older step gives back is
// not kept. A tooth's border comes back with its geometry.
TEST_F(MeshEditTest, FoldedRecordsUndoNewestFirstAndKeepOneGeometryPerMesh)
{
    ZtTooth tooth;
    fixtures::MakeGrid(tooth, 6);
    tooth.UpdateToothBorder();
    ZtMesh other = fixtures::Grid(4);
    const ZtTooth toothBefore = tooth;
    const ZtMesh otherBefore = other;
    std::vector<std::string> log;

    ZtMeshUndoData older(&tooth, ZtMeshSnapshot(tooth, ZtMeshSnapshot::Geometry), [&] {
        log.push_back("older, tooth back: " + std::to_string(SameGeometry(tooth, toothBefore)));
    });
    tooth.RemoveFaces({0, 1, 2}, true);
    tooth.UpdateToothBorder();
    ASSERT_NE(tooth.GetToothBorder(), toothBefore.GetToothBorder());
    const ZtMesh toothBetween = tooth;
    auto newer = std::make_unique<ZtMeshUndoData>(
        ZtMeshUndoData::Saved{{&tooth, ZtMeshSnapshot(tooth, ZtMeshSnapshot::Geometry)},
                              {&other, ZtMeshSnapshot(other, ZtMeshSnapshot::Positions)}},
        [&] {
            log.push_back("newer, other back: " + std::to_string(SameGeometry(other, otherBefore)) +
                          ", tooth as between: " + std::to_string(SameGeometry(tooth, toothBetween)));
        });
    tooth.RemoveFaces({0, 1}, true);
    Lift(other, 5, 2.0);

    ASSERT_TRUE(older.AbsorbNewer(*newer));
    EXPECT_EQ(older.GetStepCount(), 2);
    EXPECT_EQ(older.GetMeshCount(), 2);
    EXPECT_TRUE(newer->IsEmpty()) << "the newer record gave everything away";
    newer.reset();
    EXPECT_EQ(older.GetMesh(), &other) << "the newest step's first mesh left";
    struct NoMesh : ZtUndoData
    {
        void Undo() override {}
    } notAMesh;
    EXPECT_FALSE(older.AbsorbNewer(notAMesh));

    older.Undo();
    EXPECT_EQ(log, (std::vector<std::string>{"newer, other back: 1, tooth as between: 0", "older, tooth back: 1"}))
        << "the newer tooth snapshot was dropped: the older one wins";
    EXPECT_TRUE(SameGeometry(tooth, toothBefore));
    EXPECT_EQ(tooth.GetToothBorder(), toothBefore.GetToothBorder());
    EXPECT_TRUE(SameGeometry(other, otherBefore));
}

// The refresh after an edit reaches every structure derived from the mesh:
// normals and box, GPU buffers (the mesh's flag), the picking tree, the
// shortest-path registry, the jaw's parameter data, the face-to-tooth index and the
// tooth-reference display.
TEST_F(MeshEditTest, RefreshReachesEveryDerivedStructure)
{
    ZtJaw jaw;
    MakeJaw(jaw);
    ZtShortestPath& paths = *ZtShortestPath::GetInstance();
    ZtMeshTreeCache& cache = ZtMeshTreeCache::GetInstance();
    paths.AddItem(&jaw);
    ZtJawParameters(jaw);
    cache.GetTree(jaw);
    const std::uint64_t stamp = jaw.GetGeometryStamp();
    const int builds = cache.BuildCount(), refits = cache.RefitCount();
    const int refRevision = ZtCacheStuff::GetInstance().ToothRefRevision();

    // Positions: the middle vertex goes up by 2.
    const int mid = fixtures::GridId(6, 3, 3);
    Lift(jaw, mid, 2.0);
    ZtRefreshMesh(jaw, ZT_MESH_POSITIONS);
    EXPECT_NE(jaw.GetGeometryStamp(), stamp) << "GPU buffers uploaded again";
    EXPECT_DOUBLE_EQ(jaw.GetBBox().GetMax().z, 2.0);
    const int face = jaw.GetVertexFaceIds(mid)[0];
    EXPECT_LT(jaw.GetFaceNormal(face).z, 0.99) << "face normals follow";
    EXPECT_DOUBLE_EQ(ZtJawParameters(jaw)->GetBBox().GetMax().z, 2.0) << "parameter data recomputed";
    std::vector<int> path;
    double length = 0, expected = 0;
    ASSERT_TRUE(paths.GetShortestVertexPath(&jaw, fixtures::GridId(6, 2, 3), fixtures::GridId(6, 4, 3), path, &length));
    ASSERT_TRUE(ZtShortestPath::ComputePath(jaw, fixtures::GridId(6, 2, 3), fixtures::GridId(6, 4, 3), path, &expected));
    EXPECT_DOUBLE_EQ(length, expected) << "the path registry sees the moved vertex";
    ZtRayHit hit;
    ASSERT_TRUE(cache.GetTree(jaw).Intersect(jaw, ZtLine(ZtPoint(3, 3, 10), ZtVector(0, 0, -1)), hit));
    EXPECT_NEAR(hit.point.z, 2.0, 1e-9) << "the picking tree follows";
    EXPECT_EQ(cache.RefitCount(), refits + 1);
    EXPECT_GT(ZtCacheStuff::GetInstance().ToothRefRevision(), refRevision);

    // Faces: the same number of faces, other diagonals; the tree is rebuilt.
    std::vector<ZtTriangle> flipped = fixtures::GridFaces(6, [](int, int) { return 0; });
    std::vector<ZtPoint> pos = jaw.GetPositions();
    ASSERT_TRUE(jaw.SetGeometry(pos, flipped));
    ZtRefreshMesh(jaw, ZT_MESH_FACES);
    cache.GetTree(jaw);
    EXPECT_EQ(cache.BuildCount(), builds + 1) << "a tree over other faces is built anew, not refitted";
    EXPECT_EQ(jaw.GetFace2ToothIndex().size(), size_t(jaw.GetFaceCount()));
    jaw.RemoveFaces({0, 1}, true);
    ZtRefreshMesh(jaw, ZT_MESH_FACES);
    EXPECT_EQ(jaw.GetFace2ToothIndex().size(), size_t(jaw.GetFaceCount())) << "the index takes the face count";
    EXPECT_EQ(ZtJawParameters(jaw)->GetFaceCount(), jaw.GetFaceCount());

    // Nothing registered, nothing changed: nothing is added to the registries.
    ZtMesh other = fixtures::Grid(2);
    ZtRefreshMesh(other, ZT_MESH_FACES);
    EXPECT_FALSE(paths.IsMeshInMap(&other));
}

// Previews and cancel restore the mesh from one snapshot; a committed
// preview becomes the undo record of the change.
TEST_F(MeshEditTest, PreviewAndCancelRestoreFromTheSameSnapshot)
{
    ZtJaw jaw;
    MakeJaw(jaw);
    ZtJaw before;
    before.CopyGeometry(jaw);
    ZtMeshPreview preview;
    EXPECT_FALSE(preview.IsActive());
    EXPECT_EQ(preview.Commit(), nullptr);

    preview.Begin(&jaw, ZtMeshSnapshot::Geometry);
    jaw.RemoveFaces({0, 1, 2}, true);
    preview.Begin(&jaw, ZtMeshSnapshot::Geometry);  // the next preview keeps the first snapshot
    preview.Restore();
    EXPECT_TRUE(SameGeometry(jaw, before)) << "between previews";
    EXPECT_TRUE(preview.IsActive());
    Lift(jaw, 5, 3.0);
    preview.Cancel();
    EXPECT_TRUE(SameGeometry(jaw, before)) << "on cancel";
    EXPECT_FALSE(preview.IsActive());

    preview.Begin(&jaw, ZtMeshSnapshot::Geometry);
    jaw.RemoveFaces({4, 5}, true);
    ZtRefreshMesh(jaw, ZT_MESH_FACES);
    const int previewed = jaw.GetFaceCount();
    std::unique_ptr<ZtMeshUndoData> record = preview.Commit();
    ASSERT_TRUE(record);
    EXPECT_FALSE(preview.IsActive());
    EXPECT_EQ(jaw.GetFaceCount(), previewed) << "a committed preview stays";
    record->Undo();
    EXPECT_TRUE(SameGeometry(jaw, before));
    EXPECT_EQ(jaw.GetFace2ToothIndex()[0], 7);

    // A preview of another mesh first gives the running one back.
    ZtMesh other = fixtures::Grid(3);
    preview.Begin(&jaw, ZtMeshSnapshot::Positions);
    Lift(jaw, 5, 1.0);
    preview.Begin(&other, ZtMeshSnapshot::Positions);
    EXPECT_TRUE(SameGeometry(jaw, before));
    EXPECT_EQ(preview.GetMesh(), &other);
}
