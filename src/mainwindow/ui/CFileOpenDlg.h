#pragma once
// The program's file dialogs. CFileOpenDlg is the common open or save
// dialog (Qt's): its name filters match the extensions in any letter case,
// an open dialog refuses a file whose extension the chosen filter does not
// name or that does not exist, and the main window's user interface stays
// disabled from DoModal until the object goes away.
//
// CFileImportDlg asks for the STL scans of the upper and the lower jaw: each
// path chosen with "浏览..." or typed into its field ("导入" checks a typed
// path as the file dialog checks a chosen one).
//
// Tests replace the file chooser (SetChooserForTest): it is asked instead of
// a dialog, as often as an open dialog refuses its answer, until it gives an
// accepted file or nothing (cancel).
#include <functional>
#include <string>
#include <vector>

#include "ZtDialog.h"

class QLineEdit;

class CFileOpenDlg
{
public:
    static constexpr unsigned kOFN_OVERWRITEPROMPT = 0x2;
    static constexpr unsigned kOFN_HIDEREADONLY = 0x4;
    static constexpr unsigned kOFN_ALLOWMULTISELECT = 0x200;
    static constexpr unsigned kOFN_FILEMUSTEXIST = 0x1000;

    // (open flag, default extension ".ZTM", initial file name, OFN_* flags,
    // filter "ZTM Files (*.ZTM)|*.ZTM||", parent)
    CFileOpenDlg(bool open, std::string defaultExt, std::string fileName, unsigned flags, std::string filter,
                 QWidget* parent);
    ~CFileOpenDlg();
    CFileOpenDlg(const CFileOpenDlg&) = delete;
    CFileOpenDlg& operator=(const CFileOpenDlg&) = delete;

    // The folder the dialog starts in (the Explorer's initial directory).
    void SetInitialDir(const std::string& folder) { m_initialDir = folder; }
    const std::string& GetInitialDir() const { return m_initialDir; }
    // The file name the dialog proposes.
    const std::string& GetFileName() const { return m_fileName; }
    // IDOK or IDCANCEL.
    int DoModal();
    std::string GetPathName() const { return m_paths.empty() ? std::string() : m_paths.front(); }
    const std::vector<std::string>& GetPathNames() const { return m_paths; }

    // The check of a chosen name: true accepts it; false refuses it after a box.
    bool OnFileNameOK(const std::string& path, int filterIndex = 0);

    bool IsOpen() const { return m_open; }
    bool IsMultiSelect() const { return m_multi; }
    const std::string& GetFilter() const { return m_filter; }
    const std::vector<std::string>& GetPatterns() const { return m_patterns; }

    // The chosen paths; none cancels.
    using Chooser = std::function<std::vector<std::string>(const CFileOpenDlg&)>;
    static void SetChooserForTest(Chooser chooser);

private:
    bool m_open;
    bool m_multi;
    std::string m_defaultExt;
    std::string m_fileName;
    std::string m_initialDir;
    std::string m_filter;
    std::vector<std::string> m_patterns;
    QWidget* m_parent;
    bool m_disabledUi = false;
    std::vector<std::string> m_paths;
};

class CFileImportDlg : public ZtDialog
{
public:
    static constexpr UINT IDD = 539;
    static constexpr int ID_UPPER_PATH = 1224;
    static constexpr int ID_UPPER_BROWSE = 1225;
    static constexpr int ID_LOWER_PATH = 1226;
    static constexpr int ID_LOWER_BROWSE = 1227;

    CFileImportDlg(int mode, QWidget* parent);
    // The scans already in the case: mode 1 shows the lower one, mode 2 the upper one.
    void SetExistingPaths(const std::string& upper, const std::string& lower);
    int DoModal() override;
    const std::string& GetUpperPath() const { return m_upper; }
    const std::string& GetLowerPath() const { return m_lower; }
    int GetMode() const { return m_mode; }

    BOOL OnInitDialog() override;
    void OnOK() override { OnImport(); }
    void OnBrowseUpper() { Browse(true); }
    void OnBrowseLower() { Browse(false); }
    void OnImport();

    // Tests: runs instead of the modal loop, on the created dialog; gives the result.
    static void SetRunnerForTest(std::function<int(CFileImportDlg&)> runner);

private:
    void Browse(bool upper);
    void DoDataExchange(bool save) override;

    int m_mode;
    std::string m_upper;
    std::string m_lower;
    QLineEdit* m_upperEdit = nullptr;
    QLineEdit* m_lowerEdit = nullptr;
};
