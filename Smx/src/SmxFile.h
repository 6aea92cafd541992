// SmxFile.h: the one file object every sound reads its bytes through: a block buffer, an optional start
// offset and scrambling key, and for streams a double buffer that the "SMX file thread" refills; the
// devices below it (disk, caller's memory, no data, the caller's callbacks).
#pragma once

#include "Smx/Smx.h"
#include "Smx/src/SmxList.h"
#include "Smx/src/SmxThread.h"

#include <atomic>
#include <cstdint>

namespace Smx {

class SystemI;
class Metadata;
class FileThread;

enum : uint32_t {
    FILE_SEEKABLE = 0x1,
    FILE_KEEP_NAME = 0x2,
    FILE_WIDE_NAME = 0x4,
    FILE_FILLING = 0x10,
    FILE_WAITING = 0x20,
    FILE_CANCEL = 0x40,
    FILE_FILL_REQUESTED = 0x80,
    FILE_FIRST_HALF_FILLED = 0x100,
    FILE_SECOND_HALF_FILLED = 0x200,
};

constexpr unsigned FILE_DEFAULT_BLOCK = 2048;
constexpr unsigned FILE_UNKNOWN_LENGTH = 0xFFFFFFFF;
constexpr int FILE_NAME_CHARS = 256;
constexpr int FILE_KEY_BYTES = 32;

enum : int {
    FILE_SEEK_START = 0,
    FILE_SEEK_CURRENT = 1,
    FILE_SEEK_END = 2,
};

class File {
public:
    ListNode link; // in its file thread's list
    unsigned length = 0;
    unsigned fullLength = 0;
    unsigned fileSize = 0;
    union {
        char narrow[FILE_NAME_CHARS];
        char16_t wide[FILE_NAME_CHARS];
    } name = {};
    uint8_t key[FILE_KEY_BYTES] = {};
    int keyLength = 0;
    int keyIndex = 0;
    unsigned bufferPos = 0;
    unsigned bufferSize = 0;
    unsigned partialFill = 0;
    unsigned blockSize = FILE_DEFAULT_BLOCK;
    unsigned fillPos = 0;
    // Why atomic: the file thread's fill reads the reader's position and advances the device position
    // that the reader's bookkeeping also reads.
    std::atomic<unsigned> position{0};
    unsigned scheduledEnd = 0;
    std::atomic<unsigned> devicePosition{0};
    unsigned startOffset = 0;
    std::atomic<int> percentBuffered{0};
    std::atomic<int> asyncResult{RESULT_OK};
    FileThread* fileThread = nullptr;
    OsSemaphore* fillSemaphore = nullptr;
    std::atomic<uint32_t> flags{FILE_SEEKABLE | FILE_KEEP_NAME};
    SystemI* system = nullptr;
    uint8_t* buffer = nullptr; // may be lent before open; then bufferMemory stays null
    void* bufferMemory = nullptr;

    File() { link.data = this; }
    virtual ~File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    virtual Result getTags(Metadata** tags); // RESULT_NO_SUCH_TAG: only network files carry tags
    virtual Result getSize(unsigned* size);  // the length a reader may see
    virtual Result deviceOpen(const void* name, unsigned* size) = 0;
    virtual Result deviceClose() { return RESULT_OK; }
    // Fewer bytes than asked: RESULT_END_OF_DATA with *read the bytes that came.
    virtual Result deviceRead(void* data, unsigned bytes, unsigned* read) = 0;
    virtual Result deviceSeek(unsigned position) = 0;
    virtual Result deviceCancel() { return RESULT_OK; }

    // Opens the device; length 0 takes the device's size. key: the caller's scrambling text (32 bytes used)
    // or null. A failure leaves no buffer behind.
    Result open(const void* name, unsigned length, bool wideName, const char* key);
    Result close(); // detaches from the file thread and closes the device; the object stays
    // Reads count elements; *countRead the whole elements copied. Past the end: the bytes up to it and
    // RESULT_END_OF_DATA; from beyond the end: RESULT_FILE_FAILED.
    Result read(void* data, int elementSize, int count, unsigned* countRead);
    // origin FILE_SEEK_*; RESULT_SEEK_FAILED (position unchanged) where an unseekable file cannot serve it.
    Result seek(int offset, int origin);
    Result tell(unsigned* position) const; // from the start offset
    Result setStartOffset(unsigned offset);
    Result getStartOffset(unsigned* offset) const;
    // Turns a probed file into a double-buffered stream file served by a file thread; oldBuffer is the
    // block lent for the probe (its contents are carried over), or null.
    Result enableDoubleBuffer(unsigned size, void* oldBuffer);
    Result cancel();
    Result setName(const void* name); // by the wide flag; 256 characters at most

    // Called by the file thread: completes the requested block.
    Result fillBlock(bool wait);

private:
    Result serviceBuffer();
    Result resetBuffer();
    void waitForFill();
    void setPercentBuffered();
    void descramble(uint8_t* data, unsigned bytes, unsigned fromPosition);
    bool singleBuffer() const { return bufferSize == blockSize; }
};

class DiskFile : public File {
public:
    Result deviceOpen(const void* name, unsigned* size) override;
    Result deviceClose() override;
    Result deviceRead(void* data, unsigned bytes, unsigned* read) override;
    Result deviceSeek(unsigned position) override;

private:
    struct OsFile* m_handle = nullptr;
};

// The caller's bytes; the name given to open is the data pointer. Reads copy straight from it.
class MemoryFile : public File {
public:
    MemoryFile() { blockSize = 0; }
    Result deviceOpen(const void* name, unsigned* size) override;
    Result deviceRead(void* data, unsigned bytes, unsigned* read) override;
    Result deviceSeek(unsigned position) override;

private:
    const uint8_t* m_data = nullptr;
    unsigned m_position = 0;
};

// No data at all: reads report bytes without touching the buffer.
class NullFile : public File {
public:
    Result deviceOpen(const void* name, unsigned* size) override;
    Result deviceRead(void* data, unsigned bytes, unsigned* read) override;
    Result deviceSeek(unsigned position) override;

private:
    unsigned m_position = 0;
};

// The caller's four file callbacks; a missing callback makes its operation succeed without effect.
class UserFile : public File {
public:
    FFileOpen userOpen = nullptr;
    FFileClose userClose = nullptr;
    FFileRead userRead = nullptr;
    FFileSeek userSeek = nullptr;
    void* handle = nullptr;
    void* userData = nullptr;

    Result deviceOpen(const void* name, unsigned* size) override;
    Result deviceClose() override;
    Result deviceRead(void* data, unsigned bytes, unsigned* read) override;
    Result deviceSeek(unsigned position) override;
};

// One thread refilling the requested halves of its files' double buffers.
class FileThread : public Thread {
public:
    enum : int { KIND_PRIVATE = 3, KIND_SHARED = 5 };
    ListNode link; // in the process-wide list
    std::atomic<bool> running{false};
    ListNode files;
    ListNode* cursor = nullptr; // the next file the loop visits
    OsCrit* lock = nullptr;
    int kind = KIND_SHARED;
    bool privateToFile = false;

    FileThread() { link.data = this; }
    Result threadFunc() override;
};

// The process-wide disk lock that serialises disk reads off the main thread: made by the first system's
// init, freed by shutdownFiles.
Result initFiles();
// Releases every file thread and the disk lock (the last system's close).
Result shutdownFiles();

// UTF-16 text routines for names.
int wideLength(const char16_t* s);                                   // characters before the terminator
char16_t* wideCopyN(char16_t* dest, const char16_t* src, int n);     // stops after a terminator; none at n
int wideCompareNoCaseN(const char16_t* a, const char16_t* b, int n); // only A to Z fold

} // namespace Smx
