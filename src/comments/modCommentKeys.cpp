// Keys of comment texts and the changes removals make to them.
#include "modCommentKeys.h"

#include <cassert>
#include <exception>
#include <random>

namespace kelvogen::impl {

TextHashing MakeTextHashing(std::uint64_t modulus, std::uint64_t seed) {
  assert(modulus == 1 || modulus >= 5);
  if (modulus == 1) return {1, 0, 0};                   // every hash is 0
  // The remainder is at most modulus - 4, so the base lies from 2 to modulus - 2; for modulus 5 it
  // is 2 or 3.
  const std::uint64_t base = seed % (modulus - 3) + 2;  // not 0, 1 or -1
  TextHashing h{modulus, base, 1};
  // By Fermat's little theorem base^(modulus - 2) inverts base: for modulus 5 and base 2, 2^3 = 8
  // = 3, and 2 * 3 = 6 = 1.
  h.inverse = Power(h, base, modulus - 2);
  return h;
}

std::uint64_t DrawHashSeed() {
  std::uint64_t seed = 0x1F3D5B79A2C4E681u;
  try {
    std::random_device device;
    // Widened before the shift, or the high half would be lost. A throw from either draw leaves
    // seed unchanged.
    seed ^= std::uint64_t{device()} << 32 ^ device();
  } catch (const std::exception&) {
    // No source of randomness: a fixed seed gives the same result.
  }
  return seed;
}

std::uint64_t Power(const TextHashing& h, std::uint64_t value,
                    std::uint64_t exponent) {
  // Gives 0 under modulus 1, keeping the result below the modulus.
  std::uint64_t result = 1 % h.modulus;
  // Squares value once per exponent bit: exponent 5, binary 101, multiplies in value^1 and
  // value^4.
  for (; exponent != 0; exponent >>= 1) {
    if (exponent & 1) result = Multiply(h, result, value);
    value = Multiply(h, value, value);
  }
  return result;
}

std::uint64_t BasePower(const TextHashing& h, std::int64_t shift) {
  if (shift >= 0) return Power(h, h.base, static_cast<std::uint64_t>(shift));
  return Power(h, h.inverse, static_cast<std::uint64_t>(-shift));
}

TextKey Concatenate(const TextHashing& h, const TextKey& front,
                    const TextKey& back) {
  return {Add(h,
              Multiply(h, front.hash,
                       BasePower(h, static_cast<std::int64_t>(back.length))),
              back.hash),
          front.length + back.length};
}

TextChange ChangeOf(const TextHashing& h, const TextKey& lost,
                    const TextKey& gained) {
  const std::int64_t lengthShift = static_cast<std::int64_t>(gained.length) -
                                   static_cast<std::int64_t>(lost.length);
  const std::uint64_t scale = BasePower(h, lengthShift);
  // For a text p + lost, scaling gives p's part its new weight but leaves lost.hash * scale, which
  // shift swaps for gained.hash. Losing 5 characters and gaining 2 makes scale base^-3.
  return {scale, Subtract(h, gained.hash, Multiply(h, lost.hash, scale)),
          lengthShift, BasePower(h, -lengthShift)};
}

TextChange Compose(const TextHashing& h, const TextChange& first,
                   const TextChange& second) {
  // Expands (hash * s1 + t1) * s2 + t2, so swapping the arguments generally gives another shift.
  return {Multiply(h, first.scale, second.scale),
          Add(h, Multiply(h, first.shift, second.scale), second.shift),
          first.lengthShift + second.lengthShift,
          Multiply(h, first.unscale, second.unscale)};
}

}  // namespace kelvogen::impl
