#include "ZtReadWriteFile.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "ZtCaseFileContainer.h"
#include "ZtCaseReach.h"
#include "ZtFileUtil.h"
#include "ZtFileVersionMgr.h"
#include "ZtModel.h"
#include "ZtProgressMgr.h"
#include "ZtStl.h"

namespace fs = std::filesystem;

namespace {

using ztbin::Reader;
using ztbin::Tag;
using ztbin::Writer;

// Blocks of the case model file body.
constexpr std::uint32_t kJaw = Tag("JAW ");
constexpr std::uint32_t kDentition = Tag("DENT");
constexpr std::uint32_t kTooth = Tag("TOOT");
constexpr std::uint32_t kGum = Tag("GUM ");
constexpr std::uint32_t kSkull = Tag("SKUL");
constexpr std::uint32_t kAttachment = Tag("MESH");
constexpr std::uint32_t kPatient = Tag("PATI");
constexpr std::uint32_t kView = Tag("VIEW");
constexpr std::uint32_t kOrigin = Tag("ORIG");

constexpr int kTag20 = 200;  // version "2.0": no view transform, references, skull or attachments
constexpr int kMaxText = 1 << 20;
constexpr std::uint64_t kMaxPhotoBytes = 256ull << 20;

// Where the coordinates of a case may lie (mm). Nothing lies further than
// ztcase::kMaxCoordinate from the origin (ZtCaseReach.h); what belongs to a jaw (its frame, its
// teeth, their lines, roots and frames, its gum) lies within the jaw's box
// grown on every side by the box's size (its diagonal, at least
// kMinJawMargin); what belongs to no jaw, within the box of all jaws so grown.
// A coordinate beyond is damage (a number read wrong, a hostile file), never
// a case: the reader refuses the record by name.
constexpr double kMinJawMargin = 50.0;

bool WithinOrigin(double c) { return ztcase::WithinReach(c); }  // false for NaN
bool WithinOrigin(const ZtPoint& p) { return WithinOrigin(p.x) && WithinOrigin(p.y) && WithinOrigin(p.z); }
bool WithinOrigin(const ZtVector& v) { return WithinOrigin(ZtPoint(v)); }

// The box the coordinates of a record bound to `jaw` (or, without one, to
// the model's jaws) must lie in; empty when there is no jaw to go by.
ZtBBox JawBounds(const ZtModel& model, const ZtJaw* jaw)
{
    ZtBBox box;
    if (jaw)
        box = jaw->GetBBox();
    else
        for (const ZtJaw* j : model.GetJaws()) box.Add(j->GetBBox());
    if (box.IsEmpty()) return box;
    const double margin = std::max(box.Diagonal(), kMinJawMargin);
    const ZtVector grow(margin, margin, margin);
    return ZtBBox(box.GetMin() - grow, box.GetMax() + grow);
}

// Whether every point lies within the bounds (and near the origin); when
// not, `why` says how far the first one beyond lies.
bool PointsWithin(const ZtBBox& bounds, const ZtPoint* points, std::size_t n, const char* what, std::string* why)
{
    for (std::size_t i = 0; i < n; ++i) {
        const ZtPoint& p = points[i];
        if (WithinOrigin(p) && (bounds.IsEmpty() || bounds.Contains(p))) continue;
        if (why) {
            std::ostringstream text;
            text << what << " lies at (" << p.x << ", " << p.y << ", " << p.z << "), beyond "
                 << (bounds.IsEmpty() ? "any case" : "its jaw");
            *why = text.str();
        }
        return false;
    }
    return true;
}
bool PointsWithin(const ZtBBox& bounds, const std::vector<ZtPoint>& points, const char* what, std::string* why)
{
    return PointsWithin(bounds, points.data(), points.size(), what, why);
}

static_assert(sizeof(ZtPoint) == 3 * sizeof(double), "a mesh's positions are three numbers each, one after another");

// Whether every coordinate of n points lies within [lo, hi] of its axis
// (NaN never does): no branch per point.
// Whether every coordinate of n points lies within [lo, hi] of its axis
// (NaN never does): no branch per point. With `box` (least x, y, z, then
// greatest; going in as what was found before), the points' box is made in
// the same pass.
bool AllWithin(const ZtPoint* points, std::size_t n, const double lo[3], const double hi[3], double* box = nullptr)
{
    const double* d = &points->x;
    std::size_t i = 0;
#if defined(__x86_64__)
    // Four points are twelve numbers, six registers of two; the bounds
    // repeat every twelve numbers.
    __m128d low[6], high[6], least[6], most[6];
    for (int k = 0; k < 6; ++k) {
        low[k] = _mm_set_pd(lo[(2 * k + 1) % 3], lo[(2 * k) % 3]);
        high[k] = _mm_set_pd(hi[(2 * k + 1) % 3], hi[(2 * k) % 3]);
        least[k] = box ? _mm_set_pd(box[(2 * k + 1) % 3], box[(2 * k) % 3]) : low[k];
        most[k] = box ? _mm_set_pd(box[3 + (2 * k + 1) % 3], box[3 + (2 * k) % 3]) : high[k];
    }
    __m128d ok = _mm_castsi128_pd(_mm_set1_epi32(-1));
    if (box) {
        for (; i + 4 <= n; i += 4) {
            const double* p = d + 3 * i;
            for (int k = 0; k < 6; ++k) {
                const __m128d v = _mm_loadu_pd(p + 2 * k);
                ok = _mm_and_pd(ok, _mm_and_pd(_mm_cmpge_pd(v, low[k]), _mm_cmple_pd(v, high[k])));
                least[k] = _mm_min_pd(v, least[k]);
                most[k] = _mm_max_pd(v, most[k]);
            }
        }
        for (int k = 0; k < 6; ++k) {
            double a[2], b[2];
            _mm_storeu_pd(a, least[k]);
            _mm_storeu_pd(b, most[k]);
            for (int j = 0; j < 2; ++j) {
                const int axis = (2 * k + j) % 3;
                box[axis] = std::min(box[axis], a[j]);
                box[3 + axis] = std::max(box[3 + axis], b[j]);
            }
        }
    } else {
        for (; i + 4 <= n; i += 4) {
            const double* p = d + 3 * i;
            for (int k = 0; k < 6; ++k) {
                const __m128d v = _mm_loadu_pd(p + 2 * k);
                ok = _mm_and_pd(ok, _mm_and_pd(_mm_cmpge_pd(v, low[k]), _mm_cmple_pd(v, high[k])));
            }
        }
    }
    if (_mm_movemask_pd(ok) != 3) return false;
#endif
    bool inside = true;
    for (; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
            const double c = d[3 * i + k];
            inside &= (c >= lo[k]) & (c <= hi[k]);
            if (box) {
                box[k] = std::min(box[k], c);
                box[3 + k] = std::max(box[3 + k], c);
            }
        }
    return inside;
}

bool Has30(int tag) { return tag >= 300; }

// ----- values --------------------------------------------------------------------

void PutPoint(Writer& w, const ZtPoint& p)
{
    w.Put(p.x);
    w.Put(p.y);
    w.Put(p.z);
}
ZtPoint GetPoint(Reader& r)
{
    ZtPoint p;
    p.x = r.Get<double>();
    p.y = r.Get<double>();
    p.z = r.Get<double>();
    return p;
}
void PutVector(Writer& w, const ZtVector& v) { PutPoint(w, ZtPoint(v)); }
ZtVector GetVector(Reader& r) { return GetPoint(r).ToVector(); }

void PutFrame(Writer& w, const ZtFrame& f)
{
    w.PutBool(f.IsValid());
    PutPoint(w, f.GetOrigin());
    PutVector(w, f.DirX());
    PutVector(w, f.DirY());
}
ZtFrame GetFrame(Reader& r)
{
    const bool valid = r.GetBool();
    ZtFrame f;
    f.SetOrigin(GetPoint(r));
    const ZtVector x = GetVector(r), y = GetVector(r);
    if (!valid || !f.SetFrame(x, y)) f.Invalidate();
    return f;
}

void PutFDI(Writer& w, const ZtFDI& f)
{
    w.Put<std::int32_t>(f.GetFDI());
    w.Put<std::int32_t>(f.GetNeighbour());
    w.Put<std::int32_t>(f.GetFDIType());
}
// Tooth numbers are two digits (-1: none), and the type ordinary or
// supernumerary; anything else marks the block as damaged.
bool InFDIRange(int n) { return n >= -1 && n <= 99; }

ZtFDI GetFDI(Reader& r)
{
    const int a = r.Get<std::int32_t>(), b = r.Get<std::int32_t>(), t = r.Get<std::int32_t>();
    if (!InFDIRange(a) || !InFDIRange(b) || t < 0 || t > 1) {
        r.Fail();
        return ZtFDI();
    }
    return t == 0 ? ZtFDI(a) : ZtFDI(a, b, t);
}

std::string GetText(Reader& r)
{
    std::string s = r.GetString();
    if (s.size() > size_t(kMaxText)) r.Fail();
    return s;
}

// Flags every entity carries.
void PutEntity(Writer& w, const ZtEntity& e)
{
    w.Put<std::int32_t>(e.GetID());
    w.PutBool(e.IsVisible());
    w.PutBool(e.IsDeleted());
}
void GetEntity(Reader& r, ZtEntity& e)
{
    e.SetID(r.Get<std::int32_t>());
    e.SetVisible(r.GetBool());
    e.SetDeleted(r.GetBool());
}

// Geometry of a mesh: positions, faces, styles; normals are recomputed.
// With a cache, the positions and faces are the cache's bytes of them.
// The cache SerializeBody writes the meshes of its thread with (none: copied,
// or by reference for a save).
thread_local ZtMeshBytesCache* t_putCache = nullptr;
thread_local bool t_putByReference = false;
// The check of the save being written on this thread (none: no check), and
// the model it writes.
thread_local ztcasefile::SaveCheck* t_check = nullptr;
thread_local const ZtModel* t_checkModel = nullptr;

// Where the arrays PutMesh wrote stand: the mesh's own or the cache's bytes.
struct WrittenArrays
{
    const ZtPoint* positions = nullptr;
    std::size_t vertices = 0;
    const int* faces = nullptr;
    std::size_t faceCount = 0;
};

WrittenArrays PutMesh(Writer& w, const ZtMesh& m)
{
    WrittenArrays at{m.GetPositions().data(), m.GetPositions().size(),
                     m.GetTriangles().empty() ? nullptr : m.GetTriangles().front().data(), m.GetTriangles().size()};
    if (t_putCache) {
        ZtMeshBytesCache::Arrays arrays = t_putCache->Get(m);
        // The cache's bytes: the count, then the elements.
        at.positions = reinterpret_cast<const ZtPoint*>(arrays.positions->data() + sizeof(std::uint64_t));
        at.faces = reinterpret_cast<const int*>(arrays.faces->data() + sizeof(std::uint64_t));
        w.PutShared(std::move(arrays.positions));
        w.PutShared(std::move(arrays.faces));
    } else if (t_putByReference) {
        w.PutArrayView(m.GetPositions());
        w.PutArrayView(m.GetTriangles());
    } else {
        w.PutArray(m.GetPositions());
        w.PutArray(m.GetTriangles());
    }
    w.PutArray(m.GetFaceStyles());
    return at;
}

// The bytes of one array as PutMesh writes it, into `bytes` (its memory
// reused when it has room).
template <class T>
void ArrayBytes(const std::vector<T>& v, std::string& bytes)
{
    Writer w;
    w.Buffer().swap(bytes);
    w.Buffer().clear();
    w.Reserve(sizeof(std::uint64_t) + v.size() * sizeof(T));
    w.PutArray(v);
    w.Buffer().swap(bytes);
}
// A mesh's geometry; false when it is damaged or a vertex lies beyond the
// reach of the origin. Its vertices are checked against `bounds` too (empty:
// none) as they are copied: `outside`, when one lies beyond them.
bool GetMesh(Reader& r, ZtMesh& m, const ZtBBox& bounds = ZtBBox(), bool* outside = nullptr)
{
    double lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = bounds.IsEmpty() ? -ztcase::kMaxCoordinate : std::max(bounds.GetMin()[k], -ztcase::kMaxCoordinate);
        hi[k] = bounds.IsEmpty() ? ztcase::kMaxCoordinate : std::min(bounds.GetMax()[k], ztcase::kMaxCoordinate);
    }
    bool inside = true;
    // The mesh's box is made in the same pass (a box the mesh then keeps).
    constexpr double kInf = std::numeric_limits<double>::infinity();
    double box[6] = {kInf, kInf, kInf, -kInf, -kInf, -kInf};
    auto pos = r.GetArray<ZtPoint>(~std::uint64_t(0),
                                   [&](const ZtPoint* p, std::size_t n) { inside &= AllWithin(p, n, lo, hi, box); });
    // The faces checked and counted per vertex a stretch at a time, as they are copied.
    ZtMesh::FaceCount counted(pos.size());
    auto faces = r.GetArray<ZtTriangle>(~std::uint64_t(0), [&](const ZtTriangle* f, std::size_t n) {
        if (counted.Ok()) counted.Add(f, n);
    });
    auto styles = r.GetArray<int>();
    if (!r.Ok()) return false;
    if (!inside) {
        for (const auto& p : pos)
            if (!WithinOrigin(p)) return false;
        if (outside) *outside = true;
    }
    if (!pos.empty()) counted.KnowBox(ZtBBox(ZtPoint(box[0], box[1], box[2]), ZtPoint(box[3], box[4], box[5])));
    return m.SetGeometry(std::move(pos), std::move(faces), std::move(styles), std::move(counted));
}

int JawId(const ZtJaw* jaw) { return jaw ? jaw->GetID() : -1; }

ZtJaw* FindJaw(const ZtModel& model, int id)
{
    if (id < 0) return nullptr;
    return dynamic_cast<ZtJaw*>(model.GetEntityByID(id));
}

// A record of the file by name, as the reader's refusals give it: "tooth 11
// (entity 7)".
std::string Named(const char* kind, int id, int fdi = -1)
{
    std::string name = kind;
    if (fdi > 0) name += " " + std::to_string(fdi);
    return name + " (entity " + std::to_string(id) + ")";
}

// ----- what a save checks --------------------------------------------------------

// Lists a mesh's arrays for the save's check (when one runs on this thread):
// `damaged` is the refusal of a vertex or face the reader refuses; `name`
// and `what` that of a vertex beyond `bounds` (empty: only the reach of the
// origin applies).
void CheckMesh(const ZtMesh& m, const WrittenArrays& at, std::string damaged, std::string name = {},
               const char* what = "", const ZtBBox& bounds = ZtBBox())
{
    if (!t_check) return;
    if (!m.GetFaceStyles().empty() && m.GetFaceStyles().size() != at.faceCount) {
        t_check->Refuse(std::move(damaged));
        return;
    }
    ztcasefile::SaveCheck::Arrays a;
    a.positions = at.positions;
    a.vertices = at.vertices;
    a.faces = at.faces;
    a.faceCount = at.faceCount;
    a.faceStamp = m.GetFaceListStamp();
    a.damaged = std::move(damaged);
    if (!bounds.IsEmpty()) {
        a.name = std::move(name);
        a.what = what;
        const ZtPoint lo = bounds.GetMin(), hi = bounds.GetMax();
        const double box[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
        std::copy(box, box + 6, a.bounds);
    }
    t_check->Add(std::move(a));
}

// Whether a point the reader checks against a record's box lies in it; the
// refusal (`name`: `what` lies at ...) when not.
void CheckPoint(const ZtBBox& bounds, const ZtPoint& p, const std::string& name, const char* what)
{
    std::string why;
    if (t_check && !PointsWithin(bounds, &p, 1, what, &why)) t_check->Refuse(name + ": " + why);
}

bool TextReadable(const std::string& s) { return s.size() <= size_t(kMaxText); }
bool FDIReadable(const ZtFDI& f)
{
    return InFDIRange(f.GetFDI()) && InFDIRange(f.GetNeighbour()) && f.GetFDIType() >= 0 && f.GetFDIType() <= 1;
}

// The checks of the shared blocks, as their readers make them.
bool CutLineReadable(const ZtCutLine& line, const ZtModel& model, std::string* why);
bool ToothRefReadable(const ZtToothRef& ref, const ZtModel& model, std::string* why);

// ----- entities -----------------------------------------------------------------

// An attachment mesh: the payload of a MESH block.
void WriteAttachment(Writer& w, const ZtMeshEntity& mesh)
{
    const auto m = w.BeginBlock(kAttachment);
    PutEntity(w, mesh);
    CheckMesh(mesh, PutMesh(w, mesh), "an attachment mesh is damaged or lies beyond any case");
    w.EndBlock(m);
}
std::unique_ptr<ZtMeshEntity> ReadAttachment(Reader& b)
{
    auto a = std::make_unique<ZtMeshEntity>();
    GetEntity(b, *a);
    if (!GetMesh(b, *a) || !b.Ok()) return nullptr;
    return a;
}

void WriteJaw(Writer& w, const ZtJaw& j)
{
    const auto m = w.BeginBlock(kJaw);
    PutEntity(w, j);
    w.PutBool(j.IsUp());
    PutFrame(w, j.GetFrame());
    const WrittenArrays at = PutMesh(w, j);
    w.PutArray(j.GetFace2ToothIndex());
    w.EndBlock(m);
    if (!t_check) return;
    const std::string name = Named("jaw", j.GetID());
    CheckMesh(j, at, name + ": its mesh is damaged or lies beyond any case");
    if (j.GetFace2ToothIndex().size() != at.faceCount) t_check->Refuse("a jaw is damaged");
    if (j.GetFrame().IsValid()) CheckPoint(JawBounds(*t_checkModel, &j), j.GetFrame().GetOrigin(), name, "its frame's origin");
}

void WriteTooth(Writer& w, const ZtTooth& t, int tag)
{
    const auto m = w.BeginBlock(kTooth);
    PutEntity(w, t);
    w.Put<std::int32_t>(JawId(t.GetParent()));
    PutFDI(w, t.GetFDIEx());
    w.Put<std::int32_t>(t.GetToothKind());
    PutFrame(w, t.GetFrame());
    w.PutBool(t.HasResistanceCenter());
    PutPoint(w, t.GetResistanceCenter());
    ztcasefile::WriteCutLine(w, t.GetCutLine(), tag);
    w.PutArray(t.GetToothBorder());
    const WrittenArrays at = PutMesh(w, t);
    w.PutBool(t.GetBackupRoot() != nullptr);
    WrittenArrays rootAt;
    if (t.GetBackupRoot()) rootAt = PutMesh(w, *t.GetBackupRoot());
    w.EndBlock(m);
    if (!t_check) return;
    // The tooth as the reader finds it: its jaw by id, its line's by id.
    const ZtModel& model = *t_checkModel;
    const ZtJaw* jaw = FindJaw(model, JawId(t.GetParent()));
    if (!FDIReadable(t.GetFDIEx())) return t_check->Refuse("a tooth is damaged");
    const std::string name = Named("tooth", t.GetID(), t.GetFDIEx().GetFDI());
    std::string why;
    if (!CutLineReadable(t.GetCutLine(), model, &why))
        return t_check->Refuse(why.empty() ? "a cut line is damaged" : name + ": its cut line is damaged: " + why);
    if (!FindJaw(model, JawId(t.GetCutLine().GetOwnerJaw())) && !t.GetCutLine().FitsMesh(jaw))
        return t_check->Refuse("a cut line is damaged");
    const ZtBBox bounds = JawBounds(model, jaw);
    CheckMesh(t, at, name + ": its mesh is damaged or lies beyond any case", name, "a vertex of its mesh", bounds);
    if (t.GetBackupRoot())
        CheckMesh(*t.GetBackupRoot(), rootAt, name + ": its root is damaged or lies beyond any case", name,
                  "a vertex of its root", bounds);
    if (t.HasResistanceCenter()) CheckPoint(bounds, t.GetResistanceCenter(), name, "its centre of resistance");
    if (t.GetFrame().IsValid()) CheckPoint(bounds, t.GetFrame().GetOrigin(), name, "its frame's origin");
}

void WritePatient(Writer& w, const ZtPatientInfo& p)
{
    const auto m = w.BeginBlock(kPatient);
    w.PutString(p.GetPatientNum());
    w.PutString(p.GetName());
    w.PutString(p.GetSex());
    w.PutString(p.GetBirthDay());
    w.Put<std::int32_t>(p.GetPeriod());
    for (int i = 0; i < ZT_PHOTO_COUNT; ++i) {
        w.PutString(p.GetPhoto(i).path);
        w.Put<std::uint64_t>(p.GetPhoto(i).bytes.size());
        w.PutBytes(p.GetPhoto(i).bytes.data(), p.GetPhoto(i).bytes.size());
    }
    w.EndBlock(m);
    if (!t_check) return;
    bool readable = TextReadable(p.GetPatientNum()) && TextReadable(p.GetName()) && TextReadable(p.GetSex()) &&
                    TextReadable(p.GetBirthDay());
    for (int i = 0; i < ZT_PHOTO_COUNT; ++i)
        readable = readable && TextReadable(p.GetPhoto(i).path) && p.GetPhoto(i).bytes.size() <= kMaxPhotoBytes;
    if (!readable) t_check->Refuse("the patient record is damaged");
}

bool ReadPatient(Reader& r, ZtPatientInfo& p)
{
    p.SetPatientNum(GetText(r));
    p.SetName(GetText(r));
    p.SetSex(GetText(r));
    p.SetBirthDay(GetText(r));
    p.SetPeriod(r.Get<std::int32_t>());
    for (int i = 0; i < ZT_PHOTO_COUNT; ++i) {
        ZtPhoto& photo = p.GetPhoto(i);
        photo.path = GetText(r);
        const auto n = r.GetCount(1, kMaxPhotoBytes);
        photo.bytes.resize(size_t(n));
        if (n) r.GetBytes(photo.bytes.data(), size_t(n));
    }
    return r.Ok();
}

void WriteView(Writer& w, const ZtXForm& x)
{
    const auto m = w.BeginBlock(kView);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) w.Put(x.GetRotation()[i][j]);
    PutVector(w, x.GetTranslation());
    w.Put(x.GetScale());
    w.EndBlock(m);
    if (!t_check) return;
    bool sound = WithinOrigin(x.GetTranslation()) && std::isfinite(x.GetScale());
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) sound = sound && std::isfinite(x.GetRotation()[i][j]);
    if (!sound) t_check->Refuse("the view transform is damaged: a number is not one");
}

// False when a number of the view is not one.
bool ReadView(Reader& r, ZtXForm& x)
{
    ZtMatrix rot(3, 3);
    bool sound = true;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            rot[i][j] = r.Get<double>();
            sound = sound && std::isfinite(rot[i][j]);
        }
    const ZtVector translation = GetVector(r);
    const double scale = r.Get<double>();
    if (!sound || !WithinOrigin(translation) || !std::isfinite(scale)) return false;
    x.SetRotation(rot);
    x.SetTranslation(translation);
    x.SetScale(scale);
    return true;
}

void Progress(unsigned id, int pct)
{
    if (id) ZtProgressMgr::GetInstance().SetPos(id, pct);
}
bool Cancelled(unsigned id) { return id && ZtProgressMgr::GetInstance().IsCancelRequested(id); }

}  // namespace

// ----- shared blocks --------------------------------------------------------------

namespace ztcasefile {

void WriteCutLine(Writer& w, const ZtCutLine& line, int)
{
    const auto m = w.BeginBlock(kCutLineBlock);
    w.Put<std::int32_t>(JawId(line.GetOwnerJaw()));
    w.PutArray(line.GetBorderVtx());
    std::vector<std::int32_t> types(line.GetBorderVtxType().begin(), line.GetBorderVtxType().end());
    w.PutArray(types);
    w.PutArray(line.GetBorderPts());
    PutPoint(w, line.GetPtCenter());
    PutVector(w, line.GetCenterAxis());
    w.Put<std::int32_t>(line.GetSmoothTime());
    w.EndBlock(m);
}

bool ReadCutLineBody(Reader& b, ZtCutLine& line, const ZtModel& model, std::string* why)
{
    const int jawId = b.Get<std::int32_t>();
    auto ids = b.GetArray<int>();
    auto types = b.GetArray<std::int32_t>();
    auto pts = b.GetArray<ZtPoint>();
    const ZtPoint center = GetPoint(b);
    const ZtVector axis = GetVector(b);
    const int smooth = b.Get<std::int32_t>();
    if (!b.Ok() || types.size() != ids.size() || pts.size() != ids.size()) return false;
    ZtJaw* jaw = FindJaw(model, jawId);
    std::vector<ZtPointType_e> t;
    t.reserve(types.size());
    for (auto v : types) {
        if (v < 0 || v > 3) return false;
        t.push_back(ZtPointType_e(v));
    }
    if (jaw)
        for (int id : ids)
            if (!jaw->IsValidVtx(id)) return false;
    // Its points lie near its jaw (or, naming none, near the case's jaws).
    const ZtBBox bounds = JawBounds(model, jaw);
    if (!PointsWithin(bounds, pts, "a point of the line", why) || !PointsWithin(bounds, &center, 1, "its centre", why))
        return false;
    if (!WithinOrigin(axis)) {
        if (why) *why = "its axis is not a direction";
        return false;
    }
    ZtCutLine out(jaw, center, axis);
    out.SetBorderVtx(ids);
    out.SetBorderVtxType(t);
    out.SetBorderPts(pts);
    out.SetSmoothTime(smooth);
    line = std::move(out);
    return true;
}

bool ReadCutLine(Reader& r, ZtCutLine& line, int, const ZtModel& model, std::string* why)
{
    std::uint32_t tag;
    Reader b;
    return r.NextBlock(tag, b) && tag == kCutLineBlock && ReadCutLineBody(b, line, model, why);
}

namespace {
void PutRefs(Writer& w, const ZtRefVertexList& list)
{
    w.Put<std::uint64_t>(list.Items().size());
    for (const auto& v : list.Items()) {
        w.Put<std::int32_t>(v.id);
        PutVector(w, v.dir);
    }
}
bool GetRefs(Reader& r, ZtRefVertexList& list, const ZtJaw* jaw, std::string* why)
{
    list.Clear();
    const auto n = r.GetCount(4 + 24, 1 << 20);
    for (std::uint64_t i = 0; i < n && r.Ok(); ++i) {
        const int id = r.Get<std::int32_t>();
        const ZtVector dir = GetVector(r);
        if (jaw && !jaw->IsValidVtx(id)) return false;
        // The direction a point was looked at along: a number, and no more
        // than a length on the case's scale.
        if (!WithinOrigin(dir)) {
            if (why) *why = "the direction of a point is not one";
            return false;
        }
        list.Add(id, dir);
    }
    return r.Ok();
}
}  // namespace

void WriteToothRef(Writer& w, const ZtToothRef& ref, int)
{
    const auto m = w.BeginBlock(kToothRefBlock);
    PutFDI(w, ref.GetFDIEx());
    w.Put<std::int32_t>(ref.GetToothKind());
    w.Put<std::int32_t>(JawId(ref.GetOwnJaw()));
    PutRefs(w, ref.GetFacc()->RefVertices());
    PutRefs(w, ref.GetMidCurve()->RefVertices());
    w.Put<std::int32_t>(ref.GetMidCurve()->GetMidVtxId());
    const ZtToothSide empty;
    const ZtToothSide& side = ref.GetToothSide() ? *ref.GetToothSide() : empty;
    PutRefs(w, side.RefVertices());
    double a, b;
    side.GetFactor(a, b);
    w.Put(a);
    w.Put(b);
    w.Put<std::uint64_t>(ref.GetFeaturePoint().size());
    for (const auto& f : ref.GetFeaturePoint()) {
        w.Put<std::int32_t>(f.GetVtx().GetVtxId());
        w.Put<std::int32_t>(f.GetFeaturePointType());
    }
    w.EndBlock(m);
}

bool ReadToothRefBody(Reader& b, ZtToothRef& ref, const ZtModel& model, std::string* why)
{
    const ZtFDI fdi = GetFDI(b);
    // A refusal names the reference.
    struct Named
    {
        std::string* why;
        int fdi;
        ~Named()
        {
            if (why && !why->empty() && why->rfind("tooth reference", 0) != 0)
                *why = "tooth reference " + std::to_string(fdi) + ": " + *why;
        }
    } named{why, fdi.GetFDI()};
    const int kind = b.Get<std::int32_t>();
    ZtJaw* jaw = FindJaw(model, b.Get<std::int32_t>());
    ZtToothRef out(fdi, jaw);
    out.SetToothKind(kind);
    if (!GetRefs(b, out.GetFacc()->RefVertices(), jaw, why) || !GetRefs(b, out.GetMidCurve()->RefVertices(), jaw, why))
        return false;
    out.GetMidCurve()->SetMidVtxId(b.Get<std::int32_t>());
    auto side = std::make_shared<ZtToothSide>();
    if (!GetRefs(b, side->RefVertices(), jaw, why)) return false;
    const double fa = b.Get<double>(), fb = b.Get<double>();
    if (!WithinOrigin(fa) || !WithinOrigin(fb)) {
        if (why) *why = "a factor of its tooth side is not a number";
        return false;
    }
    side->SetFactor(fa, fb);
    out.SetToothSide(side);
    const auto n = b.GetCount(8, 1 << 16);
    for (std::uint64_t i = 0; i < n && b.Ok(); ++i) {
        const int id = b.Get<std::int32_t>();
        const int type = b.Get<std::int32_t>();
        if (jaw && !jaw->IsValidVtx(id)) return false;
        out.AddFeaturePoint(jaw ? jaw->GetVertex(id) : ZtVertex(), type);
    }
    if (!b.Ok()) return false;
    ref = std::move(out);
    return true;
}

bool ReadToothRef(Reader& r, ZtToothRef& ref, int, const ZtModel& model, std::string* why)
{
    std::uint32_t tag;
    Reader b;
    return r.NextBlock(tag, b) && tag == kToothRefBlock && ReadToothRefBody(b, ref, model, why);
}

}  // namespace ztcasefile

namespace {

bool CutLineReadable(const ZtCutLine& line, const ZtModel& model, std::string* why)
{
    const auto& ids = line.GetBorderVtx();
    const auto& types = line.GetBorderVtxType();
    const auto& pts = line.GetBorderPts();
    if (types.size() != ids.size() || pts.size() != ids.size()) return false;
    for (auto v : types)
        if (int(v) < 0 || int(v) > 3) return false;
    const ZtJaw* jaw = FindJaw(model, JawId(line.GetOwnerJaw()));
    if (jaw)
        for (int id : ids)
            if (!jaw->IsValidVtx(id)) return false;
    const ZtBBox bounds = JawBounds(model, jaw);
    const ZtPoint center = line.GetPtCenter();
    if (!PointsWithin(bounds, pts, "a point of the line", why) || !PointsWithin(bounds, &center, 1, "its centre", why))
        return false;
    if (!WithinOrigin(line.GetCenterAxis())) {
        if (why) *why = "its axis is not a direction";
        return false;
    }
    return true;
}

bool RefsReadable(const ZtRefVertexList& list, const ZtJaw* jaw, std::string* why)
{
    if (list.Items().size() > (1u << 20)) return false;
    for (const auto& v : list.Items()) {
        if (jaw && !jaw->IsValidVtx(v.id)) return false;
        if (!WithinOrigin(v.dir)) {
            if (why) *why = "the direction of a point is not one";
            return false;
        }
    }
    return true;
}

bool ToothRefReadable(const ZtToothRef& ref, const ZtModel& model, std::string* why)
{
    if (!FDIReadable(ref.GetFDIEx())) return false;
    const ZtJaw* jaw = FindJaw(model, JawId(ref.GetOwnJaw()));
    const ZtToothSide empty;
    const ZtToothSide& side = ref.GetToothSide() ? *ref.GetToothSide() : empty;
    if (!RefsReadable(ref.GetFacc()->RefVertices(), jaw, why) || !RefsReadable(ref.GetMidCurve()->RefVertices(), jaw, why) ||
        !RefsReadable(side.RefVertices(), jaw, why))
        return false;
    double a, b;
    side.GetFactor(a, b);
    if (!WithinOrigin(a) || !WithinOrigin(b)) {
        if (why) *why = "a factor of its tooth side is not a number";
        return false;
    }
    if (ref.GetFeaturePoint().size() > (1u << 16)) return false;
    for (const auto& f : ref.GetFeaturePoint())
        if (jaw && !jaw->IsValidVtx(f.GetVtx().GetVtxId())) return false;
    return true;
}

}  // namespace

// ----- the reader and writer ----------------------------------------------------

bool ZtReadWriteFile::Fail(const std::string& why)
{
    m_error = why;
    return false;
}

bool ZtReadWriteFile::ReadSTL(const fs::path& file)
{
    if (!m_model) return Fail("no model");
    auto jaw = std::make_unique<ZtJaw>();
    const ZtStlReadResult res = ztstl::Read(file, *jaw, m_progress);
    if (!res.Ok()) return Fail(res.message);
    jaw->InitFace2ToothIndex();
    m_model->AddEntity(std::move(jaw));
    return true;
}

bool ZtReadWriteFile::ReadStlSkullMesh(const fs::path& file)
{
    if (!m_model) return Fail("no model");
    auto skull = std::make_unique<ZtSkull>();
    const ZtStlReadResult res = ztstl::Read(file, *skull, m_progress);
    if (!res.Ok()) return Fail(res.message);
    // The model keeps one skull: a new one takes the place of the old.
    if (ZtSkull* old = m_model->GetSkull()) {
        skull->SetVisible(old->IsVisible());
        m_model->DelEntityByID(old->GetID());
    }
    m_model->AddEntity(std::move(skull));
    return true;
}

bool ZtReadWriteFile::SerializeZTM(std::string& bytes, int tag)
{
    std::string body;
    if (!SerializeBody(body, tag)) return false;
    const std::string name = ZtFileVersionMgr::GetInstance().GetVersionName(ZT_FILE_CASE_MODEL, tag);
    bytes = ztcase::SerializeEnvelope(ztcase::Envelope{name, tag, std::move(body), {}});
    return true;
}

bool ZtReadWriteFile::WriteBody(const fs::path& file, std::string body, int tag, std::string* error)
{
    const std::string name = ZtFileVersionMgr::GetInstance().GetVersionName(ZT_FILE_CASE_MODEL, tag);
    if (name.empty()) {
        if (error) *error = "unknown case file version";
        return false;
    }
    // A case the reader would refuse never replaces the file on disk.
    std::string why;
    if (!CheckBody(body, tag, &why)) {
        if (error) *error = "the case as it would be written cannot be read back (" + why + "); the file is kept";
        return false;
    }
    return ztcase::WriteEnvelope(file, ztcase::Envelope{name, tag, std::move(body), {}}, error);
}

bool ZtReadWriteFile::CheckBody(std::string_view body, int tag, std::string* why)
{
    ZtModel scratch;
    ZtReadWriteFile reader(&scratch);
    if (reader.ParseBody(body, tag, scratch)) return true;
    if (why) *why = reader.GetError();
    return false;
}

bool ZtReadWriteFile::SerializeBody(std::string& body, int& tag)
{
    // The caller's buffer is written into when it is given with room (a
    // snapshot taken again and again then reuses memory already in place).
    Writer w;
    w.Buffer().swap(body);
    w.Buffer().clear();
    if (!SerializeBody(w, tag, nullptr)) return false;
    body = std::move(w.Buffer());
    return true;
}

bool ZtReadWriteFile::SerializeBody(Writer& w, int& tag, ZtMeshBytesCache* cache)
{
    if (!m_model) return Fail("no model");
    auto& versions = ZtFileVersionMgr::GetInstance();
    if (tag < 0) tag = versions.GetLatestVersionTag(ZT_FILE_CASE_MODEL);
    const std::string name = versions.GetVersionName(ZT_FILE_CASE_MODEL, tag);
    if (name.empty()) return Fail("unknown case file version " + std::to_string(tag));

    struct CacheScope
    {
        explicit CacheScope(ZtMeshBytesCache* c) { t_putCache = c; }
        ~CacheScope() { t_putCache = nullptr; }
    } scope(cache);
    // Without a cache the whole body is written here; with one (or the
    // arrays by reference), the rest.
    w.Reserve(EstimateBodySize(*m_model, cache != nullptr || t_putByReference));

    WritePatient(w, m_model->GetPatientInfo());
    if (Has30(tag)) WriteView(w, m_viewForm);
    if (m_hasOrigin) {
        const auto m = w.BeginBlock(kOrigin);
        w.PutString(m_origin.caseFolder);
        w.PutString(m_origin.phase);
        w.EndBlock(m);
    }
    // Jaws first, so every later block finds its jaw.
    for (auto* j : m_model->GetJaws()) WriteJaw(w, *j);
    for (auto* e : m_model->GetEntities()) {
        if (auto* l = dynamic_cast<ZtToothList*>(e)) {
            const auto m = w.BeginBlock(kDentition);
            PutEntity(w, *l);
            w.Put<std::int32_t>(JawId(l->GetParent()));
            w.EndBlock(m);
        } else if (auto* t = dynamic_cast<ZtTooth*>(e)) {
            WriteTooth(w, *t, tag);
        } else if (auto* g = dynamic_cast<ZtGum*>(e)) {
            const auto m = w.BeginBlock(kGum);
            PutEntity(w, *g);
            w.Put<std::int32_t>(JawId(g->GetParent()));
            w.PutBool(g->IsUp());
            w.PutBool(g->NeedReCalc());
            const WrittenArrays at = PutMesh(w, *g);
            w.EndBlock(m);
            if (t_check) {
                const std::string gum = Named("gum", g->GetID());
                CheckMesh(*g, at, gum + ": its mesh is damaged or lies beyond any case", gum, "a vertex of its mesh",
                          JawBounds(*m_model, FindJaw(*m_model, JawId(g->GetParent()))));
            }
        } else if (auto* s = dynamic_cast<ZtSkull*>(e); s && Has30(tag)) {
            const auto m = w.BeginBlock(kSkull);
            PutEntity(w, *s);
            PutFrame(w, s->GetFrame());
            const WrittenArrays at = PutMesh(w, *s);
            w.EndBlock(m);
            const char* damaged = "the skull mesh is damaged or lies beyond any case";
            CheckMesh(*s, at, damaged);
            if (t_check && s->GetFrame().IsValid() && !WithinOrigin(s->GetFrame().GetOrigin())) t_check->Refuse(damaged);
        } else if (e->GetObjectType() == ZT_OBJ_MESH && Has30(tag)) {
            WriteAttachment(w, *static_cast<ZtMeshEntity*>(e));
        }
    }
    if (Has30(tag)) {
        // The model's references on its own jaws.
        auto inModel = [&](const ZtToothRef& ref) {
            return ref.GetOwnJaw() && m_model->GetEntityByID(ref.GetOwnJaw()->GetID()) == ref.GetOwnJaw();
        };
        for (const auto& [id, ref] : m_model->GetReferences().GetAll()) {
            if (!ref || !inModel(*ref)) continue;
            ztcasefile::WriteToothRef(w, *ref, tag);
            std::string why;
            if (t_check && !ToothRefReadable(*ref, *m_model, &why))
                t_check->Refuse(why.empty() ? std::string("a tooth reference is damaged")
                                            : "tooth reference " + std::to_string(ref->GetFDIEx().GetFDI()) + ": " + why);
        }
    }
    return true;
}

bool ZtReadWriteFile::SerializeBodyForSave(Writer& w, int& tag, ZtMeshBytesCache* cache, ztcasefile::SaveCheck& check)
{
    struct CheckScope
    {
        CheckScope(ztcasefile::SaveCheck* c, const ZtModel* m, bool byReference)
        {
            t_check = c;
            t_checkModel = m;
            t_putByReference = byReference;
        }
        ~CheckScope()
        {
            t_check = nullptr;
            t_checkModel = nullptr;
            t_putByReference = false;
        }
    } scope(&check, m_model, cache == nullptr);
    return SerializeBody(w, tag, cache);
}

bool ZtReadWriteFile::WriteCheckedBody(const fs::path& file, const Writer& body, int tag, ztcasefile::SaveCheck& check,
                                       std::string* error, unsigned progressId, std::vector<std::uint32_t>* pieceCrcs)
{
    const std::string name = ZtFileVersionMgr::GetInstance().GetVersionName(ZT_FILE_CASE_MODEL, tag);
    if (name.empty()) {
        if (error) *error = "unknown case file version";
        return false;
    }
    // A case the reader would refuse never replaces the file on disk: each
    // mesh's arrays are checked just before they are written (read once
    // from memory for both), the file replaced only once all were.
    if (!check.Refusal().empty()) {
        if (error) *error = check.SaveError();
        return false;
    }
    const double total = double(std::max<std::size_t>(body.TotalSize(), 1));
    std::size_t done = 0;
    const auto before = [&](std::string_view piece) {
        if (progressId) Progress(progressId, int(100.0 * double(done) / total));
        done += piece.size();
        return check.CheckArraysIn(piece);
    };
    const bool written = ztcase::WriteEnvelope(file, name, tag, body.Pieces(), error, before, pieceCrcs);
    if (progressId && written) Progress(progressId, 100);
    if (!check.Refusal().empty() && error) *error = check.SaveError();
    return written && check.Refusal().empty();
}

// ----- the check of a save ----------------------------------------------------------

void ztcasefile::SaveCheck::Refuse(std::string why)
{
    if (m_refusal.empty()) m_refusal = why.empty() ? "a record is damaged" : std::move(why);
}

std::string ztcasefile::SaveCheck::SaveError() const
{
    return "the case as it would be written cannot be read back (" + m_refusal + "); the file is kept";
}

namespace {

// The face lists found sound lately, by face-list stamp (unique in the
// process), with the vertex count they were checked against: a save after
// vertices only moved checks no face again.
class SoundFaceLists
{
public:
    bool Known(std::uint64_t stamp, std::size_t vertices)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::find(m_known.begin(), m_known.end(), std::pair{stamp, vertices}) != m_known.end();
    }
    void Add(std::uint64_t stamp, std::size_t vertices)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_known.size() >= kKept) m_known.erase(m_known.begin());
        m_known.emplace_back(stamp, vertices);
    }

private:
    static constexpr std::size_t kKept = 512;
    std::mutex m_mutex;
    std::vector<std::pair<std::uint64_t, std::size_t>> m_known;
};
SoundFaceLists& KnownSoundFaces()
{
    static SoundFaceLists known;
    return known;
}

}  // namespace

bool ztcasefile::SaveCheck::CheckArrays()
{
    for (const Arrays& a : m_arrays)
        if (!Check(a)) break;
    return m_refusal.empty();
}

bool ztcasefile::SaveCheck::CheckArraysIn(std::string_view piece)
{
    if (m_starts.empty() && !m_arrays.empty()) {
        m_starts.reserve(m_arrays.size());
        for (std::size_t i = 0; i < m_arrays.size(); ++i)
            m_starts.emplace_back(reinterpret_cast<const char*>(m_arrays[i].positions), i);
        std::sort(m_starts.begin(), m_starts.end());
        m_checked.assign(m_arrays.size(), 0);
    }
    const auto check = [&](std::size_t i) {
        if (m_checked[i]) return true;
        m_checked[i] = 1;
        return Check(m_arrays[i]);
    };
    if (piece.empty()) {
        for (std::size_t i = 0; i < m_arrays.size(); ++i)
            if (!check(i)) return false;
        return m_refusal.empty();
    }
    // The positions that start in this piece (their faces follow them).
    const char* begin = piece.data();
    const char* end = begin + piece.size();
    auto it = std::lower_bound(m_starts.begin(), m_starts.end(), std::pair<const char*, std::size_t>(begin, 0));
    for (; it != m_starts.end() && it->first < end; ++it)
        if (m_arrays[it->second].vertices && !check(it->second)) return false;
    return m_refusal.empty();
}

bool ztcasefile::SaveCheck::Check(const Arrays& a)
{
    if (!m_refusal.empty()) return false;
    // Every vertex a place within reach and, for a record bound to a jaw,
    // within the jaw's box so grown; the first vertex refused is looked for
    // only when there is one.
    const bool bounded = !a.name.empty();
    double lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = bounded ? std::max(a.bounds[k], -ztcase::kMaxCoordinate) : -ztcase::kMaxCoordinate;
        hi[k] = bounded ? std::min(a.bounds[k + 3], ztcase::kMaxCoordinate) : ztcase::kMaxCoordinate;
    }
    if (!AllWithin(a.positions, a.vertices, lo, hi)) {
        std::string why;
        for (std::size_t i = 0; i < a.vertices && why.empty(); ++i)
            if (!WithinOrigin(a.positions[i])) why = a.damaged;
        if (why.empty() && bounded) {
            const ZtBBox box(ZtPoint(a.bounds[0], a.bounds[1], a.bounds[2]), ZtPoint(a.bounds[3], a.bounds[4], a.bounds[5]));
            std::string outside;
            PointsWithin(box, a.positions, a.vertices, a.what, &outside);
            why = a.name + ": " + outside;
        }
        Refuse(why);
        return false;
    }
    if (a.faceStamp && KnownSoundFaces().Known(a.faceStamp, a.vertices)) return true;
    if (!ZtMesh::FacesSound(reinterpret_cast<const ZtTriangle*>(a.faces), a.faceCount, a.vertices)) {
        Refuse(a.damaged);
        return false;
    }
    if (a.faceStamp) KnownSoundFaces().Add(a.faceStamp, a.vertices);
    return true;
}

// ----- the mesh bytes of snapshots ------------------------------------------------

ZtMeshBytesCache::Arrays ZtMeshBytesCache::Take(const ZtMesh& mesh, bool prepare)
{
    const std::uint64_t stamp = mesh.GetGeometryStamp(), faceStamp = mesh.GetFaceListStamp();
    Piece positions, faces;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Slot& s = m_slots[&mesh];
        (prepare ? s.prepared : s.used) = true;
        if (s.positions.bytes && s.positions.stamp == stamp && s.faces.bytes && s.faces.stamp == faceStamp)
            return {s.positions.bytes, s.faces.bytes};
        // Made outside the lock, from the pieces taken out of the slot.
        positions = std::move(s.positions);
        faces = std::move(s.faces);
        s.positions = {};
        s.faces = {};
    }
    // A piece no snapshot holds any more is made again in its own memory.
    // Prepared ahead (on a loader), its check sum is made too.
    const auto remake = [prepare](Piece& piece, std::uint64_t at, const auto& array) {
        if (piece.bytes && piece.stamp == at) return;
        if (!piece.bytes || piece.bytes.use_count() > 1) piece.bytes = std::make_shared<std::string>();
        ArrayBytes(array, *piece.bytes);
        piece.stamp = at;
        piece.crcKnown = prepare;
        if (prepare) piece.crc = ztbin::Crc32(piece.bytes->data(), piece.bytes->size());
    };
    remake(positions, stamp, mesh.GetPositions());
    remake(faces, faceStamp, mesh.GetTriangles());
    std::lock_guard<std::mutex> lock(m_mutex);
    Slot& s = m_slots[&mesh];
    s.positions = positions;
    s.faces = faces;
    return {positions.bytes, faces.bytes};
}

ZtMeshBytesCache::Arrays ZtMeshBytesCache::Get(const ZtMesh& mesh) { return Take(mesh, false); }

bool ZtMeshBytesCache::Crc(const std::string* bytes, std::uint32_t& crc)
{
    std::shared_ptr<std::string> held;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& [mesh, slot] : m_slots)
            for (Piece* p : {&slot.positions, &slot.faces})
                if (p->bytes.get() == bytes) {
                    if (p->crcKnown) {
                        crc = p->crc;
                        return true;
                    }
                    held = p->bytes;
                }
    }
    if (!held) return false;
    // Bytes handed out never change: their sum is made outside the lock.
    const std::uint32_t made = ztbin::Crc32(held->data(), held->size());
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [mesh, slot] : m_slots)
        for (Piece* p : {&slot.positions, &slot.faces})
            if (p->bytes == held) {
                p->crc = made;
                p->crcKnown = true;
            }
    crc = made;
    return true;
}

void ZtMeshBytesCache::KnowCrc(const std::string* bytes, std::uint32_t crc)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [mesh, slot] : m_slots)
        for (Piece* p : {&slot.positions, &slot.faces})
            if (p->bytes.get() == bytes) {
                p->crc = crc;
                p->crcKnown = true;
            }
}

void ZtMeshBytesCache::Prepare(const ZtMesh& mesh) { Take(mesh, true); }

void ZtMeshBytesCache::ForgetUnused()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_slots.begin(); it != m_slots.end();) {
        Slot& s = it->second;
        if (s.used || s.prepared) {
            s.used = false;
            s.prepared = false;
            ++it;
        } else {
            it = m_slots.erase(it);
        }
    }
}

std::size_t ZtMeshBytesCache::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_slots.size();
}

std::size_t ZtReadWriteFile::EstimateBodySize(const ZtModel& model, bool arraysShared)
{
    // The arrays, as the blocks hold them, and room for what is small.
    const auto meshBytes = [arraysShared](const ZtMesh& m) {
        return (arraysShared ? 0 : size_t(m.GetVertexCount()) * 24 + size_t(m.GetFaceCount()) * 12) +
               size_t(m.GetFaceCount()) * 4 + 64;
    };
    std::size_t bytes = 64 * 1024;
    for (int i = 0; i < ZT_PHOTO_COUNT; ++i) bytes += model.GetPatientInfo().GetPhoto(i).bytes.size() + 1024;
    for (const ZtEntity* e : model.GetEntities()) {
        bytes += 256;
        if (const auto* mesh = dynamic_cast<const ZtMeshEntity*>(e)) bytes += meshBytes(*mesh);
        if (const auto* jaw = dynamic_cast<const ZtJaw*>(e)) bytes += jaw->GetFace2ToothIndex().size() * 4;
        if (const auto* tooth = dynamic_cast<const ZtTooth*>(e)) {
            bytes += size_t(tooth->GetCutLine().Size()) * 32 + tooth->GetToothBorder().size() * 4;
            if (tooth->GetBackupRoot()) bytes += meshBytes(*tooth->GetBackupRoot());
        }
    }
    return bytes;
}

bool ZtReadWriteFile::WriteZTM(const fs::path& file, int tag)
{
    Progress(m_progress, 0);
    // The meshes' arrays go to the file from where they stand, checked
    // there; what is small is copied into the body as it is checked.
    Writer body;
    ztcasefile::SaveCheck check;
    if (!SerializeBodyForSave(body, tag, nullptr, check)) return false;
    Progress(m_progress, 10);
    std::string error;
    if (!WriteCheckedBody(file, body, tag, check, &error)) return Fail(error);
    Progress(m_progress, 100);
    return true;
}

bool ZtReadWriteFile::ParseBody(std::string_view body, int tag, ZtModel& into)
{
    Reader r(body);
    r.Follow(m_trail);
    std::size_t blocks = 0;
    while (!r.AtEnd()) {
        std::uint32_t blockTag;
        Reader b;
        if (!r.NextBlock(blockTag, b)) return Fail("the case model file is damaged (block)");
        if (Cancelled(m_progress)) return Fail("cancelled");
        if (++blocks % 8 == 0) Progress(m_progress, 10 + int(80.0 * double(body.size() - r.Left()) / double(body.size())));
        switch (blockTag) {
        case kPatient:
            if (!ReadPatient(b, into.GetPatientInfo())) return Fail("the patient record is damaged");
            break;
        case kView:
            if (!ReadView(b, m_viewForm)) return Fail("the view transform is damaged: a number is not one");
            into.SetViewForm(m_viewForm);
            break;
        case kOrigin:
            m_origin.caseFolder = GetText(b);
            m_origin.phase = GetText(b);
            m_hasOrigin = b.Ok();
            break;
        case kJaw: {
            auto jaw = std::make_unique<ZtJaw>();
            GetEntity(b, *jaw);
            jaw->SetUp(b.GetBool());
            jaw->SetFrame(GetFrame(b));
            if (!GetMesh(b, *jaw)) return Fail(Named("jaw", jaw->GetID()) + ": its mesh is damaged or lies beyond any case");
            auto index = b.GetArray<int>();
            if (!b.Ok() || int(index.size()) != jaw->GetFaceCount()) return Fail("a jaw is damaged");
            std::string why;
            if (jaw->GetFrame().IsValid() &&
                !PointsWithin(JawBounds(into, jaw.get()), &jaw->GetFrame().GetOrigin(), 1, "its frame's origin", &why))
                return Fail(Named("jaw", jaw->GetID()) + ": " + why);
            jaw->GetFace2ToothIndex() = std::move(index);
            into.AddEntity(std::move(jaw));
            break;
        }
        case kDentition: {
            auto list = std::make_unique<ZtToothList>();
            GetEntity(b, *list);
            const int jawId = b.Get<std::int32_t>();
            if (!b.Ok()) return Fail("a dentition is damaged");
            list->SetParent(FindJaw(into, jawId));
            into.AddEntity(std::move(list));
            break;
        }
        case kTooth: {
            auto t = std::make_unique<ZtTooth>();
            GetEntity(b, *t);
            t->SetParent(FindJaw(into, b.Get<std::int32_t>()));
            t->SetFDI(GetFDI(b));
            t->SetToothKind(b.Get<std::int32_t>());
            t->SetFrame(GetFrame(b));
            const bool hasCentre = b.GetBool();
            const ZtPoint centre = GetPoint(b);
            if (hasCentre) t->SetResistanceCenter(centre);
            if (!b.Ok()) return Fail("a tooth is damaged");
            const std::string name = Named("tooth", t->GetID(), t->GetFDI());
            std::string why;
            ZtCutLine line;
            if (!ztcasefile::ReadCutLine(b, line, tag, into, &why))
                return Fail(why.empty() ? "a cut line is damaged" : name + ": its cut line is damaged: " + why);
            // A line that names no jaw is used on the tooth's own jaw: its ids must fit that jaw.
            if (!line.GetOwnerJaw() && !line.FitsMesh(t->GetParent())) return Fail("a cut line is damaged");
            t->SetCutLine(line);
            t->SetToothBorder(b.GetArray<int>());
            // Everything of the tooth lies near its jaw (its arrays checked as they are read).
            const ZtBBox bounds = JawBounds(into, t->GetParent());
            bool meshOutside = false, rootOutside = false;
            if (!GetMesh(b, *t, bounds, &meshOutside)) return Fail(name + ": its mesh is damaged or lies beyond any case");
            if (b.GetBool()) {
                auto root = std::make_shared<ZtMesh>();
                if (!GetMesh(b, *root, bounds, &rootOutside))
                    return Fail(name + ": its root is damaged or lies beyond any case");
                t->SetBackupRoot(root);
            }
            if (!b.Ok()) return Fail("a tooth is damaged");
            if ((meshOutside && !PointsWithin(bounds, t->GetPositions(), "a vertex of its mesh", &why)) ||
                (rootOutside && !PointsWithin(bounds, t->GetBackupRoot()->GetPositions(), "a vertex of its root", &why)) ||
                (hasCentre && !PointsWithin(bounds, &centre, 1, "its centre of resistance", &why)) ||
                (t->GetFrame().IsValid() && !PointsWithin(bounds, &t->GetFrame().GetOrigin(), 1, "its frame's origin", &why)))
                return Fail(name + ": " + why);
            into.AddEntity(std::move(t));
            break;
        }
        case kGum: {
            auto g = std::make_unique<ZtGum>();
            GetEntity(b, *g);
            g->SetParent(FindJaw(into, b.Get<std::int32_t>()));
            g->SetUp(b.GetBool());
            g->SetReCalc(b.GetBool());
            const std::string name = Named("gum", g->GetID());
            const ZtBBox bounds = JawBounds(into, g->GetParent());
            bool outside = false;
            if (!GetMesh(b, *g, bounds, &outside)) return Fail(name + ": its mesh is damaged or lies beyond any case");
            std::string why;
            if (outside && !PointsWithin(bounds, g->GetPositions(), "a vertex of its mesh", &why))
                return Fail(name + ": " + why);
            into.AddEntity(std::move(g));
            break;
        }
        case kSkull: {
            auto s = std::make_unique<ZtSkull>();
            GetEntity(b, *s);
            s->SetFrame(GetFrame(b));
            if (!GetMesh(b, *s) || (s->GetFrame().IsValid() && !WithinOrigin(s->GetFrame().GetOrigin())))
                return Fail("the skull mesh is damaged or lies beyond any case");
            into.AddEntity(std::move(s));
            break;
        }
        case kAttachment: {
            auto a = ReadAttachment(b);
            if (!a) return Fail("an attachment mesh is damaged or lies beyond any case");
            into.AddEntity(std::move(a));
            break;
        }
        case ztcasefile::kToothRefBlock: {
            auto ref = std::make_unique<ZtToothRef>();
            std::string why;
            if (!ztcasefile::ReadToothRefBody(b, *ref, into, &why))
                return Fail(why.empty() ? "a tooth reference is damaged" : why);
            into.GetReferences().Add(std::move(ref));
            break;
        }
        default:
            break;  // a block of a later version: skipped
        }
    }
    return true;
}

bool ZtReadWriteFile::ParseZTM(std::string_view bytes)
{
    if (!m_model) return Fail("no model");
    std::string name, error;
    int tag = 0;
    std::string_view body;
    std::uint32_t crc = 0;
    if (!ztcase::ParseEnvelopeView(bytes, name, tag, body, &error, &crc)) return Fail(error);
    if (ZtFileVersionMgr::GetInstance().GetVersionName(ZT_FILE_CASE_MODEL, tag).empty())
        return Fail("the case model file has an unknown version (" + std::to_string(tag) + ")");
    ZtModel scratch;
    m_hasOrigin = false;
    // The body is summed as it is read, each large array just before it is
    // copied (read from memory once for both); nothing read counts until the
    // sum agrees, and a damaged body is named so whatever the parse met.
    ztbin::CrcTrail trail(body.data(), body.data() + body.size());
    m_trail = &trail;
    const bool parsed = ParseBody(body, tag, scratch);
    m_trail = nullptr;
    if (!parsed && Cancelled(m_progress)) return false;
    if (trail.Finish() != crc) return Fail("the case model file is damaged (checksum)");
    if (!parsed) return false;
    if (m_source && !m_source->Intact()) return Fail("the case model file was shortened on disk while it was read");
    m_readTag = tag;
    m_model->Clear();
    m_model->Swap(scratch);
    Progress(m_progress, 100);
    return true;
}

bool ZtReadWriteFile::ReadZTM(const fs::path& file)
{
    Progress(m_progress, 0);
    std::string error;
    ztfile::WholeFile bytes;
    if (!bytes.Open(file, &error)) return Fail(error);
    Progress(m_progress, 10);
    m_source = &bytes;
    const bool ok = ParseZTM(bytes.Bytes());
    m_source = nullptr;
    return ok;
}

namespace {

// Reads the first block of a tag of a case model file with `read`, without
// building any mesh; the envelope is checked whole. False when the file is
// damaged or holds no such block.
template <class ReadBlock>
bool ReadFirstBlock(const fs::path& file, std::uint32_t wanted, ReadBlock read)
{
    ztfile::WholeFile bytes;
    if (!bytes.Open(file)) return false;
    std::string name;
    int tag = 0;
    std::string_view body;
    if (!ztcase::ParseEnvelopeView(bytes.Bytes(), name, tag, body, nullptr)) return false;
    Reader r(body);
    while (!r.AtEnd()) {
        std::uint32_t blockTag;
        Reader b;
        if (!r.NextBlock(blockTag, b)) return false;
        if (blockTag != wanted) continue;
        return read(b) && b.Ok() && bytes.Intact();
    }
    return false;
}

}  // namespace

bool ZtReadWriteFile::ReadAutoSaveOrigin(const fs::path& file, ZtAutoSaveOrigin& origin)
{
    // Only the origin block is read: no mesh is built to answer whether an
    // autosave belongs to a case.
    ZtAutoSaveOrigin o;
    if (!ReadFirstBlock(file, kOrigin, [&](Reader& b) {
            o.caseFolder = GetText(b);
            o.phase = GetText(b);
            return true;
        }))
        return false;
    origin = std::move(o);
    return true;
}

bool ZtReadWriteFile::ReadPatientNumber(const fs::path& file, std::string& number)
{
    std::string n;
    if (!ReadFirstBlock(file, kPatient, [&](Reader& b) {
            n = GetText(b);
            return true;
        }))
        return false;
    number = std::move(n);
    return true;
}

bool ZtReadWriteFile::ReadZTH(const fs::path& file)
{
    if (!m_model) return Fail("no model");
    ztcase::Envelope env;
    std::string error;
    if (!ztcase::ReadEnvelope(file, env, &error)) return Fail(error);
    Reader r(env.body);
    std::vector<std::unique_ptr<ZtToothRef>> refs;
    while (!r.AtEnd()) {
        auto ref = std::make_unique<ZtToothRef>();
        std::string why;
        if (!ztcasefile::ReadToothRef(r, *ref, env.tag, *m_model, &why))
            return Fail("the side file is damaged" + (why.empty() ? std::string() : ": " + why));
        refs.push_back(std::move(ref));
    }
    // The case model file's own references win.
    if (m_model->GetReferences().Size() == 0) m_model->GetReferences().ReplaceAll(std::move(refs));
    return true;
}

bool ZtReadWriteFile::ReadVX(const fs::path& file)
{
    if (!m_model) return Fail("no model");
    ztcase::Envelope env;
    std::string error;
    if (!ztcase::ReadEnvelope(file, env, &error)) return Fail(error);
    ZtModel scratch;
    if (!ParseBody(env.body, env.tag, scratch)) return false;
    if (scratch.GetTeeth().empty()) return Fail("the tooth file holds no tooth");
    // Only the teeth come over, as new entities of this model.
    for (auto* t : scratch.GetTeeth()) {
        auto copy = std::make_unique<ZtTooth>(*t);
        copy->SetID(0);
        copy->SetParent(m_model->GetJaw(t->IsUp()));
        copy->GetCutLine().SetOwnerJaw(nullptr);
        // The line was drawn on the file's jaw; it is kept only when its ids
        // fit the jaw the tooth now hangs on.
        if (!copy->GetCutLine().FitsMesh(copy->GetParent())) copy->GetCutLine().Clear();
        m_model->AddEntity(std::move(copy));
    }
    return true;
}

// ----- attachment files ----------------------------------------------------------

bool ztcasefile::WriteAttachmentFile(const fs::path& file, const ZtMeshEntity& mesh, std::string* error)
{
    Writer w;
    WriteAttachment(w, mesh);
    return ztfile::WriteFileAtomically(file, w.Buffer(), error);
}

std::unique_ptr<ZtMeshEntity> ztcasefile::ReadAttachmentFile(const fs::path& file, std::string* error)
{
    const auto fail = [&](const std::string& why) -> std::unique_ptr<ZtMeshEntity> {
        if (error) *error = why;
        return nullptr;
    };
    std::string readError;
    const auto bytes = ztfile::ReadWholeFile(file, &readError);
    if (!bytes) return fail(readError);
    Reader r(*bytes);
    std::uint32_t tag = 0;
    Reader b;
    if (!r.NextBlock(tag, b) || tag != kAttachment || !r.AtEnd()) return fail("not an attachment file");
    auto mesh = ReadAttachment(b);
    if (!mesh) return fail("the attachment mesh is damaged");
    mesh->SetID(-1);
    mesh->SetVisible(true);
    mesh->SetDeleted(false);
    return mesh;
}
