#pragma once
// The program's resources by number: string-table texts, images and menus.
// The program registers them at start; the controls look them up when a page
// loads its title, a button loads its image or a menu is loaded. Safe from any
// thread.
#include <optional>
#include <string>
#include <vector>

#include "ZtWinTypes.h"

class ZtStringTable
{
public:
    static void Register(UINT id, const std::string& text);
    // The text of the id, or "" when it has none.
    static std::string Load(UINT id);
    static bool Has(UINT id);
    static void Clear();
};

// Where an image comes from. A strip holds four state frames side by side
// (normal, hot, pressed, disabled); a single picture (strip false) is drawn
// into four frames. The path is a file path or a Qt resource path (":/...");
// SVG and PNG are read. A frame size of 0 takes the picture's own size (a
// strip's frame is a quarter of its width).
struct ZtImageSource
{
    std::string path;
    bool strip = false;
    int frameWidth = 0;
    int frameHeight = 0;
};

class ZtImageRegistry
{
public:
    static void Register(UINT id, const ZtImageSource& source);
    static std::optional<ZtImageSource> Find(UINT id);
    static void Clear();
};

// One item of a menu resource: a command (id and text), a separator, or a
// pop-up with its own items.
struct ZtMenuItem
{
    UINT id = 0;
    std::string text;
    UINT flags = 0;  // MF_GRAYED, MF_CHECKED, MF_SEPARATOR, MF_POPUP
    std::vector<ZtMenuItem> items;

    bool IsSeparator() const { return (flags & MF_SEPARATOR) != 0; }
    bool IsPopup() const { return (flags & MF_POPUP) != 0; }

    static ZtMenuItem Command(UINT id, const std::string& text, UINT flags = 0) { return {id, text, flags, {}}; }
    static ZtMenuItem Separator() { return {0, {}, MF_SEPARATOR, {}}; }
    static ZtMenuItem Popup(const std::string& text, std::vector<ZtMenuItem> items)
    {
        return {0, text, MF_POPUP, std::move(items)};
    }
};

class ZtMenuResources
{
public:
    // A menu resource is a row of items, usually pop-ups (GetSubMenu picks one).
    static void Register(UINT menuId, const std::vector<ZtMenuItem>& items);
    static std::optional<std::vector<ZtMenuItem>> Find(UINT menuId);
    static void Clear();
};
