/*
 * Owns one image viewer for a tool page and keeps it in step with the page's check box. Open makes
 * and shows it, OnBox shows or clears the photos, and Close destroys it.
 */
#include "PagePhotoView.h"

#include "CImageViewDlg.h"
#include "ToolPageContext.h"
#include "ZtButtons.h"
#include "ToolPage.h"

PagePhotoView::~PagePhotoView() { Close(); }

void PagePhotoView::Open(ToolPage& page, CCheckEx* box, int mode)
{
    // A second Open while a viewer exists does nothing.
    if (m_viewer) return;
    m_box = box;
    m_mode = mode;
    // Over the main window (the page's own window when it stands alone).
    QWidget* owner = page.window();
    m_viewer = new CImageViewDlg(owner);
    // Without a main window the viewer keeps a host that knows no case.
    if (CImageViewDlg::Host host = page.Context().PhotoViewHost(); host.patient) m_viewer->SetHost(std::move(host));
    m_viewer->Create(CImageViewDlg::IDD, owner);
    m_viewer->EnableAnnotation(true);
    // When the viewer closes itself, the box is unchecked and the viewer is set back to mode 0.
    // This matches the state OnBox produces for an unchecked box.
    m_viewer->SetClosedHandler([this] {
        if (m_box) m_box->SetCheck(BST_UNCHECKED);
        if (m_viewer) m_viewer->SetMode(0);
    });
    if (m_box) m_box->SetCheck(BST_CHECKED);
    m_viewer->SetMode(m_mode);
    m_viewer->ShowPhotos();
}

void PagePhotoView::OnBox()
{
    if (!m_viewer) return;
    if (!m_box || m_box->isChecked()) {
        m_viewer->SetMode(m_mode);
        m_viewer->ShowPhotos();
    } else {
        m_viewer->ClearPhotos();
        m_viewer->SetMode(0);
    }
}

CImageViewDlg* PagePhotoView::Viewer() const { return m_viewer.data(); }

void PagePhotoView::Relocate()
{
    if (m_viewer) m_viewer->Relocate();
}

void PagePhotoView::Close()
{
    if (!m_viewer) return;
    CImageViewDlg* viewer = m_viewer;
    // m_viewer is nulled before DestroyWindow, so the closed handler, if it fires, leaves the
    // dying viewer alone.
    m_viewer = nullptr;
    viewer->DestroyWindow();
    delete viewer;
}
