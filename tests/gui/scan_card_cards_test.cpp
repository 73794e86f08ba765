// Scan Card in the desktop program on cards after a bad day, driven as a person would: from the main
// window to a folder of files in as few clicks as it takes, and what Recover wrote held byte for
// byte against what The Sleuth Kit's icat gave of the card before the damage.

#include <QLineEdit>
#include <QTest>

#include <fstream>
#include <functional>
#include <set>

#include "gui_driver.hpp"
#include "scan_card.hpp"
#include "support/exfat_image.hpp"
#include "support/fls_oracle.hpp"
#include "support/temp_dir.hpp"

namespace pellora::test {
namespace {

// Zeroes count sectors from first of an image file.
void WipeSectors(const std::filesystem::path& image, std::uint64_t first, std::uint64_t count) {
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(first * 512));
  const std::string zeros(count * 512, '\0');
  file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A card after a bad day, and the card before it, which icat reads for the truth.
struct Card {
  const char* name;
  std::filesystem::path image;
  std::filesystem::path before;
  std::uint64_t before_offset;  // sectors
  std::function<void(const std::filesystem::path&)> damage;
  bool root_rewritten;  // a format wrote a new root over the old one's entries: their files are gone
  // and the allocation went with it: a file the fixture wrote in pieces ("Fragmented/") is only
  // guessed contiguous from its first cluster
};

}  // namespace

class ScanCardCardsTests : public QObject {
  Q_OBJECT

 private slots:
  // Main window -> "Scan Card" -> Start -> "Save Data" -> OK -> OK on each card: every file the
  // card held before the damage (but those a format's new root wrote over) is saved, and its bytes
  // are icat's; a card whose entries kept their names gives each at its path.
  void EachCardComesBackAsIcatGaveItBefore() {
    const std::filesystem::path exfat = ExfatFixture("exfat-card.img");
    const std::filesystem::path fat32 = std::filesystem::path(PELLORA_FAT_FIXTURES) / "fat32-deleted-tree.img";
    const std::vector<Card> cards = {
        {"exFAT camera card with deletions", exfat, exfat, kExfatCardPartitionStart, {}, false},
        {"the same quick-formatted",
         ExfatFixture("exfat-card-quick-format.img"),
         exfat,
         kExfatCardPartitionStart,
         {},
         true},
        {"the same with its boot regions wiped", exfat, exfat, kExfatCardPartitionStart,
         [](const std::filesystem::path& image) { WipeSectors(image, kExfatCardPartitionStart, 24); }, false},
        {"the same with no partition table", exfat, exfat, kExfatCardPartitionStart,
         [](const std::filesystem::path& image) { WipeSectors(image, 0, 1); }, false},
        {"FAT32 card with a deleted folder tree", fat32, fat32, 0, {}, false},
    };
    for (const Card& card : cards) {
      TempDir dir;
      const std::filesystem::path image = dir / "card.img";
      std::filesystem::copy_file(card.image, image);
      if (card.damage) card.damage(image);
      const FoundTree fls = FlsTree(card.before, card.before_offset);
      const std::map<std::string, std::string> icat = IcatFiles(card.before, card.before_offset, dir.Path());

      GuiProgram program(image);
      int clicks = 0;
      const auto click = [&](QAbstractButton* button) {
        ++clicks;
        button->click();
      };
      program.window->show();
      click(ButtonOf(program.window.get(), "Scan Card"));
      auto* window = qobject_cast<gui::CScanCard*>(OpenModeWindow(program, ""));
      QVERIFY2(window != nullptr, card.name);
      click(ButtonOf(window, "Start"));
      QTRY_VERIFY_WITH_TIMEOUT(!program.app.search.Running() && ButtonOf(window, "Start")->isEnabled(), 120000);
      const std::filesystem::path saved = dir / "saved";
      QVERIFY2(PressSaveData(program, window, saved, click, 120000), card.name);
      qInfo("%s: %d clicks from the main window to the saved folder", card.name, clicks);
      QVERIFY2(clicks <= 5, card.name);

      // What was saved, by path and, for a card whose folders came back under other names, by
      // name and content.
      const std::map<std::string, std::string> ours = FolderContents(saved);
      std::multiset<std::pair<std::string, std::string>> by_name;
      for (const auto& [path, bytes] : ours) by_name.insert({BaseName(path), bytes});
      int compared = 0;
      for (const auto& [path, found] : fls) {
        // A deleted file's clusters may be anyone's by now: icat guesses them as we do, but the
        // truth of its bytes is only the live files'.
        if (found.folder || found.deleted || found.size == 0) continue;
        if (card.root_rewritten && (path.find('/') == std::string::npos || path.starts_with("Fragmented/"))) continue;
        const auto truth = icat.find(path);
        QVERIFY2(truth != icat.end(), path.c_str());
        const auto at = ours.find(path);
        const bool same =
            (at != ours.end() && at->second == truth->second) || by_name.count({BaseName(path), truth->second}) > 0;
        QVERIFY2(same, (std::string(card.name) + ": " + path).c_str());
        ++compared;
      }
      qInfo("%s: %d live files the same as icat's", card.name, compared);
      QVERIFY2(compared > 0, card.name);
      window->CloseWithoutAsking();
    }
  }
};

}  // namespace pellora::test

QTEST_MAIN(pellora::test::ScanCardCardsTests)
#include "scan_card_cards_test.moc"
