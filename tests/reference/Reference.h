// A literal, deliberately naive kelvogen converter: every primitive and step
// written exactly as the format defines it, with none of the program's
// shortcuts. It is the oracle the program's converter is compared with.
#pragma once

#include <string>

namespace reference {

std::string StripComments(std::string text);
std::string NormalizeStylesheet(std::string text);
std::string ConvertStylesheet(std::string text);

}  // namespace reference
