// Disk and volume images attached as removable drives, and the machine's own drives.
#include "app/attached_drives.hpp"

#include "storage/image_file.hpp"

namespace pellora {

void FindSystemDrives(AppState& app) {
  app.system_drives.Probe();
  app.system_drives.Register(app.devices);
}

std::string AttachImages(AppState& app, const ImageArguments& images, std::vector<std::string>* damage) {
  // Opened once here, so that what cannot be read is said now and what is damaged is named.
  const auto refused = [&](const std::string& image, const std::string& map) -> std::string {
    const OpenedImage opened = OpenImageFile(image, map);
    if (!opened.why.empty()) return opened.why;
    if (!opened.damage.empty() && damage != nullptr) damage->push_back(opened.damage);
    return {};
  };
  for (std::size_t i = 0; i < images.disk_images.size(); ++i) {
    const std::string& image = images.disk_images[i];
    const std::string map = i < images.maps.size() ? images.maps[i] : std::string();
    if (std::string why = refused(image, map); !why.empty()) return why;
    app.devices.AttachDiskImage(image, map);
  }
  for (const std::string& image : images.volume_images) {
    if (std::string why = refused(image, {}); !why.empty()) return why;
    app.devices.AttachVolumeImage(image);
  }
  return {};
}

}  // namespace pellora
