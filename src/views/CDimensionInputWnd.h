#pragma once
// The numeric input popup of the 3D view: a small window beside a clicked
// frame-gizmo handle where the technician types a step (a distance for a
// translation handle, an angle for a rotation ring). Each value entered goes
// to the view (CGraphicDispDlg::OnDimensionValue), which hands it to the page;
// the field is set back to 0 and the popup stays open.
#include <QPoint>

#include "ZtDialog.h"

class CDigitalEdit;
class CGraphicDispDlg;
class QLabel;
class ZtAuxFrame;

class CDimensionInputWnd : public ZtDialog
{
public:
    enum Kind
    {
        KIND_TRANSLATION = 0,
        KIND_ROTATION = 1,
        KIND_OTHER = 2,
    };

    // The popup for a handle kind at a client point of the view, owned by the view.
    CDimensionInputWnd(int kind, const QPoint& clickPoint, CGraphicDispDlg* view);

    void SetAuxFrame(ZtAuxFrame* frame) { m_frame = frame; }
    ZtAuxFrame* GetAuxFrame() const { return m_frame; }
    int GetKind() const { return m_kind; }
    const QPoint& GetClickPoint() const { return m_click; }

    // Sets the field to 0, the label, decimals and range by kind, and shows
    // the popup 30 pixels right of the click point without activating it.
    void ShowInput();
    QString GetLabelText() const;
    CDigitalEdit* GetEdit() const { return m_edit; }

    // WM_DIGITAL_EDIT_CHANGED from the field: a value entered (lParam 2) goes
    // to the view. Always 0.
    LRESULT OnDigitalEditChanged(WPARAM wParam, LPARAM lParam);

    BOOL OnInitDialog() override;
    // No keyboard navigation of the dialog in the popup; Enter in the field
    // goes to the field whoever else watches the keys.
    BOOL PreTranslateMessage(MSG* msg) override;

private:
    int m_kind;
    QPoint m_click;
    ZtAuxFrame* m_frame = nullptr;
    CGraphicDispDlg* m_view;
    CDigitalEdit* m_edit = nullptr;
    QLabel* m_label = nullptr;
};
