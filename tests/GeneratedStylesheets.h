// Small generated stylesheets, built from the tokens that decide comment
// removal, line breaks and the cut into rules: the differential test checks
// the converter on them, and the WebAssembly build is checked against the
// native one on them.
#pragma once

#include <iterator>
#include <random>
#include <string>
#include <string_view>

inline constexpr std::string_view kStylesheetTokens[] = {
    "/*", "*/", "/", "*",  "\r\n", "\r", "\n", "{",   "}", ";", ":",
    ",",  "|",  " ", "\t", "&",    "<",  "\"", "]]>", "a", "b", "x",
};

// Returns a stylesheet of 0 to 40 tokens drawn with random.
inline std::string GeneratedStylesheet(std::mt19937& random) {
  std::uniform_int_distribution<std::size_t> pick(
      0, std::size(kStylesheetTokens) - 1);
  std::uniform_int_distribution<int> length(0, 40);
  std::string css;
  for (int n = length(random); n > 0; --n)
    css += kStylesheetTokens[pick(random)];
  return css;
}
