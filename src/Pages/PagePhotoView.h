#pragma once
// The photo viewer of a tool page (bite, alignment, jaw axis, virtual gum):
// the case's photographs in a window over the main window's lower right,
// beside the 3D view, made when the page opens and gone with the page.
//
// The page's check box drives it: checked shows the photographs of the
// page's mode, unchecked clears them (the viewer hides and goes back to
// mode 0). Putting the viewer away with its own close button unchecks the
// box. The main window's layout places a shown viewer again and keeps a
// hidden one hidden (Relocate, from the page's RelocateChildWindows).
//
// The viewer is a window of the main window (so it stands over the 3D view
// and moves with the main window) that the page owns: the page makes it,
// and deleting the page deletes it.
#include <QPointer>

class CCheckEx;
class CImageViewDlg;
class ToolPage;

class PagePhotoView
{
public:
    PagePhotoView() = default;
    ~PagePhotoView();
    PagePhotoView(const PagePhotoView&) = delete;
    PagePhotoView& operator=(const PagePhotoView&) = delete;

    // Makes the viewer for the page (annotation on), checks the box and shows
    // the photographs of the mode (ImageViewModel::Mode). Once per page.
    void Open(ToolPage& page, CCheckEx* box, int mode);
    // The box's command.
    void OnBox();
    void Relocate();
    // The viewer goes (the page's window ends).
    void Close();

    CImageViewDlg* Viewer() const;

private:
    QPointer<CImageViewDlg> m_viewer;
    CCheckEx* m_box = nullptr;
    int m_mode = 0;
};
