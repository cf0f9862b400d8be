#pragma once
// Small helpers the tool pages share to lay out their controls in the page
// body: a caption beside a numeric edit, set up with its decimals, step,
// range and first value.
#include "ZtWaitCursor.h"
#include <QApplication>
#include <QGridLayout>
#include <QLabel>

#include "CDigitalEdit.h"

// Step, maximum, minimum in the order of CDigitalEdit::SetDeltaAndRange.
struct DigitalEditSpec
{
    int places;
    double step, maximum, minimum;
    double init;
};

inline CDigitalEdit* AddDigitalEditRow(QGridLayout* grid, int row, const QString& caption, UINT id,
                                       const DigitalEditSpec& spec)
{
    auto* label = new QLabel(caption);
    auto* edit = new CDigitalEdit(nullptr, id);
    edit->SetDotPlaces(spec.places);
    edit->SetDeltaAndRange(spec.step, spec.maximum, spec.minimum);
    edit->SetInit(spec.init);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}
