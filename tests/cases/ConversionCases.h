// Stylesheets with the exact documents they convert to, shared by the
// converter's tests, the program's tests and the fuzzer's seeds, so that the
// library and the program are held to the same bytes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct ConversionCase {
  std::string name;      // what the case catches
  std::string css;       // the stylesheet, UTF-8
  std::string document;  // as ConvertStylesheet returns it, without the
                         // final line break the writer adds
};

// Returns the written cases, grouped by the trap they cover.
const std::vector<ConversionCase>& ConversionCases();

// Returns the written cases, then those of FixtureConversionCases(folder).
std::vector<ConversionCase> AllConversionCases(
    const std::filesystem::path& folder);

// Returns a case for every stylesheet NAME.css under folder, at any depth,
// whose golden document is NAME.xml beside it, as the program saves it.
// Throws std::runtime_error when a stylesheet has no golden document.
std::vector<ConversionCase> FixtureConversionCases(
    const std::filesystem::path& folder);
