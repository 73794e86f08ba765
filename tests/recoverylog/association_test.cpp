// At start-up the user's desktop learns that *.dmc files are recovery logs opened by this program.
#include "recoverylog/association.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "recoverylog/log_messages.hpp"
#include "support/recording_launcher.hpp"
#include "support/scripted_ui.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

namespace fs = std::filesystem;

// XDG_DATA_HOME points at a temporary home, so the desktop entry and the MIME package are written
// there. The launcher records the two refresh commands instead of running them, MIME database
// first, each given the folder that was just written.
TEST(RecoveryLogAssociation, WritesWhatTheUserLacksOnce) {
  test::TempDir home;
  const test::ScopedEnv xdg("XDG_DATA_HOME", home.Path().c_str());
  test::ScriptedUi ui;
  test::RecordingLauncher launcher;
  // The path holds a space, so the Exec line expects it quoted; the later /usr/bin path has none
  // and is written bare.
  const fs::path program = "/opt/pellora app/pellora";

  EXPECT_TRUE(RegisterLogAssociation(ui, launcher, program));
  const std::string desktop = test::ReadFile(home / "applications/pellora.desktop");
  EXPECT_NE(desktop.find("Exec=\"/opt/pellora app/pellora\" %f\n"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("MimeType=application/x-pellora-dmc;\n"), std::string::npos);
  EXPECT_NE(test::ReadFile(home / "mime/packages/pellora-dmc.xml").find("<glob pattern=\"*.dmc\"/>"),
            std::string::npos);
  EXPECT_EQ(launcher.runs,
            (std::vector<std::vector<std::string>>{{"update-mime-database", (home / "mime").string()},
                                                   {"update-desktop-database", (home / "applications").string()}}));

  // Known already: nothing is written or refreshed.
  launcher.runs.clear();
  EXPECT_TRUE(RegisterLogAssociation(ui, launcher, program));
  EXPECT_TRUE(launcher.runs.empty());
  // The program moved: the entry follows it.
  EXPECT_TRUE(RegisterLogAssociation(ui, launcher, "/usr/bin/pellora"));
  EXPECT_NE(test::ReadFile(home / "applications/pellora.desktop").find("Exec=/usr/bin/pellora %f\n"),
            std::string::npos);
  EXPECT_EQ(launcher.runs.size(), 1u);
  // Registering successfully shows nothing to the user, including when it rewrites the entry.
  EXPECT_TRUE(ui.Messages().empty());
}

// A regular file named mime sits where the MIME folder must be created, so writing fails. The data
// folder is passed directly here rather than through XDG_DATA_HOME.
TEST(RecoveryLogAssociation, AFolderThatCannotBeWrittenIsReported) {
  test::TempDir home;
  test::WriteFile(home / "mime", "a file where the folder should be");
  test::ScriptedUi ui;
  test::RecordingLauncher launcher;
  EXPECT_FALSE(RegisterLogAssociation(ui, launcher, "/usr/bin/pellora", home.Path()));
  // The failure is reported by exactly one message and returns false before any refresh runs.
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{std::string(kAssociationFailed)});
  EXPECT_TRUE(launcher.runs.empty());
}

// The installed files are the ones start-up writes, for the installed program.
TEST(RecoveryLogAssociation, InstalledFilesMatchWhatStartUpWrites) {
  // PELLORA_SOURCE_DIR locates the shipped files in the source tree; they must match the generated
  // text byte for byte, with the program given as plain "pellora".
  const fs::path data = fs::path(PELLORA_SOURCE_DIR) / "data/desktop";
  EXPECT_EQ(test::ReadFile(data / "pellora.desktop"), DesktopEntryText("pellora"));
  EXPECT_EQ(test::ReadFile(data / "pellora-dmc.xml"), MimeTypeText());
}

// A program installed with its desktop files (a package in /usr, cmake --install into ~/.local)
// writes no per-user copy that would shadow them and outlive the installation; any doubt writes it.
TEST(RecoveryLogAssociation, AnInstallationThatToldTheDesktopNeedsNoUserCopy) {
  // Each case differs from the first in exactly one field, and only the first counts as installed,
  // so every condition is shown to be needed on its own.
  struct Case {
    const char* what;
    bool share_read_by_desktop;
    bool other_copy_first_on_path;
    bool bin_on_path;
    const char* desktop_entry;  // nullptr: the installation's own
    bool mime_type_installed;
    bool installed;
  };
  const std::string other_entry = DesktopEntryText("/opt/other/pellora");
  for (const Case c : {
           Case{"installed", true, false, true, nullptr, true, true},
           Case{"a prefix the desktop does not read", false, false, true, nullptr, true, false},
           Case{"another pellora found first", true, true, true, nullptr, true, false},
           Case{"bin folder not on PATH", true, false, false, nullptr, true, false},
           Case{"an entry that starts another program", true, false, true, other_entry.c_str(), true, false},
           Case{"no log type", true, false, true, nullptr, false, false},
       }) {
    test::TempDir root;
    const fs::path prefix = root / "prefix";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share/applications");
    fs::create_directories(prefix / "share/mime/packages");
    fs::create_directories(root / "other");
    for (const fs::path& program : {prefix / "bin/pellora", root / "other/pellora"}) {
      test::WriteFile(program, "#!/bin/sh\n");
      fs::permissions(program, fs::perms::owner_all);
    }
    test::WriteFile(prefix / "share/applications/pellora.desktop",
                    c.desktop_entry != nullptr ? c.desktop_entry : DesktopEntryText("pellora"));
    if (c.mime_type_installed) test::WriteFile(prefix / "share/mime/packages/pellora-dmc.xml", MimeTypeText());

    std::vector<fs::path> data_folders{root / "home/.local/share"};
    // Written with ".." and a trailing slash, so the prefix's share folder must be recognised
    // through a path that is not normalised.
    if (c.share_read_by_desktop) data_folders.push_back(root / "prefix/bin/../share/");
    // PATH starts with a folder that does not exist, which the lookup has to pass over.
    std::string path = "/nonexistent";
    // Put before the bin folder, so a different pellora is the one found first.
    if (c.other_copy_first_on_path) path += ":" + (root / "other").string();
    // The "::" inserts an empty PATH element before the bin folder.
    if (c.bin_on_path) path += "::" + (prefix / "bin").string();
    EXPECT_EQ(InstalledAssociation(prefix / "bin/pellora", data_folders, path), c.installed) << c.what;
  }
}

TEST(RecoveryLogAssociation, TheDesktopReadsTheUserFolderFirstThenTheSystemOnes) {
  const test::ScopedEnv home("XDG_DATA_HOME", "/home/someone/data");
  {
    const test::ScopedEnv unset("XDG_DATA_DIRS", nullptr);
    // With XDG_DATA_DIRS unset, the two default system folders follow the user's, trailing slashes
    // kept.
    EXPECT_EQ(DesktopDataFolders(), (std::vector<fs::path>{"/home/someone/data", "/usr/local/share/", "/usr/share/"}));
  }
  const test::ScopedEnv dirs("XDG_DATA_DIRS", "/opt/share::relative:/usr/share");
  // The empty element and the relative one are both dropped, and trailing slashes are not added.
  EXPECT_EQ(DesktopDataFolders(), (std::vector<fs::path>{"/home/someone/data", "/opt/share", "/usr/share"}));
}

}  // namespace
}  // namespace pellora
