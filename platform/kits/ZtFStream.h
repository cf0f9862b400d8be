#pragma once
// An input file stream. Text readers use the number extractors and Ignore;
// binary readers use Read. Paths are UTF-8.
#include <filesystem>
#include <fstream>
#include <string>

class ZtFStream
{
public:
    // Open-mode bits.
    static constexpr int kIn = 1;
    static constexpr int kBinary = 32;
    // Share flag of the callers ("deny none"); files are always shared here.
    static constexpr int kShareDenyNone = 64;

    ZtFStream() = default;
    ZtFStream(const std::filesystem::path& path, int mode = kIn, int share = kShareDenyNone) { Open(path, mode, share); }

    bool Open(const std::filesystem::path& path, int mode = kIn, int share = kShareDenyNone);
    bool IsOpen() const { return m_in.is_open(); }
    void Close() { m_in.close(); }

    // Reads exactly count bytes; false (and a failed stream) when fewer are left.
    bool Read(char* buffer, std::streamsize count);
    // Skips up to count characters, stopping after delim (-1: no delimiter).
    void Ignore(std::streamsize count = 1, int delim = -1);
    std::streamoff Tellg();
    bool Seekg(std::streamoff pos);
    bool Eof() const { return m_in.eof(); }
    bool Good() const { return m_in.good(); }
    // Size of the file in bytes, -1 when not open.
    std::streamoff Size();

    // Reads one number, skipping white space and the separators ',' and ';'.
    bool ReadNumber(double& v);
    bool ReadNumber(int& v);
    bool ReadLine(std::string& line);

    ZtFStream& operator>>(int& v) { ReadNumber(v); return *this; }
    ZtFStream& operator>>(double& v) { ReadNumber(v); return *this; }
    explicit operator bool() const { return !m_in.fail(); }

private:
    void SkipSeparators();
    std::ifstream m_in;
};
