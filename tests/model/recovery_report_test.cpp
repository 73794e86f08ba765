/*
 * Tests the recovery report's pieces. ContentHash must give the known MD5 and SHA-256 digests of
 * bytes added in several calls. AddReportedRun must merge a run into the previous one only when it
 * continues on both the file and the medium. WriteDfxml must write well-formed XML whatever bytes
 * the names hold, leave no ".tmp" file beside the report, and fail with a reason when the
 * destination cannot be written.
 */
#include "model/recovery_report.hpp"

#include <gtest/gtest.h>

#include "common/content_hash.hpp"
#include "support/fat_image.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

namespace fs = std::filesystem;

TEST(ContentHash, GivesTheKnownDigestsOfBytesAddedInPieces) {
  ContentHash hash;
  const std::string text = "The quick brown fox jumps over the lazy dog";
  // Splitting the text at byte 10 checks that the hash keeps its state between Add calls.
  hash.Add(std::as_bytes(std::span(text.data(), 10)));
  hash.Add(std::as_bytes(std::span(text.data() + 10, text.size() - 10)));
  EXPECT_EQ(hash.Md5(), "9e107d9d372bb6826bd81d3542a419d6");
  EXPECT_EQ(hash.Sha256(), "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592");
  // A hash given no bytes must still give the digest of empty input.
  EXPECT_EQ(ContentHash().Md5(), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(ReportedRuns, JoinOnlyWhatContinuesOnTheFileAndOnTheMedium) {
  std::vector<ReportedRun> runs;
  // A run joins the last one only when file_offset and medium_offset both equal the last run's
  // offset plus its length. For example, 0+512=512 and 4096+512=4608 make {0, 4096, 1024}.
  AddReportedRun(runs, {.file_offset = 0, .medium_offset = 4096, .length = 512});
  AddReportedRun(runs, {.file_offset = 512, .medium_offset = 4608, .length = 512});    // continues
  AddReportedRun(runs, {.file_offset = 1024, .medium_offset = 65536, .length = 100});  // a jump on the medium
  AddReportedRun(runs, {.file_offset = 2048, .medium_offset = 65636, .length = 100});  // a hole in the file
  // A run of length 0 adds nothing.
  AddReportedRun(runs, {.file_offset = 2148, .medium_offset = 0, .length = 0});        // nothing
  const std::vector<ReportedRun> expected = {{0, 4096, 1024}, {1024, 65536, 100}, {2048, 65636, 100}};
  EXPECT_EQ(runs, expected);
}

// Names from a damaged medium hold anything: the document stays well-formed XML all the same.
TEST(DfxmlReport, StaysWellFormedWhateverTheNamesHold) {
  test::TempDir dir;
  RecoveryReport report;
  report.source_path = "/dev/sdb";
  report.source_model = "Card <Reader> & \"Co\"";
  report.outcome = "completed";
  ReportedFile named;
  named.written = "out/a\x01\x1f<b>&c.jpg";
  named.original_path = "DCIM/\xff\xfe\xc3(name\xe2\x82\xac.jpg";
  named.size = 3;
  named.complete = true;
  named.md5 = "x";
  named.sha256 = "y";
  named.runs = {{0, 512, 3}};
  named.verdict = VerdictKind::kDamaged;
  report.files.push_back(named);
  const fs::path file = dir / "report.xml";
  std::string why;
  ASSERT_TRUE(WriteDfxml(report, file, &why)) << why;
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
  // This check runs the external xmllint tool through a shell, so xmllint must be installed for it
  // to pass.
  const auto lint = test::Shell("xmllint --noout '" + file.string() + "' 2>&1 && echo well-formed");
  EXPECT_NE(lint.find("well-formed"), std::string::npos) << lint;
  const std::string text = test::ReadFile(file);
  EXPECT_NE(text.find("<verdict>damaged</verdict>"), std::string::npos);
  // The run {0, 512, 3} must appear as img_offset and len attributes.
  EXPECT_NE(text.find("img_offset=\"512\" len=\"3\""), std::string::npos);
  EXPECT_NE(text.find("\xe2\x82\xac"), std::string::npos);  // whole UTF-8 kept
}

TEST(DfxmlReport, ADestinationThatCannotTakeItLeavesNothing) {
  test::TempDir dir;
  std::string why;
  EXPECT_FALSE(WriteDfxml({}, dir / "no-such-folder" / "r.xml", &why));
  EXPECT_NE(why.find("could not be written"), std::string::npos);
}

}  // namespace
}  // namespace pellora
