#pragma once
// The open case's photographs in the main window: the panoramic photograph
// in the photo viewer (command 32943), the photographs the patient record
// lacks read from the case folder, and what a photo viewer needs of the case
// (the record, the case folder, the model tree's width, an open dialog).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "CImageViewDlg.h"

class CVarnelloDlg;

class CasePhotos
{
public:
    explicit CasePhotos(CVarnelloDlg& window) : m_w(window) {}

    // Command 32943: the panoramic photograph of the open case in the photo viewer.
    void OnViewPanoramic();
    bool HasPanoramicPhoto() const;
    // Reads into the patient record, without a word, the photographs it
    // lacks that the open case's folder holds (a case opened from its scans
    // has read none).
    void LoadMissingCasePhotos();
    // The folder of the open case (the newest recent entry's for a case never saved).
    std::filesystem::path CaseFolder() const;
    // Files chosen in an open dialog that takes several; nothing when cancelled.
    std::optional<std::vector<std::string>> ChooseFiles(const std::string& filter);
    // What a photo viewer (the main window's, or a page's) asks of the case.
    CImageViewDlg::Host PhotoViewHost();

private:
    CVarnelloDlg& m_w;
};
