// mksample: writes the sample bootable diagnostic diskette images and blank
// destination images for the four diskette media types.
//
//   mksample sample MEDIA IMAGE [--fragmented]
//   mksample blank MEDIA IMAGE
//
// MEDIA is 1.44M, 720K, 1.2M or 360K. The sample is a FAT12 volume written
// here sector by sector: the sample boot sector with the BPB of the media and
// its three precomputed bytes, two FATs, the root directory and the files.
// With --fragmented every file's clusters lie one apart, so that loading
// DIAG.SYS needs its FAT chain.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "pc/host/program/host_system.h"

namespace sample {
// Builds a diskette image in memory and writes it out in one go. For a sample, the media table
// gives the volume its layout, the boot sector is copied in and patched to match, and the files
// are then added in turn, each taking the next clusters and directory entry. The FAT is edited in
// its first copy alone, so the second is filled in after the last file. A blank image skips all
// this and is just zeros of the right size. The exit status is 0 on success, 1 when a file doesn't
// fit or the image can't be written, and 2 for wrong arguments.
extern const unsigned char bootSector[];
extern const std::size_t bootSectorSize;
extern const unsigned char diagnostic[];
extern const std::size_t diagnosticSize;
extern const unsigned char definitionFile[];
extern const std::size_t definitionFileSize;
extern const unsigned char readmeFile[];
extern const std::size_t readmeFileSize;
extern const unsigned char notesFile[];
extern const std::size_t notesFileSize;
extern const unsigned char emptyFile[];
extern const std::size_t emptyFileSize;
}  // namespace sample

namespace {

constexpr int kSectorSize = 512;
constexpr int kDirEntrySize = 32;

struct Media {
  const char* name;
  uint16_t totalSectors;
  uint8_t sectorsPerCluster;
  uint16_t rootEntries;
  uint8_t mediaDescriptor;
  uint16_t sectorsPerFat;
  uint16_t sectorsPerTrack;
  uint16_t heads;
};

constexpr Media kMedia[] = {
    {"1.44M", 2880, 1, 224, 0xF0, 9, 18, 2},
    {"720K", 1440, 2, 112, 0xF9, 3, 9, 2},
    {"1.2M", 2400, 1, 224, 0xF9, 7, 15, 2},
    {"360K", 720, 2, 112, 0xFD, 2, 9, 2},
};

// Boot-sector offsets of the BPB fields and of the boot program's own bytes.
constexpr int kSectorsPerClusterAt = 0x0D;
constexpr int kRootEntriesAt = 0x11;
constexpr int kTotalSectorsAt = 0x13;
constexpr int kMediaDescriptorAt = 0x15;
constexpr int kSectorsPerFatAt = 0x16;
constexpr int kSectorsPerTrackAt = 0x18;
constexpr int kHeadsAt = 0x1A;
// This offset and the next two lie in the boot program itself, not in the BPB, so they must be
// kept in step with the bytes of sample::bootSector.
constexpr int kFirstDataSectorAt = 0xAC;
constexpr int kFirstRootSectorAt = 0x148;
constexpr int kRootSectorCountAt = 0x14A;

// Length and contents of LARGE.DAT: every byte value occurs, Ctrl-Z, CR and
// LF among them, so a text-mode copy would not survive.
constexpr std::size_t kLargeFileSize = 70000;
// i * 7 alone repeats every 256 bytes, which would make the sectors alike and hide one copied to
// the wrong place. The second term sets them apart: offset 0 gives 0, while offset 512 gives 3584
// + 2, which is 2 in a byte.
uint8_t LargeFileByte(std::size_t i) {
  return static_cast<uint8_t>(i * 7 + i / 251);
}

// All files written at 1 June 1994, 12:00.
constexpr uint16_t kFileDate = ((1994 - 1980) << 9) | (6 << 5) | 1;
// The hour sits in the top five bits, giving 0x6000, with minutes and seconds zero. The date above
// packs to 0x1CC1.
constexpr uint16_t kFileTime = 12 << 11;
constexpr uint8_t kArchiveAttribute = 0x20;

struct File {
  const char* name;
  std::vector<uint8_t> data;
};

std::vector<uint8_t> Bytes(const unsigned char* data, std::size_t size) {
  return std::vector<uint8_t>(data, data + size);
}

// The order here is the order of the directory entries and of the clusters, so DIAG.SYS starts at
// cluster 2.
std::vector<File> SampleFiles() {
  std::vector<uint8_t> large(kLargeFileSize);
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = LargeFileByte(i);
  return {
      {"DIAG.SYS", Bytes(sample::diagnostic, sample::diagnosticSize)},
      {"DISKTWIN.DFN", Bytes(sample::definitionFile, sample::definitionFileSize)},
      {"README.TXT", Bytes(sample::readmeFile, sample::readmeFileSize)},
      {"EMPTY.DAT", Bytes(sample::emptyFile, sample::emptyFileSize)},
      {"LARGE.DAT", std::move(large)},
      {"NOTES.TXT", Bytes(sample::notesFile, sample::notesFileSize)},
  };
}

// Low byte first, as FAT and the BPB store numbers: 0x1CC1 becomes C1 1C.
void Put16(std::vector<uint8_t>& image, std::size_t at, uint16_t value) {
  image[at] = static_cast<uint8_t>(value);
  image[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& image, std::size_t at, uint32_t value) {
  Put16(image, at, static_cast<uint16_t>(value));
  Put16(image, at + 2, static_cast<uint16_t>(value >> 16));
}

// The 11-byte directory form of an 8.3 name: blank-padded base and extension.
void PutShortName(std::vector<uint8_t>& image, std::size_t at, const char* name) {
  // DIAG.SYS becomes "DIAG", four blanks and "SYS", without the dot. Lengths aren't checked: the
  // base may have at most 8 characters and the extension 3, or the bytes that follow are
  // overwritten.
  std::memset(&image[at], ' ', 11);
  const char* dot = std::strchr(name, '.');
  std::size_t baseLength = dot ? static_cast<std::size_t>(dot - name) : std::strlen(name);
  std::memcpy(&image[at], name, baseLength);
  if (dot) std::memcpy(&image[at + 8], dot + 1, std::strlen(dot + 1));
}

class Volume {
 public:
  explicit Volume(const Media& media)
      : media_(media),
        firstRootSector_(1 + 2 * media.sectorsPerFat),
        rootSectors_(media.rootEntries * kDirEntrySize / kSectorSize),
        firstDataSector_(firstRootSector_ + rootSectors_),
        clusterCount_((media.totalSectors - firstDataSector_) / media.sectorsPerCluster),
        image_(static_cast<std::size_t>(media.totalSectors) * kSectorSize, 0) {
    // The copy comes first, because the fields set below overwrite bytes of it.
    std::memcpy(image_.data(), sample::bootSector, kSectorSize);
    image_[kSectorsPerClusterAt] = media.sectorsPerCluster;
    Put16(image_, kRootEntriesAt, media.rootEntries);
    Put16(image_, kTotalSectorsAt, media.totalSectors);
    image_[kMediaDescriptorAt] = media.mediaDescriptor;
    Put16(image_, kSectorsPerFatAt, media.sectorsPerFat);
    Put16(image_, kSectorsPerTrackAt, media.sectorsPerTrack);
    Put16(image_, kHeadsAt, media.heads);
    image_[kFirstDataSectorAt] = static_cast<uint8_t>(firstDataSector_);
    image_[kFirstRootSectorAt] = static_cast<uint8_t>(firstRootSector_);
    image_[kRootSectorCountAt] = static_cast<uint8_t>(rootSectors_);
    // Entries 0 and 1 stand for no cluster: the first repeats the media descriptor (0xFF0 for
    // 1.44M) and the second holds an end mark. This is why data clusters are numbered from 2.
    SetFatEntry(0, 0xF00 | media.mediaDescriptor);
    SetFatEntry(1, 0xFFF);
  }

  // Adds a file to the root directory; its clusters follow the last file's,
  // with one free cluster between any two when `spread`.
  bool AddFile(const File& file, bool spread) {
    // A false return may leave part of a chain in the FAT, so the volume must then be dropped, as
    // main does.
    if (entries_ == media_.rootEntries) return false;
    std::size_t clusterBytes = static_cast<std::size_t>(media_.sectorsPerCluster) * kSectorSize;
    // Rounds up: 70000 bytes in clusters of 1024 take 69. An empty file takes none, so `first`
    // stays 0, which is how FAT marks a file without data.
    std::size_t clusters = (file.data.size() + clusterBytes - 1) / clusterBytes;
    int step = spread ? 2 : 1;
    uint16_t first = 0;
    uint16_t previous = 0;
    for (std::size_t i = 0; i < clusters; ++i) {
      // With numbering from 2, the highest valid cluster is clusterCount_ + 1; on 720K media that
      // is 714.
      if (nextCluster_ >= clusterCount_ + 2) return false;
      uint16_t cluster = static_cast<uint16_t>(nextCluster_);
      nextCluster_ += step;
      // Zero can mean "none yet" because no file is ever given cluster 0.
      if (previous)
        SetFatEntry(previous, cluster);
      else
        first = cluster;
      // Each cluster is marked as the last of its chain until the next round links it onward.
      SetFatEntry(cluster, 0xFFF);
      std::size_t offset = i * clusterBytes;
      // The last piece may be shorter than a cluster; the rest of that cluster keeps its zeros.
      std::size_t length = std::min(clusterBytes, file.data.size() - offset);
      std::memcpy(&image_[ClusterOffset(cluster)], file.data.data() + offset, length);
      previous = cluster;
    }
    std::size_t at =
        static_cast<std::size_t>(firstRootSector_) * kSectorSize + entries_ * kDirEntrySize;
    PutShortName(image_, at, file.name);
    image_[at + 0x0B] = kArchiveAttribute;
    Put16(image_, at + 0x16, kFileTime);
    Put16(image_, at + 0x18, kFileDate);
    Put16(image_, at + 0x1A, first);
    Put32(image_, at + 0x1C, static_cast<uint32_t>(file.data.size()));
    ++entries_;
    return true;
  }

  // The second FAT copy repeats the first.
  const std::vector<uint8_t>& Finish() {
    // Call this after the last AddFile, since SetFatEntry writes only the first FAT, which begins
    // at sector 1. The reference returned is to the volume's own buffer, so it ends with the
    // volume.
    std::size_t fatBytes = static_cast<std::size_t>(media_.sectorsPerFat) * kSectorSize;
    std::memcpy(&image_[kSectorSize + fatBytes], &image_[kSectorSize], fatBytes);
    return image_;
  }

 private:
  void SetFatEntry(unsigned cluster, unsigned value) {
    // Two 12-bit entries share three bytes, so the half byte belonging to the neighbour must be
    // kept. With cluster 2 set to 0x003 and cluster 3 to 0xFFF, bytes 3 to 5 of the FAT read 03 F0
    // FF.
    std::size_t at = kSectorSize + cluster * 3 / 2;
    if (cluster & 1) {
      image_[at] = static_cast<uint8_t>((image_[at] & 0x0F) | (value << 4));
      image_[at + 1] = static_cast<uint8_t>(value >> 4);
    } else {
      image_[at] = static_cast<uint8_t>(value);
      image_[at + 1] = static_cast<uint8_t>((image_[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
    }
  }

  std::size_t ClusterOffset(unsigned cluster) const {
    // Cluster 2 is the first in the data area. On 720K media, cluster 3 lies at sector 14 + 1 * 2
    // = 16, byte 8192. A cluster below 2 must not be passed.
    return (firstDataSector_ + static_cast<std::size_t>(cluster - 2) * media_.sectorsPerCluster) *
           kSectorSize;
  }

  const Media& media_;
  // Members are initialised in the order declared here, and each of the next three is worked out
  // from earlier ones, so keep this order.
  unsigned firstRootSector_;
  unsigned rootSectors_;
  unsigned firstDataSector_;
  unsigned clusterCount_;
  std::vector<uint8_t> image_;
  unsigned entries_ = 0;
  unsigned nextCluster_ = 2;
};

bool WriteImage(const std::string& path, const std::vector<uint8_t>& image) {
  FILE* out = pc::host::OpenNamedFile(path, "wb");
  if (!out) return false;
  bool ok = std::fwrite(image.data(), 1, image.size(), out) == image.size();
  // fclose comes first so that the file is closed even after a short write. Its result counts too,
  // as buffered bytes may fail to reach the disk only then.
  return std::fclose(out) == 0 && ok;
}

int Usage(std::FILE* to, int status) {
  std::fprintf(to,
               "usage: mksample sample MEDIA IMAGE [--fragmented]\n"
               "       mksample blank MEDIA IMAGE\n"
               "sample: writes the bootable sample diagnostic diskette to IMAGE (with\n"
               "        --fragmented the clusters of every file lie one apart)\n"
               "blank:  writes a zero-filled image, a destination for a backup\n"
               "MEDIA:  1.44M, 720K, 1.2M or 360K\n");
  return status;
}

int Usage() {
  return Usage(stderr, 2);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = pc::host::ProgramArguments(argc, argv);
  args.erase(args.begin());
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) return Usage(stdout, 0);
  bool fragmented = false;
  // The option is recognised only as the last argument. Taking it off leaves three arguments for
  // both commands, and the check below turns it down for `blank`.
  if (!args.empty() && args.back() == "--fragmented") {
    fragmented = true;
    args.pop_back();
  }
  if (args.size() != 3 || (args[0] != "sample" && args[0] != "blank") ||
      (fragmented && args[0] != "sample"))
    return Usage();
  const Media* media = nullptr;
  for (const Media& m : kMedia)
    if (args[1] == m.name) media = &m;
  if (!media) return Usage();

  std::vector<uint8_t> image;
  if (args[0] == "blank") {
    image.assign(static_cast<std::size_t>(media->totalSectors) * kSectorSize, 0);
  } else {
    Volume volume(*media);
    for (const File& file : SampleFiles()) {
      if (!volume.AddFile(file, fragmented)) {
        std::fprintf(stderr, "mksample: %s does not fit on %s media\n", file.name, media->name);
        return 1;
      }
    }
    // Copies the buffer, as `volume` ends with this block.
    image = volume.Finish();
  }
  if (!WriteImage(args[2], image)) {
    std::perror(("mksample: " + args[2]).c_str());
    return 1;
  }
  return 0;
}
