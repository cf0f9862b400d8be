#include <cmath>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "JawCase.h"
#include "TempDir.h"
#include "ZtCaseFileContainer.h"
#include "ZtFileUtil.h"
#include "ZtFileVersionMgr.h"
#include "ZtModel.h"
#include "ZtReadWriteFile.h"

namespace fs = std::filesystem;

namespace {

void ExpectSameMesh(const ZtMesh& a, const ZtMesh& b)
{
    EXPECT_EQ(a.GetPositions(), b.GetPositions());
    EXPECT_EQ(a.GetTriangles(), b.GetTriangles());
    EXPECT_EQ(a.GetFaceStyles(), b.GetFaceStyles());
}

void ExpectSameLine(const ZtCutLine& a, const ZtCutLine& b)
{
    EXPECT_EQ(a.GetBorderVtx(), b.GetBorderVtx());
    EXPECT_EQ(a.GetBorderVtxType(), b.GetBorderVtxType());
    EXPECT_EQ(a.GetBorderPts(), b.GetBorderPts());
    EXPECT_EQ(a.GetPtCenter(), b.GetPtCenter());
    EXPECT_EQ(a.GetCenterAxis(), b.GetCenterAxis());
    EXPECT_EQ(a.GetSmoothTime(), b.GetSmoothTime());
    EXPECT_EQ(a.GetOwnerJaw() ? a.GetOwnerJaw()->GetID() : -1, b.GetOwnerJaw() ? b.GetOwnerJaw()->GetID() : -1);
}

// Compares two models field by field (entities matched by id).
void ExpectSameCase(const ZtModel& a, const ZtModel& b)
{
    ASSERT_EQ(a.GetEntities().size(), b.GetEntities().size());
    EXPECT_TRUE(a.GetPatientInfo() == b.GetPatientInfo());
    for (ZtEntity* ea : a.GetEntities()) {
        SCOPED_TRACE(ea->GetID());
        ZtEntity* eb = b.GetEntityByID(ea->GetID());
        ASSERT_NE(eb, nullptr);
        EXPECT_EQ(ea->GetObjectType(), eb->GetObjectType());
        EXPECT_EQ(ea->IsVisible(), eb->IsVisible());
        EXPECT_EQ(ea->IsDeleted(), eb->IsDeleted());
        if (auto* ja = dynamic_cast<ZtJaw*>(ea)) {
            auto* jb = static_cast<ZtJaw*>(eb);
            ExpectSameMesh(*ja, *jb);
            EXPECT_EQ(ja->IsUp(), jb->IsUp());
            EXPECT_TRUE(ja->GetFrame() == jb->GetFrame());
            EXPECT_EQ(ja->GetFace2ToothIndex(), jb->GetFace2ToothIndex());
        } else if (auto* ta = dynamic_cast<ZtTooth*>(ea)) {
            auto* tb = static_cast<ZtTooth*>(eb);
            ExpectSameMesh(*ta, *tb);
            EXPECT_EQ(ta->GetParent()->GetID(), tb->GetParent()->GetID());
            EXPECT_TRUE(ta->GetFDIEx() == tb->GetFDIEx());
            EXPECT_EQ(ta->GetToothKind(), tb->GetToothKind());
            EXPECT_TRUE(ta->GetFrame() == tb->GetFrame());
            EXPECT_EQ(ta->HasResistanceCenter(), tb->HasResistanceCenter());
            EXPECT_EQ(ta->GetResistanceCenter(), tb->GetResistanceCenter());
            EXPECT_EQ(ta->GetToothBorder(), tb->GetToothBorder());
            ExpectSameLine(ta->GetCutLine(), tb->GetCutLine());
            EXPECT_EQ(ta->GetBackupRoot() != nullptr, tb->GetBackupRoot() != nullptr);
            if (ta->GetBackupRoot() && tb->GetBackupRoot()) ExpectSameMesh(*ta->GetBackupRoot(), *tb->GetBackupRoot());
        } else if (auto* ga = dynamic_cast<ZtGum*>(ea)) {
            auto* gb = static_cast<ZtGum*>(eb);
            ExpectSameMesh(*ga, *gb);
            EXPECT_EQ(ga->GetParent()->GetID(), gb->GetParent()->GetID());
            EXPECT_EQ(ga->NeedReCalc(), gb->NeedReCalc());
        } else if (auto* la = dynamic_cast<ZtToothList*>(ea)) {
            EXPECT_EQ(la->GetParent()->GetID(), static_cast<ZtToothList*>(eb)->GetParent()->GetID());
        } else if (auto* ma = dynamic_cast<ZtMeshEntity*>(ea)) {
            ExpectSameMesh(*ma, *static_cast<ZtMeshEntity*>(eb));
        }
    }
}

class CaseFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        jawgen::CaseOptions opt;
        opt.jaw.triangles = 4000;
        jawgen::BuildCase(model, opt);
        // Fields the generator leaves at their defaults.
        ZtTooth* t = model.GetTooth(16);
        t->SetResistanceCenter(ZtPoint(1.5, -2, 3.25));
        t->SetToothKind(TOOTH_KIND_PORCELAIN);
        t->GetCutLine().SetSmoothTime(2);
        auto root = std::make_shared<ZtMesh>(*model.GetTooth(11));
        model.GetTooth(11)->SetBackupRoot(root);
        model.GetTooth(21)->SetFDI(ZtFDI(21, 22, 1));
        model.GetGum(false)->SetReCalc(true);
        model.GetJaw(true)->GetFrame().SetFrame(ZtVector(1, 0, 0), ZtVector(0, 1, 0));
        model.SetEntityDelTag(model.GetTooth(37)->GetID(), true);
        model.GetTooth(36)->SetVisible(false);
        model.GetPatientInfo().GetFront() = ZtPhoto{"/cases/1234/Data3/Anterior.jpg", std::string("\xff\xd8jpeg\0data", 11)};
        auto* skull = new ZtSkull;
        skull->CopyGeometry(fixture());
        model.AddEntity(skull);
        auto* att = new ZtMeshEntity;
        att->CopyGeometry(fixture());
        model.AddEntity(att);
        view.SetRotation(ZtMatrix::s_GetRotationMatrix(ZtVector(0, 1, 1), 0.3));
        view.SetTranslation(ZtVector(1, 2, 3));
        view.SetScale(1.7);
    }
    void TearDown() override {}

    static ZtMesh fixture()
    {
        ZtMesh m;
        m.SetGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}});
        return m;
    }

    std::string Save(int tag = -1)
    {
        ZtReadWriteFile writer(&model);
        writer.SetViewForm(view);
        const fs::path file = dir / "m1234.ztm";
        EXPECT_TRUE(writer.WriteZTM(file, tag)) << writer.GetError();
        return *ztfile::ReadWholeFile(file);
    }

    ZtModel model;
    ZtXForm view;
    TempDir dir;
};
}  // namespace

TEST_F(CaseFileTest, FullCaseRoundTripsFieldByField)
{
    const auto refsBefore = model.GetReferences().GetAll();
    std::vector<ZtToothRef> saved;
    for (const auto& [id, r] : refsBefore) saved.push_back(*r);
    Save();

    ZtModel loaded;
    ZtReadWriteFile reader(&loaded);
    ASSERT_TRUE(reader.ReadZTM(dir / "m1234.ztm")) << reader.GetError();
    EXPECT_EQ(reader.GetReadTag(), ZtFileVersionMgr::GetInstance().GetLatestVersionTag(ZT_FILE_CASE_MODEL));
    EXPECT_TRUE(reader.GetViewForm() == view);
    ExpectSameCase(model, loaded);
    // The box each mesh keeps from the reading is the box of its vertices.
    for (ZtEntity* e : loaded.GetEntities())
        if (auto* mesh = dynamic_cast<ZtMeshEntity*>(e); mesh && mesh->GetVertexCount() > 0) {
            const ZtBBox kept = mesh->GetBBox();
            const ZtBBox made = static_cast<ZtMesh*>(mesh)->CalculateBBox();
            EXPECT_EQ(kept.GetMin(), made.GetMin()) << e->GetID();
            EXPECT_EQ(kept.GetMax(), made.GetMax()) << e->GetID();
        }

    // References come back keyed and complete with every part.
    std::vector<ZtToothRef*> refs;
    for (const auto& [id, r] : loaded.GetReferences().GetAll()) refs.push_back(r);
    ASSERT_EQ(refs.size(), saved.size());
    for (size_t i = 0; i < refs.size(); ++i) {
        EXPECT_EQ(refs[i]->GetID(), saved[i].GetID());
        EXPECT_EQ(refs[i]->GetOwnJaw()->GetID(), saved[i].GetOwnJaw()->GetID());
        EXPECT_TRUE(refs[i]->GetFacc()->RefVertices() == saved[i].GetFacc()->RefVertices());
        EXPECT_EQ(refs[i]->GetMidCurve()->GetMidVtxId(), saved[i].GetMidCurve()->GetMidVtxId());
        EXPECT_TRUE(refs[i]->GetToothSide()->RefVertices() == saved[i].GetToothSide()->RefVertices());
    }
}

TEST_F(CaseFileTest, TruncatedOrDamagedFilesAreRefusedAndTheModelStaysClearable)
{
    const std::string bytes = Save();
    for (int pct = 0; pct < 100; pct += 10) {
        ZtModel target;
        auto* keep = new ZtJaw;
        target.AddEntity(keep);
        ZtReadWriteFile reader(&target);
        ASSERT_TRUE(reader.ParseZTM(bytes.substr(0, bytes.size() * size_t(pct) / 100)) == false) << pct;
        EXPECT_FALSE(reader.GetError().empty());
        EXPECT_EQ(target.GetJaws(), (std::vector<ZtJaw*>{keep})) << "a failed read leaves the model as it was";
        target.Clear();
        EXPECT_TRUE(target.IsEmpty());
    }
    const size_t bodyStart = bytes.find('\n') + 1;
    for (size_t at : {bodyStart + 3, bytes.size() / 3, bytes.size() / 2, bytes.size() - 20}) {
        std::string flipped = bytes;
        flipped[at] = char(flipped[at] ^ 0x01);
        ZtModel target;
        ZtReadWriteFile reader(&target);
        EXPECT_FALSE(reader.ParseZTM(flipped)) << at;
        // Summed as it is read: named damaged whatever the parse met there.
        EXPECT_NE(reader.GetError().find("checksum"), std::string::npos) << at << ": " << reader.GetError();
        EXPECT_TRUE(target.IsEmpty()) << at;
    }
}

// A case the reader would refuse is never written over a readable one: a
// jaw vertex that is no number, a face-to-tooth index that lost its length
// (what deleting faces without the refresh leaves), a tooth's cut line past
// its jaw's vertices (what renumbering the jaw leaves). Each save is refused
// with the reader's reason, and the file on disk stays the case it was.
TEST_F(CaseFileTest, ASaveTheReaderWouldRefuseKeepsTheFileOnDisk)
{
    const std::string good = Save();
    const fs::path file = dir / "m1234.ztm";
    struct Damage
    {
        const char* name;
        std::function<void(ZtModel&)> apply;
    };
    const Damage damages[] = {
        {"a vertex that is no number",
         [](ZtModel& m) { m.GetJaw(true)->SetVertex(5, ZtPoint(std::nan(""), 0, 0)); }},
        {"a face index of the wrong length", [](ZtModel& m) { m.GetJaw(false)->GetFace2ToothIndex().pop_back(); }},
        {"a cut line past its jaw",
         [](ZtModel& m) {
             ZtTooth* t = m.GetTooth(12);
             std::vector<int> ids = t->GetCutLine().GetBorderVtx();
             ids.back() = t->GetParent()->GetVertexCount() + 7;
             t->GetCutLine().SetBorderVtx(ids);
         }},
    };
    for (const Damage& d : damages) {
        const std::unique_ptr<ZtModel> damaged = model.Clone();
        d.apply(*damaged);
        ZtReadWriteFile writer(damaged.get());
        EXPECT_FALSE(writer.WriteZTM(file)) << d.name;
        EXPECT_NE(writer.GetError().find("cannot be read back"), std::string::npos) << d.name << ": " << writer.GetError();
        EXPECT_EQ(*ztfile::ReadWholeFile(file), good) << d.name;
        std::string body;
        int tag = -1;
        ASSERT_TRUE(writer.SerializeBody(body, tag));
        std::string error;
        EXPECT_FALSE(ZtReadWriteFile::WriteBody(dir / "autosave.ztm", body, tag, &error)) << d.name;
        EXPECT_FALSE(fs::exists(dir / "autosave.ztm")) << d.name << ": the autosave is not written either";
    }
    ZtModel loaded;
    ZtReadWriteFile reader(&loaded);
    EXPECT_TRUE(reader.ReadZTM(file)) << reader.GetError();
}

// A coordinate beyond its jaw (by more than the jaw's size) or beyond any
// case is damage, not a case: one such record refuses the whole file, and
// the reader names the record. A save refuses such a case by the same record
// (found in the model, not by reading the bytes back) and keeps the file on
// disk. A tooth moved well within that reach loads.
TEST_F(CaseFileTest, ACoordinateBeyondItsJawIsRefusedWithTheRecordNamed)
{
    const std::string good = Save();
    const fs::path file = dir / "m1234.ztm";
    const double far = 1e300, nan = std::nan("");
    const ZtBBox jawBox = model.GetJaw(true)->GetBBox();
    // Just beyond the reach of the upper jaw: its box grown by its size.
    const ZtPoint beyondReach = jawBox.GetMax() + ZtVector(1, 0, 0) * (jawBox.Diagonal() + 1) + ZtVector(50, 0, 0);
    struct Damage
    {
        const char* name;
        std::function<void(ZtModel&)> apply;
        const char* named;  // what the refusal names
    };
    const Damage damages[] = {
        {"a jaw vertex at 1e300", [&](ZtModel& m) { m.GetJaw(false)->SetVertex(3, ZtPoint(far, 0, 0)); }, "jaw ("},
        {"a jaw frame's origin beyond it",
         [&](ZtModel& m) {
             ZtFrame& f = m.GetJaw(true)->GetFrame();
             f.SetOrigin(beyondReach);
         },
         "jaw ("},
        {"a tooth vertex beyond its jaw", [&](ZtModel& m) { m.GetTooth(16)->SetVertex(0, beyondReach); },
         "tooth 16 ("},
        {"a tooth's centre of resistance at 1e300",
         [&](ZtModel& m) { m.GetTooth(16)->SetResistanceCenter(ZtPoint(0, -far, 0)); }, "tooth 16 ("},
        {"a root beyond its jaw",
         [&](ZtModel& m) {
             auto root = std::make_shared<ZtMesh>(*m.GetTooth(11)->GetBackupRoot());  // the clone shares it
             root->SetVertex(1, beyondReach);
             m.GetTooth(11)->SetBackupRoot(root);
         },
         "tooth 11 ("},
        {"a cut line's point at 1e300",
         [&](ZtModel& m) {
             ZtCutLine& line = m.GetTooth(12)->GetCutLine();
             std::vector<ZtPoint> pts = line.GetBorderPts();
             ASSERT_FALSE(pts.empty());
             pts[0] = ZtPoint(0, 0, far);
             line.SetBorderPts(pts);
         },
         "tooth 12 ("},
        {"a cut line's axis that is no number",
         [&](ZtModel& m) { m.GetTooth(12)->GetCutLine().SetCenterAxis(ZtVector(nan, 0, 1)); }, "tooth 12 ("},
        {"a gum vertex beyond its jaw", [&](ZtModel& m) { m.GetGum(false)->SetVertex(2, ZtPoint(0, 0, -far)); },
         "gum ("},
        {"a gum vertex just beyond its jaw's reach", [&](ZtModel& m) {
             ZtGum* g = m.GetGum(false);
             const ZtBBox lower = g->GetParent()->GetBBox();
             g->SetVertex(2, lower.GetMin() - ZtVector(0, 0, std::max(lower.Diagonal(), 50.0) + 1));
         },
         "gum ("},
        {"a reference's direction at 1e300",
         [&](ZtModel& m) {
             ZtJaw* jaw = m.GetJaw(true);
             auto ref = std::make_unique<ZtToothRef>(ZtFDI(13), jaw);
             ref->GetFacc()->AddRefVtx(jaw->GetVertex(3), ZtVector(far, 0, 0));
             m.GetReferences().Add(std::move(ref));
         },
         "tooth reference 13"},
    };
    for (const Damage& d : damages) {
        const std::unique_ptr<ZtModel> damaged = model.Clone();
        d.apply(*damaged);
        std::string bytes;
        ZtReadWriteFile writer(damaged.get());
        ASSERT_TRUE(writer.SerializeZTM(bytes)) << d.name;
        ZtModel target;
        ZtReadWriteFile reader(&target);
        EXPECT_FALSE(reader.ParseZTM(bytes)) << d.name;
        EXPECT_NE(reader.GetError().find(d.named), std::string::npos) << d.name << ": " << reader.GetError();
        EXPECT_TRUE(target.IsEmpty()) << d.name;
        ZtReadWriteFile saver(damaged.get());
        EXPECT_FALSE(saver.WriteZTM(file)) << d.name;
        EXPECT_NE(saver.GetError().find("cannot be read back"), std::string::npos) << d.name << ": " << saver.GetError();
        EXPECT_NE(saver.GetError().find(d.named), std::string::npos) << d.name << ": " << saver.GetError();
        EXPECT_EQ(*ztfile::ReadWholeFile(file), good) << d.name;
    }
    // Moved, rooted and framed within the jaw's reach: read as it was written.
    const std::unique_ptr<ZtModel> moved = model.Clone();
    ZtTooth* t = moved->GetTooth(16);
    for (int v = 0; v < t->GetVertexCount(); ++v) t->SetVertex(v, t->GetPos(v) + ZtVector(0, 0, 20));
    t->SetResistanceCenter(jawBox.GetMin() - ZtVector(0, 0, 15));
    std::string bytes;
    ZtReadWriteFile writer(moved.get());
    ASSERT_TRUE(writer.SerializeZTM(bytes));
    ZtModel target;
    ZtReadWriteFile reader(&target);
    EXPECT_TRUE(reader.ParseZTM(bytes)) << reader.GetError();
}

TEST_F(CaseFileTest, OlderVersionIsWrittenAndReadBack)
{
    const std::string bytes = Save(200);
    EXPECT_EQ(bytes.substr(0, 14), "ZTM V2.0(200)@");
    ZtModel loaded;
    ZtReadWriteFile reader(&loaded);
    ASSERT_TRUE(reader.ParseZTM(bytes)) << reader.GetError();
    EXPECT_EQ(reader.GetReadTag(), 200);
    // 2.0 has jaws, dentitions, teeth, gums and the patient record; not the
    // view transform, skull, attachments or references.
    EXPECT_EQ(loaded.GetJaws().size(), 2u);
    EXPECT_EQ(loaded.GetTeeth().size(), model.GetTeeth().size());
    EXPECT_EQ(loaded.GetSkull(), nullptr);
    EXPECT_EQ(loaded.GetReferences().Size(), 0);
    EXPECT_TRUE(loaded.GetPatientInfo() == model.GetPatientInfo());
    ExpectSameMesh(*loaded.GetTooth(16), *model.GetTooth(16));

    // Its references come from the side file.
    ztbin::Writer w;
    for (const auto& [id, r] : model.GetReferences().GetAll()) ztcasefile::WriteToothRef(w, *r, 200);
    ASSERT_TRUE(ztcase::WriteEnvelope(dir / "m1234.zth", ztcase::Envelope{"2.0", 200, w.Buffer(), {}}, nullptr));
    ASSERT_TRUE(reader.ReadZTH(dir / "m1234.zth")) << reader.GetError();
    EXPECT_EQ(loaded.GetReferences().Size(), model.GetReferences().Size());
    EXPECT_FALSE(reader.ReadZTH(dir / "missing.zth"));
}

TEST_F(CaseFileTest, UnknownVersionAndNonCaseFilesAreRefused)
{
    ZtModel loaded;
    ZtReadWriteFile reader(&loaded);
    EXPECT_FALSE(reader.ParseZTM(ztcase::SerializeEnvelope(ztcase::Envelope{"9.9", 990, "", {}})));
    EXPECT_NE(reader.GetError().find("version"), std::string::npos);
    EXPECT_FALSE(reader.ReadZTM(dir / "nothing.ztm"));
    ZtReadWriteFile writer(&model);
    EXPECT_FALSE(writer.WriteZTM(dir / "x.ztm", 123));
}

TEST_F(CaseFileTest, AutosaveOriginIsRecorded)
{
    ZtReadWriteFile writer(&model);
    writer.SetAutoSaveOrigin({"/cases/1234", "Data2"});
    ASSERT_TRUE(writer.WriteZTM(dir / "m1234.ztm.autosave"));
    ZtAutoSaveOrigin origin;
    ASSERT_TRUE(ZtReadWriteFile::ReadAutoSaveOrigin(dir / "m1234.ztm.autosave", origin));
    EXPECT_TRUE(origin == (ZtAutoSaveOrigin{"/cases/1234", "Data2"}));
    // A damaged autosave tells no origin, so it is never offered.
    std::string bytes = *ztfile::ReadWholeFile(dir / "m1234.ztm.autosave");
    bytes.resize(bytes.size() - 5);
    ASSERT_TRUE(ztfile::WriteFileAtomically(dir / "cut.autosave", bytes));
    EXPECT_FALSE(ZtReadWriteFile::ReadAutoSaveOrigin(dir / "cut.autosave", origin));
    Save();
    EXPECT_FALSE(ZtReadWriteFile::ReadAutoSaveOrigin(dir / "m1234.ztm", origin)) << "a saved case has no origin";
}

TEST_F(CaseFileTest, ScanAndToothFilesAddToTheModel)
{
    ZtModel m;
    ZtReadWriteFile reader(&m);
    ASSERT_TRUE(model.GetJaw(true)->SaveAsStlFile(dir / "u.stl"));
    ASSERT_TRUE(reader.ReadSTL(dir / "u.stl")) << reader.GetError();
    ASSERT_NE(m.GetLastJaw(), nullptr);
    EXPECT_EQ(m.GetLastJaw()->GetFaceCount(), model.GetJaw(true)->GetFaceCount());
    EXPECT_EQ(int(m.GetLastJaw()->GetFace2ToothIndex().size()), m.GetLastJaw()->GetFaceCount());
    std::ofstream(dir / "bad.stl") << "not an stl";
    EXPECT_FALSE(reader.ReadSTL(dir / "bad.stl"));
    EXPECT_EQ(m.GetJaws().size(), 1u);

    // A tooth file brings teeth onto the jaw of their side.
    Save();
    fs::copy_file(dir / "m1234.ztm", dir / "teeth.vx");
    ASSERT_TRUE(reader.ReadVX(dir / "teeth.vx")) << reader.GetError();
    EXPECT_EQ(m.GetTeeth().size(), model.GetTeeth().size());
    EXPECT_EQ(m.GetTeeth().front()->GetParent(), m.GetJaw(true));
}

TEST(CaseFileBlocks, CutLineBlockReadsBackAndRefusesNonsense)
{
    ZtModel model;
    auto* jaw = new ZtJaw;
    jaw->SetGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    model.AddEntity(jaw);
    ZtCutLine line(jaw, ZtPoint(1, 2, 3), ZtVector(0, 0, 18));
    line.SetBorderVtx({0, 1, 2});
    line.SetBorderVtxType(1, ZT_PT_ADJACENT);
    ztbin::Writer w;
    ztcasefile::WriteCutLine(w, line, 300);
    ztbin::Reader r(w.Buffer());
    ZtCutLine back;
    ASSERT_TRUE(ztcasefile::ReadCutLine(r, back, 300, model));
    EXPECT_TRUE(back == line);
    EXPECT_TRUE(r.AtEnd());

    // A vertex id the jaw does not have is refused.
    ZtCutLine bad = line;
    bad.SetBorderVtx({0, 1, 7});
    ztbin::Writer w2;
    ztcasefile::WriteCutLine(w2, bad, 300);
    ztbin::Reader r2(w2.Buffer());
    EXPECT_FALSE(ztcasefile::ReadCutLine(r2, back, 300, model));
    // So is a block of another kind.
    ztbin::Writer w3;
    ztcasefile::WriteToothRef(w3, ZtToothRef(ZtFDI(11), jaw), 300);
    ztbin::Reader r3(w3.Buffer());
    EXPECT_FALSE(ztcasefile::ReadCutLine(r3, back, 300, model));
}

namespace {
// A model of two jaws of different sizes and one tooth on the small jaw.
struct TwoJaws
{
    ZtModel model;
    ZtJaw* big = new ZtJaw;
    ZtJaw* small = new ZtJaw;
    ZtTooth* tooth = new ZtTooth;
    TwoJaws()
    {
        std::vector<ZtPoint> pts;
        for (int i = 0; i < 100; ++i) pts.emplace_back(i, i % 7, 0);
        std::vector<ZtTriangle> faces;
        for (int i = 0; i + 2 < 100; ++i) faces.push_back({i, i + 1, i + 2});
        big->SetGeometry(pts, faces);
        big->SetUp(true);
        small->SetGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
        small->SetUp(false);
        big->InitFace2ToothIndex();
        small->InitFace2ToothIndex();
        model.AddEntity(big);
        model.AddEntity(small);
        tooth->SetGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
        tooth->SetParent(small);
        tooth->SetFDI(ZtFDI(31));
        model.AddEntity(tooth);
    }
    std::string Bytes()
    {
        std::string bytes;
        ZtReadWriteFile writer(&model);
        EXPECT_TRUE(writer.SerializeZTM(bytes));
        return bytes;
    }
};
}  // namespace

// A tooth's line that names no jaw is used on the tooth's own jaw: ids of a
// bigger jaw are refused when the file is read, not at the crown cut.
TEST(CaseFileBlocks, ToothLineWithoutJawMustFitTheToothsJaw)
{
    TwoJaws c;
    ZtCutLine line(nullptr, ZtPoint(), ZtVector(0, 0, 18));
    line.SetBorderVtx({0, 1, 2});
    c.tooth->SetCutLine(line);
    ZtModel back;
    ZtReadWriteFile reader(&back);
    EXPECT_TRUE(reader.ParseZTM(c.Bytes())) << reader.GetError();

    line.SetBorderVtx({0, 50, 99});  // vertices of the big jaw only
    c.tooth->SetCutLine(line);
    ZtModel refused;
    ZtReadWriteFile reader2(&refused);
    EXPECT_FALSE(reader2.ParseZTM(c.Bytes()));
    EXPECT_NE(reader2.GetError().find("cut line"), std::string::npos) << reader2.GetError();
    EXPECT_TRUE(refused.IsEmpty());
}

// A tooth file's teeth move onto this model's jaws: a line that does not fit
// the new jaw is dropped, the tooth kept.
TEST(CaseFileBlocks, ToothFileLineThatDoesNotFitTheNewJawIsDropped)
{
    TwoJaws c;
    c.tooth->SetParent(c.big);
    c.tooth->SetFDI(ZtFDI(11));
    ZtCutLine line(c.big, ZtPoint(), ZtVector(0, 0, 18));
    line.SetBorderVtx({0, 50, 99});
    c.tooth->SetCutLine(line);
    TempDir dir;
    {
        ZtReadWriteFile writer(&c.model);
        ASSERT_TRUE(writer.WriteZTM(dir / "teeth.vx"));
    }
    ZtModel target;
    auto* upper = new ZtJaw;  // three vertices: ids 50 and 99 do not exist here
    upper->SetGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    upper->SetUp(true);
    upper->InitFace2ToothIndex();
    target.AddEntity(upper);
    ZtReadWriteFile reader(&target);
    ASSERT_TRUE(reader.ReadVX(dir / "teeth.vx")) << reader.GetError();
    ASSERT_EQ(target.GetTeeth().size(), 1u);
    EXPECT_EQ(target.GetTeeth().front()->GetParent(), upper);
    EXPECT_TRUE(target.GetTeeth().front()->GetCutLine().IsEmpty());
}

// Tooth numbers from a file are two digits at most: a number that would
// overflow the supernumerary id is refused with the file.
TEST(CaseFileBlocks, ToothNumbersOutOfRangeAreRefused)
{
    struct Row
    {
        int number, neighbour, type;
        bool ok;
    };
    const Row rows[] = {{11, -1, 0, true},      {-1, -1, 0, true},  {11, 21, 1, true},
                        {2147483647, 5, 1, false}, {100, -1, 0, false}, {-2, -1, 0, false},
                        {11, 1000, 1, false},   {11, 21, 2, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.number);
        TwoJaws c;
        c.tooth->SetFDI(ZtFDI(row.number, row.neighbour, row.type));
        ZtModel back;
        ZtReadWriteFile reader(&back);
        EXPECT_EQ(reader.ParseZTM(c.Bytes()), row.ok) << reader.GetError();
        // The reference block reads its number the same way.
        ztbin::Writer w;
        ztcasefile::WriteToothRef(w, ZtToothRef(ZtFDI(row.number, row.neighbour, row.type), c.small), 300);
        ztbin::Reader r(w.Buffer());
        ZtToothRef ref;
        EXPECT_EQ(ztcasefile::ReadToothRef(r, ref, 300, c.model), row.ok);
    }
    EXPECT_EQ(ZtFDI(2147483647, 5, 1).GetID(), -1);  // no overflow, even for numbers made in code
}

// The snapshot's bytes of a mesh's arrays: the same bytes the file holds,
// pieces in order; after vertices moved only the positions are made again
// (the faces' bytes stay shared), in the memory they had when nothing holds
// them any more, and in new memory when a snapshot still does; the check
// sums kept of them are those of their bytes.
TEST(MeshBytesCache, MovedVerticesRemakeOnlyThePositionsInTheirOwnMemory)
{
    ZtMesh mesh;
    ASSERT_TRUE(mesh.SetGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}}));
    const auto plain = [&] {
        ztbin::Writer w;
        w.PutArray(mesh.GetPositions());
        w.PutArray(mesh.GetTriangles());
        return w.Buffer();
    };
    ZtMeshBytesCache cache;
    cache.Prepare(mesh);
    ZtMeshBytesCache::Arrays a = cache.Get(mesh);
    ASSERT_TRUE(a.positions && a.faces);
    EXPECT_EQ(*a.positions + *a.faces, plain());
    std::uint32_t crc = 0;
    ASSERT_TRUE(cache.Crc(a.faces.get(), crc));
    EXPECT_EQ(crc, ztbin::Crc32(a.faces->data(), a.faces->size()));

    const std::string* positionsBefore = a.positions.get();
    const std::string* facesBefore = a.faces.get();
    a = {};  // no snapshot holds them now
    mesh.SetVertex(3, ZtPoint(2, 2, 0));
    ZtMeshBytesCache::Arrays b = cache.Get(mesh);
    EXPECT_EQ(*b.positions + *b.faces, plain());
    EXPECT_EQ(b.faces.get(), facesBefore) << "the faces did not change: their bytes are shared";
    EXPECT_EQ(b.positions.get(), positionsBefore) << "made again in their own memory";
    ASSERT_TRUE(cache.Crc(b.positions.get(), crc));
    EXPECT_EQ(crc, ztbin::Crc32(b.positions->data(), b.positions->size()));

    // A snapshot still holds them: the new positions go elsewhere, the held
    // bytes stay as they were.
    const std::string held = *b.positions;
    mesh.SetVertex(0, ZtPoint(-1, 0, 0));
    ZtMeshBytesCache::Arrays c = cache.Get(mesh);
    EXPECT_NE(c.positions.get(), b.positions.get());
    EXPECT_EQ(*b.positions, held);
    EXPECT_EQ(*c.positions + *c.faces, plain());
    std::string other;
    EXPECT_FALSE(cache.Crc(&other, crc));
}
