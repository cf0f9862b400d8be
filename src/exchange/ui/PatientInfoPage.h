#pragma once
// The patient-information dialog: the open case's patient record (case
// number, stage, name, sex, birthday and the three bite photographs), shown
// read-only; "保存" writes the values shown back into the record, "关闭"
// leaves it as it was. A case without a record (made from imported scans)
// is given one here: the case number, name and stage can then be typed, and
// "保存" makes the record (a case number that could not name the case's
// files is refused) and closes the dialog with IDOK. The rules are
// PatientRecord's.
#include "CBaseDlg.h"

class CButtonEx;
class CDigitalEdit;
class QComboBox;
class QDateEdit;
class QLineEdit;
class ZtPatientInfo;

class PatientInfoPage : public CBaseDlg
{
    ZT_DECLARE_DYNAMIC(PatientInfoPage)

public:
    static constexpr UINT IDD = 720;
    static constexpr int ID_CASE_NUMBER = 1365;
    static constexpr int ID_STAGE = 1368;
    static constexpr int ID_NAME = 1325;
    static constexpr int ID_SEX = 1371;
    static constexpr int ID_BIRTHDAY = 1372;
    static constexpr int ID_LEFT_PHOTO = 1356;
    static constexpr int ID_FRONT_PHOTO = 1353;
    static constexpr int ID_RIGHT_PHOTO = 1357;
    static constexpr int ID_SAVE = 1402;
    static constexpr int kCaptionHeight = 35;
    static constexpr int kPhotoRowY = 290;

    // The record shown is the one given (the open case's).
    PatientInfoPage(ZtPatientInfo& record, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnSave();
    void OnClose();
    // Whether the date picker shows a birthday of the record.
    bool HasBirthday() const { return m_hasBirthday; }
    // Whether the dialog makes the case's record (the case had none).
    bool IsNewRecord() const { return m_newRecord; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    ZtPatientInfo& m_record;
    QLineEdit* m_number = nullptr;
    CDigitalEdit* m_stage = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_sex = nullptr;
    QDateEdit* m_birthday = nullptr;
    CButtonEx* m_photos[3] = {nullptr, nullptr, nullptr};
    bool m_hasBirthday = false;
    bool m_newRecord = false;
};

// Registers the pictures of the bite-photograph buttons and the dialogs'
// close button (once).
void RegisterPatientDialogResources();
