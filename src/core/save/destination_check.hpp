#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "state/app_state.hpp"

#include "storage/device_map.hpp"
#include "storage/source_medium.hpp"

namespace pellora {

inline constexpr std::string_view kInvalidDestinationText =
    "Invalid destination path. Please provide a valid location path to save the recovered data.";
// A destination folder the person may not write in: what the invalid-destination message would
// leave them guessing at. "folder" is the folder that refused.
std::string NoWritePermissionText(const std::filesystem::path& folder);
// The note under the destination field; also what is shown when the folder lies on the medium
// being recovered.
inline constexpr std::string_view kDifferentDriveNote =
    "Please select only different drive to save the recovered data. Saving data in same drive/volume (from which you "
    "are trying to recover data) may cause overwriting and your data may be lost forever. ";
inline constexpr std::string_view kSavingStatusText =
    "To stop saving Data press 'Stop' button or Please wait for the process to be completed. It is strongly "
    "recommended that you should allow the software to complete the saving of Data.";
// The folder made and removed again to learn whether the destination takes new folders.
inline constexpr std::string_view kTestFolderName = "zysave";

// Whether a folder may take what is recovered from the drive behind device_path: never on that
// drive, however it is reached (its node, a partition, a loop device or a mount over it, the image
// file itself); a folder whose storage cannot be seen is written only when the person says Yes.
// Shows the refusal (the different-drive note) and returns false otherwise. Nothing is made.
bool DestinationAllowed(AppState& app, const std::string& device_path, const std::filesystem::path& folder);

// "OK" of the destination window: the folder must not lie on the medium being recovered, must
// exist or be creatable, and must take a new folder (a folder without write permission is named
// as such). On success it becomes the destination base
// (as an absolute path); otherwise the reason is shown and false returned.
bool CheckDestination(AppState& app, const std::filesystem::path& destination);

}  // namespace pellora
