// The flat map of a disc (least-squares conformal) and the refusal of
// surfaces that are no disc.
#include <gtest/gtest.h>

#include <cmath>

#include "MeshFixtures.h"
#include "ToothFixtures.h"
#include "ZtMeshParameterize.h"

namespace {

// Uses only x and y, so the sign gives each face's winding as seen from +z; a flat map lying in a
// plane of constant z has positive area for every face or negative area for every face when none
// is flipped.
double SignedArea(const ZtMesh& m, int f)
{
    const ZtTriangle& t = m.GetFaceVtx(f);
    const ZtPoint &a = m.GetPos(t[0]), &b = m.GetPos(t[1]), &c = m.GetPos(t[2]);
    return ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
}

// Sums the unsigned area of each face in 3D, so winding does not matter and the flat map and the
// crown can be compared directly.
double Area(const ZtMesh& m)
{
    double s = 0;
    for (int f = 0; f < m.GetFaceCount(); ++f) {
        const ZtTriangle& t = m.GetFaceVtx(f);
        s += ((m.GetPos(t[1]) - m.GetPos(t[0])) * (m.GetPos(t[2]) - m.GetPos(t[0]))).Magnitude() / 2;
    }
    return s;
}

// The angles of a face, in its own order.
std::array<double, 3> Angles(const ZtMesh& m, int f)
{
    const ZtTriangle& t = m.GetFaceVtx(f);
    std::array<double, 3> out{};
    for (int k = 0; k < 3; ++k) {
        ZtVector a = m.GetPos(t[size_t((k + 1) % 3)]) - m.GetPos(t[size_t(k)]);
        ZtVector b = m.GetPos(t[size_t((k + 2) % 3)]) - m.GetPos(t[size_t(k)]);
        a.Normalize();
        b.Normalize();
        // Rounding can push the product of two unit vectors just past ±1, where acos would return
        // NaN; the clamp keeps every angle finite.
        out[size_t(k)] = std::acos(std::clamp(a % b, -1.0, 1.0));
    }
    return out;
}

}  // namespace

TEST(MeshParameterize, ACrownLiesFlatWithoutFlipsKeepingItsAreaAndAngles)
{
    const std::unique_ptr<ZtTooth> crown = fixtures::LabelledTooth(fixtures::SharedJaw(false), 36);
    ASSERT_EQ(ZtDiscCheck(*crown), "");
    ZtMeshParameterize p(crown.get());
    ASSERT_TRUE(p.Execute()) << p.GetError();
    const std::unique_ptr<ZtMesh> flat = p.CreateParameterMesh();
    ASSERT_NE(flat, nullptr);
    ASSERT_EQ(flat->GetFaceCount(), crown->GetFaceCount());
    EXPECT_NEAR(Area(*flat), Area(*crown), 1e-6 * Area(*crown));
    // The first vertex's z is the reference plane, and every other vertex must match it exactly.
    const double z = flat->GetPos(0).z;
    int positive = 0;
    double error = 0;
    for (int f = 0; f < flat->GetFaceCount(); ++f) {
        positive += SignedArea(*flat, f) > 0;
        const auto a = Angles(*flat, f), b = Angles(*crown, f);
        // Faces are compared by index, so this relies on the flat map keeping the crown's face
        // order; the error sums the absolute difference at every corner.
        for (int k = 0; k < 3; ++k) error += std::abs(a[size_t(k)] - b[size_t(k)]);
    }
    for (const ZtPoint& q : flat->GetPositions()) ASSERT_EQ(q.z, z) << "in one plane";
    // Either sign is accepted because a mirrored map is still free of flips.
    EXPECT_TRUE(positive == 0 || positive == flat->GetFaceCount()) << "no face flipped: " << positive;
    // Conformal: the angles stay close to the crown's (mean error in degrees).
    EXPECT_LT(error / (3 * flat->GetFaceCount()) * 180 / M_PI, 8.0);
    // Beside the crown, not on it.
    EXPECT_GT(flat->GetBBox().GetMin().x, crown->GetBBox().GetMax().x);
}

TEST(MeshParameterize, SurfacesThatAreNoDiscAreRefusedWithTheirReason)
{
    // Each reason is a fragment searched for with find, so the error text may say more around it.
    const struct
    {
        const char* name;
        ZtMesh mesh;
        const char* reason;
    } cases[] = {
        {"closed", fixtures::Cube(), "封闭"},
        {"two pieces", fixtures::Combined(fixtures::Grid(3), fixtures::Moved(fixtures::Grid(3), ZtVector(10, 0, 0))), "多个"},
        {"tube", fixtures::Cylinder(2, 5, 16, 4, false), "2条边界"},
        {"non-manifold", fixtures::GridWithNonManifoldEdge(), "非流形"},
        {"empty", ZtMesh(), "没有面"},
    };
    for (const auto& c : cases) {
        ZtMeshParameterize p(&c.mesh);
        EXPECT_FALSE(p.Execute()) << c.name;
        EXPECT_NE(p.GetError().find(c.reason), std::string::npos) << c.name << ": " << p.GetError();
        // A refused surface must leave no parameter mesh behind.
        EXPECT_EQ(p.CreateParameterMesh(), nullptr) << c.name;
    }
}
