// The text procedure of modMisc. It lives apart from the file procedures so
// that the converter, which needs it, holds nothing that touches the system.
#include "modMiscText.h"

#include "modText.h"

namespace kelvogen::impl {

std::string ReplaceUntilStable(std::string text, std::string_view find,
                               std::string_view replacement) {
  while (ReplaceAllInPlace(text, find, replacement)) {
  }
  return text;
}

}  // namespace kelvogen::impl
