// The archive decoders judged by libdsk's dsktrans: it writes each archive from the sample
// diskettes and reads it back as a raw image, and the medium decoded here must hold, sector by
// sector, what it gives back. TeleDisk's advanced compression, which no tool here writes, is
// made by the tests' own compressor, and both readers must get the same raw image from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "pc/diskette_bios.h"
#include "pc/host/model/disk/archive/archive.h"
#include "pc/host/model/disk/archive/archive_bytes.h"
#include "pc/host/model/disk/media.h"
#include "support/archives.h"
#include "support/images.h"
#include "support/lzhuf_pack.h"
#include "support/sample_disk.h"

namespace {

using pc::host::DisketteAddress;
using pc::host::RecordedMedium;

bool Decode(const std::string& bytes, RecordedMedium& medium, std::string& reason) {
  return pc::host::DecodeArchive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                 medium, reason);
}

// Every sector of the raw image, read from the medium by its cylinder, head and number, as
// the geometry of the raw image's size places it.
void ExpectMediumHolds(const RecordedMedium& medium, const std::string& raw) {
  const pc::host::DisketteGeometry* geometry = pc::host::GeometryForSize(raw.size());
  ASSERT_NE(geometry, nullptr);
  EXPECT_STREQ(medium.Geometry().name, geometry->name);
  uint8_t sector[512];
  uint32_t lba = 0;
  for (unsigned cylinder = 0; cylinder < geometry->cylinders; ++cylinder) {
    for (unsigned head = 0; head < geometry->heads; ++head) {
      for (unsigned number = 1; number <= geometry->sectorsPerTrack; ++number, ++lba) {
        const DisketteAddress address{static_cast<uint16_t>(cylinder), static_cast<uint8_t>(head),
                                      static_cast<uint8_t>(number)};
        ASSERT_EQ(medium.Read(address, 1, sector), pc::kDisketteOk) << "sector " << lba;
        ASSERT_EQ(std::string(reinterpret_cast<char*>(sector), 512), raw.substr(lba * 512, 512))
            << "sector " << lba;
      }
    }
  }
  // Nothing past the track's last sector, nor on a cylinder past the last.
  EXPECT_EQ(medium.Read({0, 0, static_cast<uint8_t>(geometry->sectorsPerTrack + 1)}, 1, sector),
            pc::kDisketteSectorNotFound);
  EXPECT_EQ(medium.Read({geometry->cylinders, 0, 1}, 1, sector), pc::kDisketteSectorNotFound);
}

TEST(ArchiveMedium, HoldsWhatDsktransReadsBackFromEachFormatOfEachMedia) {
  images::TempDir dir;
  for (const std::string& media : sample_disk::kMediaNames) {
    const std::string raw = dir.Path(media + ".img");
    ASSERT_TRUE(sample_disk::MakeSample(media, raw));
    // Each with the comment dsktrans writes by itself, and with one given.
    for (const archives::ArchiveType& type : archives::kTypes) {
      for (const std::vector<std::string>& options :
           {std::vector<std::string>{}, {"-comment", "Diagnostics 2.1, disk 1 of 1"}}) {
        SCOPED_TRACE(media + " " + type.format + (options.empty() ? "" : ", a comment"));
        const std::string archive = dir.Path(media + "." + type.dsktrans);
        const std::string back = dir.Path(media + "." + type.dsktrans + ".img");
        ASSERT_TRUE(archives::Dsktrans("raw", type.dsktrans, raw, archive, options));
        ASSERT_TRUE(archives::Dsktrans(type.dsktrans, "raw", archive, back));
        RecordedMedium medium;
        std::string reason;
        ASSERT_TRUE(Decode(images::ReadHostFile(archive), medium, reason)) << reason;
        EXPECT_STREQ(medium.Format(), type.format);
        ExpectMediumHolds(medium, images::ReadHostFile(back));
      }
    }
  }
}

// The sample, and a 1.44M diskette full of files of bytes that hardly repeat (long runs of
// literals, counts halved again and again), compressed here; dsktrans reads the same raw
// image from it as from the plain file it was made from.
TEST(ArchiveMedium, TeleDiskAdvancedCompressionReadsAsDsktransReadsIt) {
  images::TempDir dir;
  const std::string sample = dir.Path("sample.img"), full = dir.Path("full.img");
  ASSERT_TRUE(sample_disk::MakeSample("1.44M", sample));
  ASSERT_TRUE(images::MakeVolume(full, 1440));
  std::string list;
  for (int i = 1; i <= 17; ++i) {
    const std::string name = "F" + std::to_string(i) + ".BIN";
    ASSERT_TRUE(images::PutFile(full, name, images::Pattern(80000 + 97 * i, i)));
    list += name + "\r\n";
  }
  ASSERT_TRUE(images::PutFile(full, "DISKTWIN.DFN", list));
  for (const std::string& raw : {sample, full}) {
    SCOPED_TRACE(raw);
    const std::string plain = raw + ".td0", packed = raw + ".packed.td0", back = raw + ".back";
    ASSERT_TRUE(archives::Dsktrans("raw", "tele", raw, plain));
    const std::string compressed = lzhuf_pack::CompressTeleDisk(images::ReadHostFile(plain));
    ASSERT_EQ(compressed.substr(0, 2), "td");
    ASSERT_TRUE(images::WriteHostFile(packed, compressed));
    ASSERT_TRUE(archives::Dsktrans("tele", "raw", packed, back));
    const std::string original = images::ReadHostFile(raw);
    EXPECT_TRUE(images::ReadHostFile(back) == original) << "dsktrans reads another image";
    RecordedMedium medium;
    std::string reason;
    ASSERT_TRUE(Decode(compressed, medium, reason)) << reason;
    ExpectMediumHolds(medium, original);
  }
}

// TeleDisk's flags on the second sector of the first track, as dsktrans reads them back: a
// sector with deleted data, and one skipped as unused by DOS (its data block left out).
TEST(ArchiveMedium, TeleDiskSectorFlagsReadAsDsktransReadsThem) {
  images::TempDir dir;
  const std::string raw = dir.Path("sample.img"), plain = dir.Path("sample.td0");
  ASSERT_TRUE(sample_disk::MakeSample("360K", raw));
  ASSERT_TRUE(archives::Dsktrans("raw", "tele", raw, plain));
  const std::string original = images::ReadHostFile(plain);
  ASSERT_EQ(original[7] & 0x80, 0) << "no comment block";
  // The header, the first track's header, the first sector's header and data block.
  const size_t first = 12 + 4 + 6;
  const size_t second =
      first + 2 +
      (static_cast<uint8_t>(original[first]) | (static_cast<uint8_t>(original[first + 1]) << 8));
  ASSERT_EQ(original[second + 2], 2) << "the second sector's number";
  for (const uint8_t flags : {uint8_t{0x04}, uint8_t{0x10}}) {
    SCOPED_TRACE("flags " + std::to_string(flags));
    std::string marked = original;
    marked[second + 4] = static_cast<char>(flags);
    if (flags == 0x10) {
      const size_t block = second + 6;
      marked.erase(block, 2 + (static_cast<uint8_t>(marked[block]) |
                               (static_cast<uint8_t>(marked[block + 1]) << 8)));
    }
    const std::string path = dir.Path("marked.td0"), back = dir.Path("back.img");
    ASSERT_TRUE(images::WriteHostFile(path, marked));
    ASSERT_TRUE(archives::Dsktrans("tele", "raw", path, back));
    RecordedMedium medium;
    std::string reason;
    ASSERT_TRUE(Decode(marked, medium, reason)) << reason;
    const std::string read = images::ReadHostFile(back);
    ExpectMediumHolds(medium, read);
    EXPECT_EQ(read.substr(512, 512) == images::ReadHostFile(raw).substr(512, 512), flags == 0x04);
  }
}

// CopyQM leaves out the cylinders past the last one in use: dsktrans's archive of the 360K
// sample made to store only its first 20 cylinders (the body and the CRC made again) reads
// those as the sample, and the rest as formatting left them.
TEST(ArchiveMedium, CopyQmCylindersNotStoredHoldWhatFormattingLeft) {
  images::TempDir dir;
  const std::string raw = dir.Path("sample.img"), archive = dir.Path("sample.cqm");
  ASSERT_TRUE(sample_disk::MakeSample("360K", raw));
  ASSERT_TRUE(archives::Dsktrans("raw", "copyqm", raw, archive));
  const std::string image = images::ReadHostFile(raw), original = images::ReadHostFile(archive);
  constexpr size_t kStored = 20, kCylinderBytes = 2 * 9 * 512;
  std::string header = original.substr(0, 133);
  ASSERT_EQ(header[0x5A], 40);
  header[0x5A] = kStored;
  const std::string stored = image.substr(0, kStored * kCylinderBytes);
  const uint32_t crc =
      pc::host::archive::CopyQmCrc(reinterpret_cast<const uint8_t*>(stored.data()), stored.size());
  for (int i = 0; i < 4; ++i) header[0x5C + i] = static_cast<char>(crc >> (8 * i));
  header[0x84] = 0;
  uint8_t sum = 0;
  for (char byte : header) sum = static_cast<uint8_t>(sum + byte);
  header[0x84] = static_cast<char>(-sum);
  std::string body;
  for (size_t at = 0; at < stored.size(); at += 30000) {
    const size_t run = std::min<size_t>(30000, stored.size() - at);
    body += static_cast<char>(run & 0xFF);
    body += static_cast<char>(run >> 8);
    body += stored.substr(at, run);
  }
  const size_t comment =
      static_cast<uint8_t>(header[0x6F]) | (static_cast<uint8_t>(header[0x70]) << 8);
  RecordedMedium medium;
  std::string reason;
  ASSERT_TRUE(Decode(header + original.substr(133, comment) + body, medium, reason)) << reason;
  std::string expected = stored + std::string(image.size() - stored.size(), '\xF6');
  ExpectMediumHolds(medium, expected);
}

// A track as an imaging tool records a damaged or odd one, read as a PC's controller reads
// it: by the whole ID, the first of two alike, the bytes of a data error with status 10h.
TEST(ArchiveMedium, ReadsATrackAsAControllerFindsItsSectors) {
  using pc::host::SectorState;
  RecordedMedium medium;
  std::string reason;
  ASSERT_TRUE(medium.BeginTrack(0, 0, reason));
  struct Added {
    unsigned cylinder, head, number, sizeCode;
    SectorState state;
    char fill;
  };
  const Added added[] = {
      {0, 0, 1, 2, SectorState::kGood, 'a'},      {0, 0, 2, 2, SectorState::kDeletedData, 'b'},
      {0, 0, 3, 2, SectorState::kDataError, 'c'}, {0, 0, 4, 2, SectorState::kUnreadable, 0},
      {0, 0, 5, 1, SectorState::kGood, 'e'},      {1, 0, 6, 2, SectorState::kGood, 'f'},
      {0, 0, 7, 2, SectorState::kGood, 'g'},      {0, 0, 7, 2, SectorState::kGood, 'h'},
  };
  for (const Added& sector : added) {
    bool refused = false;
    uint8_t* place = medium.AddSector(sector.cylinder, sector.head, sector.number, sector.sizeCode,
                                      sector.state, reason, refused);
    ASSERT_FALSE(refused) << reason;
    if (place != nullptr) std::memset(place, sector.fill, size_t{128} << sector.sizeCode);
  }
  ASSERT_TRUE(medium.Finish(reason)) << reason;
  struct ReadCase {
    uint8_t sector, count;
    uint8_t status;
    const char* bytes;  // the fill of each sector moved
  };
  const ReadCase reads[] = {
      {1, 1, pc::kDisketteOk, "a"},
      {1, 2, pc::kDisketteOk, "ab"},                 // deleted data reads as any sector
      {1, 3, pc::kDisketteCrcError, "abc"},          // up to and with the data error
      {4, 1, pc::kDisketteAddressMarkNotFound, ""},  // an ID without data
      {5, 1, pc::kDisketteSectorNotFound, ""},       // 256 bytes, not the 512 asked for
      {6, 1, pc::kDisketteSectorNotFound, ""},       // its ID names cylinder 1
      {7, 1, pc::kDisketteOk, "g"},                  // the first of two alike
      {8, 1, pc::kDisketteSectorNotFound, ""},
  };
  for (const ReadCase& c : reads) {
    SCOPED_TRACE("sector " + std::to_string(c.sector) + ", " + std::to_string(c.count));
    std::string buffer(size_t{c.count} * 512, '\0');
    EXPECT_EQ(medium.Read({0, 0, c.sector}, c.count, reinterpret_cast<uint8_t*>(buffer.data())),
              c.status);
    for (size_t i = 0; c.bytes[i] != 0; ++i)
      EXPECT_EQ(buffer.substr(i * 512, 512), std::string(512, c.bytes[i])) << i;
  }
  uint8_t sector[512];
  EXPECT_EQ(medium.Read({0, 1, 1}, 1, sector), pc::kDisketteSectorNotFound);  // no such track
}

}  // namespace
