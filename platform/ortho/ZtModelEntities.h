#pragma once
// The entities of a case: jaws, dentitions, teeth, gums and the skull.
//
// Parents are plain pointers to entities of the same model: a tooth's parent
// is its jaw, a dentition's and a gum's too. The model keeps them valid (it
// removes dependants with their jaw and remaps them when it is cloned).
#include <memory>
#include <vector>

#include "ZtCutLine.h"
#include "ZtDerivedData.h"
#include "ZtEntity.h"
#include "ZtFDI.h"
#include "ZtFrame.h"

// Face styles of tooth and jaw meshes.
enum FaceStyle_e : int
{
    FACE_STYLE_CROWN = 0,
    FACE_STYLE_ROOT = 4,
};

class ZtJaw : public ZtMeshEntity
{
public:
    ZtJaw() { m_frame.Invalidate(); }
    ZtJaw(const ZtJaw&) = default;
    ZtJaw& operator=(const ZtJaw&) = default;

    std::uint64_t GetObjectType() const override { return ZT_OBJ_JAW; }
    std::unique_ptr<ZtEntity> Clone() const override { return std::make_unique<ZtJaw>(*this); }

    bool IsUp() const { return m_up; }
    void SetUp(bool up) { m_up = up; }

    // The jaw's coordinate frame: Z along the roots, X mesial. Invalid until set.
    const ZtFrame& GetFrame() const { return m_frame; }
    ZtFrame& GetFrame() { return m_frame; }
    void SetFrame(const ZtFrame& f) { m_frame = f; }

    // Per jaw face: the entity id of the tooth that owns the face, -1 none.
    // InitFace2ToothIndex after every change of the faces: the index takes
    // the face count, faces added at the end get -1, entries of kept faces stay.
    void InitFace2ToothIndex();
    std::vector<int>& GetFace2ToothIndex() { return m_face2Tooth; }
    const std::vector<int>& GetFace2ToothIndex() const { return m_face2Tooth; }

    // Moves the mesh and the frame.
    void Transform(const ZtMatrix& m) override;

    // What is computed once from the jaw's geometry and read many times
    // (its parameter data, the crown partition's graph), kept with it.
    ZtDerivedData& GetDerivedData() const { return m_derived; }

private:
    bool m_up = true;
    ZtFrame m_frame;
    std::vector<int> m_face2Tooth;
    mutable ZtDerivedData m_derived;
};

// The dentition of a jaw: the group its teeth belong to in the model tree.
class ZtToothList : public ZtEntity
{
public:
    ZtToothList() = default;
    explicit ZtToothList(ZtJaw* jaw) : m_parent(jaw) {}
    ZtToothList(const ZtToothList&) = default;
    ZtToothList& operator=(const ZtToothList&) = default;

    std::uint64_t GetObjectType() const override { return ZT_OBJ_DENTITION; }
    std::unique_ptr<ZtEntity> Clone() const override { return std::make_unique<ZtToothList>(*this); }

    ZtJaw* GetParent() const { return m_parent; }
    void SetParent(ZtJaw* jaw) { m_parent = jaw; }
    bool IsUp() const { return m_parent ? m_parent->IsUp() : true; }

private:
    ZtJaw* m_parent = nullptr;
};

class ZtTooth : public ZtMeshEntity
{
public:
    ZtTooth() { m_frame.Invalidate(); }
    ZtTooth(const ZtTooth&) = default;
    ZtTooth& operator=(const ZtTooth&) = default;
    ZtTooth(ZtTooth&&) = default;
    ZtTooth& operator=(ZtTooth&&) = default;

    std::uint64_t GetObjectType() const override { return ZT_OBJ_TOOTH; }
    std::unique_ptr<ZtEntity> Clone() const override { return std::make_unique<ZtTooth>(*this); }

    // The jaw the tooth was cut from.
    ZtJaw* GetParent() const { return m_parent; }
    void SetParent(ZtJaw* jaw) { m_parent = jaw; }
    // Its jaw's side; without a jaw, the side of its FDI number.
    bool IsUp() const { return m_parent ? m_parent->IsUp() : m_fdi.IsUpper(); }

    int GetFDI() const { return m_fdi.GetFDI(); }
    const ZtFDI& GetFDIEx() const { return m_fdi; }
    void SetFDI(int fdi) { m_fdi = ZtFDI(fdi); }
    void SetFDI(const ZtFDI& fdi) { m_fdi = fdi; }
    int GetToothKind() const { return m_kind; }
    void SetToothKind(int kind) { m_kind = kind; }

    // The tooth's own frame (Z along its axis). Invalid until set.
    const ZtFrame& GetFrame() const { return m_frame; }
    ZtFrame& GetFrame() { return m_frame; }
    void SetFrame(const ZtFrame& f) { m_frame = f; }

    // Centre of resistance; HasResistanceCenter false until set.
    bool HasResistanceCenter() const { return m_hasResistance; }
    const ZtPoint& GetResistanceCenter() const { return m_resistance; }
    void SetResistanceCenter(const ZtPoint& p)
    {
        m_resistance = p;
        m_hasResistance = true;
    }

    // The cut line the crown was cut along (on its jaw).
    ZtCutLine& GetCutLine() { return m_cutLine; }
    const ZtCutLine& GetCutLine() const { return m_cutLine; }
    void SetCutLine(const ZtCutLine& line) { m_cutLine = line; }

    // The border of the crown mesh: tooth vertex ids in boundary order.
    const std::vector<int>& GetToothBorder() const { return m_border; }
    void SetToothBorder(std::vector<int> border) { m_border = std::move(border); }
    void ClearToothBorder() { m_border.clear(); }
    // Recomputes the border as the longest boundary loop of the mesh.
    void UpdateToothBorder();

    // A copy of the tooth's root kept when a virtual root replaced it; may be null.
    const std::shared_ptr<ZtMesh>& GetBackupRoot() const { return m_backupRoot; }
    void SetBackupRoot(std::shared_ptr<ZtMesh> root) { m_backupRoot = std::move(root); }

    // Moves the mesh, frame, resistance centre and the cut line's points.
    void Transform(const ZtMatrix& m) override;

private:
    ZtJaw* m_parent = nullptr;
    ZtFDI m_fdi;
    int m_kind = 1;
    ZtFrame m_frame;
    ZtPoint m_resistance;
    bool m_hasResistance = false;
    ZtCutLine m_cutLine;
    std::vector<int> m_border;
    std::shared_ptr<ZtMesh> m_backupRoot;
};

class ZtGum : public ZtMeshEntity
{
public:
    ZtGum() = default;
    ZtGum(const ZtGum&) = default;
    ZtGum& operator=(const ZtGum&) = default;

    std::uint64_t GetObjectType() const override { return ZT_OBJ_GUM; }
    std::unique_ptr<ZtEntity> Clone() const override { return std::make_unique<ZtGum>(*this); }

    ZtJaw* GetParent() const { return m_parent; }
    void SetParent(ZtJaw* jaw) { m_parent = jaw; }
    bool IsUp() const { return m_parent ? m_parent->IsUp() : m_up; }
    void SetUp(bool up) { m_up = up; }
    // True: the gum must be rebuilt (its teeth changed).
    bool NeedReCalc() const { return m_reCalc; }
    void SetReCalc(bool r) { m_reCalc = r; }

private:
    ZtJaw* m_parent = nullptr;
    bool m_up = true;
    bool m_reCalc = false;
};

class ZtSkull : public ZtMeshEntity
{
public:
    ZtSkull() { m_frame.Invalidate(); }
    ZtSkull(const ZtSkull&) = default;
    ZtSkull& operator=(const ZtSkull&) = default;

    std::uint64_t GetObjectType() const override { return ZT_OBJ_SKULL; }
    std::unique_ptr<ZtEntity> Clone() const override { return std::make_unique<ZtSkull>(*this); }

    const ZtFrame& GetFrame() const { return m_frame; }
    void SetFrame(const ZtFrame& f) { m_frame = f; }
    void Transform(const ZtMatrix& m) override;

private:
    ZtFrame m_frame;
};
