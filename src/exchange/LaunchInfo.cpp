/*
 * Parses the web launch string into LaunchInfo's fields and provides the text helpers it uses.
 * Parse turns slashes into backslashes, reads the scheme before the first backslash into
 * productKind, and splits the rest into key=value pairs on '&'. Values with control characters are
 * skipped, and known keys among them are recorded in m_refusedKeys. patientname is URL-decoded and
 * passed through Utf8ToAnsi. GetPeriodNumber reads a number from picPhase, and SetBaseDir stores
 * the download folder and creates it.
 */
#include "LaunchInfo.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "ExchangeUi.h"
#include "ZtFileUtil.h"
#include "ZtLogger.h"

namespace fs = std::filesystem;

// Returns the byte offset after `characters` UTF-8 characters, skipping continuation bytes; e.g. 2
// over "a" + a three-byte character + "b" gives 4. It stops at the text's end.
std::size_t Utf8Offset(const std::string& text, std::size_t characters)
{
    std::size_t i = 0;
    while (characters > 0 && i < text.size()) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        --characters;
    }
    return i;
}

// strtoll reads leading digits, so "12ab" gives 12 and "" gives 0; results outside int are clamped
// to INT_MIN or INT_MAX.
int ToInt(const std::string& text)
{
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

// Bytes from 0x80 up are not counted, so UTF-8 text passes.
bool HasControlCharacter(const std::string& text)
{
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return true;
    }
    return false;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return -1;
}

// '+' becomes a space, and a '%' followed by two digits that HexDigitValue accepts becomes one
// byte; any other '%' is copied as it stands.
std::string UrlDecode(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
                   HexDigitValue(text[i + 2]) >= 0) {
            out += char((HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2])) % 256);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Copies each well-formed UTF-8 sequence unchanged and puts kReplacement in place of each byte
// that starts none, then moves on one byte; e.g. "A" followed by a lone 0xC3 gives "A" plus
// kReplacement.
std::string Utf8ToAnsi(const char* text)
{
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const std::size_t n = std::strlen(text);
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        std::size_t len = 0;
        unsigned cp = 0;
        if (c < 0x80) {
            len = 1;
            cp = c;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        }
        // A lead byte outside the accepted ranges leaves len at 0, and a sequence cut off by the
        // end of the text fails here.
        bool ok = len > 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // No over-long forms, surrogates or values past U+10FFFF.
        if (ok && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                   (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (ok) {
            out.append(text + i, len);
            i += len;
        } else {
            out += kReplacement;
            ++i;
        }
    }
    return out;
}

// Creation errors are only logged; the result is true either way, so callers cannot tell failure
// from success.
bool MakeDirs(const std::string& path)
{
    std::error_code ec;
    if (!path.empty()) fs::create_directories(fs::path(path), ec);
    if (ec) ZT_LOG_WARN(ztlog::Morvik(), "cannot create the folder " << path << ": " << ec.message());
    return true;
}

std::string& LaunchInfo::ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // An empty `from` would match everywhere, so the text is returned unchanged.
    if (from.empty()) return text;
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Scanning resumes past the inserted text, so a replacement that contains `from`, such as
        // "\\" to "\\\\", is not rescanned.
        pos += to.size();
    }
    return text;
}

void LaunchInfo::Parse(std::string launch)
{
    if (launch.empty()) return;
    // After both replacements "web:\x2F\x2FID=5&phase=A" becomes "web:\\\\ID=5&phase=A"; the
    // scheme is "web" and the pairs start two characters past the first backslash.
    ReplaceAll(launch, "\\", "\\\\");
    ReplaceAll(launch, "/", "\\");
    const std::size_t first = launch.find('\\');
    if (first == std::string::npos) return;

    std::string scheme = launch.substr(0, first);
    if (!scheme.empty()) scheme.pop_back();  // the colon
    for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
    // Only four scheme names set productKind, to 1 to 4; any other scheme leaves it unchanged.
    if (scheme == "webvarnello")
        productKind = 1;
    else if (scheme == "webhollin")
        productKind = 2;
    else if (scheme == "webdunmere")
        productKind = 3;
    else if (scheme == "webravelin")
        productKind = 4;

    std::string rest = first + 2 <= launch.size() ? launch.substr(first + 2) : std::string();
    bool more = true;
    while (!rest.empty() && more) {
        const std::size_t amp = rest.find('&');
        more = amp != std::string::npos;
        const std::string pair = rest.substr(0, amp);
        rest = more ? rest.substr(amp + 1) : std::string();
        const std::size_t eq = pair.find('=');
        // A pair without '=' is skipped; a later duplicate key overwrites the earlier value.
        if (eq == std::string::npos) continue;
        const std::string key = pair.substr(0, eq);
        const std::string value = pair.substr(eq + 1);
        if (HasControlCharacter(value) ||
            (key == "patientname" && HasControlCharacter(Utf8ToAnsi(UrlDecode(value).c_str())))) {
            static const char* const kKnown[] = {
                "ID",         "operationstyle", "modelfile",      "schemefile", "phase",        "picfile",
                "phasenumber", "processid",     "opertionid",     "name",       "DesginBillNo", "BillNo",
                "Token",      "PrescriptionId", "StlUrl",         "DemandBillNo", "patientsex", "patientname",
                "patientbirday", "UserID"};
            const bool known = std::any_of(std::begin(kKnown), std::end(kKnown), [&](const char* k) { return key == k; });
            // Only known keys are reported, and each key once.
            if (known && std::find(m_refusedKeys.begin(), m_refusedKeys.end(), key) == m_refusedKeys.end())
                m_refusedKeys.push_back(key);
            continue;
        }

        if (key == "ID") ID = value;
        else if (key == "operationstyle") operationstyle = ToInt(value);
        else if (key == "modelfile") modelfile = value;
        else if (key == "schemefile") schemefile = value;
        else if (key == "phase") picPhase = phase = value;
        else if (key == "picfile") {
            // picfile keeps what follows the last backslash, and slashes were turned into
            // backslashes above; whichever of phase and picfile comes later sets picPhase.
            const std::size_t bs = value.rfind('\\');
            if (bs != std::string::npos) picPhase = value.substr(bs + 1);
        }
        else if (key == "phasenumber") phasenumber = value;
        else if (key == "processid") processid = value;
        else if (key == "opertionid") opertionid = value;
        else if (key == "name") name = value;
        else if (key == "DesginBillNo") DesginBillNo = value;
        else if (key == "BillNo") BillNo = value;
        else if (key == "Token") Token = value;
        else if (key == "PrescriptionId") PrescriptionId = ToInt(value);
        else if (key == "StlUrl") StlUrl = value;
        else if (key == "DemandBillNo") DemandBillNo = value;
        else if (key == "patientsex") {
            // "m" maps to one value; any other non-empty value maps to the other.
            if (!value.empty()) patientsex = value == "m" ? "男" : "女";
        }
        else if (key == "patientname") patientname = Utf8ToAnsi(UrlDecode(value).c_str());
        else if (key == "patientbirday") patientbirday = value;
        else if (key == "UserID") UserID = value;
    }
}

int LaunchInfo::GetPeriodNumber() const
{
    // The first four characters are skipped and the rest is read as a number, e.g. "ABCD12" gives
    // 12; a picPhase of four characters or fewer gives 0.
    const std::size_t start = Utf8Offset(picPhase, 4);
    if (start >= picPhase.size()) return 0;
    return ToInt(picPhase.substr(start));
}

void LaunchInfo::SetBaseDir(const std::string& folder)
{
    baseDir = folder;
    // A case number that is no plain folder name creates nothing here; the
    // downloads refuse it with a message.
    if (ID.empty())
        MakeDirs(baseDir);
    else if (ztfile::IsSafeOutsideName(ID))
        MakeDirs((fs::path(baseDir) / ID).string());
}
