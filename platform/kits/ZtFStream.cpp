/*
 * Wraps a std::ifstream so that text and binary readers share one input file. Open resets the
 * stream and maps kBinary onto the open mode, ignoring the share argument. The number readers skip
 * white space, ',' and ';' before each extraction.
 */
#include "ZtFStream.h"

#include <cctype>
#include <limits>

bool ZtFStream::Open(const std::filesystem::path& path, int mode, int)
{
    // Close and then clear, so that a stream that failed before opens again with no stale error
    // bits.
    m_in.close();
    m_in.clear();
    std::ios::openmode m = std::ios::in;
    if (mode & kBinary) m |= std::ios::binary;
    m_in.open(path, m);
    return m_in.is_open();
}

bool ZtFStream::Read(char* buffer, std::streamsize count)
{
    if (!m_in.is_open() || count < 0) return false;
    m_in.read(buffer, count);
    // A short count means the file ended early: asking for 10 bytes with 4 left gives false.
    return m_in.gcount() == count && !m_in.fail();
}

void ZtFStream::Ignore(std::streamsize count, int delim)
{
    if (delim < 0)
        m_in.ignore(count);
    else
        m_in.ignore(count, std::char_traits<char>::to_int_type(char(delim)));
}

std::streamoff ZtFStream::Tellg() { return m_in.tellg(); }

bool ZtFStream::Seekg(std::streamoff pos)
{
    // Clearing first keeps a set eofbit from making the seek fail.
    m_in.clear();
    m_in.seekg(pos);
    return !m_in.fail();
}

std::streamoff ZtFStream::Size()
{
    if (!m_in.is_open()) return -1;
    const auto here = m_in.tellg();
    m_in.seekg(0, std::ios::end);
    const auto end = m_in.tellg();
    // Restores the read position, so Size can be called in the middle of a read.
    m_in.seekg(here);
    return end;
}

void ZtFStream::SkipSeparators()
{
    for (;;) {
        const int c = m_in.peek();
        if (c == std::char_traits<char>::eof()) return;
        if (std::isspace(c) || c == ',' || c == ';')
            m_in.get();
        else
            return;
    }
}

bool ZtFStream::ReadNumber(double& v)
{
    SkipSeparators();
    m_in >> v;
    return !m_in.fail();
}

bool ZtFStream::ReadNumber(int& v)
{
    SkipSeparators();
    m_in >> v;
    return !m_in.fail();
}

bool ZtFStream::ReadLine(std::string& line)
{
    if (!std::getline(m_in, line)) return false;
    // Drops the '\r' of a CRLF line end, so "1,2\r\n" reads as "1,2".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}
