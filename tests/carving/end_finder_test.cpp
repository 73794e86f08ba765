// Format ends the fixture image does not show: layouts of cameras and archivers built by hand, and
// hostile structures that must end in "unknown" without reading out of bounds or running away.

#include "carving/end_finder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "storage/source.hpp"

namespace pellora {
namespace {

// A file being built, with the field writers of both byte orders.
class Bytes {
 public:
  // Every character of a literal, NULs inside it included.
  template <std::size_t N>
  Bytes& Text(const char (&text)[N]) {
    data_.append(text, N - 1);
    return *this;
  }
  Bytes& Text(const std::string& text) {
    data_ += text;
    return *this;
  }
  Bytes& U8(unsigned value) {
    data_.push_back(static_cast<char>(value));
    return *this;
  }
  Bytes& Le(std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) U8(static_cast<unsigned>((value >> (8 * i)) & 0xFF));
    return *this;
  }
  Bytes& Be(std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) U8(static_cast<unsigned>((value >> (8 * i)) & 0xFF));
    return *this;
  }
  Bytes& Fill(std::size_t count, unsigned value = 0x5A) {
    data_.append(count, static_cast<char>(value));
    return *this;
  }
  Bytes& PadTo(std::size_t size) { return Fill(size - data_.size(), 0); }
  Bytes& Append(const std::string& more) {
    data_ += more;
    return *this;
  }
  void PutLe(std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) data_[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  std::size_t size() const { return data_.size(); }
  const std::string& str() const { return data_; }

 private:
  std::string data_;
};

std::uint32_t Crc32(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The end a finder gives for a file followed by some bytes that are not part of it.
FileEnd EndOf(const std::string& file, std::string_view after = "\x13\x37 what follows on the card \x01\x02") {
  std::string medium = file;
  medium += after;
  const auto shared =
      std::make_shared<const std::vector<std::byte>>(reinterpret_cast<const std::byte*>(medium.data()),
                                                     reinterpret_cast<const std::byte*>(medium.data() + medium.size()));
  MemorySource source(shared);
  const std::size_t head = std::min<std::size_t>(512, medium.size());
  FileBytes bytes(std::span<const std::byte>(shared->data(), head), &source, 0, medium.size());
  return FindFileEnd(bytes);
}

// A JPEG as small as the finder allows: a frame, a scan whose data has a stuffed 0xFF and a restart
// marker, the end marker.
std::string TinyJpeg(const std::string& segments = {}) {
  Bytes jpeg;
  jpeg.Text("\xFF\xD8").Append(segments);
  jpeg.Text("\xFF\xC0").Be(11, 2).U8(8).Be(16, 2).Be(16, 2).U8(1).U8(1).U8(0x11).U8(0);
  jpeg.Text("\xFF\xDA").Be(8, 2).U8(1).U8(1).U8(0).U8(0).U8(63).U8(0);
  jpeg.Text("\x12\x34\xFF").U8(0).Text("\x56\xFF\xD0\x78\xFF\xFF\xD9");
  return jpeg.str();
}

// A little-endian TIFF IFD: entries of (tag, type, count, value) and the next IFD's offset.
using Entry = std::array<std::uint32_t, 4>;
std::string Ifd(const std::vector<Entry>& entries, std::uint32_t next, bool big_endian = false) {
  Bytes ifd;
  auto field = [&](std::uint64_t value, int bytes) { big_endian ? ifd.Be(value, bytes) : ifd.Le(value, bytes); };
  field(entries.size(), 2);
  for (const Entry& e : entries) {
    field(e[0], 2);
    field(e[1], 2);
    field(e[2], 4);
    if (e[1] == 3 && e[2] == 1) {
      field(e[3], 2);
      field(0, 2);
    } else {
      field(e[3], 4);
    }
  }
  field(next, 4);
  return ifd.str();
}

TEST(EndFinders, CameraAndArchiveLayouts) {
  struct Case {
    const char* what;
    std::string file;
    FileEnd end;
  };
  std::vector<Case> cases;

  {  // A JPEG with a multi-picture segment: the second picture is stored after the first one's end.
    const std::string second = TinyJpeg();
    std::string mpf = std::string("MPF\0", 4);
    Bytes tiff;  // little-endian, IFD at 8 with one MPEntry tag whose 32 bytes follow the IFD
    tiff.Text("II*\0").Le(8, 4).Le(1, 2).Le(0xB002, 2).Le(7, 2).Le(32, 4).Le(8 + 2 + 12 + 4, 4).Le(0, 4);
    const std::size_t entries = tiff.size();
    tiff.Fill(32, 0);
    Bytes app2;
    app2.Text("\xFF\xE2").Be(2 + mpf.size() + tiff.size(), 2).Append(mpf).Append(tiff.str());
    std::string first = TinyJpeg(app2.str());
    const std::size_t base = 2 + 4 + mpf.size();  // the TIFF header inside the segment
    const std::size_t gap = 100;
    std::string table = tiff.str();
    auto put = [&](std::size_t at, std::uint32_t value) {
      for (int i = 0; i < 4; ++i) table[at + i] = static_cast<char>(value >> (8 * i));
    };
    put(entries + 4, static_cast<std::uint32_t>(first.size()));
    put(entries + 16 + 4, static_cast<std::uint32_t>(second.size()));
    put(entries + 16 + 8, static_cast<std::uint32_t>(first.size() + gap - base));
    first.replace(base, table.size(), table);
    cases.push_back(
        {"JPEG with an MPF preview", first + std::string(gap, '\x11') + second, first.size() + gap + second.size()});
  }
  {  // A motion photo: the video right after the picture belongs to it.
    Bytes video;
    video.Be(16, 4).Text("ftypmp42").Be(0, 4).Be(8 + 30, 4).Text("mdat").Fill(30).Be(8 + 20, 4).Text("moov").Fill(20);
    cases.push_back({"JPEG with its video appended", TinyJpeg() + video.str(), TinyJpeg().size() + video.size()});
  }
  {  // A RAF: header, then the preview, the CFA header and the CFA data its directory lists.
    Bytes raf;
    raf.Text("FUJIFILMCCD-RAW 0201FF383501").PadTo(84);
    const std::string preview = TinyJpeg();
    const std::uint32_t preview_at = 160;
    const std::uint32_t cfa_header_at = preview_at + static_cast<std::uint32_t>(preview.size());
    raf.Be(preview_at, 4).Be(preview.size(), 4).Be(cfa_header_at, 4).Be(64, 4).Be(cfa_header_at + 64, 4).Be(3000, 4);
    raf.PadTo(preview_at).Append(preview).Fill(64).Fill(3000);
    cases.push_back({"RAF", raf.str(), raf.size()});
  }
  {  // A big-endian raw as Nikon writes them: IFD0 with a SubIFD whose raw data lies in tiles.
    Bytes nef;
    nef.Text(std::string("MM\0*", 4)).Be(8, 4);
    const std::uint32_t sub = 8 + 2 + 12 * 2 + 4;
    const std::uint32_t tiles = sub + 2 + 12 * 2 + 4;
    nef.Append(Ifd({{0x00FE, 4, 1, 1}, {0x014A, 4, 1, sub}}, 0, true));
    nef.Append(Ifd({{0x0144, 4, 2, tiles}, {0x0145, 4, 2, tiles + 8}}, 0, true));
    nef.Be(tiles + 16, 4).Be(tiles + 16 + 700, 4).Be(700, 4).Be(900, 4).Fill(1600);
    cases.push_back({"big-endian TIFF with tiles in a SubIFD", nef.str(), nef.size()});
  }
  {  // Canon's CR2: four IFDs chained, the raw strip of the last one ends the file.
    Bytes cr2;
    cr2.Text(std::string("II*\0", 4)).Le(16, 4).Text("CR").Le(2, 2).Le(0, 4);
    std::uint32_t at = 16;
    const std::uint32_t ifd_bytes = 2 + 12 * 2 + 4;
    const std::uint32_t data = at + 4 * ifd_bytes;
    for (std::uint32_t k = 0; k < 4; ++k)
      cr2.Append(Ifd({{0x0111, 4, 1, data + 1000 * k}, {0x0117, 4, 1, 1000}}, k < 3 ? at + ifd_bytes * (k + 1) : 0));
    cr2.Fill(4000);
    cases.push_back({"CR2 chain of IFDs", cr2.str(), cr2.size()});
  }
  {  // RAR 5: main header, a file header with 300 bytes of data, end of archive.
    Bytes rar;
    rar.Text(std::string("Rar!\x1A\x07\x01\x00", 8));
    auto block = [&](std::string header, std::size_t data) {
      std::string sized = std::string(1, static_cast<char>(header.size())) + header;
      rar.Le(Crc32(sized), 4).Append(sized).Fill(data);
    };
    block(std::string("\x01\x00\x00", 3), 0);  // main: type 1, flags 0, archive flags 0
    block(std::string("\x02\x02\xAC\x02", 4) + std::string("\x00\x00", 2), 300);  // file: flags 2 (data), 300 bytes
    block(std::string("\x05\x00\x00", 3), 0);                                     // end of archive
    cases.push_back({"RAR 5", rar.str(), rar.size()});
  }
  {  // RAR 4: archive header, a file header whose packed data follows, end of archive.
    Bytes rar;
    rar.Text(std::string("Rar!\x1A\x07\x00", 7));
    auto block = [&](unsigned type, unsigned flags, std::string rest, std::size_t data) {
      Bytes header;
      header.U8(type).Le(flags, 2).Le(7 + rest.size(), 2).Append(rest);
      rar.Le(Crc32(header.str()) & 0xFFFF, 2).Append(header.str()).Fill(data);
    };
    block(0x73, 0, std::string(6, '\0'), 0);
    Bytes file;
    file.Le(500, 4).Le(500, 4).U8(3).Le(0, 4).Le(0, 4).U8(29).U8(0x30).Le(5, 2).Le(0x20, 4).Text("a.txt");
    block(0x74, 0x8000, file.str(), 500);
    block(0x7B, 0, "", 0);
    cases.push_back({"RAR 4", rar.str(), rar.size()});
  }
  {  // An AVI over a gigabyte goes on in RIFF AVIX chunks.
    Bytes avi;
    avi.Text("RIFF").Le(4 + 8 + 100, 4).Text("AVI ").Text("LIST").Le(100, 4).Fill(100);
    avi.Text("RIFF").Le(4 + 8 + 51, 4).Text("AVIX").Text("JUNK").Le(51, 4).Fill(51).U8(0);
    cases.push_back({"OpenDML AVI", avi.str(), avi.size() - 1});
  }
  {  // ISO media with a 64-bit media data size, the movie box after it.
    Bytes mp4;
    mp4.Be(16, 4).Text("ftypisom").Be(0, 4).Be(1, 4).Text("mdat").Be(16 + 5000, 8).Fill(5000);
    mp4.Be(8 + 40, 4).Text("moov").Fill(40);
    cases.push_back({"ISO media with a 64-bit size", mp4.str(), mp4.size()});
  }
  {  // A Matroska segment of unknown size, as a live recording leaves it: ends after its clusters.
    Bytes mkv;
    mkv.Text("\x1A\x45\xDF\xA3").U8(0x84).Text("\x42\x82\x81\x01");
    mkv.Text("\x18\x53\x80\x67").U8(0x01).Fill(7, 0xFF);
    mkv.Text("\x15\x49\xA9\x66").U8(0x83).Fill(3);
    mkv.Text("\x1F\x43\xB6\x75").U8(0x40 | 0x01).U8(0x00).Fill(256);
    mkv.Text("\x1F\x43\xB6\x75").U8(0x90).Fill(16);
    cases.push_back({"Matroska of unknown size", mkv.str(), mkv.size()});
  }
  {  // A transport stream ends at the first packet without its sync byte.
    Bytes ts;
    ts.Text("\x47\x40\x00\x10")
        .U8(0)
        .U8(0)
        .U8(0xB0)
        .U8(13)
        .Be(1, 2)
        .U8(0xC1)
        .U8(0)
        .U8(0)
        .Be(1, 2)
        .Be(0xE000 | 0x100, 2)
        .Be(0, 4)
        .PadTo(188);
    ts.Text("\x47\x41\x00\x10")
        .U8(0)
        .U8(2)
        .U8(0xB0)
        .U8(18)
        .Be(1, 2)
        .U8(0xC1)
        .U8(0)
        .U8(0)
        .Be(0xE000 | 0x101, 2)
        .Be(0xF000, 2)
        .U8(0x1B)
        .Be(0xE000 | 0x101, 2)
        .Be(0xF000, 2)
        .Be(0, 4)
        .PadTo(376);
    for (int i = 0; i < 5; ++i) ts.Text("\x47\x01\x01\x10").PadTo(376 + 188 * (i + 1));
    const std::size_t whole = ts.size();
    ts.Fill(400, 0);
    cases.push_back({"transport stream", ts.str(), whole});
  }
  {  // Revisions: an update that begins with a "%PDF-" comment goes on with the file; a PDF that
     // begins on the next sector boundary is the next file.
    Bytes pdf;
    pdf.Text("%PDF-1.7\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF%PDF-1.7\n% update\n2 0 obj<<>>endobj\n%%EOF\n%");
    const std::string tail = "\ntrailer<<>>\n%%EOF\n";
    pdf.Fill(512 - pdf.size() - tail.size(), 'c').Text(tail);
    const std::size_t end = pdf.size();
    pdf.Text("%PDF-1.4\n1 0 obj<<>>endobj\n%%EOF\n");
    cases.push_back({"PDF with revisions before another PDF", pdf.str(), end});
  }
  {  // A ZIP64 archive: the end record points to the ZIP64 record through its locator.
    Bytes zip;
    zip.Text("PK\x03\x04")
        .Le(45, 2)
        .Le(0, 2)
        .Le(0, 2)
        .Le(0, 4)
        .Le(0, 4)
        .Le(3, 4)
        .Le(3, 4)
        .Le(1, 2)
        .Le(0, 2)
        .Text("a")
        .Text("abc");
    const std::size_t directory = zip.size();
    zip.Text("PK\x01\x02").Fill(24, 0).Le(1, 2).Le(0, 2).Le(0, 2).Fill(8, 0).Le(0, 4).Text("a");
    const std::size_t record = zip.size();
    zip.Text("PK\x06\x06")
        .Le(44, 8)
        .Le(45, 2)
        .Le(45, 2)
        .Le(0, 4)
        .Le(0, 4)
        .Le(1, 8)
        .Le(1, 8)
        .Le(record - directory, 8)
        .Le(directory, 8);
    zip.Text("PK\x06\x07").Le(0, 4).Le(record, 8).Le(1, 4);
    zip.Text("PK\x05\x06")
        .Le(0, 2)
        .Le(0, 2)
        .Le(0xFFFF, 2)
        .Le(0xFFFF, 2)
        .Le(0xFFFFFFFF, 4)
        .Le(0xFFFFFFFF, 4)
        .Le(3, 2)
        .Text("hi!");
    cases.push_back({"ZIP64", zip.str(), zip.size()});
  }
  {  // A BMP whose writer left the file size at 0: the rows tell.
    Bytes bmp;
    bmp.Text("BM").Le(0, 4).Le(0, 4).Le(54, 4).Le(40, 4).Le(3, 4).Le(2, 4).Le(1, 2).Le(24, 2).Le(0, 4).Fill(20, 0);
    bmp.Fill(12 * 2);  // rows of 9 bytes padded to 12
    cases.push_back({"BMP without a file size", bmp.str(), bmp.size()});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EndOf(c.file), c.end);
  }
}

// A ZIP of stored entries, each with its central directory entry (CRCs left 0: no finder reads them).
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  Bytes zip;
  Bytes directory;
  for (const auto& [name, data] : entries) {
    const std::size_t at = zip.size();
    zip.Text("PK\x03\x04").Le(20, 2).Le(0, 2).Le(0, 2).Le(0, 4).Le(0, 4).Le(data.size(), 4).Le(data.size(), 4);
    zip.Le(name.size(), 2).Le(0, 2).Text(name).Text(data);
    directory.Text("PK\x01\x02").Le(20, 2).Le(20, 2).Le(0, 2).Le(0, 2).Le(0, 4).Le(0, 4).Le(data.size(), 4);
    directory.Le(data.size(), 4).Le(name.size(), 2).Le(0, 2).Le(0, 2).Le(0, 2).Le(0, 2).Le(0, 4).Le(at, 4).Text(name);
  }
  const std::size_t directory_at = zip.size();
  zip.Append(directory.str());
  zip.Text("PK\x05\x06").Le(0, 2).Le(0, 2).Le(entries.size(), 2).Le(entries.size(), 2);
  zip.Le(directory.size(), 4).Le(directory_at, 4).Le(0, 2);
  return zip.str();
}

// The kind a walk proves rests on what it read whole, even when the end stays unknown; a walk that
// stopped early proves no plain TIFF, and a name alone proves no package.
TEST(EndFinders, KindsTheirWalksProve) {
  struct Case {
    const char* what;
    std::string file;
    bool end_known;
    std::string_view type;
  };
  std::vector<Case> cases;
  const auto tiff = [](const std::vector<Entry>& ifd0) {
    Bytes b;
    b.Text(std::string("II*\0", 4)).Le(8, 4).Append(Ifd(ifd0, 0));
    const std::uint32_t data = static_cast<std::uint32_t>(b.size());
    b.Fill(600);
    std::string file = b.str();
    for (std::size_t at = 0; at + 4 <= file.size(); ++at)  // the strip's offset, written as 0xDA7A
      if (file.compare(at, 4, std::string("\x7A\xDA\0\0", 4)) == 0)
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(data >> (8 * i));
    return file;
  };
  const Entry strip{0x0111, 4, 1, 0xDA7A};
  const Entry strip_bytes{0x0117, 4, 1, 600};
  const Entry cfa{0x0106, 3, 1, 32803};
  const Entry dng_version{0xC612, 1, 4, 0x00000401};
  const Entry broken_sub_ifd{0x014A, 4, 1, 0x7FFFFFF0};
  // Make as four characters in the entry itself.
  const auto make = [](const char(&text)[5]) {
    return Entry{0x010F, 2, 4, static_cast<std::uint32_t>(text[0] | text[1] << 8 | text[2] << 16 | text[3] << 24)};
  };
  cases.push_back(
      {"a TIFF whose first tag looks like a DNG's", tiff({{0x00FE, 4, 1, 0}, strip, strip_bytes}), true, "TIF"});
  cases.push_back(
      {"a DNG whose SubIFD is lost", tiff({dng_version, strip, strip_bytes, broken_sub_ifd}), false, "DNG"});
  cases.push_back({"a TIFF whose SubIFD is lost", tiff({strip, strip_bytes, broken_sub_ifd}), false, ""});
  cases.push_back({"colour filter array data by SONY", tiff({cfa, make("SONY"), strip, strip_bytes}), true, "ARW"});
  cases.push_back(
      {"colour filter array data by an unknown maker", tiff({cfa, make("Acme"), strip, strip_bytes}), true, ""});
  cases.push_back({"a plain TIFF by SONY", tiff({make("SONY"), strip, strip_bytes}), true, "TIF"});

  const std::string odt = "application/vnd.oasis.opendocument.text";
  cases.push_back({"a mimetype first", StoredZip({{"mimetype", odt}, {"content.xml", "<x/>"}}), true, "ODT"});
  cases.push_back({"a mimetype second", StoredZip({{"content.xml", "<x/>"}, {"mimetype", odt}}), true, ""});
  cases.push_back({"an Office part without its content types", StoredZip({{"xl/workbook.xml", "<x/>"}}), true, ""});
  cases.push_back({"an Office part with its content types",
                   StoredZip({{"[Content_Types].xml", "<x/>"}, {"xl/workbook.xml", "<x/>"}}), true, "XLSX"});
  std::string cut = StoredZip({{"[Content_Types].xml", "<x/>"}, {"ppt/slide1.xml", "<x/>"}});
  cut.resize(cut.find("PK\x01\x02"));
  cases.push_back({"an Office package cut before its directory", cut, false, "PPTX"});
  cases.push_back({"an Android manifest without code", StoredZip({{"AndroidManifest.xml", "m"}}), true, ""});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto shared = std::make_shared<const std::vector<std::byte>>(
        reinterpret_cast<const std::byte*>(c.file.data()),
        reinterpret_cast<const std::byte*>(c.file.data() + c.file.size()));
    MemorySource source(shared);
    FileBytes bytes(std::span<const std::byte>(shared->data(), std::min<std::size_t>(512, c.file.size())), &source, 0,
                    c.file.size());
    const ProvenFormat found = ProveFormat(bytes);
    EXPECT_EQ(found.end.has_value(), c.end_known);
    EXPECT_EQ(found.type, c.type);
  }
}

TEST(EndFinders, HostileStructuresEndInUnknown) {
  struct Case {
    const char* what;
    std::string file;
  };
  std::vector<Case> cases;
  {
    Bytes b;  // IFD0's next IFD is IFD0
    b.Text(std::string("II*\0", 4)).Le(8, 4).Append(Ifd({{0x0111, 4, 1, 64}, {0x0117, 4, 1, 16}}, 8)).Fill(100);
    cases.push_back({"TIFF IFD chain that loops", b.str()});
  }
  {
    Bytes b;  // a SubIFD that lists itself
    b.Text(std::string("II*\0", 4)).Le(8, 4).Append(Ifd({{0x014A, 4, 1, 8}}, 0)).Fill(100);
    cases.push_back({"TIFF SubIFD that is its own parent", b.str()});
  }
  {
    Bytes b;  // a strip far beyond the file: a size that overflows 32 bits when added
    b.Text(std::string("II*\0", 4)).Le(8, 4).Append(Ifd({{0x0111, 4, 1, 0xFFFFFFF0}, {0x0117, 4, 1, 0xFFFFFFF0}}, 0));
    cases.push_back({"TIFF strip past the end", b.str()});
  }
  {
    Bytes b;  // strips that claim a long way past what the IFDs cover: not this file's end
    b.Text(std::string("II*\0", 4)).Le(8, 4).Append(Ifd({{0x0111, 4, 1, 4000}, {0x0117, 4, 1, 16}}, 0)).Fill(4100);
    cases.push_back({"TIFF whose offsets cover little of what they span", b.str()});
  }
  {
    Bytes b;
    b.Be(16, 4).Text("ftypisom").Be(0, 4).Be(1, 4).Text("mdat").Be(~0ull, 8).Be(8, 4).Text("moov");
    cases.push_back({"ISO box with a 64-bit size that overflows", b.str()});
  }
  {
    Bytes b;
    b.Be(16, 4).Text("ftypisom").Be(0, 4).Be(0, 4).Text("mdat").Fill(100);
    cases.push_back({"ISO box that runs to the end of the file", b.str()});
  }
  {
    Bytes b;
    b.Be(16, 4).Text("ftypisom").Be(0, 4).Be(8 + 100000, 4).Text("mdat").Fill(100).Be(8, 4).Text("moov");
    cases.push_back({"ISO box past the end", b.str()});
  }
  {
    Bytes b;
    b.Be(16, 4).Text("ftypisom").Be(0, 4).Be(8 + 100, 4).Text("mdat").Fill(100);
    cases.push_back({"ISO media without a movie box", b.str()});
  }
  cases.push_back({"JPEG segment shorter than its length field", std::string("\xFF\xD8\xFF\xE0\x00\x01", 6) + "xxxx"});
  cases.push_back({"JPEG without an end marker", TinyJpeg().substr(0, TinyJpeg().size() - 2)});
  {
    Bytes b;
    b.Text("\x89PNG\r\n\x1A\n").Be(0xFFFFFFFF, 4).Text("IDAT").Fill(64);
    cases.push_back({"PNG chunk longer than any", b.str()});
  }
  {
    Bytes b;
    b.Text("RIFF").Le(0xFFFFFFFF, 4).Text("WAVEfmt ").Le(16, 4).Fill(16);
    cases.push_back({"RIFF size never filled in", b.str()});
  }
  {
    Bytes b;
    b.Text("RIFF").Le(4 + 8 + 8, 4).Text("WAVE").Text("data").Le(1000, 4).Fill(8);
    cases.push_back({"RIFF chunk larger than its RIFF", b.str()});
  }
  {
    Bytes b;  // an end record whose directory is not where it says
    b.Text("PK\x03\x04").Fill(26, 0).Text("PK\x05\x06").Le(0, 2).Le(0, 2).Le(1, 2).Le(1, 2).Le(46, 4).Le(7, 4).Le(0, 2);
    cases.push_back({"ZIP end record that points nowhere", b.str()});
  }
  {
    Bytes b;
    b.Text("\x1A\x45\xDF\xA3")
        .U8(0x84)
        .Text("\x42\x82\x81\x01")
        .Text("\x18\x53\x80\x67")
        .U8(0x01)
        .Be(0xFFFFFFFFFFFFFEull, 7);
    cases.push_back({"Matroska segment past the end", b.str()});
  }
  {
    Bytes b;
    b.Text("7z\xBC\xAF\x27\x1C").U8(0).U8(4).Le(0, 4).Le(~0ull, 8).Le(~0ull, 8).Le(0, 4);
    std::string file = b.str();
    const std::uint32_t crc = Crc32(std::string_view(file).substr(12, 20));
    for (int i = 0; i < 4; ++i) file[8 + i] = static_cast<char>(crc >> (8 * i));
    cases.push_back({"7z header beyond 64 bits", file});
  }
  {
    Bytes b;  // a tag whose size runs past everything there is
    b.Text("ID3\x04").U8(0).U8(0).Text("\x7F\x7F\x7F\x7F").Fill(100);
    cases.push_back({"MP3 tag larger than the file", b.str()});
  }
  {
    Bytes b;
    b.Text("SQLite format 3").U8(0).Be(1000, 2).Fill(100, 1);
    cases.push_back({"SQLite page size not a power of two", b.str()});
  }
  {
    Bytes b;  // a deflate stream that never ends
    b.Text("\x1F\x8B\x08").U8(0).Le(0, 4).U8(0).U8(3).U8(0x00).Le(0xFFFF, 2).Le(0x0000, 2).Fill(200);
    cases.push_back({"gzip stream that does not end", b.str()});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EndOf(c.file), std::nullopt);
  }
}

TEST(EndFinders, BoxesAMillionDeepAreWalkedOnlyAtTheTopAndTheWalkIsBounded) {
  // moov inside moov a million times: the walk never descends, so it neither recurses nor reads
  // the nesting; the file still ends where its top-level boxes do.
  constexpr std::uint32_t kDepth = 1000000;
  Bytes nested;
  nested.Be(16, 4).Text("ftypisom").Be(0, 4);
  for (std::uint32_t level = 0; level < kDepth; ++level) nested.Be(8 * (kDepth - level), 4).Text("moov");
  EXPECT_EQ(EndOf(nested.str()), nested.size());

  // A million free boxes of 8 bytes each: more than a walk takes.
  Bytes many;
  many.Be(16, 4).Text("ftypisom").Be(0, 4).Be(16, 4).Text("moov").Fill(8);
  for (int i = 0; i < (1 << 20); ++i) many.Be(8, 4).Text("free");
  EXPECT_EQ(EndOf(many.str()), std::nullopt);
}

}  // namespace
}  // namespace pellora
