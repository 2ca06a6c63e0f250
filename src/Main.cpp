// The program's entry: wires the platform to the converter and turns the
// outcome of a run into the process's exit status.
#include <string>
#include <utility>

#include "Platform.h"
#include "modMain.h"
#include "modMisc.h"

namespace {

enum ExitStatus { kSaved = 0, kFailed = 1, kNoArgument = 2 };

constexpr std::string_view kUsage =
    "Usage: kelvogen STYLESHEET\n"
    "Converts the CSS stylesheet STYLESHEET into a kelvo XML document beside\n"
    "it: the file name is lower-cased and each \".css\" in it becomes "
    "\".xml\"\n"
    "(a name without \".css\" gets \".xml\" added).\n"
    "Exit status: 0 saved, 1 not read or not saved, 2 no stylesheet given.";

// One run: read the stylesheet, convert it, save the document beside it.
int Main(std::string_view argumentText) {
  if (argumentText == "") return kNoArgument;
  if (argumentText == "--help" || argumentText == "-h") {
    PrintInformation(kUsage);
    return kSaved;
  }
  if (argumentText == "--version") {
    PrintInformation("kelvogen " KELVOGEN_VERSION);
    return kSaved;
  }
  const std::string outputPath = OutputPath(argumentText, FolderSeparators());
  bool ok = false;
  std::string text = ReadTextFile(std::string(argumentText), ok);
  if (!ok) return kFailed;
  WriteTextFile(outputPath, ConvertStylesheet(std::move(text)), ok);
  if (!ok) return kFailed;
  ShowMessage("Saved to \"" + outputPath + "\"", "kelvogen", MessageIcon::None);
  return kSaved;
}

}  // namespace

int main(int argc, char* argv[]) { return Main(ArgumentText(argc, argv)); }
