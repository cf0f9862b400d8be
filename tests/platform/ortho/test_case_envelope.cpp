/*
 * Exercises the case-file envelope: a first line of the form "ZTM V<name>(<tag>)", optionally
 * followed by "@" and a stamp, then the body bytes. The line parsers are tested alone, then a
 * whole envelope is written to a file, read back, and handed to ParseEnvelope truncated and
 * bit-flipped, which must refuse each damaged copy.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "ZtCaseFileContainer.h"
#include "ZtFileUtil.h"

TEST(CaseEnvelope, VersionLineTable)
{
    // nameOk is the expected result of ParseVersionName, and name is the text it must yield when
    // that result is true.
    struct Row
    {
        const char* line;
        bool nameOk;
        const char* name;
    } rows[] = {
        {"ZTM V3.0(300)", true, "3.0"},
        {"ZTM V2.0(200)", true, "2.0"},
        {"ZTM 3.0(300)", false, ""},   // no V
        {"ZTM V3.0", false, ""},       // no (
        {"(300) ZTM V3", false, ""},   // ( before V
        {"", false, ""},
    };
    for (const auto& r : rows) {
        std::string name;
        EXPECT_EQ(ztcase::ParseVersionName(r.line, name), r.nameOk) << r.line;
        if (r.nameOk) {
            EXPECT_EQ(name, r.name);
        }
    }
    // The tag is read from between the parentheses; a non-digit inside them refuses it.
    int tag = 0;
    EXPECT_TRUE(ztcase::ParseVersionTag("ZTM V3.0(300)", tag));
    EXPECT_EQ(tag, 300);
    EXPECT_FALSE(ztcase::ParseVersionTag("ZTM V3.0(30x)", tag));
}

TEST(CaseEnvelope, RoundTripAndEveryDamageIsRefused)
{
    TempDir dir;
    // The string is built with an explicit length of 16, so the embedded zero byte stays part of
    // the body.
    ztcase::Envelope env{"3.0", 300, std::string("\x01\x02 body bytes \x00\xff", 16), {}};
    const auto file = dir / "m1.ztm";
    std::string error;
    ASSERT_TRUE(ztcase::WriteEnvelope(file, env, &error)) << error;
    ztcase::Envelope back;
    ASSERT_TRUE(ztcase::ReadEnvelope(file, back, &error)) << error;
    EXPECT_EQ(back.versionName, "3.0");
    EXPECT_EQ(back.tag, 300);
    EXPECT_EQ(back.body, env.body);

    const std::string bytes = *ztfile::ReadWholeFile(file);
    EXPECT_EQ(bytes.substr(0, 14), "ZTM V3.0(300)@");
    const std::string line = bytes.substr(0, bytes.find('\n'));
    EXPECT_EQ(ztcase::ParseStamp(line).size(), 17u) << line;
    // Every proper prefix of the file, including the empty one, must be refused with an error
    // message.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        ztcase::Envelope e;
        EXPECT_FALSE(ztcase::ParseEnvelope(bytes.substr(0, cut), e, &error)) << cut;
        EXPECT_FALSE(error.empty());
    }
    // Flips bit 0x10 of each byte after the first line, one byte at a time; each damaged copy must
    // be refused.
    for (size_t i = line.size() + 1; i < bytes.size(); ++i) {
        std::string flipped = bytes;
        flipped[i] = char(flipped[i] ^ 0x10);
        ztcase::Envelope e;
        EXPECT_FALSE(ztcase::ParseEnvelope(flipped, e, &error)) << i;
    }
    ztcase::Envelope e;
    EXPECT_FALSE(ztcase::ParseEnvelope("solid cube\nfacet normal 0 0 1\n", e, &error));
}

TEST(CaseEnvelope, StampsOrderByTime)
{
    const std::string a = ztcase::CurrentStamp();
    const std::string b = ztcase::CurrentStamp();
    EXPECT_EQ(a.size(), 17u);
    // Two stamps taken one after the other compare as non-decreasing numbers.
    EXPECT_LE(std::stoull(a), std::stoull(b));
    EXPECT_EQ(ztcase::ParseStamp("ZTM V3.0(300)@20261213150000123"), "20261213150000123");
    EXPECT_EQ(ztcase::ParseStamp("ZTM V3.0(300)"), "");
    ztcase::Envelope env{"3.0", 300, "body", "42"};
    const std::string bytes = ztcase::SerializeEnvelope(env);
    // A stamp given in the envelope is written as it stands, even when it is shorter than 17
    // characters.
    EXPECT_EQ(bytes.substr(0, 17), "ZTM V3.0(300)@42\n");
    ztcase::Envelope back;
    std::string error;
    EXPECT_TRUE(ztcase::ParseEnvelope(bytes, back, &error)) << error;
    EXPECT_EQ(back.body, "body");
}
