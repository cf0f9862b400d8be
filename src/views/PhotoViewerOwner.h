#pragma once
// What the photo viewer (CImageViewDlg::Host) asks of its owner: the case's patient
// record, the case folder (for the panoramic file), and the model tree
// panel's width when it shows (the viewer stands left of it). Plain calls, so
// that whoever hands them on (a page's context) needs no window class.
#include <functional>
#include <optional>
#include <string>
#include <vector>

class ZtPatientInfo;

struct PhotoViewerOwner
{
    std::function<const ZtPatientInfo*()> patient;
    std::function<std::string()> caseFolder;
    std::function<int()> treePanelWidth;
    // The files chosen in an open dialog with that filter (several may
    // be chosen); nothing when cancelled.
    std::function<std::optional<std::vector<std::string>>(const std::string& filter)> chooseFiles;
};
