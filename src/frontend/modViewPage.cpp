// The self-contained viewer page of one document.
#include "modViewPage.h"

#include <cstdint>

namespace {

constexpr std::string_view kConverterScript =
    "<script src=\"kelvogen_convert.js\"></script>";

// Text for a double-quoted HTML attribute.
std::string AttributeText(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string Base64(std::string_view bytes) {
  constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    const std::uint32_t group =
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]))
            << 16 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1]))
            << 8 |
        static_cast<unsigned char>(bytes[at + 2]);
    out += kDigits[group >> 18 & 63];
    out += kDigits[group >> 12 & 63];
    out += kDigits[group >> 6 & 63];
    out += kDigits[group & 63];
  }
  const std::size_t left = bytes.size() - at;
  if (left > 0) {
    std::uint32_t group =
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 16;
    if (left == 2) {
      group |=
          static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1]))
          << 8;
    }
    out += kDigits[group >> 18 & 63];
    out += kDigits[group >> 12 & 63];
    out += left == 2 ? kDigits[group >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

std::string ViewPage(std::string_view viewer, std::string_view document,
                     std::string_view name) {
  std::string page(viewer);
  if (const std::size_t script = page.find(kConverterScript);
      script != std::string::npos) {
    page.erase(script, kConverterScript.size());
  }
  // Right after <body>, before the viewer's own script looks for it.
  const std::size_t body = page.find("<body>");
  const std::size_t at = body == std::string::npos ? 0 : body + 6;
  page.insert(at,
              "\n<script type=\"application/octet-stream\" "
              "id=\"kelvo-document\" data-name=\"" +
                  AttributeText(name) + "\">" + Base64(document) + "</script>");
  return page;
}

std::string ViewPageName(std::string_view documentPath,
                         std::string_view folderSeparators) {
  // FNV-1a: the same path gives the same page, so a second view replaces it.
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : documentPath) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  }
  const std::size_t cut = documentPath.find_last_of(folderSeparators);
  std::string name(cut == std::string_view::npos
                       ? documentPath
                       : documentPath.substr(cut + 1));
  // A file name holds at most 255 bytes, and a document's may use them all:
  // its page keeps as much of it as leaves room for the number, cut before
  // a whole UTF-8 character.
  constexpr std::size_t kNameMax = 255;
  constexpr std::size_t kNumberAndEnd =
      std::string_view("-0123456789abcdef.html").size();
  if (name.size() > kNameMax - kNumberAndEnd) {
    std::size_t keep = kNameMax - kNumberAndEnd;
    while (keep > 0 &&
           (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
      --keep;
    }
    name.resize(keep);
  }
  constexpr std::string_view kHex = "0123456789abcdef";
  name += '-';
  for (int shift = 60; shift >= 0; shift -= 4) name += kHex[hash >> shift & 15];
  return name + ".html";
}
