// The program's entry: wires the platform to the converter and turns the
// outcome of a run into the process's exit status.
#include <algorithm>
#include <new>
#include <string>

#include "Platform.h"
#include "modMain.h"
#include "modMisc.h"

namespace {

enum ExitStatus { kSaved = 0, kFailed = 1, kNoArgument = 2 };

constexpr std::string_view kUsage =
    "Usage: kelvogen STYLESHEET\n"
    "       kelvogen -- STYLESHEET\n"
    "Converts the CSS stylesheet STYLESHEET into a kelvo XML document beside\n"
    "it: the file name is lower-cased and each \".css\" in it becomes "
    "\".xml\"\n"
    "(a name without \".css\" gets \".xml\" added). A first \"--\" ends the\n"
    "options: \"kelvogen -- -h\" converts the file \"-h\".\n"
    "Exit status: 0 saved, 1 not read or not saved, 2 no stylesheet given.";

// One run: read the stylesheet, convert it, save the document beside it.
int Main(std::string_view argumentText) {
  if (argumentText.empty()) return kNoArgument;
  if (argumentText == "--help" || argumentText == "-h") {
    PrintInformation(kUsage);
    return kSaved;
  }
  if (argumentText == "--version") {
    PrintInformation("kelvogen " KELVOGEN_VERSION);
    return kSaved;
  }
  // After a first "--" the rest is the path, even one that looks like an
  // option.
  std::string_view inputPath = argumentText;
  if (inputPath == "--" || inputPath.starts_with("-- ")) {
    inputPath.remove_prefix(std::min<std::size_t>(inputPath.size(), 3));
    if (inputPath.empty()) return kNoArgument;
  }
  const std::string stylesheetPath(inputPath);
  const std::string outputPath = OutputPath(inputPath, FolderSeparators());
  bool ok = false;
  const std::string text = ReadTextFile(stylesheetPath, ok);
  if (!ok) return kFailed;
  std::string document;
  try {
    document = ConvertStylesheet(text);
  } catch (const std::bad_alloc&) {
    ShowSaveWarning(outputPath, kNotEnoughMemory);
    return kFailed;
  }
  WriteTextFile(outputPath, document, stylesheetPath, ok);
  if (!ok) return kFailed;
  ShowMessage("Saved to \"" + outputPath + "\"", "kelvogen", MessageIcon::None);
  return kSaved;
}

}  // namespace

int main(int argc, char* argv[]) {
  PrepareStandardStreams();
  int status = kFailed;
  try {
    status = Main(ArgumentText(argc, argv));
  } catch (const std::bad_alloc&) {
    // Only where no step has a warning of its own, such as a huge argument.
    ShowMessage(kNotEnoughMemory, "kelvogen", MessageIcon::Warning);
  }
  // A confirmation or help text that never reached its reader is a failure,
  // though the document stays saved.
  if (!StandardOutputWritten()) status = kFailed;
  return status;
}
