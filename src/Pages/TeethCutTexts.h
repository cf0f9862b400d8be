#pragma once
// What the crown-cut page tells the user about the segmentation's results:
// the page's own texts, chosen by the status the segmentation library gives.
#include "SegStatus.h"

// The warning for a failed crown cut, followed by the teeth's numbers; empty
// for a status the page does not report (Done, and a line without seed or
// reference, which the check for teeth without a tooth reports instead).
const char* CutFailureMessage(ztseg::Status status);
// The error when the automatic extraction meets a tooth whose side points are
// not fixed, followed by the tooth's number.
const char* AutoCutFailureMessage();

// The question "完成" asks after a cut that left teeth uncut (under the cut's
// report): yes finishes the page with the teeth that were cut, no stays on it.
extern const char* const kAskFinishWithCutTeeth;
// Under the cut's report when the case is saved while the page is open.
extern const char* const kMsgSavedWithCutTeeth;
// The tip when the page opens with the lines kept for the case.
extern const char* const kMsgLinesRestored;
