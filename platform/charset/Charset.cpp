// Narrow text decoding. Windows-1252 is the character set the stylesheets
// of kelvogen's original platform were written in; a file that is not UTF-8
// is taken to be one of those.
#include "Charset.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelvogen::impl {

namespace {

// Code points of the bytes 0x80 to 0x9F; 0xA0 to 0xFF map to themselves.
constexpr std::array<std::uint16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// The first byte from p on that is not ASCII, or the start of the last
// bytes short of 64, 64 bytes at a time with AVX2.
[[gnu::target("avx2")]] const unsigned char* SkipAsciiAvx2(
    const unsigned char* p, const unsigned char* end) {
  // 128 bytes to a test, then the 64 where the first byte that is not lies.
  while (end - p >= 128) {
    const auto* at = reinterpret_cast<const __m256i*>(p);
    const __m256i front =
        _mm256_or_si256(_mm256_loadu_si256(at), _mm256_loadu_si256(at + 1));
    const __m256i back =
        _mm256_or_si256(_mm256_loadu_si256(at + 2), _mm256_loadu_si256(at + 3));
    if (_mm256_movemask_epi8(_mm256_or_si256(front, back)) != 0) {
      if (_mm256_movemask_epi8(front) == 0) p += 64;
      break;
    }
    p += 128;
  }
  while (end - p >= 64) {
    const auto* at = reinterpret_cast<const __m256i*>(p);
    const __m256i a = _mm256_loadu_si256(at);
    const __m256i b = _mm256_loadu_si256(at + 1);
    if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) == 0) {
      p += 64;
      continue;
    }
    const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(a));
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(b));
    return p + std::countr_zero(std::uint64_t{high} << 32 | low);
  }
  return p;
}
#endif

#if defined(__SSE2__)
// SkipAsciiAvx2 with 16-byte vectors.
const unsigned char* SkipAsciiSse2(const unsigned char* p,
                                   const unsigned char* end) {
  while (end - p >= 64) {
    const auto* at = reinterpret_cast<const __m128i*>(p);
    const __m128i a = _mm_loadu_si128(at);
    const __m128i b = _mm_loadu_si128(at + 1);
    const __m128i c = _mm_loadu_si128(at + 2);
    const __m128i d = _mm_loadu_si128(at + 3);
    if (_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) {
      p += 64;
      continue;
    }
    const auto bits = [](__m128i v) {
      return static_cast<std::uint64_t>(
          static_cast<unsigned>(_mm_movemask_epi8(v)));
    };
    return p + std::countr_zero(bits(a) | bits(b) << 16 | bits(c) << 32 |
                                bits(d) << 48);
  }
  return p;
}
#endif

// The first byte from p on that is not ASCII, or within the last 64
// bytes, with the widest vectors allowed.
const unsigned char* SkipAscii(const unsigned char* p,
                               [[maybe_unused]] const unsigned char* end,
                               [[maybe_unused]] bool avx2) {
#if defined(__x86_64__) && defined(__GNUC__)
  return avx2 ? SkipAsciiAvx2(p, end) : SkipAsciiSse2(p, end);
#elif defined(__SSE2__)
  return SkipAsciiSse2(p, end);
#else
  return p;
#endif
}

}  // namespace

bool IsStrictUtf8(std::string_view bytes) {
  return IsStrictUtf8(bytes, AsciiSkip::Widest);
}

bool IsStrictUtf8(std::string_view bytes, AsciiSkip skip) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
#if defined(__x86_64__) && defined(__GNUC__)
  const bool avx2 =
      skip == AsciiSkip::Widest && __builtin_cpu_supports("avx2") != 0;
#else
  const bool avx2 = false;
  (void)skip;
#endif
  while (p < end) {
    // Stylesheets are mostly ASCII: skip it 64 bytes at a time where the
    // machine has vectors, straight to the first byte that is not, then
    // eight bytes at a time.
    p = SkipAscii(p, end, avx2);
    std::uint64_t block;
    while (end - p >= 8 &&
           (std::memcpy(&block, p, 8), (block & 0x8080808080808080u) == 0)) {
      p += 8;
    }
    if (p == end) break;
    const unsigned char lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // shorter form exists
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // shorter form exists
      if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
      return false;
    }
    if (static_cast<std::size_t>(end - p) < length) return false;
    if (p[1] < low || p[1] > high) return false;
    for (std::size_t i = 2; i < length; ++i) {
      if (!IsContinuation(p[i])) return false;
    }
    p += length;
  }
  return true;
}

std::string DecodeNarrowText(std::string bytes) {
  if (IsStrictUtf8(bytes)) return bytes;
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else if (byte < 0xA0) {
      AppendUtf8(text, kWindows1252High[byte - 0x80]);
    } else {
      AppendUtf8(text, byte);
    }
  }
  return text;
}

}  // namespace kelvogen::impl
