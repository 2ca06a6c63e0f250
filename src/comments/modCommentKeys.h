// Keys of comment texts (a polynomial hash and a length) and the changes a
// removal makes to the keys of the openers before it. The reasoning is in
// docs/comment-removal.md.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvogen::impl {

// The modulus of every real run: the Mersenne prime 2^61 - 1. Tests pass
// small primes, under which different texts often hash alike, and 1, under
// which every text hashes to 0.
inline constexpr std::uint64_t kMersenneModulus = (std::uint64_t{1} << 61) - 1;

// How texts are hashed: hash(x + y) = hash(x) * base^|y| + hash(y), modulo
// modulus, each character weighing its code plus one.
struct TextHashing {
  std::uint64_t modulus = kMersenneModulus;
  std::uint64_t base = 2;
  std::uint64_t inverse = 1;  // of base; exists, as the modulus is prime
};

// A hashing with a base taken from seed; modulus is a prime of at least 5, or
// 1.
TextHashing MakeTextHashing(std::uint64_t modulus, std::uint64_t seed);

// A seed drawn for each text, so that no text can be made for different
// comments to hash alike; a fixed one when there is no source of randomness.
std::uint64_t DrawHashSeed();

// GCC and Clang, the compilers of every build, have 128-bit integers.
__extension__ using WideProduct = unsigned __int128;

inline std::uint64_t Multiply(const TextHashing& h, std::uint64_t a,
                              std::uint64_t b) {
  const WideProduct product = static_cast<WideProduct>(a) * b;
  if (h.modulus != kMersenneModulus) {
    return static_cast<std::uint64_t>(product % h.modulus);
  }
  const std::uint64_t r =
      (static_cast<std::uint64_t>(product) & kMersenneModulus) +
      static_cast<std::uint64_t>(product >> 61);
  return r >= kMersenneModulus ? r - kMersenneModulus : r;
}

// Both arguments below the modulus.
inline std::uint64_t Add(const TextHashing& h, std::uint64_t a,
                         std::uint64_t b) {
  const std::uint64_t sum = a + b;
  return sum >= h.modulus ? sum - h.modulus : sum;
}

inline std::uint64_t Subtract(const TextHashing& h, std::uint64_t a,
                              std::uint64_t b) {
  return a >= b ? a - b : a + h.modulus - b;
}

inline std::uint64_t Weight(const TextHashing& h, char c) {
  return (static_cast<unsigned char>(c) + std::uint64_t{1}) % h.modulus;
}

// The hash of a text extended by one character.
inline std::uint64_t Extend(const TextHashing& h, std::uint64_t hash, char c) {
  return Add(h, Multiply(h, hash, h.base), Weight(h, c));
}

std::uint64_t Power(const TextHashing& h, std::uint64_t value,
                    std::uint64_t exponent);

// base^shift, also for a negative shift.
std::uint64_t BasePower(const TextHashing& h, std::int64_t shift);

// A stretch of text as its hash and its length. Equal texts have equal keys;
// equal keys say nothing for certain.
struct TextKey {
  std::uint64_t hash = 0;
  std::size_t length = 0;
};

inline bool SameKey(const TextKey& a, const TextKey& b) {
  return a.length == b.length && a.hash == b.hash;
}

// A strict weak ordering of keys as pairs of numbers, whatever they hash.
inline bool KeyBefore(const TextKey& a, const TextKey& b) {
  return a.length != b.length ? a.length < b.length : a.hash < b.hash;
}

// The key of front followed by back.
TextKey Concatenate(const TextHashing& h, const TextKey& front,
                    const TextKey& back);

// What a removal does to the comment text of an opener before it: the part
// lost at its end is replaced by the part gained.
struct TextChange {
  std::uint64_t scale = 1;  // hash' = hash * scale + shift
  std::uint64_t shift = 0;
  std::int64_t lengthShift = 0;
  std::uint64_t unscale = 1;  // the inverse of scale
};

// The change that replaces a text ending in lost by one ending in gained.
TextChange ChangeOf(const TextHashing& h, const TextKey& lost,
                    const TextKey& gained);

// first, then second.
TextChange Compose(const TextHashing& h, const TextChange& first,
                   const TextChange& second);

// The key after change, of a text with key before it; the text ends with
// what change loses. Inline, as the order of the shared runs reads every
// member's key through it.
inline TextKey Apply(const TextHashing& h, const TextChange& change,
                     const TextKey& key) {
  return {Add(h, Multiply(h, key.hash, change.scale), change.shift),
          static_cast<std::size_t>(static_cast<std::int64_t>(key.length) +
                                   change.lengthShift)};
}

// The hash that change turns into hash.
inline std::uint64_t Unapply(const TextHashing& h, const TextChange& change,
                             std::uint64_t hash) {
  return Multiply(h, Subtract(h, hash, change.shift), change.unscale);
}

}  // namespace kelvogen::impl
