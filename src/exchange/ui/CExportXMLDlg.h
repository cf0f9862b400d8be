#pragma once
// The patient-record XML export: asks for the fields of the patient record
// (prefilled from the open case's) and writes them as an XML file chosen in
// a save dialog. The case's own record is not changed.
#include <functional>
#include <optional>
#include <string>

#include "CBaseDlg.h"
#include "PatientRecord.h"

class CDigitalEdit;
class QComboBox;
class QLineEdit;

class CExportXMLDlg : public CBaseDlg
{
    ZT_DECLARE_DYNAMIC(CExportXMLDlg)

public:
    static constexpr UINT IDD = 723;
    static constexpr int ID_CASE_NUMBER = 1365;
    static constexpr int ID_STAGE = 1368;
    static constexpr int ID_NAME = 1325;
    static constexpr int ID_SEX = 1371;
    static constexpr int ID_BIRTHDAY = 1372;

    // Texts of the dialog.
    static const char* const kMsgBadBirthday;  // the birthday names no date
    static const char* const kMsgWriteFailed;  // "患者信息导出失败：%s"

    // The save path chooser: the chosen file, nothing when cancelled.
    using SavePathChooser = std::function<std::optional<std::string>()>;

    CExportXMLDlg(const PatientRecordFields& initial, SavePathChooser choosePath, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    // "导出": checks the fields, asks for the file and writes it; the dialog
    // ends when the file was written.
    void OnOK() override;
    PatientRecordFields Fields() const;
    // The file written by the last export (empty before).
    const std::string& WrittenFile() const { return m_written; }

private:
    PatientRecordFields m_initial;
    SavePathChooser m_choosePath;
    QLineEdit* m_number = nullptr;
    CDigitalEdit* m_stage = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_sex = nullptr;
    QLineEdit* m_birthday = nullptr;
    std::string m_written;
};
