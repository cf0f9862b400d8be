#pragma once
// The patient record of a case: patient number (the case number), name, sex,
// birthday, treatment period and the five photographs of the phase. A
// photograph is kept as its file path and the encoded image bytes as read from
// the file; the user interface decodes them.
#include <array>
#include <filesystem>
#include <string>

struct ZtPhoto
{
    std::string path;   // where it was loaded from; empty when none
    std::string bytes;  // the encoded image (JPEG, PNG ...); empty when none

    bool IsEmpty() const { return bytes.empty(); }
    bool operator==(const ZtPhoto& o) const { return path == o.path && bytes == o.bytes; }
};

enum ZtPhotoSlot : int
{
    ZT_PHOTO_FRONT = 0,       // "Anterior.jpg"
    ZT_PHOTO_LEFT = 1,        // "Left.jpg"
    ZT_PHOTO_RIGHT = 2,       // "Right.jpg"
    ZT_PHOTO_PANORAMIC = 3,   // "Panoramic.jpg"
    ZT_PHOTO_CEPHALOMETRIC = 4,  // "Cephalometric.jpg"
    ZT_PHOTO_COUNT = 5,
};

class ZtPatientInfo
{
public:
    const std::string& GetPatientNum() const { return m_number; }
    void SetPatientNum(const std::string& n) { m_number = n; }
    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& n) { m_name = n; }
    const std::string& GetSex() const { return m_sex; }
    void SetSex(const std::string& s) { m_sex = s; }
    // "yyyy/mm/dd" as the launch record gives it.
    const std::string& GetBirthDay() const { return m_birthday; }
    void SetBirthDay(const std::string& b) { m_birthday = b; }
    int GetPeriod() const { return m_period; }
    void SetPeriod(int p) { m_period = p; }

    ZtPhoto& GetPhoto(int slot) { return m_photos[size_t(slot)]; }
    const ZtPhoto& GetPhoto(int slot) const { return m_photos[size_t(slot)]; }
    ZtPhoto& GetFront() { return m_photos[ZT_PHOTO_FRONT]; }
    ZtPhoto& GetLeft() { return m_photos[ZT_PHOTO_LEFT]; }
    ZtPhoto& GetRight() { return m_photos[ZT_PHOTO_RIGHT]; }
    ZtPhoto& GetPanoramicPhoto() { return m_photos[ZT_PHOTO_PANORAMIC]; }
    ZtPhoto& GetCephalometricPhoto() { return m_photos[ZT_PHOTO_CEPHALOMETRIC]; }
    // Reads a photograph file into a slot; false (slot unchanged) when it cannot be read.
    bool LoadPhoto(int slot, const std::filesystem::path& file);
    static const char* PhotoFileName(int slot);

    // A record with any field set.
    bool HasData() const;
    void Clear() { *this = ZtPatientInfo(); }

    bool operator==(const ZtPatientInfo& o) const
    {
        return m_number == o.m_number && m_name == o.m_name && m_sex == o.m_sex && m_birthday == o.m_birthday &&
               m_period == o.m_period && m_photos == o.m_photos;
    }

private:
    std::string m_number;
    std::string m_name;
    std::string m_sex;
    std::string m_birthday;
    int m_period = 0;
    std::array<ZtPhoto, ZT_PHOTO_COUNT> m_photos;
};
