// The byte classes the converter's sixteen-byte loops look for, made once
// for every loop that reads a block of text with SSE2: which bytes of a
// block are one given byte, which are controls that XML cannot carry, and
// the bit per byte of such a class (bit k for byte k of the block).
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

// Unnamed, so that each loop's unit inlines them as its own code.
namespace {

// The bytes of block equal to c, as 0xFF bytes.
inline __m128i BytesEqual(__m128i block, char c) {
  return _mm_cmpeq_epi8(block, _mm_set1_epi8(c));
}

// The bytes of block up to 0x1F other than tab, line feed and carriage
// return: the controls XML 1.0 cannot carry, as 0xFF bytes.
inline __m128i XmlControlBytes(__m128i block) {
  const __m128i carried = _mm_or_si128(
      _mm_or_si128(BytesEqual(block, '\t'), BytesEqual(block, '\n')),
      BytesEqual(block, '\r'));
  const __m128i control =
      BytesEqual(_mm_max_epu8(block, _mm_set1_epi8(0x1F)), 0x1F);
  return _mm_andnot_si128(carried, control);
}

// One bit per byte of bytes, the low bit for the first: set where the byte
// is 0xFF.
inline unsigned ByteBits(__m128i bytes) {
  return static_cast<unsigned>(_mm_movemask_epi8(bytes));
}

// The sixteen bytes at data, which need no alignment.
inline __m128i LoadBlock(const char* data) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
}

}  // namespace
#endif
