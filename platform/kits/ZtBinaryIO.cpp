#include "ZtBinaryIO.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ztbin {

namespace {

// zlib's CRC-32: the same polynomial; a table walk eight bytes at a time.
std::uint32_t Crc32Zlib(const unsigned char* p, std::size_t size, std::uint32_t crc)
{
    while (size > 0) {
        const uInt chunk = size > (1u << 30) ? (1u << 30) : uInt(size);
        crc = std::uint32_t(crc32(crc, p, chunk));
        p += chunk;
        size -= chunk;
    }
    return crc;
}

#if defined(__x86_64__)

// CRC-32 by folding with carry-less multiplication (Gopal et al., "Fast CRC
// Computation for Generic Polynomials Using PCLMULQDQ Instruction", Intel,
// 2009), in the bit-reflected form the IEEE polynomial is used in: four
// 128-bit lanes are folded forward 512 bits at a time, then into one lane,
// then 16 bytes at a time, reduced to 64 bits and finally to 32 bits by
// Barrett reduction. Constants are x^k mod P for the fold distances, bit
// reflected and shifted as the paper gives them. `state` is the inverted
// CRC (the register value); size is a multiple of 16, at least 64. About
// ten times the speed of the table walk: a case file of 60 MB is checked in
// a few milliseconds.
#define ZT_CLMUL __attribute__((target("pclmul,sse4.1")))

ZT_CLMUL inline __m128i Load16(const unsigned char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// One lane folded forward over a distance (its constants k) and the data there added.
ZT_CLMUL inline __m128i Fold(__m128i lane, __m128i k, __m128i data)
{
    const __m128i lo = _mm_clmulepi64_si128(lane, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(lane, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(hi, lo), data);
}

// The 128-bit remainder `x1` continued over the bytes left (a multiple of
// 16) and reduced to the CRC register.
ZT_CLMUL std::uint32_t FinishCrc(__m128i x1, const unsigned char* p, std::size_t size)
{
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);  // fold by 128 bits
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);               // 64 bits to 32
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);  // mu and P for Barrett
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    while (size >= 16) {
        x1 = Fold(x1, k3k4, Load16(p));
        p += 16;
        size -= 16;
    }
    // 128 bits to 64.
    __m128i t = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
    // 64 bits to 32.
    t = _mm_srli_si128(x1, 4);
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00);
    x1 = _mm_xor_si128(x1, t);
    // Barrett reduction.
    t = _mm_and_si128(x1, low32);
    t = _mm_clmulepi64_si128(t, poly, 0x10);
    t = _mm_and_si128(t, low32);
    t = _mm_clmulepi64_si128(t, poly, 0x00);
    x1 = _mm_xor_si128(x1, t);
    return std::uint32_t(_mm_extract_epi32(x1, 1));
}

ZT_CLMUL std::uint32_t FoldCrc(const unsigned char* p, std::size_t size,
                       std::uint32_t state)
{
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);  // fold by 512 bits
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);  // fold by 128 bits

    __m128i x1 = _mm_xor_si128(Load16(p), _mm_cvtsi32_si128(int(state)));
    __m128i x2 = Load16(p + 16), x3 = Load16(p + 32), x4 = Load16(p + 48);
    p += 64;
    size -= 64;
    while (size >= 64) {
        x1 = Fold(x1, k1k2, Load16(p));
        x2 = Fold(x2, k1k2, Load16(p + 16));
        x3 = Fold(x3, k1k2, Load16(p + 32));
        x4 = Fold(x4, k1k2, Load16(p + 48));
        p += 64;
        size -= 64;
    }
    x1 = Fold(x1, k3k4, x2);
    x1 = Fold(x1, k3k4, x3);
    x1 = Fold(x1, k3k4, x4);
    return FinishCrc(x1, p, size);
}

// The same sixteen lanes at a time where the processor multiplies 512-bit
// registers carry-less: four registers folded forward 2048 bits a step
// (constants x^(2048+32) and x^(2048-32) mod P, reflected and shifted as
// the ones above), then their lanes folded one into the next by 128 bits.
// Four times the bytes a step of the loop above, for the same instructions.
#define ZT_WIDE_CLMUL __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1")))

ZT_WIDE_CLMUL inline __m512i Fold512(__m512i lane, __m512i k, __m512i data)
{
    const __m512i lo = _mm512_clmulepi64_epi128(lane, k, 0x00);
    const __m512i hi = _mm512_clmulepi64_epi128(lane, k, 0x11);
    return _mm512_ternarylogic_epi64(lo, hi, data, 0x96);  // three-way exclusive or
}

// size is a multiple of 16, at least 256.
ZT_WIDE_CLMUL std::uint32_t WideFoldCrc(const unsigned char* p, std::size_t size, std::uint32_t state)
{
    const __m512i k = _mm512_set_epi64(0x01322d1430, 0x011542778a, 0x01322d1430, 0x011542778a, 0x01322d1430,
                                       0x011542778a, 0x01322d1430, 0x011542778a);
    __m512i z0 = _mm512_xor_si512(_mm512_loadu_si512(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(int(state))));
    __m512i z1 = _mm512_loadu_si512(p + 64), z2 = _mm512_loadu_si512(p + 128), z3 = _mm512_loadu_si512(p + 192);
    p += 256;
    size -= 256;
    while (size >= 256) {
        z0 = Fold512(z0, k, _mm512_loadu_si512(p));
        z1 = Fold512(z1, k, _mm512_loadu_si512(p + 64));
        z2 = Fold512(z2, k, _mm512_loadu_si512(p + 128));
        z3 = Fold512(z3, k, _mm512_loadu_si512(p + 192));
        p += 256;
        size -= 256;
    }
    alignas(64) unsigned char lanes[256];
    _mm512_store_si512(lanes, z0);
    _mm512_store_si512(lanes + 64, z1);
    _mm512_store_si512(lanes + 128, z2);
    _mm512_store_si512(lanes + 192, z3);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);  // fold by 128 bits
    __m128i x1 = Load16(lanes);
    for (int i = 1; i < 16; ++i) x1 = Fold(x1, k3k4, Load16(lanes + 16 * i));
    return FinishCrc(x1, p, size);
}

bool HasWideCarrylessMultiply()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq") &&
                            __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}

bool HasCarrylessMultiply()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}

#endif

}  // namespace

std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t crc)
{
    const auto* p = static_cast<const unsigned char*>(data);
#if defined(__x86_64__)
    if (size >= 256 && HasWideCarrylessMultiply()) {
        const std::size_t whole = size & ~std::size_t(15);
        crc = ~WideFoldCrc(p, whole, ~crc);
        p += whole;
        size -= whole;
    } else if (size >= 64 && HasCarrylessMultiply()) {
        const std::size_t whole = size & ~std::size_t(15);
        crc = ~FoldCrc(p, whole, ~crc);
        p += whole;
        size -= whole;
    }
#endif
    return Crc32Zlib(p, size, crc);
}

std::uint32_t Crc32Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondSize)
{
    return std::uint32_t(crc32_combine(first, second, z_off_t(secondSize)));
}

std::string TagName(std::uint32_t tag)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const char c = char((tag >> (8 * i)) & 0xFF);
        s[size_t(i)] = (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}

}  // namespace ztbin
