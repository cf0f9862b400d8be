#pragma once
// Tooth references: what the technician marks on a jaw for each tooth before
// the crowns are cut.
//
// A reference belongs to one jaw and one tooth id (ZtFDI::GetID). Its parts
// hold jaw vertices by id, so they stay right when the jaw moves:
// - the tooth side: two points on the crown's mesial and distal sides, each with
//   the direction the technician looked along, two shape factors and the side
//   curve made from them; fixed once both points are set;
// - the FACC: reference vertices along the facial axis of the clinical crown,
//   each with a direction, and the curve through them; fixed from two points;
// - the mid curve: reference vertices along the crown's middle, one of them the
//   mid vertex, and the curve through them; fixed from three points with a mid
//   vertex; its first and last points are its base vertices;
// - feature points: vertices with a type (FeaturePointType_e: which cusp or
//   point of the crown); fixed when the tooth type's count is reached: the
//   points the crown-outline command proposes for that type (incisor 1,
//   canine 2, premolar 2, molar 4).
// A reference is complete when all four parts are fixed; a reference of a
// missing tooth (kind 4) counts as complete.
//
// The curves are built by the geometry library; here they are only held.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ZtFDI.h"
#include "ZtMesh.h"
#include "ZtObjectType.h"

class ZtJaw;
class ZtBSplineCurve;

// Tooth types by position: 1 incisor, 2 canine, 3 premolar, 4 molar; 0 unknown.
enum ToothType_e : int
{
    TOOTH_TYPE_NONE = 0,
    TOOTH_TYPE_INCISOR = 1,
    TOOTH_TYPE_CANINE = 2,
    TOOTH_TYPE_PREMOLAR = 3,
    TOOTH_TYPE_MOLAR = 4,
};

// What a feature point marks. The bite page's baselines take the canines'
// and premolars' cusps (a first molar's mesio-buccal cusp in place of a
// missing second premolar); the jaw axis page's automatic frame takes the
// second molars' disto-buccal cusps.
enum FeaturePointType_e : int
{
    FEATURE_UNTYPED = 0,       // placed before points had types (older case files)
    FEATURE_LINGUAL = 1,       // a front tooth's lingual point, at its cingulum
    FEATURE_CUSP = 2,          // a canine's cusp, a premolar's buccal cusp, an incisor's labial point at its edge
    FEATURE_MESIOBUCCAL = 3,   // a molar's mesio-buccal cusp
    FEATURE_DISTOBUCCAL = 4,   // a molar's disto-buccal cusp
    FEATURE_MESIOLINGUAL = 5,  // a molar's mesio-lingual cusp; a premolar's lingual cusp
    FEATURE_DISTOLINGUAL = 6,  // a molar's disto-lingual cusp
    FEATURE_RIDGE = 7,         // a premolar's mesial marginal ridge
};

// The feature points a tooth of the type is given, in the order the
// crown-outline command proposes them: an incisor its lingual point; a canine
// its cusp and lingual point; a premolar its buccal and lingual cusps; a
// molar its four cusps, mesio-buccal, disto-buccal, disto-lingual,
// mesio-lingual.
std::vector<int> FeaturePointTypesOf(int toothType);

struct ZtRefVertex
{
    int id = -1;
    ZtVector dir;
    bool operator==(const ZtRefVertex& o) const { return id == o.id && dir == o.dir; }
};

// Reference vertices of one part, in the order they were given.
class ZtRefVertexList
{
public:
    const std::vector<ZtRefVertex>& Items() const { return m_items; }
    int Size() const { return int(m_items.size()); }
    bool Contains(int id) const { return Find(id) >= 0; }
    int Find(int id) const;
    // False when the vertex is already in the list.
    bool Add(int id, const ZtVector& dir, int at = -1);
    bool Modify(int oldId, int newId, const ZtVector& dir, bool keepDir);
    bool Remove(int id);
    void Clear() { m_items.clear(); }
    bool operator==(const ZtRefVertexList& o) const { return m_items == o.m_items; }

private:
    std::vector<ZtRefVertex> m_items;
};

class ZtRefPart
{
public:
    ZtJaw* GetOwnJaw() const { return m_jaw; }
    void SetOwnJaw(ZtJaw* jaw) { m_jaw = jaw; }
    // The jaw vertices of the reference vertices, in order.
    std::vector<ZtVertex> GetAllRefVtx() const;
    const ZtRefVertexList& RefVertices() const { return m_refs; }
    ZtRefVertexList& RefVertices() { return m_refs; }
    // The curve, null when none could be made yet.
    ZtBSplineCurve* GetCurve() const { return m_curve.get(); }
    const std::shared_ptr<ZtBSplineCurve>& GetCurvePtr() const { return m_curve; }
    void SetCurve(std::shared_ptr<ZtBSplineCurve> c) { m_curve = std::move(c); }
    void DeleteCurve() { m_curve.reset(); }

protected:
    ZtJaw* m_jaw = nullptr;
    ZtRefVertexList m_refs;
    std::shared_ptr<ZtBSplineCurve> m_curve;  // immutable once made; copies share it
};

class ZtFacc : public ZtRefPart
{
public:
    bool AddRefVtx(const ZtVertex& v, const ZtVector& dir) { return m_refs.Add(v.GetVtxId(), dir); }
    bool ModifyRefVtx(const ZtVertex& oldV, const ZtVertex& newV, const ZtVector& dir)
    {
        return m_refs.Modify(oldV.GetVtxId(), newV.GetVtxId(), dir, false);
    }
    bool RemoveRefVtx(const ZtVertex& v) { return m_refs.Remove(v.GetVtxId()); }
    // The mean of the reference directions, normalised (zero when there is none).
    ZtVector GetRay() const;
    bool IsFixed() const { return m_refs.Size() >= 2; }
    bool operator==(const ZtFacc& o) const { return m_refs == o.m_refs && m_curve == o.m_curve; }
};

class ZtMidCurve : public ZtRefPart
{
public:
    // Appends the vertex; with `mid` it becomes the mid vertex.
    bool AddRefVtx(const ZtVertex& v, bool mid);
    // Inserts the vertex between the two reference vertices nearest to it.
    bool InsertRefVtx(const ZtVertex& v);
    bool ModifyRefVtx(const ZtVertex& oldV, const ZtVertex& newV);
    bool RemoveRefVtx(const ZtVertex& v);
    ZtVertex GetMidVtx() const;
    int GetMidVtxId() const { return m_mid; }
    void SetMidVtxId(int id) { m_mid = id; }
    bool IsMidCurveVtx(const ZtVertex& v) const { return m_refs.Contains(v.GetVtxId()); }
    // The first or the last reference vertex.
    bool IsBaseVtx(const ZtVertex& v) const;
    bool IsFixed() const { return m_refs.Size() >= 3 && m_mid >= 0; }
    bool operator==(const ZtMidCurve& o) const { return m_refs == o.m_refs && m_mid == o.m_mid && m_curve == o.m_curve; }

private:
    int m_mid = -1;
};

class ZtToothSide : public ZtRefPart
{
public:
    static constexpr int kPoints = 2;
    // Both factors of a new tooth side: the side curve reaches 1.5 half
    // widths of the tooth to the buccal and to the lingual side (the
    // reference geometry's default, ztgeom::kDefaultSideFactor).
    static constexpr double kDefaultFactor = 1.5;

    // Refused when the vertex is already there or both points are set.
    bool AddRefVtx(const ZtVertex& v, const ZtVector& dir);
    bool ModifyRefVtx(const ZtVertex& oldV, const ZtVertex& newV, const ZtVector& dir)
    {
        return m_refs.Modify(oldV.GetVtxId(), newV.GetVtxId(), dir, false);
    }
    bool RemoveRefVtx(const ZtVertex& v) { return m_refs.Remove(v.GetVtxId()); }
    // The reference vertices with their directions.
    std::map<ZtVertex, ZtVector> GetAllRefVtx() const;
    void GetFactor(double& a, double& b) const
    {
        a = m_factorA;
        b = m_factorB;
    }
    void SetFactor(double a, double b)
    {
        m_factorA = a;
        m_factorB = b;
    }
    const std::shared_ptr<ZtBSplineCurve>& GetSideCurve() const { return m_curve; }
    bool IsFixed() const { return m_refs.Size() >= kPoints; }
    bool operator==(const ZtToothSide& o) const
    {
        return m_refs == o.m_refs && m_factorA == o.m_factorA && m_factorB == o.m_factorB && m_curve == o.m_curve;
    }

private:
    double m_factorA = kDefaultFactor;
    double m_factorB = kDefaultFactor;
};

class ZtFeaturePoint
{
public:
    ZtFeaturePoint() = default;
    ZtFeaturePoint(const ZtVertex& v, int type) : m_vtx(v), m_type(type) {}
    const ZtVertex& GetVtx() const { return m_vtx; }
    void SetVtx(const ZtVertex& v) { m_vtx = v; }
    int GetFeaturePointType() const { return m_type; }
    bool operator==(const ZtFeaturePoint& o) const { return m_vtx == o.m_vtx && m_type == o.m_type; }

private:
    ZtVertex m_vtx;
    int m_type = 0;
};

class ZtToothRef
{
public:
    ZtToothRef() = default;
    ZtToothRef(const ZtFDI& fdi, ZtJaw* jaw);
    ZtToothRef(const ZtToothRef& o);
    ZtToothRef& operator=(const ZtToothRef& o);

    int GetFDI() const { return m_fdi.GetFDI(); }
    const ZtFDI& GetFDIEx() const { return m_fdi; }
    int GetID() const { return m_fdi.GetID(); }
    void SetFDI(const ZtFDI& fdi) { m_fdi = fdi; }
    int GetToothKind() const { return m_kind; }
    void SetToothKind(int kind) { m_kind = kind; }
    ToothType_e GetToothType() const;
    static ToothType_e ToothTypeOfFdi(int fdi);

    ZtJaw* GetOwnJaw() const { return m_jaw; }
    // Gives the reference and all its parts to a jaw.
    void SetOwnJaw(ZtJaw* jaw);

    ZtFacc* GetFacc() { return &m_facc; }
    const ZtFacc* GetFacc() const { return &m_facc; }
    ZtMidCurve* GetMidCurve() { return &m_mid; }
    const ZtMidCurve* GetMidCurve() const { return &m_mid; }
    void SetMidCurve(const ZtMidCurve& mid);
    const std::shared_ptr<ZtToothSide>& GetToothSide() const { return m_side; }
    void SetToothSide(std::shared_ptr<ZtToothSide> side);

    const std::vector<ZtFeaturePoint>& GetFeaturePoint() const { return m_features; }
    bool AddFeaturePoint(const ZtVertex& v, int type);
    bool ModifyFeaturePoint(const ZtVertex& oldV, const ZtVertex& newV);
    bool RemoveFeaturePoint(const ZtVertex& v);
    void ClearFeaturePoints() { m_features.clear(); }
    std::vector<ZtVertex> GetAllFeaturePointVtx() const;
    // Feature points a tooth of this type needs.
    int RequiredFeaturePointCount() const;

    bool HasToothSidePointFixed() const { return m_side && m_side->IsFixed(); }
    bool HasFaccPointFixed() const { return m_facc.IsFixed(); }
    bool HasMidCurvePointFixed() const { return m_mid.IsFixed(); }
    bool HasFeaturePointFixed() const { return int(m_features.size()) >= RequiredFeaturePointCount(); }
    bool IsComplete() const;

    // Where a hand-drawn cut path starts: the tooth-side points, in order.
    std::vector<ZtVertex> GetAcrVtxs() const;
    // Every reference vertex that lies on the crown, the mid vertex first, then
    // the mid curve, the FACC and the feature points (no repeats): seeds inside
    // the crown.
    std::vector<ZtVertex> GetRelatedVtxs() const;

    bool operator==(const ZtToothRef& o) const;

private:
    ZtFDI m_fdi;
    int m_kind = TOOTH_KIND_NORMAL;
    ZtJaw* m_jaw = nullptr;
    ZtFacc m_facc;
    ZtMidCurve m_mid;
    std::shared_ptr<ZtToothSide> m_side;
    std::vector<ZtFeaturePoint> m_features;
};

// Tooth references keyed by tooth id, owning them: the case model holds one
// store (ZtModel::GetReferences). Safe from any thread for single calls; the
// map GetAll returns is a snapshot.
class ZtToothRefStore
{
public:
    ZtToothRefStore() = default;
    ZtToothRefStore(const ZtToothRefStore&) = delete;
    ZtToothRefStore& operator=(const ZtToothRefStore&) = delete;

    std::map<int, ZtToothRef*> GetAll() const;
    ZtToothRef* Get(int id) const;
    // Takes ownership; a reference already held under the same id is deleted.
    void Add(ZtToothRef* ref);
    void Add(std::unique_ptr<ZtToothRef> ref) { Add(ref.release()); }
    // Deletes the reference of the id; false when there is none.
    bool Remove(int id);
    // Deletes every reference, or those of one jaw.
    void Clear();
    void Clear(const ZtJaw* jaw);
    int Size() const;
    // Drops references that mark nothing (no part fixed and not missing).
    void PostProcess();
    // True when there is at least one reference and every one is complete.
    bool AllRefComplete() const;
    // Replaces every reference with the given ones.
    void ReplaceAll(std::vector<std::unique_ptr<ZtToothRef>> refs);
    // Exchanges the references with another store.
    void Swap(ZtToothRefStore& other);

private:
    mutable std::mutex m_mutex;
    std::map<int, std::unique_ptr<ZtToothRef>> m_refs;
};

