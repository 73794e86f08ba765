#include "save/destination_check.hpp"

#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "support/scripted_ui.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

namespace fs = std::filesystem;

// A sysfs with a card (sdb: two partitions, an encrypted volume mapped onto the second) and the
// machine's own disk (sda).
struct StackedSysfs {
  test::TempDir dir;
  StackedSysfs() {
    const fs::path card = dir / "devices/pci0000:00/usb1/block/sdb";
    const fs::path own = dir / "devices/pci0000:00/ata1/block/sda";
    const fs::path mapped = dir / "devices/virtual/block/dm-0";
    for (const fs::path& folder : {card / "sdb1", card / "sdb2", own / "sda1", mapped / "slaves"})
      fs::create_directories(folder);
    for (const fs::path& partition : {card / "sdb1", card / "sdb2", own / "sda1"})
      test::WriteFile(partition / "partition", "1\n");
    test::WriteFile(mapped / "slaves" / "sdb2", "");
    fs::create_directories(dir / "dev/block");
    fs::create_directories(dir / "class/block");
    fs::create_directory_symlink("../../devices/pci0000:00/usb1/block/sdb", dir / "dev/block/8:16");
    fs::create_directory_symlink("../../devices/pci0000:00/usb1/block/sdb/sdb1", dir / "dev/block/8:17");
    fs::create_directory_symlink("../../devices/pci0000:00/usb1/block/sdb/sdb2", dir / "dev/block/8:18");
    fs::create_directory_symlink("../../devices/pci0000:00/ata1/block/sda/sda1", dir / "dev/block/8:1");
    fs::create_directory_symlink("../../devices/virtual/block/dm-0", dir / "dev/block/253:0");
    fs::create_directory_symlink("../../devices/pci0000:00/usb1/block/sdb/sdb2", dir / "class/block/sdb2");
  }
};

TEST(DestinationCheck, AFolderOnTheMediumBeingRecoveredIsFound) {
  StackedSysfs sysfs;
  struct Case {
    dev_t destination;
    dev_t source;
    bool same;
  };
  for (const Case& c : {Case{makedev(8, 16), makedev(8, 16), true},   // the card itself
                        Case{makedev(8, 17), makedev(8, 16), true},   // one of its partitions
                        Case{makedev(8, 18), makedev(8, 17), true},   // a neighbouring partition
                        Case{makedev(253, 0), makedev(8, 17), true},  // mapped onto the card
                        Case{makedev(8, 1), makedev(8, 16), false},   // the machine's own disk
                        Case{makedev(8, 1), makedev(253, 0), false},
                        Case{makedev(0, 50), makedev(8, 16), false}})  // no block device (tmpfs, overlay)
  {
    const StorageProbe probe(sysfs.dir.Path(), "");
    EXPECT_EQ(probe.OfBlockDevice(c.destination).Meets(probe.OfBlockDevice(c.source)), c.same)
        << major(c.destination) << ":" << minor(c.destination) << " on " << major(c.source) << ":" << minor(c.source);
  }
}

// Runs fn where folder permissions hold: here, or, for root (whom they do not stop), in a child
// that has become "nobody". Returns fn's text; nullopt when the child could not become nobody.
std::optional<std::string> AsPlainUser(const std::function<std::string()>& fn) {
  if (::geteuid() != 0) return fn();
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    const std::string text = fn();
    const bool written = ::write(pipe_ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

// A folder the person may not write in is named as such, whether it is the destination itself or
// the folder in which a missing destination would have to be made; other refusals keep the
// invalid-destination message.
TEST(DestinationCheck, AFolderWithoutWritePermissionIsNamed) {
  test::TempDir dir;
  ::chmod(dir.Path().c_str(), 0755);
  const fs::path locked = dir / "locked";
  const fs::path open = dir / "open";
  fs::create_directories(locked);
  fs::create_directories(open);
  ::chmod(locked.c_str(), 0555);
  ::chmod(open.c_str(), 0777);
  test::WriteFile(dir / "plain-file", "");
  struct Case {
    fs::path destination;
    std::string message;  // empty: accepted
  };
  const Case cases[] = {
      {locked, NoWritePermissionText(locked)},
      {locked / "new" / "deeper", NoWritePermissionText(locked)},
      {dir / "plain-file" / "out", std::string(kInvalidDestinationText)},
      {open / "new", ""},
  };
  for (const Case& c : cases) {
    const auto shown = AsPlainUser([&] {
      test::ScriptedUi ui;
      AppState app(ui);
      const bool accepted = CheckDestination(app, c.destination);
      const auto& messages = ui.Messages();
      return std::string(accepted ? "accepted" : "refused") + "|" + (messages.empty() ? "" : messages.back());
    });
    ASSERT_TRUE(shown.has_value()) << "could not run as a plain user";
    EXPECT_EQ(*shown, (c.message.empty() ? "accepted|" : "refused|" + c.message)) << c.destination;
  }
  EXPECT_THAT(NoWritePermissionText("/media/card"), ::testing::HasSubstr("no permission to write in the folder"));
  ::chmod(locked.c_str(), 0755);
}

}  // namespace
}  // namespace pellora
