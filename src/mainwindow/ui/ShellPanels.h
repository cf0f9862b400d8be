#pragma once
// The main window's bars and panels: the caption bar, the top view bar and
// the view-direction panel (CTopBars.h), the left tool bar with its tool box
// (CLeftToolBar.h), the welcome screen (CWelcomeDlg.h), the case-selection
// dialog, the model tree panel (CModelTreeDlg.h) and the photo viewer. The
// photo viewer below is still an empty window that keeps the state the main
// window sets on it.
#include <map>
#include <string>

#include "CLeftToolBar.h"
#include "CMetroBar.h"
#include "CModelTreeDlg.h"
#include "CPatientSelectDlg.h"
#include "CTopBars.h"
#include "CWelcomeDlg.h"
#include "ZtDialog.h"

class ZtMainPage;
class ZtModel;

// The photo viewer of the case.
class CImageViewDlg : public ZtDialog
{
public:
    static constexpr UINT IDD = 245;
    explicit CImageViewDlg(QWidget* parent = nullptr);
    // The photographs of the mode are read by the viewer's own work; here
    // the viewer only shows and hides.
    void ShowPhotos() { show(); }
    void ClearPhotos() { hide(); }
    void ShowViewer(bool show) { setVisible(show); }
    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }
    void EnableAnnotation(bool enable) { m_annotation = enable; }
    bool IsAnnotationEnabled() const { return m_annotation; }

private:
    int m_mode = 0;
    bool m_annotation = true;
};
