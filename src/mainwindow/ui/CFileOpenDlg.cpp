/*
 * Shows Qt's non-native file dialog behind a call shape that takes a "description|patterns||"
 * filter string, flags and a default extension, and adds the STL import dialog that uses it.
 * DoModal disables the main window's UI once, and the destructor gives it back. It then loops: a
 * single file chosen in an open, single-select dialog must pass OnFileNameOK, and a refused one
 * shows an error and reopens the dialog. A test chooser, when set, replaces the Qt dialog in that
 * same loop. CFileImportDlg fills an upper and a lower jaw path from typed text or Browse, and
 * checks both in OnImport before ending with IDOK.
 */
#include "CFileOpenDlg.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "CButtonEx.h"
#include "FileDialogRules.h"
#include "VarnelloSettings.h"
#include "ZtConfigMgr.h"
#include "ZtMainPage.h"
#include "ZtMessageBox.h"

namespace {

// The test chooser and the import runner are function-local statics shared by all instances, and
// stay set until they are replaced.
CFileOpenDlg::Chooser& TestChooser()
{
    static CFileOpenDlg::Chooser chooser;
    return chooser;
}

std::function<int(CFileImportDlg&)>& ImportRunner()
{
    static std::function<int(CFileImportDlg&)> runner;
    return runner;
}

// "ZTM Files (*.ZTM)|*.ZTM||" as Qt name filters whose patterns take any letter case.
QStringList NameFilters(const std::string& filter)
{
    // Splits at every '|' into description and pattern pairs. Text after the last '|' is never
    // pushed, and a pair with no patterns is skipped. "ZTM Files (*.ZTM)|*.ZTM||" yields the
    // pieces "ZTM Files (*.ZTM)", "*.ZTM" and "", so it gives one filter: the description followed
    // by the pattern's any-case form in parentheses.
    QStringList out;
    std::vector<std::string> pieces;
    std::string part;
    for (char c : filter)
    {
        if (c == '|')
        {
            pieces.push_back(part);
            part.clear();
        }
        else
        {
            part += c;
        }
    }
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2)
    {
        if (pieces[i + 1].empty()) continue;
        std::string patterns;
        std::string one;
        // The appended ';' closes the last pattern. Empty patterns from ";;" are dropped, and the
        // rest are joined with spaces as Qt name filters expect.
        for (char c : pieces[i + 1] + ";")
        {
            if (c == ';')
            {
                if (!one.empty()) patterns += (patterns.empty() ? "" : " ") + AnyCaseNamePattern(one);
                one.clear();
            }
            else
            {
                one += c;
            }
        }
        out << QString::fromStdString(pieces[i] + " (" + patterns + ")");
    }
    return out;
}

}  // namespace

void CFileOpenDlg::SetChooserForTest(Chooser chooser) { TestChooser() = std::move(chooser); }

// m_multi comes from the multi-select flag. m_patterns is parsed from the filter once, for
// OnFileNameOK to look up by filter index.
CFileOpenDlg::CFileOpenDlg(bool open, std::string defaultExt, std::string fileName, unsigned flags, std::string filter,
                           QWidget* parent)
    : m_open(open),
      m_multi((flags & kOFN_ALLOWMULTISELECT) != 0),
      m_defaultExt(std::move(defaultExt)),
      m_fileName(std::move(fileName)),
      m_filter(std::move(filter)),
      m_patterns(ParseFilterPatterns(m_filter)),
      m_parent(parent)
{
    // Every dialog starts in the case folder unless its caller names another.
    m_initialDir = CaseDialogFolder(ZtConfigMgr::GetInstance().GetStringValue(CFG_SERVER_PATH),
                                    QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString(),
                                    QDir::homePath().toStdString())
                       .string();
}

CFileOpenDlg::~CFileOpenDlg()
{
    // The main UI is enabled again only if DoModal disabled it.
    if (!m_disabledUi) return;
    if (ZtMainPage* main = ZtMainPage::GetAppMainWindow()) main->EnableUI(true);
}

bool CFileOpenDlg::OnFileNameOK(const std::string& path, int filterIndex)
{
    // Save dialogs and multi-select dialogs accept any name here. A filter index out of range is
    // checked against an empty pattern.
    if (!m_open || m_multi) return true;
    const std::string pattern =
        filterIndex >= 0 && filterIndex < int(m_patterns.size()) ? m_patterns[std::size_t(filterIndex)] : "";
    const FileNameCheck check = CheckOpenFileName(path, pattern);
    if (check == FileNameCheck::Accept) return true;
    ShowError(FileNameCheckMessage(check, path));
    return false;
}

int CFileOpenDlg::DoModal()
{
    // m_disabledUi stops a second DoModal from disabling the UI again; the one matching enable
    // happens in the destructor.
    if (!m_disabledUi)
    {
        if (ZtMainPage* main = ZtMainPage::GetAppMainWindow())
        {
            main->EnableUI(false);
            m_disabledUi = true;
        }
    }
    m_paths.clear();
    if (const Chooser& chooser = TestChooser())
    {
        // Loops until the chooser returns nothing, which gives IDCANCEL, or a result passes.
        // Several paths skip the name check; a single path must pass OnFileNameOK, or the chooser
        // is called again.
        for (;;)
        {
            std::vector<std::string> chosen = chooser(*this);
            if (chosen.empty()) return IDCANCEL;
            if (chosen.size() > 1 || OnFileNameOK(chosen.front()))
            {
                m_paths = std::move(chosen);
                return IDOK;
            }
        }
    }
    QFileDialog dialog(m_parent, m_open ? QStringLiteral("打开") : QStringLiteral("保存..."));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(m_open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // A save takes any name; an open takes one existing file, or several when the multi-select
    // flag was given.
    dialog.setFileMode(!m_open ? QFileDialog::AnyFile
                               : (m_multi ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
    const QStringList filters = NameFilters(m_filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    std::string suffix = m_defaultExt;
    // A leading dot is dropped, so ".stl" is passed on as "stl".
    if (!suffix.empty() && suffix[0] == '.') suffix.erase(0, 1);
    dialog.setDefaultSuffix(QString::fromStdString(suffix));
    if (!m_initialDir.empty()) dialog.setDirectory(QString::fromStdString(m_initialDir));
    if (!m_fileName.empty()) dialog.selectFile(QString::fromStdString(m_fileName));
    for (;;)
    {
        if (dialog.exec() != QDialog::Accepted) return IDCANCEL;
        std::vector<std::string> chosen;
        for (const QString& f : dialog.selectedFiles()) chosen.push_back(f.toStdString());
        if (chosen.empty()) return IDCANCEL;
        // The chosen filter's position in the list is the index into m_patterns. When the filter
        // is not found, filter 0 is checked.
        const int index = int(filters.indexOf(dialog.selectedNameFilter()));
        if (chosen.size() > 1 || OnFileNameOK(chosen.front(), index < 0 ? 0 : index))
        {
            m_paths = std::move(chosen);
            return IDOK;
        }
    }
}

// ---------------------------------------------------------------- import dialog

namespace {
const char* const kStlFilter = "stl Files (*.stl)|*.stl||";

// A path field of the import dialog: it takes typed text (a path pasted or
// typed in place of "浏览..."), and every key pressed in it stays with it, so
// that Return or Escape typed there neither imports nor cancels.
class PathEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        QLineEdit::keyPressEvent(e);
        e->accept();
    }
};

std::string Trimmed(const std::string& s)
{
    return QString::fromStdString(s).trimmed().toStdString();
}
}  // namespace

CFileImportDlg::CFileImportDlg(int mode, QWidget* parent) : ZtDialog(IDD, parent), m_mode(mode)
{
    auto* layout = new QVBoxLayout(this);
    // Builds one titled group with a path field and a browse button, and stores the field through
    // edit into the caller's member.
    const auto group = [&](const QString& title, int editId, int browseId, QLineEdit*& edit) {
        auto* box = new QGroupBox(title, this);
        auto* row = new QHBoxLayout(box);
        edit = new PathEdit(box);
        edit->setMinimumWidth(360);
        ZtCtrl::SetId(edit, editId);
        auto* browse = new CButtonEx(box, UINT(browseId), QStringLiteral("浏览..."));
        row->addWidget(edit);
        row->addWidget(browse);
        layout->addWidget(box);
    };
    group(QStringLiteral("上颌"), ID_UPPER_PATH, ID_UPPER_BROWSE, m_upperEdit);
    group(QStringLiteral("下颌"), ID_LOWER_PATH, ID_LOWER_BROWSE, m_lowerEdit);
    auto* buttons = new QHBoxLayout;
    auto* ok = new CButtonEx(this, IDOK, QStringLiteral("导入"));
    auto* cancel = new CButtonEx(this, IDCANCEL, QStringLiteral("取消"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // IDOK goes to OnImport, which checks the paths before it ends the dialog.
    SetCommandHandler(ID_UPPER_BROWSE, [this] { OnBrowseUpper(); });
    SetCommandHandler(ID_LOWER_BROWSE, [this] { OnBrowseLower(); });
    SetCommandHandler(IDOK, [this] { OnImport(); });
    SetCommandHandler(IDCANCEL, [this] { EndDialog(IDCANCEL); });
}

void CFileImportDlg::SetExistingPaths(const std::string& upper, const std::string& lower)
{
    // Only the jaw not being imported takes a path: importing the upper jaw keeps the case's lower
    // scan, and importing the lower jaw keeps the upper one.
    if (m_mode == JAW_IMPORT_UPPER) m_lower = lower;
    if (m_mode == JAW_IMPORT_LOWER) m_upper = upper;
}

BOOL CFileImportDlg::OnInitDialog()
{
    ZtDialog::OnInitDialog();
    setWindowTitle(QStringLiteral("导入牙颌模型"));
    // Upper mode turns the lower browse button off and lower mode the upper one; any other mode
    // leaves both on.
    if (QWidget* b = GetDlgItem(ID_LOWER_BROWSE)) b->setEnabled(m_mode != JAW_IMPORT_UPPER);
    if (QWidget* b = GetDlgItem(ID_UPPER_BROWSE)) b->setEnabled(m_mode != JAW_IMPORT_LOWER);
    // The scan already in the case is shown, not chosen.
    m_upperEdit->setReadOnly(m_mode == JAW_IMPORT_LOWER);
    m_lowerEdit->setReadOnly(m_mode == JAW_IMPORT_UPPER);
    return TRUE;
}

void CFileImportDlg::DoDataExchange(bool save)
{
    // save true copies the fields into m_upper and m_lower; false writes the members back into the
    // fields.
    if (save)
    {
        m_upper = m_upperEdit->text().toStdString();
        m_lower = m_lowerEdit->text().toStdString();
    }
    else
    {
        m_upperEdit->setText(QString::fromStdString(m_upper));
        m_lowerEdit->setText(QString::fromStdString(m_lower));
    }
}

int CFileImportDlg::DoModal()
{
    // Test path: the dialog is created, the runner acts on it, and the dialog is destroyed before
    // the runner's result is returned.
    if (const auto& runner = ImportRunner())
    {
        Create(IDD, parentWidget());
        const int r = runner(*this);
        DestroyWindow();
        return r;
    }
    return ZtDialog::DoModal();
}

void CFileImportDlg::SetRunnerForTest(std::function<int(CFileImportDlg&)> runner) { ImportRunner() = std::move(runner); }

void CFileImportDlg::Browse(bool upper)
{
    // Browsing the jaw whose scan the case already has does nothing.
    if ((upper && m_mode == JAW_IMPORT_LOWER) || (!upper && m_mode == JAW_IMPORT_UPPER)) return;
    // The fields are read first, so text typed in the other field counts in the comparison and
    // survives the write-back below.
    UpdateData(TRUE);
    CFileOpenDlg dialog(true, ".stl", "", CFileOpenDlg::kOFN_HIDEREADONLY | CFileOpenDlg::kOFN_OVERWRITEPROMPT,
                        kStlFilter, nullptr);
    if (dialog.DoModal() != IDOK) return;
    const std::string chosen = dialog.GetPathName();
    // Choosing the file already set for the other jaw is refused with a warning and changes
    // nothing.
    if (chosen == (upper ? m_lower : m_upper))
    {
        ShowWarn(kMsgJawExistsNoReimport);
        return;
    }
    (upper ? m_upper : m_lower) = chosen;
    UpdateData(FALSE);
}

void CFileImportDlg::OnImport()
{
    UpdateData(TRUE);
    // Trimmed first, so surrounding spaces are not part of the checked path and a blank field
    // becomes empty.
    m_upper = Trimmed(m_upper);
    m_lower = Trimmed(m_lower);
    if (!ImportAccepts(m_mode, m_upper, m_lower))
    {
        ShowWarn(kMsgChooseStlToImport);
        return;
    }
    // A typed path is checked as the file dialog checks a chosen one: an
    // existing STL file (the import refuses one file for both jaws).
    const std::vector<std::string> pattern = ParseFilterPatterns(kStlFilter);
    for (const bool upper : {true, false})
    {
        const std::string& path = upper ? m_upper : m_lower;
        // Empty paths and the read-only field, which holds the case's own scan, are not checked.
        // The first bad path shows its error, takes the focus and keeps the dialog open.
        if (path.empty() || (upper ? m_upperEdit : m_lowerEdit)->isReadOnly()) continue;
        const FileNameCheck check = CheckOpenFileName(path, pattern.empty() ? std::string() : pattern.front());
        if (check != FileNameCheck::Accept)
        {
            ShowError(FileNameCheckMessage(check, path));
            (upper ? m_upperEdit : m_lowerEdit)->setFocus();
            return;
        }
    }
    EndDialog(IDOK);
}
