// The open case's photographs in the main window.
#include "CasePhotos.h"

#include <QImage>

#include "CFileOpenDlg.h"
#include "CVarnelloDlg.h"
#include "ZtMessageBox.h"

namespace fs = std::filesystem;

// The folder comes from the case file state, so it is empty when that state names no folder.
fs::path CasePhotos::CaseFolder() const { return CaseFolderOf(m_w.Cases().Files().State()); }

std::optional<std::vector<std::string>> CasePhotos::ChooseFiles(const std::string& filter)
{
    // The dialog accepts only existing files, lets several be picked, and is owned by the main
    // window.
    CFileOpenDlg dialog(true, "", "", CFileOpenDlg::kOFN_FILEMUSTEXIST | CFileOpenDlg::kOFN_ALLOWMULTISELECT, filter,
                        &m_w);
    // A cancel gives nullopt, so callers can tell it apart from an empty selection.
    if (dialog.DoModal() != IDOK) return std::nullopt;
    return dialog.GetPathNames();
}

bool CasePhotos::HasPanoramicPhoto() const
{
    const fs::path folder = CaseFolder();
    QImage image;
    // An empty folder stops the test before any load. Otherwise Panoramic.jpg must load into a
    // non-null image.
    return !folder.empty() && image.load(QString::fromStdString((folder / "Panoramic.jpg").string())) &&
           !image.isNull();
}

void CasePhotos::OnViewPanoramic()
{
    CImageViewDlg* viewer = m_w.GetImageViewDlg();
    // With no viewer or no open case the command does nothing, not even a message.
    if (!viewer || !m_w.Cases().IsCaseOpen()) return;
    if (HasPanoramicPhoto())
        viewer->ShowPhotos();
    else
        ::ShowError("文件异常，曲面断层片导入失败");
}

void CasePhotos::LoadMissingCasePhotos()
{
    if (!m_w.Cases().IsCaseOpen()) return;
    const fs::path folder = CaseFolder();
    if (folder.empty()) return;
    ZtPatientInfo& patient = m_w.GetModel()->GetPatientInfo();
    // Only empty slots are read from disk, so a photo already in the record is never replaced by
    // the folder's file.
    for (int slot = 0; slot < ZT_PHOTO_COUNT; ++slot)
        if (patient.GetPhoto(slot).IsEmpty()) patient.LoadPhoto(slot, folder / ZtPatientInfo::PhotoFileName(slot));
}

// Each callback captures this object, so the host is usable only while this CasePhotos lives.
CImageViewDlg::Host CasePhotos::PhotoViewHost()
{
    return {[this]() -> const ZtPatientInfo* {
                // Every time the viewer asks for the record, the missing photographs are read
                // first.
                LoadMissingCasePhotos();
                return &m_w.GetModel()->GetPatientInfo();
            },
            [this] { return m_w.Cases().IsCaseOpen() ? CaseFolder().string() : std::string(); },
            [this] { return m_w.IsModelTreeVisible() ? m_w.GetTreePanelWidth() : 0; },
            [this](const std::string& filter) { return ChooseFiles(filter); }};
}
