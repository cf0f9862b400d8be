/*
 * Moves settings between a page's controls and the ZtConfigMgr store. BoundSettings keeps the
 * store's items whose control number names a control in this page; Read turns each value into text
 * by its type and Fill puts that text into the control by its widget kind. Save goes the other
 * way, reading by widget kind and converting to the setting's type, and writes only values that
 * differ. OnInitDialog runs InitControls before Read, so ranges are in place when values arrive.
 */
#include "COptionPane.h"

#include <cmath>
#include <cstdlib>

#include <QAbstractButton>
#include <QLineEdit>

#include "CDigitalEdit.h"
#include "ZtConfigMgr.h"

ZT_IMPLEMENT_DYNAMIC(COptionPane, ZtDialog)

namespace {
// Empty text is false, the three spellings of "true" are true, and anything else is true when atof
// reads a nonzero number: "1" and "2.5" are true, "0", "false" and "yes" are false.
bool TextIsTrue(const std::string& t)
{
    if (t.empty()) return false;
    if (t == "true" || t == "TRUE" || t == "True") return true;
    return std::atof(t.c_str()) != 0.0;
}
}  // namespace

COptionPane::COptionPane(UINT templateId, QWidget* parent) : ZtDialog(templateId, parent) { SetChildDialog(true); }

std::vector<int> COptionPane::BoundSettings() const
{
    std::vector<int> ids;
    auto& store = ZtConfigMgr::GetInstance();
    for (int id : store.GetItemIds())
    {
        const ConfigurationItem item = store.GetItem(id);
        // A negative control number leaves a setting unbound; a setting whose control is on
        // another page is skipped too.
        if (item.control >= 0 && GetDlgItem(item.control)) ids.push_back(id);
    }
    return ids;
}

// Fills the control of a setting from a value text of the setting's type.
void COptionPane::Fill(int settingId, const std::string& text)
{
    const ConfigurationItem item = ZtConfigMgr::GetInstance().GetItem(settingId);
    QWidget* w = GetDlgItem(item.control);
    // CDigitalEdit is tried before QLineEdit, so if it is a line edit too it still gets its value
    // through SetInit; a control of any other kind is left unchanged.
    if (auto* b = dynamic_cast<QAbstractButton*>(w))
        b->setChecked(TextIsTrue(text));
    else if (auto* d = dynamic_cast<CDigitalEdit*>(w))
        d->SetInit(std::atof(text.c_str()));
    else if (auto* e = dynamic_cast<QLineEdit*>(w))
        e->setText(QString::fromStdString(text));
}

void COptionPane::Read()
{
    auto& store = ZtConfigMgr::GetInstance();
    for (int id : BoundSettings())
    {
        const ConfigurationItem item = store.GetItem(id);
        switch (item.type)
        {
        // "1" and "0" are texts TextIsTrue reads back, so a check button gets the right state.
        case CFG_TYPE_BOOL: Fill(id, store.GetBoolValue(id) ? "1" : "0"); break;
        case CFG_TYPE_INT: Fill(id, std::to_string(store.GetIntValue(id))); break;
        case CFG_TYPE_DOUBLE:
        {
            char buf[64];
            // Seventeen significant digits let the value survive the trip through text: 0.1 prints
            // as 0.10000000000000001 and atof gives back the same double.
            std::snprintf(buf, sizeof buf, "%.17g", store.GetDoubleValue(id));
            Fill(id, buf);
            break;
        }
        default: Fill(id, store.GetStringValue(id)); break;
        }
    }
}

void COptionPane::Save()
{
    // Only values that differ from the ones in force are stored: each store
    // writes the settings file.
    auto& store = ZtConfigMgr::GetInstance();
    // The comparisons skip store writes for unchanged values.
    const auto setBool = [&](int id, bool v) {
        if (store.GetBoolValue(id) != v) store.SetBoolValue(id, v);
    };
    const auto setInt = [&](int id, int v) {
        if (store.GetIntValue(id) != v) store.SetIntValue(id, v);
    };
    const auto setDouble = [&](int id, double v) {
        if (store.GetDoubleValue(id) != v) store.SetDoubleValue(id, v);
    };
    const auto setString = [&](int id, const std::string& v) {
        if (store.GetStringValue(id) != v) store.SetStringValue(id, v);
    };
    for (int id : BoundSettings())
    {
        const ConfigurationItem item = store.GetItem(id);
        QWidget* w = GetDlgItem(item.control);
        if (auto* b = dynamic_cast<QAbstractButton*>(w))
        {
            // A check button bound to a non-boolean setting stores 1 or 0 as an integer.
            if (item.type == CFG_TYPE_BOOL)
                setBool(id, b->isChecked());
            else
                setInt(id, b->isChecked() ? 1 : 0);
        }
        else if (auto* d = dynamic_cast<CDigitalEdit*>(w))
        {
            const double v = d->GetCurrentValue();
            // lround rounds halves away from zero: 2.5 stores 3, -2.5 stores -3.
            if (item.type == CFG_TYPE_INT)
                setInt(id, int(std::lround(v)));
            else if (item.type == CFG_TYPE_DOUBLE)
                setDouble(id, v);
            else
                setString(id, d->text().toStdString());
        }
        else if (auto* e = dynamic_cast<QLineEdit*>(w))
        {
            const std::string text = e->text().toStdString();
            switch (item.type)
            {
            // atoi reads leading digits and gives 0 for text without them: "12abc" stores 12,
            // "abc" stores 0.
            case CFG_TYPE_INT: setInt(id, std::atoi(text.c_str())); break;
            case CFG_TYPE_DOUBLE: setDouble(id, std::atof(text.c_str())); break;
            case CFG_TYPE_BOOL: setBool(id, TextIsTrue(text)); break;
            default: setString(id, text); break;
            }
        }
    }
}

void COptionPane::Apply() { Save(); }

void COptionPane::Reset()
{
    auto& store = ZtConfigMgr::GetInstance();
    // Defaults are texts, so Fill reads them as it reads Read's texts; the store is not touched.
    for (int id : BoundSettings()) Fill(id, store.GetItem(id).defaultValue);
}

BOOL COptionPane::OnInitDialog()
{
    // The base initialisation runs first, then ranges, then values.
    ZtDialog::OnInitDialog();
    InitControls();
    Read();
    return TRUE;
}
