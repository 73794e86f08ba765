/*
 * Checks the folder chosen to save into before a save starts. CheckDestination makes the path
 * absolute and normalised, then passes it through DestinationAllowed. It then creates the folder
 * and proves that it takes new folders by making and removing a test folder. Only then does the
 * path become app.save.destination_base. Each refusal shows one message and returns false.
 */
#include "save/destination_check.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace pellora {

namespace fs = std::filesystem;

namespace {

// EPERM counts as a missing permission as well as EACCES; any other error gets the
// invalid-destination text.
bool PermissionDenied(int error) { return error == EACCES || error == EPERM; }

}  // namespace

std::string NoWritePermissionText(const fs::path& folder) {
  return "You have no permission to write in the folder \"" + folder.string() +
         "\".\n\nPlease choose a folder you may write in to save the recovered data.";
}

bool DestinationAllowed(AppState& app, const std::string& device_path, const fs::path& folder) {
  const WriteCheck check = CheckWriteTarget(app.devices, device_path, folder);
  if (check.Refused()) {
    app.ui.ShowMessage(kDifferentDriveNote, kMessageCaption);
    return false;
  }
  if (check.verdict == WriteCheck::Verdict::kUnknown)
    return app.ui.AskYesNo(UnknownStorageQuestion(folder, check.unknown_source), false);
  return true;
}

bool CheckDestination(AppState& app, const fs::path& destination) {
  app.ui.ShowText(UiText::kStatus, kSavingStatusText);
  std::error_code error;
  fs::path base = destination.empty() ? fs::path() : fs::absolute(destination, error).lexically_normal();
  // For example, "/media/usb/dest/" keeps its trailing separator and so has an empty filename;
  // parent_path turns it into "/media/usb/dest".
  if (!base.has_filename()) base = base.parent_path();  // "dest/" names the same folder as "dest"
  // An empty destination, or one that absolute() could not resolve, is refused before any other
  // check.
  if (base.empty() || error) {
    app.ui.ShowMessage(kInvalidDestinationText, kMessageCaption);
    return false;
  }
  // Checked before anything is made: even an empty folder written there may land on lost data.
  if (!DestinationAllowed(app, app.current_device_path, base)) return false;
  fs::create_directories(base, error);
  if (PermissionDenied(error.value())) {
    // The message names ExistingAncestor(base) rather than base, since base may not exist yet.
    app.ui.ShowMessage(NoWritePermissionText(ExistingAncestor(base)), kMessageCaption);
    return false;
  }
  const fs::path test_folder = base / kTestFolderName;
  // Plain mkdir is used rather than create_directories so that an existing test folder (EEXIST)
  // can be told apart from one made here.
  const bool made = ::mkdir(test_folder.c_str(), 0777) == 0;
  const int refused = made ? 0 : errno;
  // EEXIST is not a refusal; only other errors stop the check.
  if (!made && refused != EEXIST) {
    app.ui.ShowMessage(PermissionDenied(refused) ? NoWritePermissionText(base) : std::string(kInvalidDestinationText),
                       kMessageCaption);
    return false;
  }
  // Only the folder made here goes again; one the person keeps there stays.
  if (made) ::rmdir(test_folder.c_str());
  app.save.destination_base = base;
  return true;
}

}  // namespace pellora
