#include "storage/udisks_access.hpp"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace pellora {

namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kManager = "/org/freedesktop/UDisks2/Manager";
// The person may take a while to answer the authentication window.
constexpr std::uint64_t kOpenTimeoutUs = 120'000'000;
constexpr std::uint64_t kResolveTimeoutUs = 5'000'000;

struct BusCloser {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageCloser {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;
using Message = std::unique_ptr<sd_bus_message, MessageCloser>;

// A method call to UDisks2 with the arguments `append` adds; the reply, or nothing.
template <typename Append>
Message Call(sd_bus* bus, const std::string& object, const char* interface, const char* method, Append append,
             std::uint64_t timeout_us) {
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_method_call(bus, &raw, kService, object.c_str(), interface, method) < 0) return nullptr;
  const Message call(raw);
  if (append(call.get()) < 0) return nullptr;
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, without the compound literal clang refuses in C++
  sd_bus_message* reply = nullptr;
  const int result = sd_bus_call(bus, call.get(), timeout_us, &error, &reply);
  sd_bus_error_free(&error);
  return result < 0 ? nullptr : Message(reply);
}

// The service's own object for the node; the escaped name when it cannot say.
std::string ResolvedObjectPath(sd_bus* bus, const std::filesystem::path& node) {
  const Message reply = Call(
      bus, kManager, "org.freedesktop.UDisks2.Manager", "ResolveDevice",
      [&](sd_bus_message* m) { return sd_bus_message_append(m, "a{sv}a{sv}", 1, "path", "s", node.c_str(), 0); },
      kResolveTimeoutUs);
  const char* object = nullptr;
  if (reply && sd_bus_message_enter_container(reply.get(), 'a', "o") > 0 &&
      sd_bus_message_read(reply.get(), "o", &object) > 0 && object != nullptr)
    return object;
  return UdisksBlockObjectPath(node);
}

int OpenDevice(const std::filesystem::path& node, int* error) {
  *error = EACCES;  // whatever goes wrong below, the person still may not read the device
  sd_bus* raw = nullptr;
  if (sd_bus_open_system(&raw) < 0) return -1;
  const Bus bus(raw);
  const Message reply = Call(
      bus.get(), ResolvedObjectPath(bus.get(), node), "org.freedesktop.UDisks2.Block", "OpenDevice",
      [](sd_bus_message* m) { return sd_bus_message_append(m, "sa{sv}", "r", 0); }, kOpenTimeoutUs);
  int descriptor = -1;
  if (!reply || sd_bus_message_read(reply.get(), "h", &descriptor) < 0 || descriptor < 0) return -1;
  // The message's descriptor closes with the message: keep a copy of our own.
  const int fd = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) *error = errno;
  return fd;
}

struct OpenedNodes {
  std::mutex mutex;
  std::map<std::filesystem::path, int> descriptors;
  ~OpenedNodes() {
    for (const auto& [node, fd] : descriptors) ::close(fd);
  }
};

}  // namespace

std::string UdisksBlockObjectPath(const std::filesystem::path& node) {
  std::string path = "/org/freedesktop/UDisks2/block_devices/";
  for (const unsigned char c : node.filename().string()) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      path += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "_%02x", c);
      path += escaped;
    }
  }
  return path;
}

AccessBroker UdisksAccessBroker() {
  auto opened = std::make_shared<OpenedNodes>();
  return [opened](const std::filesystem::path& node, int* error) {
    const std::lock_guard lock(opened->mutex);
    auto found = opened->descriptors.find(node);
    if (found == opened->descriptors.end()) {
      const int fd = OpenDevice(node, error);
      if (fd < 0) return -1;
      found = opened->descriptors.emplace(node, fd).first;
    }
    // Every source reads at its own offsets (pread), so copies of one descriptor do not meet.
    const int copy = ::fcntl(found->second, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) *error = errno;
    return copy;
  };
}

}  // namespace pellora
