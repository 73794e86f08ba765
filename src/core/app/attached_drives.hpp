// Disk and volume images attached as removable drives, and the machine's own drives.
#pragma once

#include <string>
#include <vector>

#include "state/app_state.hpp"

namespace pellora {

// Disk and volume images named on the command line (--image, --volume-image): the Linux stand-in
// for a card in a reader.
struct ImageArguments {
  std::vector<std::string> disk_images;
  std::vector<std::string> volume_images;
  // Rescue maps named for the disk images, in their order: the first goes with the first disk
  // image. An image without one is read with "<image>.map" when that lies beside it.
  std::vector<std::string> maps{};
};

// The machine's drives come first, so that attached images take the next free numbers and letters.
void FindSystemDrives(AppState& app);

// Attaches every image, disks first. Returns why an image cannot be used (it cannot be opened for
// reading, or its map cannot be read), or an empty text when all were attached; the images before
// the failing one stay. What is wrong with an image that can still be read (a missing part or
// segment, whose sectors are unreadable) goes into *damage, one text per image.
std::string AttachImages(AppState& app, const ImageArguments& images, std::vector<std::string>* damage = nullptr);

}  // namespace pellora
