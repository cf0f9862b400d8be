/*
 * Answers version questions for each file kind from a fixed table per kind, with the oldest
 * version first. Only the case model kind has a table; any other kind gets an empty list, so its
 * lookups give "" or -1. Lookups by name or tag scan the table and return the first match.
 */
#include "ZtFileVersionMgr.h"

namespace {
const std::vector<ZtFileVersionMgr::Version> kCaseModelVersions = {
    {"2.0", 200},  // jaws, gums, dentitions, teeth, patient record
    {"3.0", 300},  // adds the view transform, tooth references, skull and attachments
};
const std::vector<ZtFileVersionMgr::Version> kNone;
}  // namespace

ZtFileVersionMgr& ZtFileVersionMgr::GetInstance()
{
    static ZtFileVersionMgr inst;
    return inst;
}

const std::vector<ZtFileVersionMgr::Version>& ZtFileVersionMgr::GetVersions(int kind) const
{
    return kind == ZT_FILE_CASE_MODEL ? kCaseModelVersions : kNone;
}

std::string ZtFileVersionMgr::GetLatestVersionName(int kind) const
{
    const auto& v = GetVersions(kind);
    // The last entry is the latest because each table is kept oldest first.
    return v.empty() ? std::string() : v.back().name;
}

int ZtFileVersionMgr::GetLatestVersionTag(int kind) const
{
    const auto& v = GetVersions(kind);
    return v.empty() ? -1 : v.back().tag;
}

int ZtFileVersionMgr::GetVersionTag(int kind, const std::string& name) const
{
    for (const auto& v : GetVersions(kind))
        if (v.name == name) return v.tag;
    return -1;
}

std::string ZtFileVersionMgr::GetVersionName(int kind, int tag) const
{
    for (const auto& v : GetVersions(kind))
        if (v.tag == tag) return v.name;
    return {};
}
