#pragma once
// The page host's rules that need no window: the server folder. The tool
// numbers and what the host looks up of a page are in ToolPageTable.h.
#include <string>

#include "ToolPageTable.h"

// The server folder for the case folders: the setting with one '/' appended
// when it does not end in one. An empty setting gives an empty path, never
// the root of the file system.
std::string ServerPathWithSeparator(const std::string& setting);

// The first XML file of a folder (by name, case-insensitive ".xml"), that is
// not hidden and not a folder; false (and `path` unchanged) when there is none.
bool FindFirstXmlFile(const std::string& folder, std::string& path);
