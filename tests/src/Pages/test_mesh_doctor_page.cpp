// The mesh doctor page in the main window: picking a jaw, the six counts and
// their check boxes, the repair with its undo step, a repair that fails, and
// the conversion to the algorithm library's mesh and back.
#include <QLineEdit>

#include "../mainwindow/MainWindowFixture.h"
#include "CButtonEx.h"
#include "JawTailorDlg.h"
#include "MeshDoctorDlg.h"
#include "NerithAlgo.h"
#include "ToolPageTable.h"
#include "ZtButtons.h"
#include "ZtMeshCheck.h"
#include "ZtToothRef.h"

using namespace casefx;

namespace {

// A grid with a hole and a turned face, and a speck of two faces apart.
ZtMesh DefectiveJaw()
{
    using namespace fixtures;
    return Combined(WithFaceTurned(Grid(6, {3 * 6 + 2}), 20), GridOn(Range(2, 0.5, 8), Range(2, 0.5)));
}

class MeshDoctorPage : public MainWindowTest
{
protected:
    MeshDoctorDlg* Open()
    {
        Send(WM_OPEN_TOOL_PAGE, TOOL_MESH_DOCTOR);
        return dynamic_cast<MeshDoctorDlg*>(dlg->GetCurrentPage());
    }
    QString Field(UINT id) { return page->GetDlgItemText(int(id)); }
    void Click(UINT id) { ZtDialog::NotifyParent(page->GetDlgItem(int(id))); }
    std::vector<QString> Fields()
    {
        return {Field(MeshDoctorDlg::IDC_INVERTED),     Field(MeshDoctorDlg::IDC_NON_MANIFOLD),
                Field(MeshDoctorDlg::IDC_HOLES),        Field(MeshDoctorDlg::IDC_SHELLS),
                Field(MeshDoctorDlg::IDC_INTERSECTING), Field(MeshDoctorDlg::IDC_OVERLAPPING)};
    }
    MeshDoctorDlg* page = nullptr;
};

std::vector<QString> Q(std::initializer_list<const char*> l)
{
    std::vector<QString> out;
    for (const char* s : l) out.push_back(QString::fromUtf8(s));
    return out;
}

}  // namespace

TEST_F(MeshDoctorPage, UpdateAndRepairWithoutAJawSayWhyAndChangeNothing)
{
    AddJaw(Model(), true);
    page = Open();
    ASSERT_TRUE(page);
    Click(MeshDoctorDlg::IDC_UPDATE);
    Click(MeshDoctorDlg::IDC_REPAIR);
    EXPECT_EQ(answers->Texts(), (std::vector<std::string>{"未选中对象", "未选中对象"}));
    EXPECT_TRUE(page->IsUndoEmpty());
    EXPECT_EQ(Fields(), Q({"", "", "", "", "", ""}));
    for (UINT id : {1413u, 1414u, 1418u, 1419u, 1420u, 1422u}) EXPECT_TRUE(page->IsDlgButtonChecked(int(id))) << id;
}

// Each count in its field; a box unchecked empties its field; with both
// intersection boxes unchecked those two fields keep what they showed.
TEST_F(MeshDoctorPage, CountsFollowTheirCheckBoxes)
{
    using namespace fixtures;
    ZtMesh defects = Combined(GridWithCrossingFace(), Moved(GridWithOverlappingFace(), ZtVector(10, 0, 0)));
    defects = Combined(defects, Moved(GridWithNonManifoldEdge(), ZtVector(20, 0, 0)));
    ZtJaw* jaw = fixtures::AddMeshJaw(Model(), fixtures::WithFaceTurned(defects, 3));
    page = Open();
    page->SetCurrentJaw(jaw);
    Click(MeshDoctorDlg::IDC_UPDATE);
    const ZtMeshCheckResult expected = ZtMeshCheck(*jaw);
    EXPECT_EQ(Fields(), (std::vector<QString>{QString::number(expected.invertedNormals), "1",
                                              QString::number(expected.holes), QString::number(expected.smallShells),
                                              "1", "1"}));
    EXPECT_EQ(expected.invertedNormals, 1);
    EXPECT_TRUE(answers->Texts().empty());

    page->CheckDlgButton(MeshDoctorDlg::IDC_CHECK_INVERTED, BST_UNCHECKED);
    Click(MeshDoctorDlg::IDC_UPDATE);
    EXPECT_EQ(Field(MeshDoctorDlg::IDC_INVERTED), "");
    EXPECT_EQ(Field(MeshDoctorDlg::IDC_NON_MANIFOLD), "1");

    page->CheckDlgButton(MeshDoctorDlg::IDC_CHECK_INTERSECTING, BST_UNCHECKED);
    Click(MeshDoctorDlg::IDC_UPDATE);
    EXPECT_EQ(Field(MeshDoctorDlg::IDC_INTERSECTING), "") << "one box off: its field empties";
    EXPECT_EQ(Field(MeshDoctorDlg::IDC_OVERLAPPING), "1");
    page->SetDlgItemText(MeshDoctorDlg::IDC_INTERSECTING, "7");
    page->CheckDlgButton(MeshDoctorDlg::IDC_CHECK_OVERLAPPING, BST_UNCHECKED);
    Click(MeshDoctorDlg::IDC_UPDATE);
    EXPECT_EQ(Field(MeshDoctorDlg::IDC_INTERSECTING), "7") << "both off: the fields keep their texts";
    EXPECT_EQ(Field(MeshDoctorDlg::IDC_OVERLAPPING), "1");
}

TEST_F(MeshDoctorPage, AJawInThreePiecesHasTwoSmallShells)
{
    ZtMesh three = fixtures::Combined(fixtures::GridWithSmallShell(),
                                      fixtures::GridOn(fixtures::Range(3), fixtures::Range(3), 5.0));
    ZtJaw* jaw = fixtures::AddMeshJaw(Model(), three);
    page = Open();
    page->SetCurrentJaw(jaw);
    Click(MeshDoctorDlg::IDC_UPDATE);
    EXPECT_EQ(Field(MeshDoctorDlg::IDC_SHELLS), "2");
}

// The repair makes the jaw clean and counts again; its undo brings the jaw
// back while the fields keep the counts after the repair; cancelling the page
// gives back the jaw it opened with.
TEST_F(MeshDoctorPage, RepairCountsAgainAndUndoBringsTheJawBack)
{
    ZtJaw* jaw = fixtures::AddMeshJaw(Model(), DefectiveJaw());
    AddJaw(Model(), false);
    const ZtMesh before = *jaw;
    page = Open();
    page->SetCurrentJaw(jaw);
    Click(MeshDoctorDlg::IDC_UPDATE);
    EXPECT_EQ(Fields(), Q({"1", "0", "3", "1", "0", "0"}));
    Click(MeshDoctorDlg::IDC_REPAIR);
    EXPECT_TRUE(answers->Texts().empty());
    EXPECT_EQ(page->GetUndoCount(), 1u);
    EXPECT_TRUE(ZtMeshCheck(*jaw).IsClean());
    // The hole a fill closes is closed by the repair too; the border, the
    // jaw's open rim, stays.
    EXPECT_EQ(Fields(), Q({"0", "0", "1", "0", "0", "0"})) << "counted on the repaired jaw";
    EXPECT_EQ(jaw->GetFace2ToothIndex().size(), size_t(jaw->GetFaceCount()));

    page->Undo();
    EXPECT_EQ(jaw->GetTriangles(), before.GetTriangles());
    EXPECT_EQ(jaw->GetPositions(), before.GetPositions());
    EXPECT_EQ(page->GetCurrentJaw(), jaw);
    EXPECT_EQ(Field(MeshDoctorDlg::IDC_HOLES), "1") << "undo does not count";

    Click(MeshDoctorDlg::IDC_REPAIR);
    ASSERT_TRUE(page->Cancel());
    EXPECT_EQ(jaw->GetTriangles(), before.GetTriangles());
}

// The repair renumbers the jaw (a speck before the grid goes): the tooth
// references name the same places afterwards, without a message; undo gives
// back the references as they were.
TEST_F(MeshDoctorPage, RepairCarriesTheToothReferences)
{
    using namespace fixtures;
    const ZtMesh speckFirst = Combined(GridOn(Range(2, 0.5, 8), Range(2, 0.5)), Grid(6));
    ZtJaw* jaw = fixtures::AddMeshJaw(Model(), speckFirst);
    auto* ref = new ZtToothRef(ZtFDI(21), jaw);
    const int shift = 4;  // the speck's vertices come first
    for (int k = 0; k < 3; ++k) ref->GetMidCurve()->AddRefVtx(jaw->GetVertex(shift + GridId(6, 2 + k, 3)), k == 1);
    Model().GetReferences().Add(ref);
    std::vector<ZtPoint> at;
    for (const ZtVertex& v : ref->GetRelatedVtxs()) at.push_back(v.GetPos());
    const ZtToothRef copy(*ref);
    page = Open();
    page->SetCurrentJaw(jaw);
    Click(MeshDoctorDlg::IDC_REPAIR);
    ASSERT_EQ(page->GetUndoCount(), 1u);
    ASSERT_EQ(jaw->GetVertexCount(), speckFirst.GetVertexCount() - shift) << "the speck went";
    const ZtToothRef* carried = Model().GetReferences().Get(ZtFDI(21).GetID());
    ASSERT_TRUE(carried);
    std::vector<ZtPoint> now;
    for (const ZtVertex& v : carried->GetRelatedVtxs()) now.push_back(v.GetPos());
    EXPECT_EQ(now, at);
    EXPECT_EQ(carried->GetMidCurve()->GetMidVtxId(), GridId(6, 3, 3));
    EXPECT_TRUE(answers->Texts().empty()) << "nothing was lost, nothing to tell";
    page->Undo();
    EXPECT_TRUE(*Model().GetReferences().Get(ZtFDI(21).GetID()) == copy);
}

// A repair that cannot leave anything says so; the jaw stays as it was and
// no step goes on the stack (there is nothing to undo).
TEST_F(MeshDoctorPage, AFailedRepairIsReported)
{
    ZtMesh crossing;
    crossing.SetGeometry({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0.5, 0.5, -1}, {0.6, 0.5, 1}, {0.5, 0.6, 1}},
                         {{0, 1, 2}, {3, 4, 5}});
    ZtJaw* jaw = fixtures::AddMeshJaw(Model(), crossing);
    page = Open();
    page->SetCurrentJaw(jaw);
    Click(MeshDoctorDlg::IDC_REPAIR);
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{"网格修复失败，模型未改变"});
    EXPECT_EQ(jaw->GetTriangles(), crossing.GetTriangles());
    EXPECT_EQ(page->GetUndoCount(), 0u);
    EXPECT_EQ(Field(MeshDoctorDlg::IDC_INTERSECTING), "1") << "the fields show the jaw as it is";
}

// A jaw that left the case is no longer the page's jaw.
TEST_F(MeshDoctorPage, AJawRemovedFromTheCaseIsForgotten)
{
    ZtJaw* jaw = fixtures::AddMeshJaw(Model(), fixtures::Grid(4));
    page = Open();
    page->SetCurrentJaw(jaw);
    EXPECT_EQ(page->GetCurrentJaw(), jaw);
    Model().DelEntityByID(jaw->GetID());
    EXPECT_EQ(page->GetCurrentJaw(), nullptr);
    Click(MeshDoctorDlg::IDC_UPDATE);
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{"未选中对象"});
}

// Vertex i is point i and face j triangle j, both ways; styles come along.
TEST(AlgoMeshConversion, KeepsVerticesFacesAndTheirOrder)
{
    ZtMesh source = fixtures::WithFaceTurned(fixtures::Grid(5), 7);
    std::vector<int> styles(size_t(source.GetFaceCount()), 0);
    styles[3] = 1;
    source.SetGeometry(source.GetPositions(), source.GetTriangles(), styles);
    Nerith::Mesh algo;
    JawTailorDlg::ToAlgoMesh(&source, &algo);
    ASSERT_EQ(algo.GetVertexCount(), source.GetVertexCount());
    const std::vector<Nerith::Vector> points = algo.getVertices();
    const std::vector<Nerith::Triangle> tris = algo.GetTriangle();
    for (int v = 0; v < source.GetVertexCount(); ++v) EXPECT_EQ(points[size_t(v)].ToPoint(), source.GetPos(v));
    for (int f = 0; f < source.GetFaceCount(); ++f)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(tris[size_t(f)].GetVerIndex(k), source.GetFaceVtx(f)[size_t(k)]);
    ZtJaw back;
    back.CopyGeometry(fixtures::Tetrahedron());
    JawTailorDlg::FromAlgoMesh(&algo, &back);
    EXPECT_EQ(back.GetPositions(), source.GetPositions());
    EXPECT_EQ(back.GetTriangles(), source.GetTriangles());
    EXPECT_EQ(back.GetFaceStyles(), styles);
    EXPECT_EQ(back.GetFaceNormals(), source.GetFaceNormals());
}
