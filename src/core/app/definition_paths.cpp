// Where the six definition files lie, and reading them at start-up.
#include "app/definition_paths.hpp"

namespace pellora {

// The paths follow the struct's member order: photo, video and signature, each as general then
// advance.
DefinitionPaths MakeDefinitionPaths(const std::filesystem::path& folder) {
  return {folder / "QELExt2.dll",     folder / "QELExt2Adv.dll", folder / "QELVideo.dll",
          folder / "QELVideoAdv.dll", folder / "QELSig.dll",     folder / "QELSigAdv.dll"};
}

std::filesystem::path DefinitionFolder(const std::filesystem::path& executable_dir) {
  // With the error_code overload, a folder that can't be read counts as not holding the files
  // instead of throwing.
  std::error_code error;
  // Only the first file is tested to choose the folder.
  if (std::filesystem::exists(executable_dir / "QELExt2.dll", error)) return executable_dir;
  const std::filesystem::path installed = executable_dir.parent_path() / "share" / "pellora";
  if (std::filesystem::exists(installed / "QELExt2.dll", error)) return installed;
  return executable_dir;
}

}  // namespace pellora
