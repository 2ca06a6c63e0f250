// The text procedure of modMisc, which the converter needs: it lives with the
// converter so that the converter holds nothing that touches the system.
#pragma once

#include <string>
#include <string_view>

namespace kelvogen::impl {

// Returns text after ReplaceAll(find, replacement, BinaryCompare) has been
// repeated until a pass changes nothing; at least one pass is made. The
// caller passes a replacement that cannot form a new find.
std::string ReplaceUntilStable(std::string text, std::string_view find,
                               std::string_view replacement);

}  // namespace kelvogen::impl
