/*
 * Builds and runs the patient-information dialog over a ZtPatientInfo held by reference. The
 * constructor places fixed-position widgets and wires the save and close buttons. OnInitDialog
 * then fills those widgets from the record and lays out the three bite-photograph buttons, and
 * OnSave writes the widget values back. Two flags set in OnInitDialog, m_newRecord and
 * m_hasBirthday, decide what OnSave writes, so OnInitDialog must run before any save. The window
 * has no system frame, so paintEvent draws its caption strip and mousePressEvent lets that strip
 * drag it.
 */
#include "PatientInfoPage.h"

#include <algorithm>

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

#include "CButtonEx.h"
#include "CDigitalEdit.h"
#include "PatientRecord.h"
#include "ZtPatientInfo.h"
#include "ZtMessageBox.h"
#include "ZtResources.h"

ZT_IMPLEMENT_DYNAMIC(PatientInfoPage, CBaseDlg)

namespace {

// Placeholder image ids for photo slots without a readable picture; all three get the same SVG at
// the photo size.
constexpr UINT IDB_FRONT_PHOTO_MISSING = 722;
constexpr UINT IDB_LEFT_PHOTO_MISSING = 723;
constexpr UINT IDB_RIGHT_PHOTO_MISSING = 724;
constexpr int kWidth = 560;
constexpr int kHeight = 470;
// Size of every bite-photograph button and of the picture scaled into it.
const QSize kPhotoSize(150, 112);

// Returns a null image both for an empty photo and for bytes QImage cannot decode, so the caller
// keeps the placeholder in either case.
QImage Decode(const ZtPhoto& photo)
{
    if (photo.IsEmpty()) return {};
    return QImage::fromData(reinterpret_cast<const uchar*>(photo.bytes.data()), int(photo.bytes.size()));
}

// The label is only moved, keeps its text's natural size and is owned by the parent.
QLabel* Label(QWidget* parent, const char* text, int x, int y)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->move(x, y);
    return l;
}

}  // namespace

void RegisterPatientDialogResources()
{
    // Only ids not yet present are registered, so building the dialog again does not register them
    // twice.
    for (UINT id : {IDB_FRONT_PHOTO_MISSING, IDB_LEFT_PHOTO_MISSING, IDB_RIGHT_PHOTO_MISSING})
        if (!ZtImageRegistry::Find(id))
            ZtImageRegistry::Register(id, {":/ztcontrols/icons/bite_photo_missing.svg", false, kPhotoSize.width(),
                                           kPhotoSize.height()});
}

PatientInfoPage::PatientInfoPage(ZtPatientInfo& record, QWidget* parent) : CBaseDlg(IDD, parent), m_record(record)
{
    RegisterPatientDialogResources();
    // Frameless, so the caption and dragging come from paintEvent and mousePressEvent.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(kWidth, kHeight);
    Label(this, "病例号", 40, 60);
    m_number = new QLineEdit(this);
    ZtCtrl::SetId(m_number, ID_CASE_NUMBER);
    m_number->setGeometry(120, 56, 160, 24);
    Label(this, "阶段号", 300, 60);
    m_stage = new CDigitalEdit(this, ID_STAGE);
    m_stage->setGeometry(370, 56, 150, 24);
    Label(this, "姓名", 40, 100);
    m_name = new QLineEdit(this);
    ZtCtrl::SetId(m_name, ID_NAME);
    m_name->setGeometry(120, 96, 160, 24);
    Label(this, "性别", 300, 100);
    m_sex = new QComboBox(this);
    ZtCtrl::SetId(m_sex, ID_SEX);
    m_sex->setGeometry(370, 96, 150, 24);
    m_sex->setEnabled(false);  // read-only in the dialog's template
    Label(this, "生日", 40, 140);
    m_birthday = new QDateEdit(this);
    ZtCtrl::SetId(m_birthday, ID_BIRTHDAY);
    m_birthday->setGeometry(120, 136, 160, 24);
    m_birthday->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    // Today's date is only the picker's default; m_hasBirthday stays false unless OnInitDialog
    // parses a birthday from the record.
    m_birthday->setDate(QDate::currentDate());
    m_birthday->setEnabled(false);
    Label(this, "咬合像", 40, 262);
    const int ids[3] = {ID_LEFT_PHOTO, ID_FRONT_PHOTO, ID_RIGHT_PHOTO};
    for (int i = 0; i < 3; ++i)
    {
        // The buttons are only sized here; OnInitDialog positions them from the dialog's width.
        m_photos[i] = new CButtonEx(this, UINT(ids[i]));
        m_photos[i]->resize(kPhotoSize);
    }
    auto* save = new QPushButton(QStringLiteral("保存"), this);
    save->setGeometry(kWidth - 200, kHeight - 40, 80, 26);
    BindButton(save, ID_SAVE);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setGeometry(kWidth - 110, kHeight - 40, 80, 26);
    BindButton(close, IDCANCEL);
    SetCommandHandler(ID_SAVE, [this] { OnSave(); });
    SetCommandHandler(IDCANCEL, [this] { OnClose(); });
}

BOOL PatientInfoPage::OnInitDialog()
{
    CBaseDlg::OnInitDialog();
    setWindowTitle(QStringLiteral("患者信息"));
    m_name->setText(QString::fromStdString(m_record.GetName()));
    m_number->setText(QString::fromStdString(m_record.GetPatientNum()));
    // A record is read-only; a case without one is given one here.
    m_newRecord = m_record.GetPatientNum().empty();
    // Name and number can be typed only when the dialog makes the record.
    m_name->setEnabled(m_newRecord);
    m_number->setEnabled(m_newRecord);

    m_sex->addItem(QString::fromUtf8(kSexMale));
    m_sex->addItem(QString::fromUtf8(kSexFemale));
    // Both items are added before the index is set; OnSave maps the chosen index back through
    // SexOfIndex.
    m_sex->setCurrentIndex(SexIndex(m_record.GetSex()));

    // A record without a birthday shows the picker's own date but keeps none.
    if (const auto date = ParseBirthday(m_record.GetBirthDay()))
    {
        m_birthday->setDate(QDate(date->year, date->month, date->day));
        m_hasBirthday = true;
    }

    m_stage->SetDeltaAndRange(1, 4294967295.0, 1);
    m_stage->SetDotPlaces(0);
    // A new record with a period below 1 starts at 1 (period 0 shows 1); any other record shows
    // its own period.
    m_stage->SetInit(m_newRecord && m_record.GetPeriod() < 1 ? 1 : m_record.GetPeriod());
    m_stage->setEnabled(m_newRecord);
    if (m_newRecord) m_number->setFocus();

    const struct
    {
        int button;
        UINT placeholder;
        const ZtPhoto& photo;
        const char* tip;
    } photos[3] = {{0, IDB_LEFT_PHOTO_MISSING, m_record.GetPhoto(ZT_PHOTO_LEFT), "左侧咬合像"},
                   {1, IDB_FRONT_PHOTO_MISSING, m_record.GetPhoto(ZT_PHOTO_FRONT), "正中咬合像"},
                   {2, IDB_RIGHT_PHOTO_MISSING, m_record.GetPhoto(ZT_PHOTO_RIGHT), "右侧咬合像"}};
    // Each button shows its placeholder first; a decoded photo replaces it, scaled to kPhotoSize,
    // and the tooltip names the view.
    for (const auto& p : photos)
    {
        CButtonEx* b = m_photos[p.button];
        b->LoadImage(p.placeholder);
        const QImage picture = Decode(p.photo);
        if (!picture.isNull()) b->SetPicture(picture, kPhotoSize);
        b->SetToolTipText(QString::fromUtf8(p.tip));
    }
    // LayoutPhotoButtons gives the x positions of left, front and right for this width; all three
    // sit on row kPhotoRowY (290).
    const PhotoButtonRow row = LayoutPhotoButtons(width(), kPhotoSize.width());
    m_photos[0]->setGeometry(row.left, kPhotoRowY, kPhotoSize.width(), kPhotoSize.height());
    m_photos[1]->setGeometry(row.front, kPhotoRowY, kPhotoSize.width(), kPhotoSize.height());
    m_photos[2]->setGeometry(row.right, kPhotoRowY, kPhotoSize.width(), kPhotoSize.height());
    for (CButtonEx* b : m_photos) b->show();
    return TRUE;
}

void PatientInfoPage::OnSave()
{
    // The number is checked before anything is written, so a refused number leaves the record
    // untouched and the dialog open with focus on the number.
    if (m_newRecord)
    {
        std::string why;
        const auto number = NewCaseNumber(m_number->text().toStdString(), &why);
        if (!number)
        {
            ShowWarn(why);
            m_number->setFocus();
            return;
        }
        m_record.SetPatientNum(*number);
        m_record.SetName(m_name->text().trimmed().toStdString());
        // The stage is clamped into int range, e.g. 3000000000 becomes 2147483647 and 0 becomes 1.
        m_record.SetPeriod(int(std::clamp(m_stage->GetCurrentValue(), 1.0, 2147483647.0)));
        EndDialog(IDOK);
        return;
    }
    // For an existing record the fields are written back but the dialog stays open; only 关闭 ends
    // it, with IDCANCEL.
    m_record.SetName(m_name->text().toStdString());
    if (const auto sex = SexOfIndex(m_sex->currentIndex())) m_record.SetSex(*sex);
    // The birthday is written only when the record had one: the picker's own
    // date is no birthday.
    if (m_hasBirthday)
    {
        const QDate d = m_birthday->date();
        m_record.SetBirthDay(FormatBirthday({d.year(), d.month(), d.day()}));
    }
    m_record.SetPatientNum(m_number->text().toStdString());
    // The stage is written only when the record already had a period above 0, read as an integer
    // from the edit's text.
    if (m_record.GetPeriod() > 0) m_record.SetPeriod(std::atoi(m_stage->text().toStdString().c_str()));
}

void PatientInfoPage::OnClose() { EndDialog(IDCANCEL); }

void PatientInfoPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(247, 247, 247));
    // Caption strip of kCaptionHeight (35) pixels; the title is drawn in it, inset 14 pixels on
    // each side.
    p.fillRect(QRect(0, 0, width(), kCaptionHeight), QColor(0, 85, 140));
    p.setPen(Qt::white);
    QFont f = font();
    f.setPixelSize(15);
    p.setFont(f);
    p.drawText(QRect(14, 0, width() - 28, kCaptionHeight), Qt::AlignVCenter | Qt::AlignLeft, windowTitle());
    p.setPen(QColor(196, 200, 212));
    // Separator drawn 8 pixels above the photo row, at y 282.
    p.drawLine(20, kPhotoRowY - 8, width() - 20, kPhotoRowY - 8);
}

void PatientInfoPage::mousePressEvent(QMouseEvent* e)
{
    // The captionless dialog is dragged by its title strip.
    if (e->button() == Qt::LeftButton && e->position().y() < kCaptionHeight && windowHandle())
    {
        windowHandle()->startSystemMove();
        return;
    }
    CBaseDlg::mousePressEvent(e);
}
