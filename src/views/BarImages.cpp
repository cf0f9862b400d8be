#include "BarImages.h"

#include <string>

#include "ZtResources.h"

namespace {
// One table row: a picture number, the base name of its SVG file and the edge of its square frame.
struct Picture
{
    UINT id;
    // Base name only: RegisterBarImages adds the path prefix and the ".svg" suffix, so one name
    // can serve several rows at different sizes, as "tool_cut" does at 64 and at 48.
    const char* file;  // resources/icons/<file>.svg
    int size;          // frame edge in pixels
};

// Row order is the order of BarImageIds; if a number appeared in two rows, only the first would be
// registered, because of the Find check in RegisterBarImages.
const Picture kPictures[] = {
    {IDB_CAPTION_PATIENT_INFO, "caption_patient", 30},
    {IDB_CAPTION_OPEN, "caption_open", 30},
    {IDB_CAPTION_OPEN_FILE, "caption_open_file", 30},
    {IDB_CAPTION_IMPORT, "caption_import", 30},
    {IDB_CAPTION_SAVE, "caption_save", 30},
    {IDB_CAPTION_UPLOAD, "caption_upload", 30},
    {IDB_CAPTION_SETTINGS, "caption_settings", 30},
    {IDB_CAPTION_HELP, "caption_help", 30},
    {IDB_CAPTION_ABOUT, "caption_about", 30},
    {IDB_CAPTION_COLLAPSE, "caption_collapse", 30},
    {IDB_CAPTION_EXPAND, "caption_expand", 30},

    {IDB_VIEW_ZOOM_OUT, "view_zoom_out", 42},
    {IDB_VIEW_ZOOM_IN, "view_zoom_in", 42},
    {IDB_VIEW_FIT, "view_fit", 42},
    {IDB_VIEW_DIRECTIONS, "view_directions", 42},
    {IDB_VIEW_UPPER_JAW, "view_upper_jaw", 42},
    {IDB_VIEW_LOWER_JAW, "view_lower_jaw", 42},
    {IDB_VIEW_SPLIT, "view_split", 42},
    {IDB_VIEW_SINGLE, "view_single", 42},
    {IDB_VIEW_TOOTH_REFERENCE, "view_tooth_reference", 42},

    {IDB_DIR_TOP, "dir_top", 39},
    {IDB_DIR_BOTTOM, "dir_bottom", 39},
    {IDB_DIR_LEFT, "dir_left", 39},
    {IDB_DIR_RIGHT, "dir_right", 39},
    {IDB_DIR_FRONT, "dir_front", 39},
    {IDB_DIR_BACK, "dir_back", 39},
    {IDB_DIR_ORTHOGONAL, "dir_orthogonal", 39},

    {IDB_SCROLL_UP_64, "tool_scroll_up", 64},
    {IDB_SCROLL_UP_48, "tool_scroll_up", 48},
    {IDB_SCROLL_DOWN_64, "tool_scroll_down", 64},
    {IDB_SCROLL_DOWN_48, "tool_scroll_down", 48},
    {IDB_TOOLBOX_64, "tool_box", 64},
    {IDB_TOOLBOX_64_ACTIVE, "tool_box_active", 64},
    {IDB_TOOLBOX_48, "tool_box", 48},
    {IDB_TOOLBOX_48_ACTIVE, "tool_box_active", 48},
    {IDB_REFERENCE_64, "tool_reference", 64},
    {IDB_REFERENCE_64_ACTIVE, "tool_reference_active", 64},
    {IDB_REFERENCE_48, "tool_reference", 48},
    {IDB_REFERENCE_48_ACTIVE, "tool_reference_active", 48},
    {IDB_CUT_64, "tool_cut", 64},
    {IDB_CUT_64_ACTIVE, "tool_cut_active", 64},
    {IDB_CUT_48, "tool_cut", 48},
    {IDB_CUT_48_ACTIVE, "tool_cut_active", 48},
    {IDB_BITE_64, "tool_bite", 64},
    {IDB_BITE_64_ACTIVE, "tool_bite_active", 64},
    {IDB_BITE_48, "tool_bite", 48},
    {IDB_BITE_48_ACTIVE, "tool_bite_active", 48},
    {IDB_AXIS_64, "tool_axis", 64},
    {IDB_AXIS_64_ACTIVE, "tool_axis_active", 64},
    {IDB_AXIS_48, "tool_axis", 48},
    {IDB_AXIS_48_ACTIVE, "tool_axis_active", 48},
    {IDB_ROOT_64, "tool_root", 64},
    {IDB_ROOT_64_ACTIVE, "tool_root_active", 64},
    {IDB_ROOT_48, "tool_root", 48},
    {IDB_ROOT_48_ACTIVE, "tool_root_active", 48},
    {IDB_GUM_64, "tool_gum", 64},
    {IDB_GUM_64_ACTIVE, "tool_gum_active", 64},
    {IDB_GUM_48, "tool_gum", 48},
    {IDB_GUM_48_ACTIVE, "tool_gum_active", 48},
    {IDB_COLLISION_64, "tool_collision", 64},
    {IDB_COLLISION_64_ACTIVE, "tool_collision_active", 64},
    {IDB_COLLISION_48, "tool_collision", 48},
    {IDB_COLLISION_48_ACTIVE, "tool_collision_active", 48},
    {IDB_REPAIR_64, "tool_repair", 64},
    {IDB_REPAIR_64_ACTIVE, "tool_repair_active", 64},
    {IDB_REPAIR_48, "tool_repair", 48},
    {IDB_REPAIR_48_ACTIVE, "tool_repair_active", 48},

    {IDB_BOX_MESH_DOCTOR, "box_mesh_doctor", 48},
    {IDB_BOX_TRIM, "box_trim", 48},
    {IDB_BOX_SIMPLIFY, "box_simplify", 48},
    {IDB_BOX_JAW_SPLIT, "box_jaw_split", 48},
    {IDB_BOX_FILL_HOLE, "box_fill_hole", 48},
    {IDB_BOX_SMOOTH, "box_smooth", 48},
    {IDB_BOX_CARVE, "box_carve", 48},
    {IDB_BOX_SKULL, "box_skull", 48},
    {IDB_BOX_ALIGNMENT, "box_alignment", 48},
};
}  // namespace

void RegisterBarImages()
{
    for (const Picture& p : kPictures)
    {
        // A number already known to the registry keeps its earlier picture, whether it came from
        // an earlier call or from elsewhere; this makes the function idempotent.
        if (ZtImageRegistry::Find(p.id)) continue;
        // Example: the row {IDB_CUT_48, "tool_cut", 48} registers
        // ":/ztcontrols/icons/tool_cut.svg" at 48 x 48 under IDB_CUT_48.
        ZtImageRegistry::Register(p.id, {std::string(":/ztcontrols/icons/") + p.file + ".svg", false, p.size, p.size});
    }
}

std::vector<UINT> BarImageIds()
{
    std::vector<UINT> ids;
    // One number per row, in table order, whether or not RegisterBarImages has run; duplicate
    // numbers would not be removed.
    for (const Picture& p : kPictures) ids.push_back(p.id);
    return ids;
}
