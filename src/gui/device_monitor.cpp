// Block devices arriving (a card pushed in, a stick plugged in), told once they settle.
#include "device_monitor.hpp"

#include <libudev.h>

#include <QSocketNotifier>

#include <cstring>

namespace pellora::gui {

namespace {
// Watches udev for block devices that arrive and turns each burst of events into one Arrived
// signal. The constructor opens a netlink monitor filtered to the block subsystem and hangs a
// socket notifier on its descriptor, so Receive runs whenever an event is waiting. Receive counts
// an "add", or a "change" whose DISK_MEDIA_CHANGE property is "1", as an arrival and restarts the
// quiet timer. Arrived is emitted by that timer. If any udev step fails, no notifier is made and
// nothing is watched.
constexpr int kQuietMilliseconds = 700;
}

CDeviceMonitor::CDeviceMonitor(QObject* parent) : QObject(parent) {
  // Single shot, and each start restarts the countdown: events 100 ms apart give one Arrived 700
  // ms after the last of them.
  quiet_.setSingleShot(true);
  quiet_.setInterval(kQuietMilliseconds);
  connect(&quiet_, &QTimer::timeout, this, &CDeviceMonitor::Arrived);
  udev_ = udev_new();
  // Without udev, monitor_ stays null and Watching reports false.
  if (udev_ == nullptr) return;
  monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
  if (monitor_ == nullptr || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "block", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor_) < 0) {
    // A failure at any of the three steps drops the monitor. udev_ stays held and is released in
    // the destructor.
    if (monitor_ != nullptr) udev_monitor_unref(monitor_);
    monitor_ = nullptr;
    return;
  }
  notifier_ = new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &CDeviceMonitor::Receive);
}

CDeviceMonitor::~CDeviceMonitor() {
  delete notifier_;
  if (monitor_ != nullptr) udev_monitor_unref(monitor_);
  if (udev_ != nullptr) udev_unref(udev_);
}

void CDeviceMonitor::Receive() {
  udev_device* device = udev_monitor_receive_device(monitor_);
  if (device == nullptr) return;
  const char* action = udev_device_get_action(device);
  const char* media_change = udev_device_get_property_value(device, "DISK_MEDIA_CHANGE");
  const bool arrival =
      action != nullptr &&
      (std::strcmp(action, "add") == 0 ||
       (std::strcmp(action, "change") == 0 && media_change != nullptr && std::strcmp(media_change, "1") == 0));
  udev_device_unref(device);
  // The device is released before the timer starts, so nothing of it is kept.
  if (arrival) quiet_.start();
}

}  // namespace pellora::gui
