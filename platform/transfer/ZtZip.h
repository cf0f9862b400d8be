#pragma once
// Zip reading on libzip. Entries are written only as plain files inside the
// folder the caller names: an entry name that is not one plain file name
// ("..", a separator, a drive, an absolute path) is never extracted.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct zip;

class ZtZip
{
public:
    ZtZip() = default;
    ~ZtZip() { CloseZipU(); }
    ZtZip(const ZtZip&) = delete;
    ZtZip& operator=(const ZtZip&) = delete;

    // Opens an archive for reading; encrypted entries are not supported, so
    // the password must be null. False when the file is no readable archive.
    bool OpenZip(const std::filesystem::path& path, const char* password = nullptr);
    bool IsOpen() const { return m_zip != nullptr; }
    // Index -1: the number of entries. Otherwise the entry's name goes to
    // `name` and 0 is returned; -1 for an index out of range.
    int GetZipItem(int index, std::string* name = nullptr) const;
    // Writes entry `index` to `target` (through a temporary file and rename).
    bool UnzipItem(int index, const std::filesystem::path& target, std::string* error = nullptr);
    void CloseZipU();

private:
    zip* m_zip = nullptr;
};

struct ZipExtractResult
{
    bool opened = false;
    std::vector<std::string> extracted;  // entry names written
    std::vector<std::string> refused;    // entry names that are not plain file names
    std::vector<std::string> skipped;    // plain names the caller did not accept
    std::vector<std::string> failed;     // entries that could not be written
};

// Extracts the file entries of the archive into `folder` under their entry
// names. Folder entries are passed over; unsafe names are refused; when
// `accept` is given, only the plain names it accepts are written (the others
// are skipped), so an archive can not put other files into the folder.
ZipExtractResult ExtractZipInto(const std::filesystem::path& zipFile, const std::filesystem::path& folder,
                                const std::function<bool(const std::string& name)>& accept = {});
