// The buffered file library over the DOS handles: modes, text translation, lines and items.
#include <cstring>

#include "pc/file.h"
#include "pc/host/model/dos/dos_state.h"
#include "pc/host/model/dos/handles.h"
#include "pc/host/model/dos/volume.h"
#include "pc/host/model/memory_blocks.h"

namespace pc {

// One slot of the stream table. A File* given to the program points at its slot, and resetting the
// slot to File{} is what makes that pointer invalid.
struct File {
  bool used = false;
  int handle = -1;
  bool text = false;
  bool readable = false;
  bool ended = false;   // nothing more to read (end of file, Ctrl-Z, or a failure)
  bool failed = false;  // a transfer failed: what ended is not the file
  uint32_t next = 0;    // read-ahead in `buffer`, from `next` to `filled`
  uint32_t filled = 0;
  uint8_t buffer[512];
};

namespace {

constexpr int kEnd = -1;
constexpr int kControlZ = 0x1A;

File streams[host::dos::kMaxOpenFiles];
int lastError = kDosOk;

template <typename T>
T Fail(int error, T result) {
  lastError = error;
  return result;
}

// A transfer the stream refuses (a read of a stream open for writing, or the other way round)
// is a failure of the stream as well.
template <typename T>
T Refuse(File& stream, T result) {
  stream.failed = true;
  return Fail<T>(kDosAccessDenied, result);
}

// Compares addresses before it looks at anything, so a null or foreign pointer is refused without
// being read, and a closed stream by its cleared `used`.
bool Valid(const File* stream) {
  for (const auto& candidate : streams)
    if (&candidate == stream) return candidate.used;
  return false;
}

int NextByte(File& stream) {
  // Buffered bytes come before the check of `ended`, so what arrived ahead of a failure is still
  // handed out.
  if (stream.next < stream.filled) return stream.buffer[stream.next++];
  if (stream.ended) return kEnd;
  uint32_t done = 0;
  int error = host::dos::ReadHandle(stream.handle, stream.buffer, sizeof stream.buffer, done);
  stream.next = 0;
  stream.filled = done;
  if (error != kDosOk) {
    // What arrived before the failure is still handed out; nothing is read after it.
    lastError = error;
    stream.failed = true;
    stream.ended = true;
  }
  // Only a read that moves nothing marks the end here; after a short one without an error the next
  // refill asks again.
  if (done == 0) {
    stream.ended = true;
    return kEnd;
  }
  return stream.buffer[stream.next++];
}

// One character as the program sees it: in text mode CR LF is LF and Ctrl-Z ends the file.
int NextCharacter(File& stream) {
  int c = NextByte(stream);
  if (!stream.text || c == kEnd) return c;
  if (c == kControlZ) {
    stream.ended = true;
    // Dropping the rest of the buffer matters as much as `ended`: NextByte would otherwise go on
    // handing out the bytes behind the Ctrl-Z.
    stream.next = stream.filled;
    return kEnd;
  }
  if (c == '\r') {
    int after = NextByte(stream);
    if (after == '\n') return '\n';
    // Stepping back works even when fetching `after` refilled the buffer: `next` is then 1 and
    // returns to 0. For CR CR LF the first CR is handed out and the second still pairs with the
    // LF.
    if (after != kEnd) --stream.next;  // the byte just taken is still in the buffer
  }
  return c;
}

}  // namespace

File* FileOpen(const char* path, const char* mode) {
  struct ModeEntry {
    const char* text;
    host::dos::OpenMode mode;
    bool textMode;
  };
  static constexpr ModeEntry kModes[] = {{"r", host::dos::OpenMode::kRead, true},
                                         {"rb", host::dos::OpenMode::kRead, false},
                                         {"wb", host::dos::OpenMode::kCreate, false},
                                         {"ab", host::dos::OpenMode::kAppend, false}};
  const ModeEntry* chosen = nullptr;
  for (const auto& entry : kModes)
    if (mode != nullptr && std::strcmp(mode, entry.text) == 0) chosen = &entry;
  if (chosen == nullptr) return Fail<File*>(kDosInvalidAccessCode, nullptr);
  File* stream = nullptr;
  // The slot is found before the handle is opened, so a full table is refused without a file being
  // created or a handle left open.
  for (auto& candidate : streams)
    if (!candidate.used && stream == nullptr) stream = &candidate;
  if (stream == nullptr) return Fail<File*>(kDosTooManyOpenFiles, nullptr);
  int handle = -1;
  int error = host::dos::OpenHandle(path, chosen->mode, handle);
  if (error != kDosOk) return Fail<File*>(error, nullptr);
  *stream = File{};
  stream->used = true;
  stream->handle = handle;
  stream->text = chosen->textMode;
  stream->readable = chosen->mode == host::dos::OpenMode::kRead;
  return stream;
}

char* FileGetLine(char* buffer, int size, File* stream) {
  if (!Valid(stream)) return Fail<char*>(kDosInvalidHandle, nullptr);
  if (!stream->readable) return Refuse<char*>(*stream, nullptr);
  if (buffer == nullptr || size <= 0) return Fail<char*>(kDosInvalidFunction, nullptr);
  int length = 0;
  // One byte is kept for the terminator: with size 4, a line "abcdef" gives "abc", and the next
  // call goes on at "d".
  while (length < size - 1) {
    int c = NextCharacter(*stream);
    if (c == kEnd) break;
    buffer[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[length] = '\0';
  // Null here means that nothing was left to read; FileError tells an end from a failure. With
  // size 1 there is only room for the terminator, so the empty string is returned without reading.
  if (length == 0 && size > 1) return nullptr;
  return buffer;
}

uint32_t FileRead(void* block, uint32_t itemSize, uint32_t itemCount, File* stream) {
  if (!Valid(stream)) return Fail<uint32_t>(kDosInvalidHandle, 0);
  if (!stream->readable) return Refuse<uint32_t>(*stream, 0);
  if (itemSize == 0 || itemCount == 0) return 0;
  uint64_t wanted = static_cast<uint64_t>(itemSize) * itemCount;
  uint8_t* out = static_cast<uint8_t*>(block);
  uint64_t done = 0;
  // Text has to go through NextCharacter, so `done` counts translated characters, not bytes of the
  // file.
  if (stream->text) {
    for (int c; done < wanted && (c = NextCharacter(*stream)) != kEnd;)
      out[done++] = static_cast<uint8_t>(c);
  } else {
    // Read-ahead left by FileGetLine comes first; the direct reads below would skip it, since the
    // handle already stands behind those bytes.
    while (done < wanted && stream->next < stream->filled)
      out[done++] = stream->buffer[stream->next++];
    while (done < wanted && !stream->ended) {
      uint64_t rest = wanted - done;
      uint32_t piece = rest > 0x40000000 ? 0x40000000 : static_cast<uint32_t>(rest);
      uint32_t moved = 0;
      int error = host::dos::ReadHandle(stream->handle, out + done, piece, moved);
      done += moved;
      if (error != kDosOk) {
        lastError = error;
        stream->failed = true;
      }
      // A short read ends the stream at once. If the file ends exactly where the request does,
      // `ended` stays clear until a later read comes up short.
      if (error != kDosOk || moved < piece) stream->ended = true;
    }
  }
  // Only whole items count: 10 bytes of 4-byte items give 2, though all 10 are in the block.
  return static_cast<uint32_t>(done / itemSize);
}

uint32_t FileWrite(const void* block, uint32_t itemSize, uint32_t itemCount, File* stream) {
  if (!Valid(stream)) return Fail<uint32_t>(kDosInvalidHandle, 0);
  if (stream->readable) return Refuse<uint32_t>(*stream, 0);
  if (itemSize == 0 || itemCount == 0) return 0;
  uint64_t wanted = static_cast<uint64_t>(itemSize) * itemCount;
  const uint8_t* in = static_cast<const uint8_t*>(block);
  uint64_t done = 0;
  while (done < wanted) {
    uint64_t rest = wanted - done;
    // The total may pass 32 bits while WriteHandle counts in 32, so it goes out in pieces of at
    // most 1 GB.
    uint32_t piece = rest > 0x40000000 ? 0x40000000 : static_cast<uint32_t>(rest);
    uint32_t moved = 0;
    int error = host::dos::WriteHandle(stream->handle, in + done, piece, moved);
    done += moved;
    if (error != kDosOk) {
      lastError = error;
      stream->failed = true;
      break;
    }
  }
  return static_cast<uint32_t>(done / itemSize);
}

uint32_t FileReadBlock(MemoryBlock* block, uint32_t offset, uint32_t itemSize, uint32_t itemCount,
                       File* stream) {
  // Zero items are passed on without a block address, so the stream is still checked; FileRead
  // returns before it uses the null pointer.
  if (itemSize == 0 || itemCount == 0) return FileRead(nullptr, itemSize, itemCount, stream);
  const uint64_t wanted = static_cast<uint64_t>(itemSize) * itemCount;
  // Checked before the cast below: 65536 items of 65536 bytes are 0x100000000, which would narrow
  // to 0.
  if (wanted > 0xFFFFFFFFu) return Fail<uint32_t>(kDosInvalidFunction, 0);
  uint8_t* bytes = host::BlockBytes(block, offset, static_cast<uint32_t>(wanted));
  return FileRead(bytes, itemSize, itemCount, stream);
}

uint32_t FileWriteBlock(const MemoryBlock* block, uint32_t offset, uint32_t itemSize,
                        uint32_t itemCount, File* stream) {
  if (itemSize == 0 || itemCount == 0) return FileWrite(nullptr, itemSize, itemCount, stream);
  const uint64_t wanted = static_cast<uint64_t>(itemSize) * itemCount;
  if (wanted > 0xFFFFFFFFu) return Fail<uint32_t>(kDosInvalidFunction, 0);
  const uint8_t* bytes = host::BlockBytes(block, offset, static_cast<uint32_t>(wanted));
  return FileWrite(bytes, itemSize, itemCount, stream);
}

int FileError(File* stream) {
  if (!Valid(stream)) return Fail<int>(kDosInvalidHandle, 1);
  return stream->failed ? 1 : 0;
}

int FileClose(File* stream) {
  if (!Valid(stream)) return Fail<int>(kDosInvalidHandle, -1);
  // The slot is freed even when closing the handle fails, so a second close of the stream is
  // refused as an invalid handle.
  int error = host::dos::CloseHandle(stream->handle);
  *stream = File{};
  return error == kDosOk ? 0 : Fail<int>(error, -1);
}

int FileHandle(File* stream) {
  if (!Valid(stream)) return Fail<int>(kDosInvalidHandle, -1);
  return stream->handle;
}

int32_t FileLength(int handle) {
  uint32_t length = 0;
  int error = host::dos::HandleLength(handle, length);
  if (error != kDosOk) return Fail<int32_t>(error, -1);
  // The result is signed, with -1 for failure, so a longer file is refused rather than given a
  // negative length.
  if (length > 0x7FFFFFFF) return Fail<int32_t>(kDosInvalidFunction, -1);
  return static_cast<int32_t>(length);
}

int FileSetLength(int handle, int32_t length) {
  // Refused before the cast, which would turn -1 into 0xFFFFFFFF.
  if (length < 0) return Fail<int>(kDosInvalidFunction, -1);
  int error = host::dos::SetHandleLength(handle, static_cast<uint32_t>(length));
  return error == kDosOk ? 0 : Fail<int>(error, -1);
}

// Successful calls leave the value alone, so it tells of the last failure, not the last call;
// ForgetAllFiles clears it.
int FileLastError() {
  return lastError;
}

namespace host::dos {

void ForgetAllFiles() {
  // The streams are reset without a CloseHandle for each; a File* still held is then refused by
  // Valid until its slot is opened again.
  for (auto& stream : streams) stream = File{};
  ForgetHandles();
  ForgetVolumes();
  lastError = kDosOk;
}

}  // namespace host::dos
}  // namespace pc
