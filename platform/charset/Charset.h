// How the bytes of a stylesheet become the characters of the document:
// UTF-8 stays as it is, anything else is read as Windows-1252.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvogen::impl {

// Returns true when bytes are strict UTF-8: shortest forms only, no
// surrogates, nothing above U+10FFFF.
bool IsStrictUtf8(std::string_view bytes);

// How IsStrictUtf8 skips the ASCII that most stylesheets are: 64 bytes at a
// time with the widest vectors the processor has, or with 16-byte ones (the
// tests hold the two to each other).
enum class AsciiSkip { Widest, Narrow };
bool IsStrictUtf8(std::string_view bytes, AsciiSkip skip);

// Returns bytes as UTF-8: unchanged when they already are strict UTF-8,
// otherwise each byte read as one Windows-1252 character (the five bytes that
// Windows-1252 leaves undefined stand for the code points of the same value).
std::string DecodeNarrowText(std::string bytes);

// Appends the UTF-8 form of code, a value up to U+10FFFF. Surrogates are
// encoded like any other value.
void AppendUtf8(std::string& out, std::uint32_t code);

}  // namespace kelvogen::impl
