#pragma once
// The envelope of a case model file:
//
//   "ZTM V<version name>(<tag>)@<stamp>\n"   first line, text
//   body                                 typed, length-prefixed blocks
//   trailer (16 bytes)                   "ZTE1", body length (u64), CRC-32 of the body (u32)
//
// A file whose trailer is missing, whose length disagrees or whose CRC does
// not match is refused, so a truncated or damaged case file never loads.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ztcase {

struct Envelope
{
    std::string versionName;
    int tag = 0;
    std::string body;
    // When the file was written, UTC, as the decimal digits yyyymmddhhmmssmmm:
    // newer files have greater numbers. Empty: the writer puts the current time.
    std::string stamp;
};

// The current time as a stamp.
std::string CurrentStamp();
// The first line for a version and a stamp (no "@" part when the stamp is empty).
std::string FirstLine(const std::string& versionName, int tag, const std::string& stamp = {});
// The stamp of a first line: the text after its first "@"; empty when none.
std::string ParseStamp(const std::string& firstLine);
// The version name of a first line: the text after its first 'V' and before its
// first '('; false when either is missing or they are out of order.
bool ParseVersionName(const std::string& firstLine, std::string& name);
// The tag of a first line: the number between the first '(' and the next ')'.
bool ParseVersionTag(const std::string& firstLine, int& tag);

// Writes the envelope through a temporary file and rename; false (old file
// kept) with `error` on failure.
bool WriteEnvelope(const std::filesystem::path& file, const Envelope& env, std::string* error);
// The same for a body given in pieces, in order (a body whose large arrays
// stay where they are): each stretch is summed as it is written, while its
// bytes are still in the processor's cache. The stamp is the current time.
// `before`, when given, is asked before each piece is written (then once
// with an empty piece, before the file replaces the old one): false stops
// the write, the old file kept (`error` left to the caller).
// `pieceCrcs`, when given, receives the CRC-32 of each piece on its own.
using PieceCheck = std::function<bool(std::string_view piece)>;
bool WriteEnvelope(const std::filesystem::path& file, const std::string& versionName, int tag,
                   const std::vector<std::string_view>& body, std::string* error, const PieceCheck& before = {},
                   std::vector<std::uint32_t>* pieceCrcs = nullptr);
// Reads and checks the envelope; false with `error` on any fault.
bool ReadEnvelope(const std::filesystem::path& file, Envelope& env, std::string* error);
// The same on bytes in memory.
bool ParseEnvelope(const std::string& bytes, Envelope& env, std::string* error);
// The same without copying the body: `body` points into `bytes`.
// With `crcToCheck`, the check sum is not made here: it receives the one the
// trailer gives, for the caller to check once it has read the body (summed
// as it is read, ztbin::CrcTrail); the body is untrusted until then.
bool ParseEnvelopeView(std::string_view bytes, std::string& versionName, int& tag, std::string_view& body,
                       std::string* error, std::uint32_t* crcToCheck = nullptr);
std::string SerializeEnvelope(const Envelope& env);

}  // namespace ztcase
