// The main window's own dialogs: the settings, the patient information and
// the patient-record XML export.
#include "COptionDlg.h"
#include "CExportXMLDlg.h"
#include "CFileOpenDlg.h"
#include "CVarnelloDlg.h"
#include "PatientInfoPage.h"

// Opens the main window's modal dialogs: the settings, the patient information on the open model's
// record, a patient record asked for by the case files, and the XML export of the patient's
// fields.
void CVarnelloDlg::ShowSettingsDialog()
{
    COptionDlg dialog(this);
    dialog.DoModal();
}

void CVarnelloDlg::ShowPatientInfo()
{
    PatientInfoPage dialog(m_model.GetPatientInfo(), this);
    dialog.DoModal();
}

bool CVarnelloDlg::CaseBoxes::AskPatientRecord(ZtPatientInfo& record)
{
    bool given = false;
    // Shown through m_uiCalls.Run like the other CaseBoxes questions; given is true only on OK
    // with a patient number filled in.
    owner.m_uiCalls.Run([&] {
        PatientInfoPage dialog(record, &owner);
        given = dialog.DoModal() == IDOK && !record.GetPatientNum().empty();
    });
    return given;
}

void CVarnelloDlg::OnExportPatientXml()
{
    const ZtPatientInfo& p = m_model.GetPatientInfo();
    const PatientRecordFields fields{p.GetPatientNum(), p.GetName(), p.GetSex(), p.GetBirthDay(), p.GetPeriod()};
    // The export dialog gets its file name from here: nullopt when the save dialog is cancelled or
    // gives no path.
    CExportXMLDlg dialog(fields, [this]() -> std::optional<std::string> {
        CFileOpenDlg save(false, ".XML", "", CFileOpenDlg::kOFN_HIDEREADONLY | CFileOpenDlg::kOFN_OVERWRITEPROMPT,
                          "XML File(*.XML)|*.XML||", this);
        if (save.DoModal() != IDOK || save.GetPathName().empty()) return std::nullopt;
        return save.GetPathName();
    }, this);
    dialog.DoModal();
}
