// How the slow-input search makes new families: its seeds and mutations.
#include "slow_mutation.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace kelvogen::slowsearch {

namespace {

// Applied at the end of MutateUnit alone. The seed units built on crowd start above 160 bytes and
// keep that length until a mutation picks them.
constexpr std::size_t kLongestUnit = 96;
constexpr std::size_t kMostSegments = 8;
// Repeated characters weight the draw: of the 16 places, '/' and '*' hold three each, so each
// comes up three times as often as any other byte.
constexpr std::string_view kAlphabet = "/*/*/*# ac\n{}:;x";
constexpr std::array<std::string_view, 9> kTokens = {
    "/*", "*/", "/*/", "*/*", "/**/", "#", "a{b:c}", "/* a", "*/ "};

}  // namespace

// The twelve families fill half of the 24 places in Search's population, so the first twelve new
// children enter it whatever their growth.
std::vector<Family> Seeds() {
  using R = Segment::Repeat;
  // Forty openers, 160 bytes, inside a single unit, so they repeat together with the text that
  // follows them.
  std::string crowd;
  for (int i = 0; i < 40; ++i) crowd += "/* a";
  return {
      {{"/*ct#*/ /*d#/*/ ", R::kUp},
       {"/*d#/*/", R::kDown},
       {"*a", R::kOnce},
       {"/*c", R::kMore, 40},
       {"t#*/", R::kUp},
       {" end */x{y:z}", R::kOnce}},
      {{"/* a# /* b */ x{y:z}", R::kUp}},
      {{"a//*x*/*b#*/{p:v}", R::kUp}},
      {{"/*/", R::kUp}, {"*/*", R::kUp}, {"a{b:c}", R::kOnce}},
      {{"/*/**/", R::kOnce},
       {"/*c#*/a{b:c}", R::kUp},
       {"/*c#*/a{b:c}", R::kUp}},
      {{"/*c#*/", R::kUp},
       {"/* a", R::kUp},
       {"/*c#*/", R::kUp},
       {"*/a{b:c}", R::kOnce}},
      {{"/*A*/", R::kOnce},
       {"/*c#*/", R::kUp},
       {crowd + "/*A*/ x */", R::kUp},
       {"p{q:r}", R::kOnce}},
      {{"/*y#*/", R::kUp},
       {crowd + "/*y#*/", R::kUp},
       {" end */p{q:r}", R::kOnce}},
      {{"/* b#/* a/*y#*/", R::kUp},
       {"/* a", R::kUp},
       {"/*y#*/", R::kDown},
       {" end */p{q:r}", R::kOnce}},
      {{"/*#/*/", R::kUp},
       {"/*#/*/", R::kDown},
       {"*/", R::kUp},
       {"a{b:c}", R::kOnce}},
      // descending-joins and slashes-after-joins, which it found before.
      {{"/*y#*/", R::kDown},
       {crowd + "/*y#*/", R::kUp},
       {" end */p{q:r}", R::kOnce}},
      {{"/*ct#*/ /*d#/*/ ", R::kUp},
       {"/*d#/*/", R::kDown},
       {"*a", R::kOnce},
       {"/", R::kMore, 40},
       {"t#*/\n", R::kUp},
       {" end */x{/*/y:z}", R::kOnce}},
  };
}

std::size_t Mutator::Below(std::size_t n) {
  // Without the test, n - 1 would wrap to the largest std::size_t for n = 0. Callers that index
  // with the result must still rule out an empty container.
  return n == 0 ? 0
                : std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
}
char Mutator::AnyByte() { return kAlphabet[Below(kAlphabet.size())]; }

// One change of the kinds libFuzzer makes, to the bytes of unit.
void Mutator::MutateUnit(std::string& unit, const Family& other) {
  switch (Below(7)) {
    case 0:  // erase bytes
      if (!unit.empty()) {
        const std::size_t at = Below(unit.size());
        // Since at is below the size, the length is 1 to 4 and stays within the unit: with 6 bytes
        // and at = 4, it is 1 or 2.
        unit.erase(at, 1 + Below(std::min<std::size_t>(4, unit.size() - at)));
      }
      break;
    case 1:  // insert a byte
      // The + 1 lets the byte go after the last one, and gives position 0 in an empty unit.
      unit.insert(unit.begin() + static_cast<long>(Below(unit.size() + 1)),
                  AnyByte());
      break;
    case 2:  // insert a repeated byte
      unit.insert(Below(unit.size() + 1), 2 + Below(20), AnyByte());
      break;
    case 3:  // change a byte
      if (!unit.empty()) unit[Below(unit.size())] = AnyByte();
      break;
    case 4: {  // copy a part, of this family's units or another's
      const std::string& from = other[Below(other.size())].unit;
      if (from.empty()) break;
      const std::size_t at = Below(from.size());
      const std::size_t length = 1 + Below(from.size() - at);
      unit.insert(Below(unit.size() + 1), from.substr(at, length));
      break;
    }
    case 5:  // insert a token of the format
      unit.insert(Below(unit.size() + 1), kTokens[Below(kTokens.size())]);
      break;
    default:  // swap two bytes
      if (unit.size() >= 2)
        std::swap(unit[Below(unit.size())], unit[Below(unit.size())]);
      break;
  }
  // Cuts from the end, so an insertion near the front of a long unit pushes its tail out: 20 bytes
  // put into 90 lose the last 14.
  if (unit.size() > kLongestUnit) unit.resize(kLongestUnit);
}

// Works on its own copy, so the parent in the population stays as it was, even when other is that
// same parent. Both families must have a segment; each change leaves at least one.
Family Mutator::Mutate(Family family, const Family& other) {
  const std::size_t changes = 1 + Below(3);
  for (std::size_t c = 0; c < changes; ++c) {
    switch (Below(10)) {
      case 0:  // repeat a segment
        if (family.size() < kMostSegments) {
          const std::size_t at = Below(family.size());
          family.insert(family.begin() + static_cast<long>(at), family[at]);
        }
        break;
      case 1:  // drop one
        if (family.size() > 1) {
          family.erase(family.begin() +
                       static_cast<long>(Below(family.size())));
        }
        break;
      case 2:  // swap two
        std::swap(family[Below(family.size())], family[Below(family.size())]);
        break;
      case 3:  // repeat it otherwise
        family[Below(family.size())].repeat =
            static_cast<Segment::Repeat>(Below(4));
        break;
      case 4:
        family[Below(family.size())].extra = static_cast<unsigned>(Below(65));
        break;
      case 5: {  // cross with another family
        // Keeps the first cut segments and appends a tail of other: with cut = 2 and six segments
        // in other taken from s = 3, the child has five.
        const std::size_t cut = Below(family.size() + 1);
        family.resize(cut);
        for (std::size_t s = Below(other.size());
             s < other.size() && family.size() < kMostSegments; ++s) {
          family.push_back(other[s]);
        }
        if (family.empty()) family.push_back(other.front());
        break;
      }
      // Four of the ten draws land here, so units change more often than the segment list does in
      // any one way.
      default:
        MutateUnit(family[Below(family.size())].unit, other);
        break;
    }
  }
  return family;
}

}  // namespace kelvogen::slowsearch
