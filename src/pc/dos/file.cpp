// The buffered file library over the DOS handle functions of interrupt 21h.
#include "pc/file.h"

#include <string.h>

#include "pc/dos/interrupt.h"
#include "pc/dos/memory_blocks.h"

// Kept by the critical-error handler in start.S: the low byte is the error's code.
extern "C" volatile uint16_t criticalErrorCode;

namespace pc {

struct File {
  bool used;
  bool text;
  bool readable;
  bool ended;   // nothing more to read (end of file, Ctrl-Z, or a failure)
  bool failed;  // a transfer on the stream failed
  int handle;
  uint16_t next;  // read-ahead in `buffer`, from `next` to `filled`
  uint16_t filled;
  uint8_t buffer[256];
};

namespace {

// The program has one file open at a time; one more for good measure.
constexpr int kMaxStreams = 2;
constexpr int kEnd = -1;
constexpr int kControlZ = 0x1A;
// The most one DOS call moves: from a normalised address it never reaches the segment's end.
constexpr uint32_t kPiece = 0xFE00;
// When the critical-error handler failed the call (kDosFailOnCriticalError), the error itself
// is the handler's code plus 19 (0: write-protected, 2: not ready, ... 0Ch: general failure).
constexpr int kFirstCriticalError = kDosWriteProtected;

constexpr uint8_t kOpen = 0x3D;
constexpr uint8_t kCreate = 0x3C;
constexpr uint8_t kClose = 0x3E;
constexpr uint8_t kRead = 0x3F;
constexpr uint8_t kWrite = 0x40;
constexpr uint8_t kSeek = 0x42;
constexpr uint8_t kIoctl = 0x44;
constexpr uint8_t kGetDeviceInformation = 0x00;
constexpr uint16_t kIsDevice = 0x0080;  // in the device information of a handle
constexpr uint8_t kOpenForReading = 0;
constexpr uint8_t kOpenForWriting = 1;
constexpr uint8_t kFromStart = 0;
constexpr uint8_t kFromPosition = 1;
constexpr uint8_t kFromEnd = 2;

File streams[kMaxStreams];
int lastError = kDosOk;

template <typename T>
T Fail(int error, T result) {
  lastError = error;
  return result;
}

bool Valid(const File* stream) {
  for (const File& candidate : streams)
    if (&candidate == stream) return candidate.used;
  return false;
}

// Runs the DOS call; 0, or its DOS error code.
int Call(dos::CpuRegisters& cpu) {
  Interrupt21(&cpu);
  if (!dos::Carry(cpu)) return kDosOk;
  if (cpu.ax == kDosFailOnCriticalError) return kFirstCriticalError + (criticalErrorCode & 0xFF);
  return cpu.ax;
}

// Function 3Dh with its access mode, or 3Ch (attributes in CX: none).
int OpenOrCreate(uint8_t function, uint8_t access, const char* path, int& handle) {
  const dos::FarAddress name = dos::Resolve(path);
  dos::CpuRegisters cpu = dos::ProgramRegisters(MakeWord(function, access));
  cpu.ds = name.segment;
  cpu.dx = name.offset;
  const int error = Call(cpu);
  if (error == kDosOk) handle = cpu.ax;
  return error;
}

int CloseHandle(int handle) {
  dos::CpuRegisters cpu = dos::ProgramRegisters(MakeWord(kClose, 0));
  cpu.bx = static_cast<uint16_t>(handle);
  return Call(cpu);
}

// DOS takes a device's name (NUL, CON, COM1, CLOCK$, those of installed drivers: in any
// directory, with any extension) for the device: the handle it gives is no file's.
bool IsDevice(int handle) {
  dos::CpuRegisters cpu = dos::ProgramRegisters(MakeWord(kIoctl, kGetDeviceInformation));
  cpu.bx = static_cast<uint16_t>(handle);
  return Call(cpu) == kDosOk && (cpu.dx & kIsDevice) != 0;
}

// A name with '?' or '*' is a search pattern to DOS, which opens the first file it matches
// (and creates a file named up to the pattern): it names no file. The error a name refused
// in a directory on the way gets, or in the file's own name, or 0.
int RefusePattern(const char* path) {
  if (path == nullptr) return kDosFileNotFound;
  int error = kDosOk;
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == '?' || *c == '*') error = kDosFileNotFound;
    if ((*c == '\\' || *c == '/') && error != kDosOk) return kDosPathNotFound;
  }
  return error;
}

int Seek(int handle, uint8_t origin, int32_t distance, uint32_t& position) {
  dos::CpuRegisters cpu = dos::ProgramRegisters(MakeWord(kSeek, origin));
  const uint32_t value = static_cast<uint32_t>(distance);
  cpu.bx = static_cast<uint16_t>(handle);
  cpu.cx = static_cast<uint16_t>(value >> 16);
  cpu.dx = static_cast<uint16_t>(value & 0xFFFF);
  const int error = Call(cpu);
  if (error == kDosOk) position = (static_cast<uint32_t>(cpu.dx) << 16) | cpu.ax;
  return error;
}

// Function 3Fh or 40h on `bytes` bytes at `block` (a large block or the program's own memory),
// in pieces that never cross a segment's end. Stops at the first failure or short transfer.
int Transfer(uint8_t function, int handle, const void* block, uint32_t bytes, uint32_t& done) {
  done = 0;
  const uint32_t start = dos::Linear(dos::Resolve(block));
  while (done < bytes) {
    const uint32_t rest = bytes - done;
    const uint16_t piece = static_cast<uint16_t>(rest < kPiece ? rest : kPiece);
    const dos::FarAddress at = dos::Normalise(start + done);
    dos::CpuRegisters cpu = dos::ProgramRegisters(MakeWord(function, 0));
    cpu.bx = static_cast<uint16_t>(handle);
    cpu.cx = piece;
    cpu.ds = at.segment;
    cpu.dx = at.offset;
    const int error = Call(cpu);
    if (error != kDosOk) return error;
    done += cpu.ax;
    if (cpu.ax < piece) break;
  }
  return kDosOk;
}

int NextByte(File& stream) {
  if (stream.next < stream.filled) return stream.buffer[stream.next++];
  if (stream.ended) return kEnd;
  uint32_t done = 0;
  const int error = Transfer(kRead, stream.handle, stream.buffer, sizeof stream.buffer, done);
  stream.next = 0;
  stream.filled = static_cast<uint16_t>(done);
  if (error != kDosOk) {
    lastError = error;
    stream.failed = true;
  }
  if (done == 0) {
    stream.ended = true;
    return kEnd;
  }
  return stream.buffer[stream.next++];
}

// One character as the program sees it: in text mode CR LF is LF and Ctrl-Z ends the file.
int NextCharacter(File& stream) {
  const int c = NextByte(stream);
  if (!stream.text || c == kEnd) return c;
  if (c == kControlZ) {
    stream.ended = true;
    stream.next = stream.filled;
    return kEnd;
  }
  if (c == '\r') {
    const int after = NextByte(stream);
    if (after == '\n') return '\n';
    if (after != kEnd) --stream.next;  // the byte just taken is still in the buffer
  }
  return c;
}

// The bytes of `itemCount` items of `itemSize` (neither 0); false, with the error set, when
// they are too many to count.
bool ItemBytes(uint32_t itemSize, uint32_t itemCount, uint32_t& bytes) {
  bytes = itemSize * itemCount;
  if (bytes / itemSize == itemCount) return true;
  lastError = kDosInvalidFunction;
  return false;
}

// A read or write the stream's mode doesn't allow.
template <typename T>
T Refuse(File& stream, T result) {
  stream.failed = true;
  return Fail<T>(kDosAccessDenied, result);
}

}  // namespace

File* FileOpen(const char* path, const char* mode) {
  struct ModeEntry {
    const char* text;
    uint8_t function;
    bool append;
    bool textMode;
  };
  static constexpr ModeEntry kModes[] = {{"r", kOpen, false, true},
                                         {"rb", kOpen, false, false},
                                         {"wb", kCreate, false, false},
                                         {"ab", kOpen, true, false}};
  const ModeEntry* chosen = nullptr;
  for (const ModeEntry& entry : kModes)
    if (mode != nullptr && strcmp(mode, entry.text) == 0) chosen = &entry;
  if (chosen == nullptr) return Fail<File*>(kDosInvalidAccessCode, nullptr);
  File* stream = nullptr;
  for (File& candidate : streams)
    if (!candidate.used && stream == nullptr) stream = &candidate;
  if (stream == nullptr) return Fail<File*>(kDosTooManyOpenFiles, nullptr);

  int error = RefusePattern(path);
  if (error != kDosOk) return Fail<File*>(error, nullptr);
  dos::NoteDosAccess();
  int handle = -1;
  if (chosen->append) {
    // An existing file for writing at its end, or a new one.
    error = OpenOrCreate(kOpen, kOpenForWriting, path, handle);
    if (error == kDosFileNotFound) error = OpenOrCreate(kCreate, 0, path, handle);
    uint32_t end = 0;
    if (error == kDosOk) error = Seek(handle, kFromEnd, 0, end);
    if (error != kDosOk && handle >= 0) CloseHandle(handle);
  } else {
    error = OpenOrCreate(chosen->function, kOpenForReading, path, handle);
  }
  // No file of that name: as where the name is refused.
  if (error == kDosOk && IsDevice(handle)) {
    CloseHandle(handle);
    error = kDosFileNotFound;
  }
  if (error != kDosOk) return Fail<File*>(error, nullptr);
  *stream = File{};
  stream->used = true;
  stream->handle = handle;
  stream->text = chosen->textMode;
  stream->readable = chosen->function == kOpen && !chosen->append;
  return stream;
}

char* FileGetLine(char* buffer, int size, File* stream) {
  if (!Valid(stream)) return Fail<char*>(kDosInvalidHandle, nullptr);
  if (!stream->readable) return Refuse<char*>(*stream, nullptr);
  if (buffer == nullptr || size <= 0) return Fail<char*>(kDosInvalidFunction, nullptr);
  int length = 0;
  while (length < size - 1) {
    const int c = NextCharacter(*stream);
    if (c == kEnd) break;
    buffer[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[length] = '\0';
  if (length == 0 && size > 1) return nullptr;
  return buffer;
}

uint32_t FileRead(void* block, uint32_t itemSize, uint32_t itemCount, File* stream) {
  if (!Valid(stream)) return Fail<uint32_t>(kDosInvalidHandle, 0);
  if (!stream->readable) return Refuse<uint32_t>(*stream, 0);
  if (itemSize == 0 || itemCount == 0) return 0;
  uint32_t wanted = 0;
  if (!ItemBytes(itemSize, itemCount, wanted)) return 0;
  const uint32_t start = dos::Linear(dos::Resolve(block));
  uint32_t done = 0;
  if (stream->text) {
    for (int c; done < wanted && (c = NextCharacter(*stream)) != kEnd; ++done) {
      const uint8_t byte = static_cast<uint8_t>(c);
      dos::FarCopy(dos::Normalise(start + done), dos::Resolve(&byte), 1);
    }
  } else {
    // What the read-ahead holds, then straight from DOS into the block.
    const uint32_t held = static_cast<uint32_t>(stream->filled - stream->next);
    const uint16_t first = static_cast<uint16_t>(held < wanted ? held : wanted);
    dos::FarCopy(dos::Normalise(start), dos::Resolve(stream->buffer + stream->next), first);
    stream->next = static_cast<uint16_t>(stream->next + first);
    done = first;
    if (done < wanted && !stream->ended) {
      uint32_t moved = 0;
      const int error = Transfer(kRead, stream->handle, dos::Pack(dos::Normalise(start + done)),
                                 wanted - done, moved);
      done += moved;
      if (error != kDosOk) {
        lastError = error;
        stream->failed = true;
      }
      if (done < wanted) stream->ended = true;
    }
  }
  return done / itemSize;
}

uint32_t FileWrite(const void* block, uint32_t itemSize, uint32_t itemCount, File* stream) {
  if (!Valid(stream)) return Fail<uint32_t>(kDosInvalidHandle, 0);
  if (stream->readable) return Refuse<uint32_t>(*stream, 0);
  if (itemSize == 0 || itemCount == 0) return 0;
  uint32_t wanted = 0;
  if (!ItemBytes(itemSize, itemCount, wanted)) return 0;
  uint32_t done = 0;
  int error = Transfer(kWrite, stream->handle, block, wanted, done);
  // DOS reports a full disk as a short write.
  if (error == kDosOk && done < wanted) error = kDosDiskFull;
  if (error != kDosOk) {
    lastError = error;
    stream->failed = true;
  }
  return done / itemSize;
}

namespace {

// A block's items as the program's far pointer to them: a block in DOS memory.
void* BlockItems(const MemoryBlock* block, uint32_t offset) {
  return dos::Pack(dos::Normalise(dos::Linear({block->segment, 0}) + offset));
}

// A block in DOS memory is read or written in place. A block in extended memory moves through
// the transfer buffer, a piece at a time; a piece short of what was asked ends the transfer, as
// a short DOS call does.
uint32_t TransferBlock(bool write, const MemoryBlock* block, uint32_t offset, uint32_t itemSize,
                       uint32_t itemCount, File* stream) {
  // No item is no byte of any block (an empty file has none).
  if (itemSize == 0 || itemCount == 0)
    return write ? FileWrite(nullptr, itemSize, itemCount, stream)
                 : FileRead(nullptr, itemSize, itemCount, stream);
  if (!dos::InExtendedMemory(block)) {
    void* const items = BlockItems(block, offset);
    return write ? FileWrite(items, itemSize, itemCount, stream)
                 : FileRead(items, itemSize, itemCount, stream);
  }
  uint32_t wanted = 0;
  if (!ItemBytes(itemSize, itemCount, wanted)) return 0;
  const dos::FarAddress buffer = dos::TransferBuffer();
  void* const bufferPointer = dos::Pack(buffer);
  uint32_t done = 0;
  while (done < wanted) {
    const uint32_t rest = wanted - done;
    const uint32_t piece = rest < dos::kTransferBytes ? rest : dos::kTransferBytes;
    if (write) dos::MoveExtended(block->handle, offset + done, dos::Linear(buffer), piece, false);
    const uint32_t moved = write ? FileWrite(bufferPointer, 1, piece, stream)
                                 : FileRead(bufferPointer, 1, piece, stream);
    if (!write) dos::MoveExtended(block->handle, offset + done, dos::Linear(buffer), moved, true);
    done += moved;
    if (moved < piece) break;
  }
  return done / itemSize;
}

}  // namespace

uint32_t FileReadBlock(MemoryBlock* block, uint32_t offset, uint32_t itemSize, uint32_t itemCount,
                       File* stream) {
  return TransferBlock(false, block, offset, itemSize, itemCount, stream);
}

uint32_t FileWriteBlock(const MemoryBlock* block, uint32_t offset, uint32_t itemSize,
                        uint32_t itemCount, File* stream) {
  return TransferBlock(true, block, offset, itemSize, itemCount, stream);
}

int FileError(File* stream) {
  if (!Valid(stream)) return Fail<int>(kDosInvalidHandle, 1);
  return stream->failed ? 1 : 0;
}

int FileClose(File* stream) {
  if (!Valid(stream)) return Fail<int>(kDosInvalidHandle, -1);
  const int error = CloseHandle(stream->handle);
  *stream = File{};
  return error == kDosOk ? 0 : Fail<int>(error, -1);
}

int FileHandle(File* stream) {
  if (!Valid(stream)) return Fail<int>(kDosInvalidHandle, -1);
  return stream->handle;
}

int32_t FileLength(int handle) {
  uint32_t position = 0;
  uint32_t length = 0;
  uint32_t unused = 0;
  int error = Seek(handle, kFromPosition, 0, position);
  if (error == kDosOk) error = Seek(handle, kFromEnd, 0, length);
  if (error == kDosOk) error = Seek(handle, kFromStart, static_cast<int32_t>(position), unused);
  if (error != kDosOk) return Fail<int32_t>(error, -1);
  if (length > 0x7FFFFFFF) return Fail<int32_t>(kDosInvalidFunction, -1);
  return static_cast<int32_t>(length);
}

// A write of 0 bytes at the new length: DOS cuts the file there, or lengthens it to there (the
// new bytes are what the clusters held). The position stays where it was.
int FileSetLength(int handle, int32_t length) {
  if (length < 0) return Fail<int>(kDosInvalidFunction, -1);
  uint32_t position = 0;
  uint32_t unused = 0;
  int error = Seek(handle, kFromPosition, 0, position);
  if (error == kDosOk) error = Seek(handle, kFromStart, length, unused);
  if (error == kDosOk) {
    dos::CpuRegisters cpu = dos::ProgramRegisters(MakeWord(kWrite, 0));
    cpu.bx = static_cast<uint16_t>(handle);
    error = Call(cpu);
  }
  if (error == kDosOk) error = Seek(handle, kFromStart, static_cast<int32_t>(position), unused);
  return error == kDosOk ? 0 : Fail<int>(error, -1);
}

int FileLastError() {
  return lastError;
}

}  // namespace pc
