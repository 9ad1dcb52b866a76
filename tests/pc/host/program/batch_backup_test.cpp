// Batch mode as a script uses it: disktwin --backup MEDIA SOURCE DESTINATION, judged by its
// exit status and output, and by mtools, fsck.fat and qemu on the images it leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/images.h"
#include "support/program.h"
#include "support/sample_disk.h"

namespace {

using images::TempDir;
using sample_disk::ExpectBackupOf;
using sample_disk::kListed;

const char kSuccessText[] = "A Copy/Backup has been\nsuccessfully   created\n";

uint64_t MediaBytes(const std::string& media) {
  if (media == "1.44M") return 1474560;
  if (media == "720K") return 737280;
  if (media == "1.2M") return 1228800;
  return 368640;
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// What a batch run prints for the sample: a line per file read, one per file written, one per
// file read back, the box.
std::string SampleProgress(char destinationDrive) {
  std::string text;
  for (const std::string& name : kListed) text += "Reading A:" + name + "\n";
  for (const char* word : {"Writing ", "Verify  "})
    for (const std::string& name : kListed)
      text += std::string(word) + destinationDrive + ":" + name + "\n";
  return text + kSuccessText;
}

// The batch run went through the screens of the interactive run with `args` (a key script),
// alike in every screen, key count, bell and status.
void ExpectScreensOfKeys(const ProgramRun& batch, const std::vector<std::string>& args) {
  ProgramRun keyed = RunProgram(args);
  EXPECT_EQ(keyed.status, 0) << keyed.err;
  const std::vector<ScreenEvent>& interactive = keyed.screens;
  ASSERT_EQ(batch.screens.size(), interactive.size());
  ASSERT_FALSE(interactive.empty());
  for (size_t i = 0; i < interactive.size(); ++i) {
    SCOPED_TRACE("screen " + std::to_string(i));
    const ScreenEvent& screen = batch.screens[i];
    EXPECT_EQ(screen.event, interactive[i].event);
    EXPECT_EQ(screen.keysRead, interactive[i].keysRead);
    EXPECT_EQ(screen.bells, interactive[i].bells);
    EXPECT_EQ(screen.status, interactive[i].status);
    EXPECT_EQ(screen.cursorRow, interactive[i].cursorRow);
    EXPECT_EQ(screen.cursorColumn, interactive[i].cursorColumn);
    EXPECT_EQ(screen.rows, interactive[i].rows);
    EXPECT_EQ(screen.attrs, interactive[i].attrs);
  }
}

struct MediaCase {
  const char* sourceMedia;
  const char* media;
  const char* digit;       // the Destination Media key
  bool destinationExists;  // a blank image given, else batch mode makes it
  const char* given;       // MEDIA as the command line gives it
};

TEST(BatchBackup, BacksUpTheSampleOntoEachMediaAsTheMenusWould) {
  const MediaCase cases[] = {
      {"1.2M", "1.44M", "1", false, "1.44M"},
      {"1.44M", "720K", "7", false, "720k"},
      {"360K", "1.2M", "2", true, "1.2m"},
      {"720K", "360K", "3", false, "360K"},
  };
  for (const MediaCase& c : cases) {
    SCOPED_TRACE(std::string(c.sourceMedia) + " onto " + c.media);
    TempDir dir;
    const std::string source = dir.Path("source.img");
    const std::string backup = dir.Path("backup.img");
    ASSERT_TRUE(sample_disk::MakeSample(c.sourceMedia, source));
    if (c.destinationExists) {
      ASSERT_TRUE(sample_disk::MakeBlank(c.media, backup));
    }
    const std::string original = images::ReadHostFile(source);

    ProgramRun batch = RunProgram({"--backup", c.given, source, backup});
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(batch.out, SampleProgress('B'));
    EXPECT_EQ(batch.err, "");
    EXPECT_EQ(images::ReadHostFile(backup).size(), MediaBytes(c.media));
    ExpectBackupOf(source, backup);
    EXPECT_EQ(images::ReadHostFile(source), original);
    const std::string com1 = sample_disk::BootUnderQemu(backup, c.media);
    EXPECT_NE(com1.find("File check passed\r\n"), std::string::npos) << com1;

    // The same backup made with the keys, onto a zero-filled image.
    const std::string blank = dir.Path("blank.img");
    ASSERT_TRUE(sample_disk::MakeBlank(c.media, blank));
    ExpectScreensOfKeys(batch,
                        {"-a", source, "-b", blank, "--keys",
                         std::string("<Enter>SSADBM") + c.digit + "<Esc>M<Enter><Enter><Enter>QE"});
  }
}

// One diskette under any of its names is refused for both SOURCE and DESTINATION, before
// anything is read or written: the source stays as it was, byte for byte.
TEST(BatchBackup, OneDisketteForBothIsRefused) {
  TempDir dir;
  const std::string image = dir.Path("disk.img");
  ASSERT_TRUE(sample_disk::MakeSample("1.44M", image));
  const std::string link = dir.Path("link.img"), hard = dir.Path("hard.img");
  ASSERT_EQ(symlink(image.c_str(), link.c_str()), 0);
  ASSERT_EQ(::link(image.c_str(), hard.c_str()), 0);
  const std::string relative = std::filesystem::relative(image).string();
  const std::string original = images::ReadHostFile(image);
  const std::pair<std::string, std::string> cases[] = {
      {image, image}, {image, "./" + relative}, {relative, image},     {image, link},
      {hard, image},  {"ro:" + image, image},   {image, "ro:" + link},
  };
  for (const auto& [source, destination] : cases) {
    SCOPED_TRACE(source + " " + destination);
    ProgramRun run = RunProgram({"--backup", "1.44M", source, destination});
    EXPECT_EQ(run.status, 64);
    const std::string shownSource = source.compare(0, 3, "ro:") == 0 ? source.substr(3) : source;
    const std::string shown =
        destination.compare(0, 3, "ro:") == 0 ? destination.substr(3) : destination;
    EXPECT_NE(run.err.find("SOURCE '" + shownSource + "' and DESTINATION '" + shown +
                           "' are the same diskette"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.screens.empty());  // the program never ran
    EXPECT_TRUE(images::ReadHostFile(image) == original) << "the source was written";
  }
}

// A full list of 18 files: the last progress line is on the box's bottom frame, and the last
// file, empty, is read and written without a sector of its own.
TEST(BatchBackup, PrintsEveryLineOfAFullFileList) {
  TempDir dir;
  const std::string source = dir.Path("source.img");
  const std::string backup = dir.Path("backup.img");
  ASSERT_TRUE(images::MakeVolume(source, 1440));
  std::string list, reading, writing, verifying;
  for (int i = 1; i <= 18; ++i) {
    const std::string name = i < 18 ? "F" + std::to_string(i) + ".TXT" : "ZERO.DAT";
    ASSERT_TRUE(images::PutFile(source, name, i < 18 ? images::Pattern(100 * i, i) : ""));
    list += name + "\r\n";
    reading += "Reading A:" + name + "\n";
    writing += "Writing B:" + name + "\n";
    verifying += "Verify  B:" + name + "\n";
  }
  ASSERT_TRUE(images::PutFile(source, "DISKTWIN.DFN", list));
  ProgramRun run = RunProgram({"--backup", "720K", source, backup});
  EXPECT_EQ(run.status, 0) << run.err;
  // Every line, the last small files' read-back lines too, whose sectors came with a track
  // read for an earlier file.
  EXPECT_EQ(run.out, reading + writing + verifying + kSuccessText);
  EXPECT_EQ(images::ListRoot(backup).size(), 18u);
  EXPECT_TRUE(images::VolumeIsClean(backup));
}

TEST(BatchBackup, QuietPrintsNothingAfterABackup) {
  TempDir dir;
  const std::string source = dir.Path("source.img");
  const std::string backup = dir.Path("backup.img");
  ASSERT_TRUE(sample_disk::MakeSample("1.44M", source));
  ProgramRun run = RunProgram({"--quiet", "--backup", "720K", source, backup});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  ExpectBackupOf(source, backup);
}

struct FailureCase {
  const char* name;
  const char* removed;              // a file taken off the source, or ""
  size_t largeBytes;                // LARGE.DAT made this long, or 0 to keep it
  std::vector<std::string> faults;  // --fail-diskette plans
  const char* media;
  const char* destination;  // "" (batch mode makes it), "blank" or "ro:blank" (given)
  const char* lastLine;     // the last progress line, "" when the file list was never shown
  const char* boxText;
};

TEST(BatchBackup, EachFailureBoxEndsTheRunWithItsTextAndStatusOne) {
  const FailureCase cases[] = {
      {"definition file missing",
       "DISKTWIN.DFN",
       0,
       {},
       "1.44M",
       "",
       "",
       "A:DISKTWIN.DFN file not found\nUnable to make backup\n"},
      {"a listed file missing",
       "LARGE.DAT",
       0,
       {},
       "1.44M",
       "",
       "Reading A:LARGE.DAT",
       "A:LARGE.DAT file not found\nUnable to make backup\n"},
      {"write-protected destination",
       "",
       0,
       {},
       "1.44M",
       "ro:blank",
       "Reading A:LARGE.DAT",
       "Invalid Destination diskette inserted\n"},
      {"a file too big for the destination",
       "",
       400000,
       {},
       "360K",
       "",
       "Writing B:LARGE.DAT",
       "B:LARGE.DAT file can not be created\nUnable to make backup\n"},
      {"a read failure",
       "",
       0,
       {"a:read:2:10:1000"},
       "1.44M",
       "",
       "",
       "A:DISKTWIN.DFN file can not be read\nUnable to make backup\n"},
      // Reading the backup back: the box drawn over the file list adds no line of its own.
      {"a file's sector unreadable once written",
       "",
       0,
       {"b:write:36:unreadable"},
       "1.44M",
       "",
       "Verify  B:DIAG.SYS",
       "B:DIAG.SYS file can not be verified\nUnable to make backup\n"},
      {"a sector of the volume unreadable once written",
       "",
       0,
       {"b:write:38:unreadable"},
       "1.44M",
       "",
       "Writing B:LARGE.DAT",
       "B: diskette can not be verified\nUnable to make backup\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string source = dir.Path("source.img");
    const std::string backup = dir.Path("backup.img");
    ASSERT_TRUE(sample_disk::MakeSample("1.44M", source));
    if (*c.removed != '\0') {
      ASSERT_EQ(images::RunTool({"mdel", "-i", source, std::string("::") + c.removed}).status, 0);
    }
    if (c.largeBytes > 0) {
      ASSERT_TRUE(images::PutFile(source, "LARGE.DAT", images::Pattern(c.largeBytes, 17)));
    }
    const bool given = *c.destination != '\0';
    if (given) {
      ASSERT_TRUE(sample_disk::MakeBlank(c.media, backup));
    }
    const std::string original = images::ReadHostFile(source);
    const std::string blank = given ? images::ReadHostFile(backup) : "";

    std::vector<std::string> args;
    for (const std::string& plan : c.faults) args.insert(args.end(), {"--fail-diskette", plan});
    const bool protect = std::string(c.destination).compare(0, 3, "ro:") == 0;
    args.insert(args.end(), {"--backup", c.media, source, (protect ? "ro:" : "") + backup});
    ProgramRun run = RunProgram(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.boxText);
    EXPECT_EQ(run.out.find("successfully"), std::string::npos) << run.out;
    const std::string last = std::string(c.lastLine) + "\n";
    if (*c.lastLine != '\0')
      EXPECT_TRUE(run.out.size() >= last.size() &&
                  run.out.compare(run.out.size() - last.size(), last.size(), last) == 0)
          << run.out;
    else
      EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.Last().status, 1);
    EXPECT_EQ(images::ReadHostFile(source), original);
    // A destination made for the run goes again; one given stays as it was.
    if (given)
      EXPECT_EQ(images::ReadHostFile(backup), blank);
    else
      EXPECT_FALSE(Exists(backup));

    args.insert(args.begin(), "--quiet");
    ProgramRun quiet = RunProgram(args);
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, c.boxText);
  }
}

struct ArgumentCase {
  std::vector<std::string> args;  // SOURCE is "@s" (the sample), "@d" a directory, "@o" the
                                  // destination path
  int status;
  const char* message;
};

TEST(BatchBackup, BadArgumentsAreRefusedBeforeAnythingIsWritten) {
  const ArgumentCase cases[] = {
      {{"--backup", "2.88M", "@s", "@o"}, 64, "unknown media '2.88M' (1.44M, 720K, 1.2M, 360K)"},
      {{"--backup", "1.44M", "@s"}, 64, "option --backup needs MEDIA SOURCE DESTINATION"},
      {{"--backup", "1.44M", "@d/none.img", "@o"}, 66, "none.img' for drive A: does not exist"},
      {{"--backup", "1.44M", "@d", "@o"}, 66, "can't be opened: Is a directory"},
      {{"--backup", "1.44M", "@s", "@d"}, 66, "is a directory"},
      {{"--backup", "1.44M", "@s", "@w"},
       66,
       "has 737280 bytes, a 720K image, not the 1474560 of a 1.44M image"},
      {{"--backup", "1.44M", "@s", "@d/none/out.img"}, 66, "can't be created"},
      {{"--backup", "1.44M", "@s", "ro:@o"}, 66, "does not exist"},
      {{"-b", "@w", "--backup", "1.44M", "@s", "@o"}, 64, "give no -a or -b"},
      {{"--keys", "QE", "--backup", "1.44M", "@s", "@o"}, 64, "give no --keys"},
      {{"--backup", "1.44M", "@s", "@o", "/?"}, 64, "takes no program arguments"},
      {{"--quiet", "--keys", "QE"}, 64, "--quiet is for --backup"},
      {{"--screen-log", "@d/none/log.jsonl", "--backup", "1.44M", "@s", "@o"},
       73,
       "can't write the screen log"},
      {{"--backup", "1.44M", "@s", "@o", "--backup", "720K", "@s", "@w"}, 64, "give --backup once"},
      {{"--backup", "1.44M", "@s", "@l"}, 66, "is a symbolic link to"},
  };
  for (const ArgumentCase& c : cases) {
    TempDir dir;
    const std::string source = dir.Path("source.img");
    const std::string wrong = dir.Path("wrong.img");
    const std::string destination = dir.Path("out.img");
    ASSERT_TRUE(sample_disk::MakeSample("1.44M", source));
    ASSERT_TRUE(sample_disk::MakeBlank("720K", wrong));
    const std::string dangling = dir.Path("dangling.img");
    ASSERT_EQ(symlink(destination.c_str(), dangling.c_str()), 0);
    const std::string original = images::ReadHostFile(source);
    const std::string blank = images::ReadHostFile(wrong);
    std::vector<std::string> args;
    std::string shown;
    for (std::string arg : c.args) {
      for (auto [mark, path] : {std::pair<std::string, std::string>{"@s", source},
                                {"@d", dir.path()},
                                {"@o", destination},
                                {"@l", dangling},
                                {"@w", wrong}}) {
        const size_t at = arg.find(mark);
        if (at != std::string::npos) arg.replace(at, mark.size(), path);
      }
      args.push_back(arg);
    }
    for (const std::string& arg : c.args) shown += arg + " ";
    SCOPED_TRACE(shown);
    ProgramRun run = RunProgram(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.screens.empty());  // the program never ran
    EXPECT_FALSE(Exists(destination));
    EXPECT_EQ(images::ReadHostFile(source), original);
    EXPECT_EQ(images::ReadHostFile(wrong), blank);
  }
}

// A box's text as the program printed it, whole, even where a short path makes the box
// narrower than its second line: on standard error, and nothing but progress lines on
// standard output.
TEST(BatchBackup, ShortNamesGetTheirWholeBoxText) {
  for (const std::string name : {"A", "AB", "ABC"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string source = dir.Path("source.img"), backup = dir.Path("backup.img");
    ASSERT_TRUE(sample_disk::MakeSample("1.44M", source));
    ASSERT_TRUE(images::PutFile(source, "DISKTWIN.DFN", "DIAG.SYS\r\n" + name + "\r\n"));
    ProgramRun run = RunProgram({"--backup", "1.44M", source, backup});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "A:" + name + " file not found\nUnable to make backup\n");
    EXPECT_EQ(run.out, "Reading A:DIAG.SYS\nReading A:" + name + "\n");
    EXPECT_FALSE(Exists(backup));
  }
}

// A list that names one file twice: read twice, written twice (the second time over the
// first), read back twice, and the backup holds it once.
TEST(BatchBackup, AListThatNamesAFileTwiceIsBackedUpAndReadBack) {
  TempDir dir;
  const std::string source = dir.Path("source.img"), backup = dir.Path("backup.img");
  ASSERT_TRUE(sample_disk::MakeSample("720K", source));
  ASSERT_TRUE(images::PutFile(source, "DISKTWIN.DFN", "README.TXT\r\nDIAG.SYS\r\nREADME.TXT\r\n"));
  ProgramRun run = RunProgram({"--backup", "720K", source, backup});
  EXPECT_EQ(run.status, 0) << run.err;
  std::string expected;
  for (const char* word : {"Reading A:", "Writing B:", "Verify  B:"})
    for (const char* name : {"README.TXT", "DIAG.SYS", "README.TXT"})
      expected += std::string(word) + name + "\n";
  EXPECT_EQ(run.out, expected + kSuccessText);
  EXPECT_EQ(images::ListRoot(backup), (std::vector<std::string>{"README.TXT", "DIAG.SYS"}));
  for (const std::string name : {"README.TXT", "DIAG.SYS"}) {
    std::string original, copy;
    ASSERT_TRUE(images::GetFile(source, name, original));
    ASSERT_TRUE(images::GetFile(backup, name, copy));
    EXPECT_EQ(copy, original) << name;
  }
  EXPECT_TRUE(images::VolumeIsClean(backup));
}

// The program refuses to run under a DOS that answers AAAAh: batch mode says why.
TEST(BatchBackup, ARefusalToRunSaysWhy) {
  TempDir dir;
  const std::string source = dir.Path("source.img"), backup = dir.Path("backup.img");
  ASSERT_TRUE(sample_disk::MakeSample("1.44M", source));
  ProgramRun run = RunProgram({"--dos-version", "0xAAAA", "--backup", "1.44M", source, backup});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("refused to run: DOS answered its version query with AAAAh"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(Exists(backup));
}

}  // namespace
