/*
 * A dialog that edits a patient record and exports it as the patient-record XML file. The
 * constructor builds the fields and buttons; OnInitDialog fills them from the initial record.
 * Fields turns the widgets back into a record, with sex and birthday converted by PatientRecord's
 * functions. OnOK checks the birthday, asks the chooser for a target path, writes the file, and
 * keeps the path in m_written only when the write succeeds.
 */
#include "CExportXMLDlg.h"

#include <cstdio>

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "CDigitalEdit.h"
#include "ZtMessageBox.h"

ZT_IMPLEMENT_DYNAMIC(CExportXMLDlg, CBaseDlg)

const char* const CExportXMLDlg::kMsgBadBirthday = "生日不是有效日期，请按 年/月/日 填写";
const char* const CExportXMLDlg::kMsgWriteFailed = "患者信息导出失败：%s";

CExportXMLDlg::CExportXMLDlg(const PatientRecordFields& initial, SavePathChooser choosePath, QWidget* parent)
    : CBaseDlg(IDD, parent), m_initial(initial), m_choosePath(std::move(choosePath))
{
    setWindowTitle(QStringLiteral("导出患者信息"));
    auto* form = new QFormLayout;
    m_number = new QLineEdit(this);
    ZtCtrl::SetId(m_number, ID_CASE_NUMBER);
    m_stage = new CDigitalEdit(this, ID_STAGE);
    m_name = new QLineEdit(this);
    ZtCtrl::SetId(m_name, ID_NAME);
    m_sex = new QComboBox(this);
    ZtCtrl::SetId(m_sex, ID_SEX);
    m_birthday = new QLineEdit(this);
    ZtCtrl::SetId(m_birthday, ID_BIRTHDAY);
    m_birthday->setPlaceholderText(QStringLiteral("年/月/日"));
    form->addRow(QStringLiteral("病例号"), m_number);
    form->addRow(QStringLiteral("阶段号"), m_stage);
    form->addRow(QStringLiteral("姓名"), m_name);
    form->addRow(QStringLiteral("性别"), m_sex);
    form->addRow(QStringLiteral("生日"), m_birthday);
    auto* ok = new QPushButton(QStringLiteral("导出"), this);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    BindButton(ok, IDOK);
    BindButton(close, IDCANCEL);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

BOOL CExportXMLDlg::OnInitDialog()
{
    CBaseDlg::OnInitDialog();
    m_number->setText(QString::fromStdString(m_initial.patientNumber));
    m_stage->SetDeltaAndRange(1, 4294967295.0, 0);
    m_stage->SetDotPlaces(0);
    m_stage->SetInit(m_initial.period);
    m_name->setText(QString::fromStdString(m_initial.name));
    // The list starts with an empty item, so every sex position is shifted by one. A sex SexIndex
    // does not know (-1) selects the empty item.
    m_sex->addItem(QString());
    m_sex->addItem(QString::fromUtf8(kSexMale));
    m_sex->addItem(QString::fromUtf8(kSexFemale));
    m_sex->setCurrentIndex(SexIndex(m_initial.sex) + 1);
    // A birthday the record keeps in another form is shown as year/month/day.
    const auto date = ParseBirthday(m_initial.birthday);
    m_birthday->setText(QString::fromStdString(date ? FormatBirthday(*date) : m_initial.birthday));
    return TRUE;
}

PatientRecordFields CExportXMLDlg::Fields() const
{
    PatientRecordFields f;
    f.patientNumber = m_number->text().trimmed().toStdString();
    f.period = int(m_stage->GetCurrentValue());
    f.name = m_name->text().trimmed().toStdString();
    // Undoing the shift, the empty item (0) becomes -1, SexOfIndex gives nothing, and the record
    // keeps an empty sex.
    f.sex = SexOfIndex(m_sex->currentIndex() - 1).value_or(std::string());
    const std::string birthday = m_birthday->text().trimmed().toStdString();
    const auto date = ParseBirthday(birthday);
    // A birthday that parses is stored as "yyyy/mm/dd", so "2001-3-4" is saved as "2001/03/04".
    // Any other text is kept as typed.
    f.birthday = date ? FormatBirthday(*date) : birthday;
    return f;
}

void CExportXMLDlg::OnOK()
{
    const std::string birthday = m_birthday->text().trimmed().toStdString();
    // An empty birthday may be exported; only text that names no real date stops the export.
    if (!birthday.empty() && !ParseBirthday(birthday))
    {
        ::ShowInfo(kMsgBadBirthday);  // how to write it: a hint, not an error
        m_birthday->setFocus();
        return;
    }
    const auto path = m_choosePath ? m_choosePath() : std::nullopt;
    // No chooser, a cancelled choice or an empty path keeps the dialog open without a message.
    if (!path || path->empty()) return;
    std::string error;
    if (!WritePatientXml(*path, Fields(), &error))
    {
        char text[4096];
        // The %s of the message receives "path: reason"; snprintf cuts off anything beyond the
        // buffer.
        std::snprintf(text, sizeof text, kMsgWriteFailed, (*path + ": " + error).c_str());
        ::ShowError(text);
        return;
    }
    // m_written is set only after a successful write, just before the dialog closes with IDOK.
    m_written = *path;
    EndDialog(IDOK);
}
