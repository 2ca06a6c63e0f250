// The program's entry: wires the platform to the converter and turns the
// outcome of a run into the process's exit status.
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Platform.h"
#include "ViewerPageBytes.h"
#include "modMain.h"
#include "modMisc.h"
#include "modStylesheets.h"
#include "modViewDocument.h"

using namespace kelvogen::impl;

namespace {

enum ExitStatus { kSaved = 0, kFailed = 1, kNoArgument = 2 };

constexpr std::string_view kUsage =
    "Usage: kelvogen [--no-dialog] [--view] [--each] [--] STYLESHEET...\n"
    "Converts the CSS stylesheet STYLESHEET into a kelvo XML document beside\n"
    "it: the file name is lower-cased and each \".css\" in it becomes "
    "\".xml\"\n"
    "(a name without \".css\" gets \".xml\" added).\n"
    "Several existing files are converted one after the other, unless the\n"
    "words together name one existing file (a name with blanks).\n"
    "--each takes each word as one stylesheet, found or not, as file "
    "managers\n"
    "call it: a missing one gets its warning and the others are "
    "converted.\n"
    "--no-dialog, or KELVOGEN_NO_DIALOG=1 in the environment, shows no "
    "dialog.\n"
    "--view then opens each saved document in the viewer, in the default "
    "browser.\n"
    "A first \"--\" ends the options: \"kelvogen -- -h\" converts the file "
    "\"-h\".\n"
    "Exit status: 0 all saved, 1 one not read or not saved, 2 no stylesheet "
    "given.";

// One run: read the stylesheet, convert it, save the document beside it,
// and with view open it in the viewer. After a first "--" the argument text
// is the path even where it looks like an option. missingNote, when not
// empty, follows the reason of an "Open" warning.
int Main(std::string_view inputPath, bool optionsEnded,
         std::string_view missingNote, bool view) {
  if (inputPath.empty()) return kNoArgument;
  if (!optionsEnded && (inputPath == "--help" || inputPath == "-h")) {
    PrintInformation(kUsage);
    return kSaved;
  }
  if (!optionsEnded && inputPath == "--version") {
    PrintInformation("kelvogen " KELVOGEN_VERSION);
    return kSaved;
  }
  const std::string stylesheetPath(inputPath);
  const std::string outputPath = OutputPath(inputPath, FolderSeparators());
  bool ok = false;
  std::string text = ReadTextFile(stylesheetPath, ok, missingNote);
  if (!ok) return kFailed;
  WriteDocumentFile(outputPath, std::move(text), stylesheetPath, ok);
  if (!ok) return kFailed;
  ShowMessage(SavedText(outputPath), "kelvogen", MessageIcon::None);
  if (view && !ViewDocument(outputPath, ViewerPage())) return kFailed;
  return kSaved;
}

}  // namespace

int main(int argc, char* argv[]) {
  PrepareStandardStreams();
  int status = kFailed;
  try {
    const RunRequest request = ReadRunRequest(
        ArgumentText(argc, argv), ArgumentWords(argc, argv), IsExistingFile);
    if (request.noDialog) KeepDialogsAway();
    if (request.stylesheets.empty()) {
      status = Main(request.argumentText, request.optionsEnded,
                    MissingWordsNote(request.missingWords), request.view);
    } else {
      status = request.view ? ConvertAndView(request.stylesheets, ViewerPage())
                            : ConvertStylesheets(request.stylesheets);
    }
  } catch (const std::bad_alloc&) {
    // Only where no step has a warning of its own, such as a huge argument.
    ShowMessage(kNotEnoughMemory, "kelvogen", MessageIcon::Warning);
  }
  // A confirmation or help text that never reached its reader is a failure,
  // though the document stays saved.
  if (!StandardOutputWritten()) status = kFailed;
  return status;
}
