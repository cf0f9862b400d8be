#pragma once
// What every tool page does through the page table (ToolPageTable.h): the
// frame part of its OnInitDialog, its RevertAll, its GetNextPage and its
// PreTranslateMessage, each looked up by the page's class name, so that a
// page restates none of its row:
//
//   BOOL MyPage::OnInitDialog() { InitToolPage(*this, &m_entryJaws); ...own start-up...; return TRUE; }
//   void MyPage::RevertAll() { RevertToolPage(*this, &m_entryJaws); }
//   ZtRuntimeClass* MyPage::GetNextPage() const { return NextToolPage(*this); }
//   BOOL MyPage::PreTranslateMessage(MSG* msg) { return PreTranslateToolPage(*this, msg); }
//
// Pages whose row says RestoreSavedJaws keep a ZtEntryJaws member and pass
// it; the others pass nothing. Pages whose row says Own write their own
// RevertAll; those whose keys are Accelerators or PageSpecific their own
// PreTranslateMessage.
//
// Mesh edits of the pages: platform/ops (the operations), platform/meshedit
// (ZtMeshUndoData, ZtMeshPreview, ZtRefreshMesh).
#include <functional>

#include "ToolPageContext.h"
#include "ToolPageTable.h"
#include "ZtCarryReferences.h"
#include "ZtOpResult.h"
#include "ZtModelEntities.h"
#include "ZtWinTypes.h"

class ZtPage;
class ZtModel;
struct ZtRuntimeClass;
struct ZtMsg;

// The page's row; nullptr for a class that is not in the table.
const ToolPageRow* ToolPageRowOf(const ZtPage& page);

// The saved upper and lower jaw of a page that gives the jaws back on revert:
// copies taken when the page opens (both jaws made visible first, upper first).
struct ZtEntryJaws
{
    ZtJaw upper;
    ZtJaw lower;
    bool hasUpper = false;  // the case had that jaw when the page opened
    bool hasLower = false;
    ZtJawReferences upperReferences;  // their tooth references then
    ZtJawReferences lowerReferences;

    void Save(const ZtModel& model);
    // The upper and lower jaw of the model take the saved geometry, face
    // labels and tooth references (a jaw the case lacked or lacks is
    // skipped), each refreshed. Nothing else changes.
    void Restore(ZtModel& model) const;
};

// After an edit that carried a jaw's tooth references (ZtCarryJawEdit): one
// message when some reference lost points with the faces they were on, or
// went; nothing when every reference came through whole.
void ToolPageTellCarried(const ZtCarryReport& report);

// The frame part of OnInitDialog: the page base's initialisation, title and
// help from the table, and, when the row says RestoreSavedJaws, the entry
// jaws of the page's main window's case. Selection types are set by the page
// host when it opens the page. TRUE.
BOOL InitToolPage(ZtPage& page, ZtEntryJaws* entryJaws = nullptr);
// RevertAll as the row says: the page's Undo once per record, until the stack
// is empty, or the entry jaws given back (the undo stack is left alone).
void RevertToolPage(ZtPage& page, const ZtEntryJaws* entryJaws = nullptr);
// The run-time class of the row's next page, nullptr for none.
ZtRuntimeClass* NextToolPage(const ZtPage& page);
// The page context's AddEntity and RemoveEntity (ToolPageContext.h).
class ZtObject;
void ToolPageAddEntity(ZtPage& page, ZtObject* object);
void ToolPageRemoveEntity(ZtPage& page, ZtObject* object);
// The row's key handling: all keys or Enter and Escape straight to their
// control, else the page base's pre-translation.
BOOL PreTranslateToolPage(ZtPage& page, ZtMsg* msg);

// A page's work that can take longer than a moment (a mesh operation on a
// large jaw, CGAL's fill of a large hole): it runs on a worker; when it has
// not ended within a moment, the wait dialog shows with "取消", which asks it
// to stop (the work passes `cancelled` to its operations, which ask it
// between their steps). The user-interface thread waits, answering the
// dialog; the work must not touch what the view shows or the case model (it
// works on copies the page takes in after). False when the user cancelled.
class ZtWait;
bool ToolPageRunLong(ZtPage& page, const std::function<void(const ZtCancelCheck& cancelled)>& work);
// Called with the wait dialog before it shows (tests press its buttons).
void ToolPageSetWaitHookForTest(std::function<void(ZtWait&)> hook);

// The wait cursor while an object of this class lives (a page's long work).
class ToolPageWaitCursor
{
public:
    ToolPageWaitCursor();
    ~ToolPageWaitCursor();
    ToolPageWaitCursor(const ToolPageWaitCursor&) = delete;
    ToolPageWaitCursor& operator=(const ToolPageWaitCursor&) = delete;
};

// Puts every title and help text of the table into the string table.
void RegisterPageStrings();
