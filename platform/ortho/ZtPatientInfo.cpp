/*
 * Loads photographs into the patient record's slots, names each slot's photo file and tells
 * whether any field of the record is set.
 */
#include "ZtPatientInfo.h"

#include "ZtFileUtil.h"

bool ZtPatientInfo::LoadPhoto(int slot, const std::filesystem::path& file)
{
    if (slot < 0 || slot >= ZT_PHOTO_COUNT) return false;
    auto bytes = ztfile::ReadWholeFile(file);
    // An empty file is refused like an unreadable one.
    if (!bytes || bytes->empty()) return false;
    m_photos[size_t(slot)] = ZtPhoto{file.string(), std::move(*bytes)};
    return true;
}

const char* ZtPatientInfo::PhotoFileName(int slot)
{
    static const char* names[ZT_PHOTO_COUNT] = {"Anterior.jpg", "Left.jpg", "Right.jpg", "Panoramic.jpg",
                                                "Cephalometric.jpg"};
    // A slot out of range gets an empty name.
    return slot >= 0 && slot < ZT_PHOTO_COUNT ? names[slot] : "";
}

bool ZtPatientInfo::HasData() const
{
    if (!m_number.empty() || !m_name.empty() || !m_sex.empty() || !m_birthday.empty() || m_period != 0) return true;
    // A photo counts only when it holds bytes; a path alone does not.
    for (const auto& p : m_photos)
        if (!p.IsEmpty()) return true;
    return false;
}
