#pragma once
// Versions of the files the system writes. A version has a name ("3.0") and a
// numeric tag (300); a case model file names both in its first line,
// "ZTM V<name>(<tag>)". Every version ever written stays readable; only the
// latest is written unless a caller asks for an older one by name.
#include <string>
#include <vector>

enum ZtFileKind : int
{
    ZT_FILE_CASE_MODEL = 2,  // the case model file (.ztm)
};

class ZtFileVersionMgr
{
public:
    struct Version
    {
        std::string name;
        int tag;
    };

    static ZtFileVersionMgr& GetInstance();

    // Versions of a kind, oldest first; empty for an unknown kind.
    const std::vector<Version>& GetVersions(int kind) const;
    std::string GetLatestVersionName(int kind) const;
    int GetLatestVersionTag(int kind) const;
    // Tag of a version name; -1 when the kind has no such version.
    int GetVersionTag(int kind, const std::string& name) const;
    // Name of a tag; "" when unknown.
    std::string GetVersionName(int kind, int tag) const;
};
