/*
 * Wraps one libzip archive handle for reading. OpenZip replaces any open archive, GetZipItem
 * counts and names entries, UnzipItem streams one entry to a file, and CloseZipU discards the
 * handle. ExtractZipInto calls these in that order for a whole archive and sorts each entry name
 * into one result list.
 */
#include "ZtZip.h"

#include <zip.h>

#include "ZtFileUtil.h"

bool ZtZip::OpenZip(const std::filesystem::path& path, const char* password)
{
    CloseZipU();
    // The previous archive is already closed when a non-empty password makes the open fail.
    if (password && *password) return false;
    int err = 0;
    // libzip's error code in err is not reported; a failed open shows only as a null handle.
    m_zip = zip_open(path.c_str(), ZIP_RDONLY, &err);
    return m_zip != nullptr;
}

int ZtZip::GetZipItem(int index, std::string* name) const
{
    if (!m_zip) return -1;
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    if (index == -1) return int(count);
    if (index < 0 || index >= count) return -1;
    const char* n = zip_get_name(m_zip, zip_uint64_t(index), ZIP_FL_ENC_GUESS);
    if (!n) return -1;
    if (name) *name = n;
    return 0;
}

bool ZtZip::UnzipItem(int index, const std::filesystem::path& target, std::string* error)
{
    const auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!m_zip) return fail("no archive is open");
    zip_file_t* f = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!f) return fail(zip_strerror(m_zip));
    ztfile::AtomicFileWriter writer;
    bool ok = writer.Open(target);
    // Copying in 64 KiB chunks keeps memory use the same for any entry size.
    char buffer[64 * 1024];
    while (ok) {
        const zip_int64_t n = zip_fread(f, buffer, sizeof buffer);
        if (n < 0) {
            ok = false;
            if (error) *error = zip_file_strerror(f);
            break;
        }
        if (n == 0) break;
        ok = writer.Write(buffer, std::size_t(n));
    }
    zip_fclose(f);
    // Commit runs only after the whole entry was read and written without error. The writer's
    // message is used only when no read error was stored first.
    if (ok) ok = writer.Commit();
    if (!ok && error && error->empty()) *error = writer.Error();
    return ok;
}

void ZtZip::CloseZipU()
{
    // zip_discard closes the archive without writing anything back, which fits a handle opened
    // read-only.
    if (m_zip) zip_discard(m_zip);
    m_zip = nullptr;
}

ZipExtractResult ExtractZipInto(const std::filesystem::path& zipFile, const std::filesystem::path& folder,
                                const std::function<bool(const std::string& name)>& accept)
{
    ZipExtractResult result;
    ZtZip z;
    // An archive that cannot be opened gives opened false and four empty lists.
    if (!z.OpenZip(zipFile)) return result;
    result.opened = true;
    const int count = z.GetZipItem(-1);
    for (int i = 0; i < count; ++i) {
        std::string name;
        // An entry whose name cannot be read goes into no list.
        if (z.GetZipItem(i, &name) != 0) continue;
        if (!name.empty() && name.back() == '/') continue;  // a folder entry writes nothing
        // Names with no target are refused before accept is asked, so accept only sees names that
        // produced a path.
        const auto target = ztfile::JoinOutsideName(folder, name);
        if (!target) {
            result.refused.push_back(name);
            continue;
        }
        if (accept && !accept(name)) {
            result.skipped.push_back(name);
            continue;
        }
        if (z.UnzipItem(i, *target))
            result.extracted.push_back(name);
        else
            result.failed.push_back(name);
    }
    z.CloseZipU();
    return result;
}
