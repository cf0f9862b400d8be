/*
 * Gives the page scene the case's references and saved cut lines through the model, and implements
 * DetachedPageContext. That context owns the overlay objects added to it and deletes them, and
 * answers every picking call with empty values. It logs messages, answers questions no and runs
 * waiting work at once. It makes an autosave service lazily, and passes undo records to a stack
 * when it was given one.
 */
#include "ToolPageContext.h"

#include <algorithm>

#include "AutoSaveMgr.h"
#include "ZtAuxFrame.h"
#include "ZtAuxObjects.h"
#include "ZtLogger.h"
#include "ZtModel.h"
#include "ZtRenderStatus.h"
#include "ZtUndoStack.h"

// Returns nullptr while GetModel has no case, as it always does in the detached context.
ZtToothRefStore* PageScene::CaseReferences()
{
    ZtModel* model = GetModel();
    return model ? &model->GetReferences() : nullptr;
}

SavedCutLines* PageScene::CaseSavedCutLines()
{
    ZtModel* model = GetModel();
    return model ? &model->GetSavedCutLines() : nullptr;
}

DetachedPageContext::~DetachedPageContext()
{
    // Overlays still held are deleted with the context, as is an autosave service made by
    // AutoSave.
    for (ZtObject* o : m_overlays) delete o;
    delete m_autoSave;
}

// ---------------------------------------------------------------- scene and overlays

void DetachedPageContext::AddEntity(ZtObject* object)
{
    // An overlay object is kept until it is removed; an entity has no case to go to.
    if (dynamic_cast<ZtAuxObject*>(object) && std::find(m_overlays.begin(), m_overlays.end(), object) == m_overlays.end())
        m_overlays.push_back(object);
}

void DetachedPageContext::RemoveEntity(ZtObject* object)
{
    const auto at = std::find(m_overlays.begin(), m_overlays.end(), object);
    // An object never added, or already removed, is neither erased nor deleted.
    if (at == m_overlays.end()) return;
    m_overlays.erase(at);
    delete object;
}

void DetachedPageContext::ShowAuxObject(ZtObject* object, bool show)
{
    if (!object) return;
    // A frame gizmo has its own shown flag (1 or 0); any other object uses its plain visibility.
    if (auto* frame = dynamic_cast<ZtAuxFrame*>(object))
        frame->SetShown(show ? 1 : 0);
    else
        object->SetVisible(show);
}

// ---------------------------------------------------------------- picking

ZtPressPick DetachedPageContext::GetPressPick() { return {}; }

QPoint DetachedPageContext::MapModelPointToScreen(const ZtPoint&, bool* visible)
{
    // With no view, every model point is reported as not visible, at the point (0, 0).
    if (visible) *visible = false;
    return {};
}

// ---------------------------------------------------------------- messages and waiting

namespace {

const char* KindName(PageMessageKind kind)
{
    switch (kind) {
    case PageMessageKind::Info: return "information";
    case PageMessageKind::Warning: return "warning";
    case PageMessageKind::Error: return "error";
    case PageMessageKind::Plain: return "message";
    }
    // Reached only for a value outside the four kinds.
    return "message";
}

}  // namespace

void DetachedPageContext::Tell(PageMessageKind kind, const std::string& text)
{
    ZT_LOG_WARN(ztlog::Morvik(), "page without a main window, " << KindName(kind) << ": " << text);
}

bool DetachedPageContext::Ask(const std::string& text, PageQuestion)
{
    // Every question is answered no, so the page takes its no path.
    ZT_LOG_WARN(ztlog::Morvik(), "page without a main window, question answered no: " << text);
    return false;
}

bool DetachedPageContext::RunWaiting(const std::string&, const WaitingWork& work)
{
    // The cancel poll always answers false, so the work runs to its end here.
    return work([] { return false; });
}

AutoSaveMgr& DetachedPageContext::AutoSave()
{
    // Made on the first request and kept; the destructor deletes it.
    if (!m_autoSave) m_autoSave = new AutoSaveMgr;
    return *m_autoSave;
}

// ---------------------------------------------------------------- undo

void DetachedPageContext::AddUndoData(ZtUndoData* record)
{
    // Without a stack the record is deleted at once, so ownership always leaves the caller.
    if (m_undo)
        m_undo->Add(record);
    else
        delete record;
}

void DetachedPageContext::UndoNewest()
{
    if (m_undo) m_undo->UndoNewest();
}

void DetachedPageContext::ClearUndoData()
{
    // Only unsealed records are cleared; the sealed ones stay for the page's cancel.
    if (m_undo) m_undo->ClearUnsealed();
}
