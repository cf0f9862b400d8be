#pragma once
// The pictures of the bars, the tool box and the view-direction panel, by
// image number, and their registration (SVG pictures of resources/icons).
#include <vector>

#include "ZtWinTypes.h"

// Caption bar (30-pixel buttons).
constexpr UINT IDB_CAPTION_PATIENT_INFO = 725;
constexpr UINT IDB_CAPTION_OPEN = 495;
constexpr UINT IDB_CAPTION_SAVE = 496;
constexpr UINT IDB_CAPTION_UPLOAD = 497;
constexpr UINT IDB_CAPTION_SETTINGS = 501;
constexpr UINT IDB_CAPTION_HELP = 669;
constexpr UINT IDB_CAPTION_ABOUT = 668;
constexpr UINT IDB_CAPTION_COLLAPSE = 543;
constexpr UINT IDB_CAPTION_EXPAND = 544;
// The two buttons the caption bar adds for local files: numbers of their own,
// clear of every other picture (the tooth chart's five sets take 730..857
// and 889..920).
constexpr UINT IDB_CAPTION_OPEN_FILE = 921;
constexpr UINT IDB_CAPTION_IMPORT = 922;

// View bar (42-pixel buttons).
constexpr UINT IDB_VIEW_ZOOM_OUT = 397;
constexpr UINT IDB_VIEW_ZOOM_IN = 392;
constexpr UINT IDB_VIEW_FIT = 393;
constexpr UINT IDB_VIEW_DIRECTIONS = 400;
constexpr UINT IDB_VIEW_UPPER_JAW = 489;
constexpr UINT IDB_VIEW_LOWER_JAW = 490;
constexpr UINT IDB_VIEW_SPLIT = 391;
constexpr UINT IDB_VIEW_SINGLE = 561;
constexpr UINT IDB_VIEW_TOOTH_REFERENCE = 718;

// View-direction panel (39-pixel buttons).
constexpr UINT IDB_DIR_TOP = 454;
constexpr UINT IDB_DIR_BOTTOM = 449;
constexpr UINT IDB_DIR_LEFT = 451;
constexpr UINT IDB_DIR_RIGHT = 453;
constexpr UINT IDB_DIR_FRONT = 450;
constexpr UINT IDB_DIR_BACK = 448;
constexpr UINT IDB_DIR_ORTHOGONAL = 452;

// Left tool bar: the 64-pixel and the 48-pixel skin, normal and active.
constexpr UINT IDB_SCROLL_UP_64 = 641, IDB_SCROLL_UP_48 = 640;
constexpr UINT IDB_SCROLL_DOWN_64 = 639, IDB_SCROLL_DOWN_48 = 638;
constexpr UINT IDB_TOOLBOX_64 = 711, IDB_TOOLBOX_64_ACTIVE = 712, IDB_TOOLBOX_48 = 716, IDB_TOOLBOX_48_ACTIVE = 717;
constexpr UINT IDB_REFERENCE_64 = 709, IDB_REFERENCE_64_ACTIVE = 710, IDB_REFERENCE_48 = 714,
               IDB_REFERENCE_48_ACTIVE = 715;
constexpr UINT IDB_CUT_64 = 619, IDB_CUT_64_ACTIVE = 621, IDB_CUT_48 = 618, IDB_CUT_48_ACTIVE = 620;
constexpr UINT IDB_BITE_64 = 611, IDB_BITE_64_ACTIVE = 613, IDB_BITE_48 = 610, IDB_BITE_48_ACTIVE = 612;
constexpr UINT IDB_AXIS_64 = 627, IDB_AXIS_64_ACTIVE = 629, IDB_AXIS_48 = 626, IDB_AXIS_48_ACTIVE = 628;
constexpr UINT IDB_ROOT_64 = 647, IDB_ROOT_64_ACTIVE = 649, IDB_ROOT_48 = 646, IDB_ROOT_48_ACTIVE = 648;
constexpr UINT IDB_GUM_64 = 643, IDB_GUM_64_ACTIVE = 645, IDB_GUM_48 = 642, IDB_GUM_48_ACTIVE = 644;
// The collision button's own pictures (numbers clear of the tooth chart's).
constexpr UINT IDB_COLLISION_64 = 923, IDB_COLLISION_64_ACTIVE = 924, IDB_COLLISION_48 = 925,
               IDB_COLLISION_48_ACTIVE = 926;

// The adjacent-surface repair button's pictures.
constexpr UINT IDB_REPAIR_64 = 927, IDB_REPAIR_64_ACTIVE = 928, IDB_REPAIR_48 = 929, IDB_REPAIR_48_ACTIVE = 930;

// Tool box (48-pixel buttons).
constexpr UINT IDB_BOX_MESH_DOCTOR = 884;
constexpr UINT IDB_BOX_TRIM = 880;
constexpr UINT IDB_BOX_SIMPLIFY = 875;
constexpr UINT IDB_BOX_JAW_SPLIT = 657;
constexpr UINT IDB_BOX_FILL_HOLE = 622;
constexpr UINT IDB_BOX_SMOOTH = 634;
constexpr UINT IDB_BOX_CARVE = 614;
constexpr UINT IDB_BOX_SKULL = 598;
constexpr UINT IDB_BOX_ALIGNMENT = 599;

// Registers every picture above (once; later calls change nothing).
void RegisterBarImages();
// The numbers of every picture above.
std::vector<UINT> BarImageIds();
