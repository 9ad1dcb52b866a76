// Archived diskettes as a user gives them to the program: in a drive, with the keys, and to
// batch mode. The archives are written by libdsk's dsktrans from the sample diskettes (and
// compressed as TeleDisk 2 does by the tests' own compressor); the backups are judged against
// the backups of the raw images, byte for byte, and by mtools, fsck.fat and qemu.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "support/archives.h"
#include "support/images.h"
#include "support/lzhuf_pack.h"
#include "support/program.h"
#include "support/sample_disk.h"

namespace {

using images::ReadHostFile;
using images::TempDir;

// The files a run stamps on the backup carry this time, so that two backups can be compared.
void FixTheTime() {
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
}

// The sample of `media` and its archive of each kind, the TeleDisk one also compressed.
struct Archives {
  explicit Archives(const std::string& media) : raw(dir.Path("sample-" + media + ".img")) {
    EXPECT_TRUE(sample_disk::MakeSample(media, raw));
    for (const archives::ArchiveType& type : archives::kTypes) {
      const std::string path = dir.Path("sample-" + media + "." + type.dsktrans);
      EXPECT_TRUE(archives::Dsktrans("raw", type.dsktrans, raw, path));
      paths.push_back(path);
    }
    compressed = dir.Path("sample-" + media + ".td");
    EXPECT_TRUE(images::WriteHostFile(compressed, lzhuf_pack::CompressTeleDisk(ReadHostFile(
                                                      dir.Path("sample-" + media + ".tele")))));
    paths.push_back(compressed);
  }
  TempDir dir;
  std::string raw;
  std::vector<std::string> paths;  // ImageDisk, TeleDisk, CopyQM, QRST, compressed TeleDisk
  std::string compressed;
};

TEST(ArchiveBatch, EachArchiveOfEachMediaBacksUpAsItsRawImage) {
  FixTheTime();
  for (const std::string& media : sample_disk::kMediaNames) {
    Archives sample(media);
    const std::string fromRaw = sample.dir.Path("from-raw.img");
    const ProgramRun reference = RunProgram({"--backup", "1.44M", sample.raw, fromRaw});
    ASSERT_EQ(reference.status, 0) << reference.err;
    for (const std::string& archive : sample.paths) {
      SCOPED_TRACE(archive);
      const std::string backup = archive + ".backup.img";
      const std::string before = ReadHostFile(archive);
      const ProgramRun run = RunProgram({"--backup", "1.44M", archive, backup});
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, reference.out);
      EXPECT_TRUE(ReadHostFile(backup) == ReadHostFile(fromRaw)) << "another backup";
      EXPECT_TRUE(ReadHostFile(archive) == before);
    }
  }
}

// The 1.2M sample kept compressed as TeleDisk 2 keeps it becomes a working 1.44M diskette.
TEST(ArchiveBatch, ACompressedTeleDiskBackupBootsAndChecksClean) {
  Archives sample("1.2M");
  const std::string backup = sample.dir.Path("backup.img");
  const ProgramRun run = RunProgram({"--quiet", "--backup", "1.44M", sample.compressed, backup});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(images::VolumeIsClean(backup));
  for (const char* name : {"DIAG.SYS", "DISKTWIN.DFN", "README.TXT", "EMPTY.DAT", "LARGE.DAT"}) {
    std::string original, copy;
    ASSERT_TRUE(images::GetFile(sample.raw, name, original));
    ASSERT_TRUE(images::GetFile(backup, name, copy));
    EXPECT_EQ(copy, original) << name;
  }
  const std::string com1 = sample_disk::BootUnderQemu(backup, "1.44M");
  EXPECT_NE(com1.find("File check passed\r\n"), std::string::npos) << com1;
}

TEST(ArchiveBatch, AnArchiveAsDestinationIsRefusedBeforeAnythingIsDone) {
  Archives sample("1.44M");
  const char* names[] = {"an ImageDisk", "a TeleDisk", "a CopyQM", "a QRST", "a TeleDisk"};
  for (size_t i = 0; i < sample.paths.size(); ++i) {
    const std::string& archive = sample.paths[i];
    SCOPED_TRACE(archive);
    const std::string before = ReadHostFile(archive);
    const ProgramRun run = RunProgram({"--backup", "1.44M", sample.raw, archive});
    EXPECT_EQ(run.status, 64);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "disktwin: destination '" + archive + "' is " + names[i] +
                           " archive; an archive image can only be a source\n");
    EXPECT_TRUE(ReadHostFile(archive) == before);
  }
}

struct Damage {
  const char* name;
  size_t archive;      // which of the sample's archives (Archives::paths)
  long keep;           // the bytes kept from the start (0: all; negative: all but these)
  long flip;           // a byte inverted at this offset, or 0
  std::string append;  // bytes added after what is kept
  const char* reason;  // what the message says is wrong
};

TEST(ArchiveBatch, ADamagedArchiveIsRefusedWithWhatIsWrong) {
  Archives sample("720K");
  const Damage cases[] = {
      {"ImageDisk, header only", 0, 20, 0, "", "its header and comment have no end (1Ah)"},
      {"ImageDisk, header and comment", 0, 40, 0, "", "it holds no track"},
      {"ImageDisk, cut in a sector", 0, 5000, 0, "", "runs past the end of the file"},
      {"ImageDisk, cut in a track record", 0, 42, 0, "", "its last track record is cut short"},
      {"ImageDisk, garbage tracks", 0, 40, 0, "\x09\x01\x02\x03\x04\x05\x06\x07",
       "has a mode or flags ImageDisk doesn't write"},
      {"ImageDisk, a track out of reach", 0, 0, 0, std::string("\x05\xC8\x00\x00\x02", 5),
       "it has a track at cylinder 200, head 0, which no diskette drive reaches"},
      {"ImageDisk, a sector of 16 KB", 0, 0, 0, std::string("\x05\x50\x00\x01\x07\x01", 6),
       "a sector of cylinder 80, head 0 has a size no diskette has"},
      {"ImageDisk, a track recorded twice", 0, 0, 0, std::string("\x05\x00\x00\x00\x02", 5),
       "it records cylinder 0, head 0 twice"},
      {"TeleDisk, header only", 1, 12, 0, "", "the file ends before its last track"},
      {"TeleDisk, header cut short", 1, 8, 0, "", "its header is cut short"},
      {"TeleDisk, header CRC", 1, 0, 10, "", "the CRC of its header doesn't match"},
      {"TeleDisk, track CRC", 1, 0, 15, "",
       "the CRC of the header of cylinder 0, head 0 doesn't match"},
      {"TeleDisk, sector data CRC", 1, 0, 30, "",
       "the CRC of the data of sector 1 of cylinder 0, head 0 doesn't match"},
      {"TeleDisk, cut in a sector", 1, 20000, 0, "", "the file ends in the"},
      {"TeleDisk, no end of tracks", 1, -4, 0, "", "the file ends before its last track"},
      {"TeleDisk, garbage tracks", 1, 12, 0, "\x09\x77\x01\x28garbage",
       "the CRC of the header of cylinder 119, head 1 doesn't match"},
      {"compressed TeleDisk, cut short", 4, 3000, 0, "", "its compressed data ends"},
      {"compressed TeleDisk, compressed data spoilt", 4, 0, 200, "", "doesn't match"},
      {"CopyQM, header checksum", 2, 0, 0x5A, "", "the checksum of its header doesn't match"},
      {"CopyQM, data CRC", 2, 0, 0x90, "", "the CRC of its data doesn't match"},
      {"CopyQM, cut in a run", 2, 30000, 0, "", "a run of its data runs past the end of the file"},
      {"CopyQM, header only", 2, 133, 0, "", "its data ends after 0 of the"},
      {"QRST, checksum", 3, 0, 0x330, "", "the checksum of its diskette doesn't match"},
      {"QRST, cut in a track", 3, 2000, 0, "", "runs past the end of the file"},
      {"QRST, header only", 3, 796, 0, "", "it holds 0 of the 160 tracks of its diskette"},
      {"QRST, wrong capacity", 3, 0, 0x0C, "",
       "its header gives a capacity (252) QRST doesn't know"},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = ReadHostFile(sample.paths[c.archive]);
    if (c.keep != 0)
      bytes.resize(c.keep > 0 ? static_cast<size_t>(c.keep) : bytes.size() - (-c.keep));
    if (c.flip != 0) bytes[static_cast<size_t>(c.flip)] = static_cast<char>(~bytes[c.flip]);
    bytes += c.append;
    const std::string path = sample.dir.Path("damaged");
    ASSERT_TRUE(images::WriteHostFile(path, bytes));
    const std::string backup = sample.dir.Path("backup-" + std::to_string(&c - cases) + ".img");
    const ProgramRun run = RunProgram({"--backup", "1.44M", path, backup});
    EXPECT_EQ(run.status, 66);
    const std::string lead = "disktwin: diskette image '" + path + "' for drive A: is ";
    EXPECT_EQ(run.err.compare(0, lead.size(), lead), 0) << run.err;
    EXPECT_NE(run.err.find(" archive that can't be used: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(images::ReadHostFile(backup), "") << "a backup was made";
  }
}

// True when a screen the run waited on shows the text.
bool ShowsBox(const ProgramRun& run, const std::string& text) {
  for (const ScreenEvent& screen : run.screens)
    for (int row = 0; row < 25; ++row)
      if (screen.Cp437Text(row, 0, 80).find(text) != std::string::npos) return true;
  return false;
}

// In a drive, with the keys: the archive is the source, or it is in the destination drive,
// where a write gets what a write-protected diskette answers and the file stays as it was.
TEST(ArchiveProgram, AnArchiveInADriveIsReadAndNeverWritten) {
  FixTheTime();
  Archives sample("1.2M");
  const std::string keys = "<Enter>SSADBM1<Esc>M<Enter><Enter><Enter>QE";
  const std::string fromRaw = sample.dir.Path("from-raw.img");
  ASSERT_TRUE(sample_disk::MakeBlank("1.44M", fromRaw));
  const ProgramRun reference = RunProgram({"-a", sample.raw, "-b", fromRaw, "--keys", keys});
  ASSERT_EQ(reference.status, 0) << reference.err;
  for (const std::string& archive : {sample.paths[0], sample.compressed}) {
    SCOPED_TRACE(archive);
    const std::string blank = sample.dir.Path("blank.img");
    ASSERT_TRUE(sample_disk::MakeBlank("1.44M", blank));
    const ProgramRun run = RunProgram({"-a", archive, "-b", blank, "--keys", keys});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadHostFile(blank) == ReadHostFile(fromRaw)) << "another backup";
    EXPECT_TRUE(ShowsBox(run, "A Copy/Backup has been"));

    const std::string before = ReadHostFile(archive);
    const ProgramRun onto = RunProgram({"-a", sample.raw, "-b", archive, "--keys", keys});
    EXPECT_EQ(onto.status, 0) << onto.err;
    EXPECT_TRUE(ShowsBox(onto, "Invalid Destination diskette inserted"));
    EXPECT_TRUE(ReadHostFile(archive) == before);
  }
}

}  // namespace
