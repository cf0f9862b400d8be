#pragma once
// The main window's bars and panels: the caption bar, the top view bar and
// the view-direction panel (CTopBars.h), the left tool bar with its tool box
// (CLeftToolBar.h), the welcome screen (CWelcomeDlg.h), the case-selection
// dialog, the model tree panel (CModelTreeDlg.h) and the photo viewer
// (CImageViewDlg.h).
#include "CImageViewDlg.h"
#include "CLeftToolBar.h"
#include "CMetroBar.h"
#include "CModelTreeDlg.h"
#include "CPatientSelectDlg.h"
#include "CTopBars.h"
#include "CWelcomeDlg.h"
#include "ZtDialog.h"
