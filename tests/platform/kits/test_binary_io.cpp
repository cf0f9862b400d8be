#include <random>

#include <gtest/gtest.h>

#include "ZtBinaryIO.h"

namespace {

// The CRC-32 bit by bit, as the polynomial defines it.
std::uint32_t BitwiseCrc32(const unsigned char* p, std::size_t n, std::uint32_t crc = 0)
{
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

}  // namespace

TEST(BinaryIO, Crc32KnownValues)
{
    EXPECT_EQ(ztbin::Crc32("", 0), 0u);
    EXPECT_EQ(ztbin::Crc32("123456789", 9), 0xCBF43926u);
    // Continuing a CRC over two pieces equals the CRC of the whole.
    EXPECT_EQ(ztbin::Crc32("6789", 4, ztbin::Crc32("12345", 5)), 0xCBF43926u);
}

TEST(BinaryIO, Crc32OfLongInputsAtAnyLengthAndAlignment)
{
    // Long inputs take a folding path in 256-, 64- and 16-byte steps with a
    // tail: every length around those steps, at every alignment, continued or not.
    std::mt19937 rng(7);
    std::vector<unsigned char> data(70000 + 16);
    for (auto& b : data) b = static_cast<unsigned char>(rng());
    for (const std::size_t n : {std::size_t(63), std::size_t(64), std::size_t(65), std::size_t(79), std::size_t(80),
                                std::size_t(127), std::size_t(128), std::size_t(129), std::size_t(255),
                                std::size_t(256), std::size_t(257), std::size_t(271), std::size_t(512),
                                std::size_t(527), std::size_t(1000),
                                std::size_t(4096 + 7), std::size_t(70000)})
        for (std::size_t at = 0; at < 4; ++at) {
            const unsigned char* p = data.data() + at;
            EXPECT_EQ(ztbin::Crc32(p, n), BitwiseCrc32(p, n)) << n << " bytes at " << at;
            const std::size_t half = n / 2 + at;
            EXPECT_EQ(ztbin::Crc32(p + half, n - half, ztbin::Crc32(p, half)), BitwiseCrc32(p, n))
                << n << " bytes in two pieces at " << at;
        }
    // One changed bit anywhere changes it.
    const std::uint32_t whole = ztbin::Crc32(data.data(), 70000);
    for (const std::size_t at : {std::size_t(0), std::size_t(33), std::size_t(4097), std::size_t(69999)}) {
        data[at] ^= 0x10;
        EXPECT_NE(ztbin::Crc32(data.data(), 70000), whole) << at;
        data[at] ^= 0x10;
    }
}

TEST(BinaryIO, BlocksRoundTripAndUnknownBlocksAreSkipped)
{
    ztbin::Writer w;
    auto m = w.BeginBlock(ztbin::Tag("HEAD"));
    w.Put<std::int32_t>(-7);
    w.PutString("病例 1234");
    w.EndBlock(m);
    m = w.BeginBlock(ztbin::Tag("XTRA"));
    w.PutArray(std::vector<double>{1, 2, 3});
    w.EndBlock(m);
    m = w.BeginBlock(ztbin::Tag("TAIL"));
    w.PutBool(true);
    w.EndBlock(m);

    ztbin::Reader r(w.Buffer());
    std::uint32_t tag;
    ztbin::Reader body;
    std::vector<std::string> seen;
    while (!r.AtEnd() && r.NextBlock(tag, body)) {
        seen.push_back(ztbin::TagName(tag));
        if (tag == ztbin::Tag("HEAD")) {
            EXPECT_EQ(body.Get<std::int32_t>(), -7);
            EXPECT_EQ(body.GetString(), "病例 1234");
            EXPECT_TRUE(body.Ok() && body.AtEnd());
        } else if (tag == ztbin::Tag("TAIL")) {
            EXPECT_TRUE(body.GetBool());
        }
    }
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(seen, (std::vector<std::string>{"HEAD", "XTRA", "TAIL"}));
}

// Bytes written by reference (shared, not copied) read back as if written
// in place: the blocks that hold them, nested or not, count them in their
// lengths, and the pieces in order are the body a plain writer makes.
TEST(BinaryIO, SharedBytesReadBackAsIfWrittenInPlace)
{
    const auto shared = std::make_shared<const std::string>(std::string("\x01\x02\x03\x04\x05", 5));
    const auto write = [&](ztbin::Writer& w, bool byReference) {
        auto outer = w.BeginBlock(ztbin::Tag("OUTR"));
        w.Put<std::int32_t>(9);
        auto inner = w.BeginBlock(ztbin::Tag("INNR"));
        if (byReference)
            w.PutShared(shared);
        else
            w.PutBytes(shared->data(), shared->size());
        w.Put<std::int32_t>(10);
        w.EndBlock(inner);
        if (byReference)
            w.PutShared(shared);
        else
            w.PutBytes(shared->data(), shared->size());
        w.EndBlock(outer);
        auto last = w.BeginBlock(ztbin::Tag("LAST"));
        w.PutBool(true);
        w.EndBlock(last);
    };
    ztbin::Writer plain, pieces;
    write(plain, false);
    write(pieces, true);
    EXPECT_FALSE(plain.HasShared());
    ASSERT_TRUE(pieces.HasShared());
    EXPECT_EQ(pieces.TotalSize(), plain.Size());
    EXPECT_EQ(pieces.Size() + 2 * shared->size(), plain.Size()) << "the shared bytes were not copied";
    std::string joined;
    for (std::string_view piece : pieces.Pieces()) joined.append(piece);
    EXPECT_EQ(joined, plain.Buffer());
}

TEST(BinaryIO, DamagedCountsAndLengthsFailInsteadOfReadingPastTheEnd)
{
    ztbin::Writer w;
    w.PutArray(std::vector<std::int32_t>{1, 2, 3, 4});
    std::string bytes = w.Buffer();

    // Every truncation fails.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        ztbin::Reader r(bytes.data(), cut);
        const auto v = r.GetArray<std::int32_t>();
        EXPECT_FALSE(r.Ok()) << cut;
        EXPECT_TRUE(v.empty());
    }
    // A huge count fails without allocating.
    bytes[7] = char(0x7F);
    ztbin::Reader r(bytes);
    EXPECT_TRUE(r.GetArray<std::int32_t>().empty());
    EXPECT_FALSE(r.Ok());
    // A count above the caller's limit fails too.
    ztbin::Reader limited(w.Buffer());
    limited.GetArray<std::int32_t>(3);
    EXPECT_FALSE(limited.Ok());

    // A block whose length runs past the end.
    ztbin::Writer b;
    auto m = b.BeginBlock(ztbin::Tag("BLK1"));
    b.Put<std::uint64_t>(5);
    b.EndBlock(m);
    std::string blk = b.Buffer();
    blk[4] = char(0x40);
    ztbin::Reader br(blk);
    std::uint32_t tag;
    ztbin::Reader body;
    EXPECT_FALSE(br.NextBlock(tag, body));
    EXPECT_FALSE(br.Ok());
    // Reads after a failure stay failed and give zero.
    EXPECT_EQ(br.Get<std::uint32_t>(), 0u);
}

// The sum of two runs from the sums of each: the sum of the two together.
TEST(BinaryIO, Crc32CombinedFromItsPieces)
{
    std::mt19937 rng(11);
    std::vector<unsigned char> data(5000);
    for (auto& b : data) b = static_cast<unsigned char>(rng());
    for (const std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(64), std::size_t(2500), std::size_t(5000)}) {
        const std::uint32_t first = ztbin::Crc32(data.data(), cut);
        const std::uint32_t second = ztbin::Crc32(data.data() + cut, data.size() - cut);
        EXPECT_EQ(ztbin::Crc32Combine(first, second, data.size() - cut), BitwiseCrc32(data.data(), data.size())) << cut;
    }
}
