// Viewing saved documents. A document that could not be viewed stays saved;
// only the exit status and the "View" warning tell it.
#include "modViewDocument.h"

#include "DesktopOpener.h"
#include "Platform.h"
#include "modMain.h"
#include "modStylesheets.h"
#include "modViewPage.h"

namespace kelvogen::impl {

bool ViewDocument(const std::string& documentPath, std::string_view viewer) {
  std::string reason;
  std::string document;
  const std::string folder = ViewFolder(reason);
  bool ok = !folder.empty() && ReadWholeFile(documentPath, document, reason);
  if (ok) {
    const std::string name = ViewPageName(documentPath, FolderSeparators());
    const std::size_t cut = documentPath.find_last_of(FolderSeparators());
    const std::string page = ViewPage(
        viewer, document,
        cut == std::string::npos ? documentPath : documentPath.substr(cut + 1));
    // The page gives no one more access than the document does.
    ok = ReplaceWholeFile(folder + name, {page}, documentPath, reason) &&
         OpenWithDesktop(folder + name, reason);
  }
  if (!ok) {
    ShowMessage("An error occurred while trying to view file " + documentPath,
                "View", MessageIcon::Warning, reason);
  }
  return ok;
}

int ConvertAndView(const std::vector<std::string>& stylesheets,
                   std::string_view viewer) {
  const std::vector<Message> outcomes = ConvertEach(stylesheets);
  ShowOutcomes(outcomes, OutcomeSummary(outcomes));
  int status = 0;
  for (std::size_t i = 0; i < stylesheets.size(); ++i) {
    // A stylesheet whose document was not saved has nothing to view.
    if (outcomes[i].icon == MessageIcon::Warning ||
        !ViewDocument(OutputPath(stylesheets[i], FolderSeparators()), viewer)) {
      status = 1;
    }
  }
  return status;
}

}  // namespace kelvogen::impl
