/*
 * Keeps every user message in one table, built on first use, holding its name, number and delivery
 * kind. Names are looked up by number with a linear scan.
 */
#include "ZtWinMessages.h"

// #name turns each constant into its own spelling, so a table name always matches the identifier.
#define ZT_MSG(name, how) {#name, name, ZtMsgDelivery::how}

const std::vector<ZtUserMessageInfo>& GetUserMessageTable()
{
    static const std::vector<ZtUserMessageInfo> table = {
        ZT_MSG(WM_WAIT_FINISHED, Posted),
        ZT_MSG(WM_PAGE_FINISHED, Sent),
        ZT_MSG(WM_DELETE_ENTITY, Sent),
        ZT_MSG(WM_SHOW_JAW, Sent),
        ZT_MSG(WM_UPDATE_GUM_ITEM, Sent),
        ZT_MSG(WM_EDIT_ENTITY, Sent),
        ZT_MSG(WM_SELECT_ENTITY, Unused),
        ZT_MSG(WM_SORT_TEETH, Unused),
        ZT_MSG(WM_SET_TOOTH_FDI, Sent),
        ZT_MSG(WM_VIEW_COMMAND, Sent),
        ZT_MSG(WM_VIEW_DIRECTION, Sent),
        ZT_MSG(WM_OPEN_TOOL_PAGE, Sent),
        ZT_MSG(WM_TOGGLE_MODEL_TREE, Sent),
        ZT_MSG(WM_OPEN_RECENT_FILE, Posted),
        ZT_MSG(WM_OPEN_CASE, Posted),
        ZT_MSG(WM_IMPORT_STL, Posted),
        ZT_MSG(WM_ZOOM_AREA_DONE, Sent),
        ZT_MSG(WM_CAPTION_COMMAND, Sent),
        ZT_MSG(WM_TREE_PANEL_RESIZED, Sent),
        ZT_MSG(WM_PHOTO_VIEW_COMMAND, Sent),
        ZT_MSG(WM_LOAD_CASE, Posted),
        ZT_MSG(WM_RESTORE_ENTITY, Sent),
        ZT_MSG(WM_SHOW_OPTION_PAGE, Unused),
        ZT_MSG(WM_DIGITAL_EDIT_CHANGED, Sent),
    };
    return table;
}

#undef ZT_MSG

const char* UserMessageName(UINT number)
{
    for (const auto& m : GetUserMessageTable())
        if (m.number == number) return m.name;
    // A number with no table entry, such as a standard message, gives nullptr.
    return nullptr;
}
