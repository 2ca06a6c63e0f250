// memchr for the WebAssembly modules, sixteen bytes at a time with
// WebAssembly SIMD. The converter finds each "/*" and "*/" of a stylesheet
// through memchr, and emscripten's own reads four bytes at a time, which
// made those searches a tenth of convert() (docs/performance.md). Linked
// into a module, this definition is taken instead of the C library's.
//
// Every load is of a whole aligned block of sixteen bytes, so it never
// crosses the end of the module's memory, whose size is a multiple of
// 64 KiB; bits of bytes outside [s, s + n) are masked off.
#include <wasm_simd128.h>

#include <cstddef>
#include <cstdint>

namespace {

// The bits of the bytes equal to c in the aligned block at block.
std::uint32_t Matches(const unsigned char* block, v128_t c) {
  return static_cast<std::uint32_t>(
      wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(block), c)));
}

}  // namespace

extern "C" void* memchr(const void* s, int c, std::size_t n) {
  if (n == 0) return nullptr;
  const auto* p = static_cast<const unsigned char*>(s);
  const v128_t needle = wasm_i8x16_splat(static_cast<std::int8_t>(c));
  const auto skip =
      static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p) & 15);
  const unsigned char* block = p - skip;
  // The first block: its bytes before p do not count.
  std::uint32_t bits = Matches(block, needle) >> skip;
  if (n < 16 - skip) bits &= (1u << n) - 1;
  if (bits != 0) return const_cast<unsigned char*>(p + __builtin_ctz(bits));
  if (n <= 16 - skip) return nullptr;
  std::size_t left = n - (16 - skip);  // bytes from the next block on
  block += 16;
  for (; left >= 16; block += 16, left -= 16) {
    bits = Matches(block, needle);
    if (bits != 0)
      return const_cast<unsigned char*>(block + __builtin_ctz(bits));
  }
  if (left == 0) return nullptr;
  bits = Matches(block, needle) & ((1u << left) - 1);
  return bits != 0 ? const_cast<unsigned char*>(block + __builtin_ctz(bits))
                   : nullptr;
}
