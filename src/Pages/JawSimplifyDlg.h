#pragma once
// The simplification page: the user picks a jaw in the 3D view, reads its
// vertex count, types the percentage of vertices to keep and presses
// "简化"; each simplification is one undo record. Cancel gives both jaws the
// geometry they had when the page opened.
//
// The simplification runs through the kit's mesh-edit runner
// (RunMeshEdit): a failed one is reported and leaves the jaw and the stack
// alone; a done one carries the jaw's tooth references and face labels by
// where each face came from (each reference point to the nearest vertex
// left) and is one undo record of the jaw's geometry, which brings its
// references back as they were.
#include <string>

#include "ToolPageKit.h"
#include "ToolPage.h"

class QLabel;
class QLineEdit;

// The keep ratio of edit 1503 as the page reads it: at most 64 characters
// parsed as a leading decimal number (what follows it is ignored); 0 when
// there is none.
float ParseKeepRatio(const std::string& text);
// A text the edit keeps: a ratio above 0 and at most 100.
bool IsValidKeepRatioText(const std::string& text);

class JawSimplifyDlg : public ToolPage
{
    ZT_DECLARE_DYNCREATE(JawSimplifyDlg)

public:
    static constexpr int ID_RATIO = 1503;
    static constexpr int ID_UNIT = 1426;
    static constexpr int ID_VERTEX_COUNT = 1425;
    static constexpr int ID_SIMPLIFY = 1424;

    JawSimplifyDlg();
    ~JawSimplifyDlg() override;
    BOOL OnInitDialog() override;
    void LButtonDownCallback(UINT flags, const QPoint& point) override;
    void Undo() override;

    // The jaw picked last; null before a pick and after a pick of anything
    // else. Undo makes the jaw it puts back current.
    ZtJaw* GetCurrentJaw() const { return m_currentJaw; }
    void SetCurrentJaw(ZtJaw* jaw) { m_currentJaw = jaw; }
    // Takes the object a click picked: a jaw becomes the current jaw and its
    // vertex count is shown; anything else, or nothing, forgets the current
    // jaw and leaves the count shown.
    void PickObject(ZtObject* picked);
    // The simplify button: false when nothing was simplified (no jaw, or the
    // command failed and the user was told).
    bool Simplify();
    // Writes the current jaw's vertex count into 1425 (nothing without a jaw).
    void UpdateVertexCount();
    QString GetVertexCountText() const;

private:
    void OnRatioChanged();

    ZtJaw* m_currentJaw = nullptr;
    QLineEdit* m_ratio = nullptr;
    QLabel* m_vertexCount = nullptr;
    QString m_lastRatioText;
};
