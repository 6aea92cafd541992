// SmxFile.cpp: the file base's buffering, seeking and descrambling, the file threads, and the devices.
#include "Smx/src/SmxFile.h"

#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxString.h"
#include "Smx/src/SmxSystem.h"

#include <cstring>
#include <mutex>

namespace Smx {

namespace {

// The process-wide list of file threads and the disk lock.
struct FileGlobals {
    // Implements buffered reading over interchangeable devices, which supply only open, close,
    // read and seek. read copies from a ring of one block, or two once enableDoubleBuffer has run,
    // and serviceBuffer decides when a block must be refilled; large aligned reads can bypass the
    // ring. With two blocks a file thread runs fillBlock in the background, and a semaphore per
    // file keeps reader and filler apart. initFiles creates the disk lock that background reads
    // share, and close must stop a file's fills before its device and buffer go.
    std::mutex listLock;
    ListNode threads;
    OsCrit* diskLock = nullptr;
    FileThread* shared = nullptr;
};

FileGlobals& Files() {
    static FileGlobals s_files;
    return s_files;
}

// Swaps nibbles, then pairs, then single bits: 0x12 becomes 0x21, then 0x84, then 0x48.
uint8_t ReverseBits(uint8_t b) {
    b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

Result StartFileThread(int kind, FileThread** out) {
    FileThread* thread = memNew<FileThread>(__FILE__, __LINE__, 0);
    if (!thread) return RESULT_OUT_OF_MEMORY;
    thread->kind = kind;
    thread->privateToFile = kind == FileThread::KIND_PRIVATE;
    Result result = osCritCreate(&thread->lock, false);
    if (result == RESULT_OK) {
        // Set before the thread starts, because threadFunc returns at once while running is false.
        // The caller gets a thread only on success; after a failure the lock and the object are
        // already gone.
        thread->running = true;
        result = thread->initThread("SMX file thread", nullptr, nullptr, 1, 8192, 0, true, 0);
    }
    if (result != RESULT_OK) {
        if (thread->lock) osCritFree(thread->lock);
        memDelete(thread, __FILE__, __LINE__);
        return result;
    }
    *out = thread;
    return RESULT_OK;
}

// The caller must have taken the thread off the global list, as the object holding that link is
// deleted here. The lock outlives closeThread because threadFunc enters it.
void ReleaseFileThread(FileThread* thread) {
    thread->running = false;
    thread->closeThread();
    osCritFree(thread->lock);
    memDelete(thread, __FILE__, __LINE__);
}

// Looks at the stored name, which open fills only when FILE_KEEP_NAME is set. ASCII case is
// ignored.
bool StartsWithHttp(const File& file) {
    static const char16_t WIDE[] = u"http://";
    if (file.flags & FILE_WIDE_NAME) return wideCompareNoCaseN(file.name.wide, WIDE, 7) == 0;
    return strCompareNoCaseN(file.name.narrow, "http://", 7) == 0;
}

} // namespace

Result FileThread::threadFunc() {
    if (!running) return RESULT_OK;
    osCritEnter(lock);
    for (ListNode* node = files.next; node != &files; node = cursor) {
        // The next node is remembered in the thread, not in a local, because the lock is dropped
        // during a fill. If close removes that next file meanwhile, it moves cursor on, and the
        // walk never steps onto a detached link.
        cursor = node->next;
        File* file = (File*)node->data;
        if (file->flags & FILE_FILL_REQUESTED) {
            osCritLeave(lock);
            file->fillBlock(false); // the reader holds the semaphore; the fill gives it back
            osCritEnter(lock);
        }
    }
    // Outside a walk cursor is null, so it matches no file's link in close.
    cursor = nullptr;
    osCritLeave(lock);
    return RESULT_OK;
}

Result initFiles() {
    FileGlobals& files = Files();
    std::lock_guard<std::mutex> guard(files.listLock);
    // A second call finds the lock and succeeds without making another.
    if (files.diskLock) return RESULT_OK;
    return osCritCreate(&files.diskLock, false);
}

Result shutdownFiles() {
    FileGlobals& files = Files();
    std::lock_guard<std::mutex> guard(files.listLock);
    while (!files.threads.empty()) {
        FileThread* thread = (FileThread*)files.threads.next->data;
        // Detached before release, since the link is part of the object being deleted; this also
        // moves the loop to the next thread.
        thread->link.detach();
        ReleaseFileThread(thread);
    }
    files.shared = nullptr;
    if (files.diskLock) osCritFree(files.diskLock);
    files.diskLock = nullptr;
    return RESULT_OK;
}

Result File::getTags(Metadata**) {
    return RESULT_NO_SUCH_TAG;
}

Result File::getSize(unsigned* size) {
    if (!size) return RESULT_BAD_ARGUMENT;
    *size = length;
    return RESULT_OK;
}

// A bytes value of 0 means the length is taken from the device. The value is also put in fileSize
// before deviceOpen, because a device may leave the size alone, as MemoryFile does, and then
// relies on the caller's count.
Result File::open(const void* fileName, unsigned bytes, bool wideName, const char* keyText) {
    flags &= ~(FILE_WAITING | FILE_CANCEL | FILE_WIDE_NAME);
    if (wideName) flags |= FILE_WIDE_NAME;
    startOffset = position = scheduledEnd = devicePosition = fillPos = bufferPos = partialFill = 0;
    asyncResult = RESULT_OK;
    keyLength = keyIndex = 0;
    length = fileSize = bytes;
    if (keyText) {
        const size_t n = strLength(keyText);
        // A longer key is cut to FILE_KEY_BYTES, and the cut length is the period with which it
        // repeats.
        keyLength = int(n < FILE_KEY_BYTES ? n : FILE_KEY_BYTES);
        memset(key, 0, sizeof(key));
        memcpy(key, keyText, size_t(keyLength));
    }
    bufferSize = blockSize;
    if (blockSize && !buffer) {
        bufferMemory = SMX_CALLOC(blockSize);
        if (!bufferMemory) return RESULT_OUT_OF_MEMORY;
        buffer = (uint8_t*)bufferMemory;
    }
    Result result = deviceOpen(fileName, &fileSize);
    if (result != RESULT_OK) {
        if (bufferMemory) {
            SMX_FREE(bufferMemory);
            bufferMemory = nullptr;
            buffer = nullptr;
        }
        return result;
    }
    // Comes after deviceOpen because MemoryFile clears FILE_KEEP_NAME there: its "name" is a
    // pointer to data and must not be copied as text.
    if (fileName && (flags & FILE_KEEP_NAME)) setName(fileName);
    if (length == 0) length = fileSize;
    fullLength = length;
    return RESULT_OK;
}

Result File::setName(const void* fileName) {
    if (!fileName) return RESULT_BAD_ARGUMENT;
    if (flags & FILE_WIDE_NAME) {
        wideCopyN(name.wide, (const char16_t*)fileName, FILE_NAME_CHARS);
        // wideCopyN writes no terminator when the source fills the whole count, so the last
        // element is forced to 0.
        name.wide[FILE_NAME_CHARS - 1] = 0;
    } else {
        strCopyN(name.narrow, (const char*)fileName, FILE_NAME_CHARS);
        name.narrow[FILE_NAME_CHARS - 1] = 0;
    }
    return RESULT_OK;
}

Result File::tell(unsigned* out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = position - startOffset;
    return RESULT_OK;
}

Result File::setStartOffset(unsigned offset) {
    startOffset = offset;
    // Starts from fullLength, not from the current length, so repeated calls don't add up: in a
    // 1,000-byte file, offset 200 gives length 800 and offset 0 then gives 1,000 again.
    length = fullLength;
    // Why 64 bits and the floor at 0: an offset at or past the end leaves nothing to read, where the
    // wrapped difference would announce a file of some 4 GiB.
    if (uint64_t(offset) + fullLength > fileSize) length = offset < fileSize ? fileSize - offset : 0;
    return RESULT_OK;
}

Result File::getStartOffset(unsigned* offset) const {
    if (!offset) return RESULT_BAD_ARGUMENT;
    *offset = startOffset;
    return RESULT_OK;
}

Result File::cancel() {
    // fillBlock tests the flag after each device read, so a fill in progress ends early; open
    // clears it.
    flags |= FILE_CANCEL;
    return deviceCancel();
}

// The exclusive-or comes before the bit reversal; swapping them would give different bytes. With a
// key of 5 bytes, data from position 12 starts at key[2].
void File::descramble(uint8_t* data, unsigned bytes, unsigned fromPosition) {
    if (keyLength <= 0) return;
    // Why per byte: the key follows the file position of every byte, whatever the element size read.
    for (unsigned i = 0; i < bytes; ++i)
        data[i] = ReverseBits(uint8_t(data[i] ^ key[(fromPosition + i) % unsigned(keyLength)]));
    keyIndex = int((fromPosition + bytes) % unsigned(keyLength));
}

Result File::read(void* data, int elementSize, int count, unsigned* countRead) {
    const int64_t total = int64_t(elementSize) * count;
    if (!data || total < 0 || total > int64_t(UINT32_MAX)) return RESULT_BAD_ARGUMENT;
    unsigned bytes = unsigned(total);
    // 64 bits, because a start offset plus a very large length can exceed 32.
    const uint64_t end = uint64_t(startOffset) + length;
    const unsigned from = position;
    bool truncated = false;
    if (from + uint64_t(bytes) > end) {
        // Starting past the end is an error, but starting exactly at it is not: bytes becomes 0,
        // the loop is skipped and RESULT_END_OF_DATA is returned.
        if (from > end) return RESULT_FILE_FAILED;
        bytes = unsigned(end - from);
        truncated = true;
    }
    uint8_t* out = (uint8_t*)data;
    unsigned done = 0;
    Result result = RESULT_OK;
    while (done < bytes) {
        const unsigned remaining = bytes - done;
        // Whole blocks can go straight to the caller's memory when the reader stands at the start
        // of the ring and more than a block is wanted.
        const bool direct = blockSize == 0 || (singleBuffer() && remaining > blockSize && bufferPos == 0 &&
                                               (flags & FILE_SEEKABLE));
        if (direct) {
            unsigned chunk = remaining;
            if (blockSize) {
                if (position != scheduledEnd) {
                    result = resetBuffer();
                    if (result != RESULT_OK) break;
                    // Why: a reset inside a block leaves the device at the block's start, not at the reader.
                    if (bufferPos != 0) continue;
                }
                // Only whole blocks are read directly, which keeps the device on a block boundary:
                // with 2,048-byte blocks a request for 5,000 takes 4,096 here and the last 904
                // through the buffer.
                chunk = chunk / blockSize * blockSize;
            }
            unsigned got = 0;
            Result device = deviceRead(out + done, chunk, &got);
            flags &= ~FILE_FILLING;
            if (device != RESULT_OK && device != RESULT_END_OF_DATA) {
                result = device;
                break;
            }
            if (got > chunk) got = chunk;
            scheduledEnd += got;
            devicePosition = scheduledEnd;
            // Why counted: the bytes of the last device read are the file's; dropping them loses data.
            position += got;
            done += got;
            // An empty read counts as the end even if the device reports success; otherwise the
            // loop would never finish.
            if (got == 0 || device == RESULT_END_OF_DATA) {
                result = RESULT_END_OF_DATA;
                break;
            }
            continue;
        }
        Result serviced = serviceBuffer();
        // The request was already clipped to the known length, so a short last block is normal and
        // its bytes can still be copied.
        if (serviced == RESULT_END_OF_DATA && !(singleBuffer() && length == FILE_UNKNOWN_LENGTH))
            serviced = RESULT_OK;
        if (serviced != RESULT_OK) {
            result = serviced;
            break;
        }
        // Stops at the end of the current block so that serviceBuffer runs again before the next
        // is entered: with 4,096-byte blocks and bufferPos 5,000, that is 4,096 - 904 = 3,192
        // bytes.
        unsigned chunk = blockSize - bufferPos % blockSize;
        // Why: a stream of unknown length may have just learned it; nothing past it is in the buffer.
        const uint64_t learnedEnd = uint64_t(startOffset) + length;
        if (learnedEnd < end && position + uint64_t(remaining) > learnedEnd) {
            truncated = true;
            if (position >= learnedEnd) break;
            bytes = done + unsigned(learnedEnd - position);
            if (chunk > bytes - done) chunk = bytes - done;
        }
        if (chunk > remaining) chunk = remaining;
        memcpy(out + done, buffer + bufferPos, chunk);
        bufferPos += chunk;
        if (bufferPos >= bufferSize) bufferPos = 0;
        position += chunk;
        done += chunk;
    }
    // Only whole elements are counted, though position moves by every byte: 10 bytes of 4-byte
    // elements count as 2.
    if (countRead) *countRead = elementSize > 0 ? done / unsigned(elementSize) : 0;
    // Done once over the caller's copy, from where the read began; the ring keeps the scrambled
    // bytes.
    descramble(out, done, from);
    if (result == RESULT_OK && truncated) return RESULT_END_OF_DATA;
    return result;
}

Result File::seek(int offset, int origin) {
    unsigned base = 0;
    switch (origin) {
    case FILE_SEEK_START:
        base = startOffset;
        break;
    case FILE_SEEK_CURRENT:
        base = position;
        break;
    case FILE_SEEK_END:
        base = startOffset + length;
        break;
    default:
        return RESULT_BAD_ARGUMENT;
    }
    const uint64_t end = uint64_t(startOffset) + length;
    // Negative offsets work through unsigned wrap: 100 with -30 gives 70, while 10 with -30 wraps
    // to a huge value, which the next line recognises by the offset's sign and turns into 0.
    unsigned target = base + unsigned(offset);
    if (target > end) target = offset < 0 ? 0 : unsigned(end);
    if (!(flags & FILE_SEEKABLE)) {
        if (scheduledEnd == 0 && target >= blockSize) return RESULT_SEEK_FAILED;
        // A device that can't seek can only serve the block in the buffer or the one after it:
        // with 2,048-byte blocks and scheduledEnd 4,096, targets from 2,048 to 6,143 pass.
        if (singleBuffer() && scheduledEnd >= blockSize &&
            (target < scheduledEnd - blockSize || uint64_t(target) >= uint64_t(scheduledEnd) + blockSize))
            return RESULT_SEEK_FAILED;
    }
    position = target;
    if (keyLength > 0) keyIndex = int(target % unsigned(keyLength));
    // A buffered seek touches no device. It moves only the reader, and the next read finds the
    // mismatch with scheduledEnd and refills if needed.
    if (bufferSize) {
        bufferPos = target % bufferSize;
        return RESULT_OK;
    }
    return deviceSeek(target);
}

void File::setPercentBuffered() {
    const int ahead = int(devicePosition.load() - position.load());
    // The product is taken in 64 bits so it can't overflow; 8,192 bytes ahead in a 32,768-byte
    // ring give 25.
    percentBuffered = ahead < 0 || bufferSize == 0 ? 0 : int(int64_t(ahead) * 100 / bufferSize);
}

void File::waitForFill() {
    if ((flags & FILE_FILLING) && fillSemaphore) {
        // The semaphore serves as a gate: taking it waits for the fill to end, and giving it
        // straight back leaves it free for the next fill.
        osSemaphoreWait(fillSemaphore);
        osSemaphoreSignal(fillSemaphore);
    }
}

Result File::resetBuffer() {
    // A running fill writes to the ring and moves devicePosition, so it has to end before either
    // is reset.
    waitForFill();
    // Aligned to the whole ring, not to a block, to agree with the bufferPos that seek computes:
    // with a ring of 8,192, position 14,000 gives 8,192 and bufferPos 5,808.
    const unsigned aligned = bufferSize ? position - position % bufferSize : unsigned(position);
    fillPos = partialFill = 0;
    flags &= ~(FILE_FIRST_HALF_FILLED | FILE_SECOND_HALF_FILLED);
    bufferPos = position - aligned;
    scheduledEnd = devicePosition = aligned;
    return deviceSeek(aligned);
}

Result File::serviceBuffer() {
    const int pending = asyncResult;
    // A device error from an earlier fill, perhaps on the file thread, reaches the reader here.
    if (pending != RESULT_OK && pending != RESULT_END_OF_DATA) return Result(pending);
    int64_t blocks = -1;
    const unsigned pos = position;
    if (scheduledEnd >= pos &&
        (singleBuffer() || (flags & (FILE_FIRST_HALF_FILLED | FILE_SECOND_HALF_FILLED)) ||
         uint64_t(pos) + blockSize >= scheduledEnd)) {
        if (partialFill)
            percentBuffered = 0;
        else
            setPercentBuffered();
        // Counts the blocks from the reader to scheduledEnd, rounded up. With 4,096-byte blocks
        // and scheduledEnd 8,192, position 1,000 gives 2, 4,096 gives 1 and 8,192 gives 0; -1
        // stands for a position the ring doesn't cover.
        blocks = (int64_t(scheduledEnd) - pos + blockSize - 1) / blockSize;
    }
    if (partialFill) {
        if (blocks > 2) {
            partialFill = 0;
        } else {
            blocks = -1;
            scheduledEnd = pos - bufferPos;
            devicePosition = partialFill;
        }
    }
    // With two blocks ahead the reader is in a finished half, and the thread may go on filling the
    // other. In other cases the reader is about to enter or replace data a fill may still be
    // writing.
    if (blocks != 2) {
        flags |= FILE_WAITING;
        waitForFill();
        flags &= ~FILE_WAITING;
    }
    if (!singleBuffer() && blocks == 1 && fileThread) {
        flags |= FILE_FILL_REQUESTED | FILE_FILLING;
        // Taken by the reader on the thread's behalf, so that waitForFill blocks from this moment
        // until fillBlock signals. scheduledEnd moves on before the data arrives; it marks what
        // has been requested.
        osSemaphoreWait(fillSemaphore);
        devicePosition = scheduledEnd;
        scheduledEnd += blockSize;
        fileThread->wake();
        return RESULT_OK;
    }
    if ((!singleBuffer() && blocks == 2) || (singleBuffer() && blocks == 1)) return RESULT_OK;
    // At 0 blocks the reader has just used up the ring and the device is already in place, so only
    // other cases need a seek.
    if (blocks != 0 && (flags & FILE_SEEKABLE)) {
        Result result = resetBuffer();
        if (result != RESULT_OK) return result;
    }
    // Why the device position is set before each fill: the fill advances it byte by byte, and a stream of
    // unknown length learns its length from where the device ran out.
    devicePosition = scheduledEnd;
    Result result = fillBlock(true);
    if (result != RESULT_OK && result != RESULT_END_OF_DATA) return result;
    if (result == RESULT_END_OF_DATA && singleBuffer() && length == FILE_UNKNOWN_LENGTH) return result;
    scheduledEnd += blockSize;
    // After a reset the reader can land in the second half, as with bufferPos 5,808 and 4,096-byte
    // blocks; the fill above loaded only the first, so the second is loaded too.
    if (bufferPos >= blockSize) {
        devicePosition = scheduledEnd;
        result = fillBlock(true);
        if (result != RESULT_OK && result != RESULT_END_OF_DATA) return result;
        scheduledEnd += blockSize;
    }
    return result;
}

Result File::fillBlock(bool wait) {
    if (wait && fillSemaphore) osSemaphoreWait(fillSemaphore);
    flags |= FILE_FILLING;
    // A partial fill keeps the bytes already at the front of the block and reads only the rest.
    uint8_t* dest = buffer + fillPos + partialFill;
    unsigned remaining = blockSize - partialFill;
    Result device = RESULT_OK;
    while (remaining) {
        unsigned got = 0;
        device = deviceRead(dest, remaining, &got);
        if (got > remaining) got = remaining;
        if (device != RESULT_OK) {
            // Ends the loop once the bytes that came with the error or end have been counted.
            remaining = got;
            if (device == RESULT_END_OF_DATA && length == FILE_UNKNOWN_LENGTH && devicePosition != 0)
                length = fullLength = fileSize = devicePosition + got;
        }
        if (got == 0) break;
        devicePosition += got;
        dest += got;
        remaining -= got;
        setPercentBuffered();
        if (flags & FILE_CANCEL) break;
    }
    flags |= fillPos == 0 ? FILE_FIRST_HALF_FILLED : FILE_SECOND_HALF_FILLED;
    fillPos += blockSize;
    if (fillPos >= bufferSize) fillPos = 0;
    if (partialFill) partialFill = 0; // Why only when set: the reader may be reading it meanwhile

    // Left for the next serviceBuffer call, as a fill on the file thread has no caller to return
    // it to.
    asyncResult = int(device);
    // Why last: the reader may go on as soon as it sees the fill ended.
    flags &= ~(FILE_FILLING | FILE_FILL_REQUESTED);
    if (fillSemaphore) osSemaphoreSignal(fillSemaphore);
    return device;
}

Result File::enableDoubleBuffer(unsigned size, void* oldBuffer) {
    if (blockSize == 0) return RESULT_OK;
    OsSemaphore* semaphore = nullptr;
    Result result = osSemaphoreCreate(&semaphore);
    if (result != RESULT_OK) return result;
    // Leaves the semaphore free, so the first fill can take it without blocking.
    osSemaphoreSignal(semaphore);
    if (size < FILE_DEFAULT_BLOCK) size = FILE_DEFAULT_BLOCK;
    const unsigned oldBlock = blockSize;
    const unsigned oldSize = bufferSize;
    // Rounds down to a multiple of the old block, but to at least one: an old block of 3,000 and a
    // size of 10,000 give 9,000.
    const unsigned newBlock = oldBlock * ((size > oldBlock ? size : oldBlock) / oldBlock);
    // A buffer passed in is copied and not freed here; otherwise the file's own memory is
    // enlarged. No field of the file changes before this has succeeded.
    void* memory = oldBuffer ? SMX_CALLOC(size_t(newBlock) * 2)
                             : memRealloc(bufferMemory, size_t(newBlock) * 2, __FILE__, __LINE__, 0);
    if (!memory) {
        osSemaphoreFree(semaphore);
        logError(
            "File::enableDoubleBuffer: no memory for a %u-byte double buffer; the file stays single-buffered",
            newBlock * 2);
        return RESULT_OUT_OF_MEMORY;
    }
    if (oldBuffer)
        memcpy(memory, oldBuffer, oldSize);
    else
        memset((uint8_t*)memory + oldSize, 0, size_t(newBlock) * 2 - oldSize);
    bufferMemory = memory;
    buffer = (uint8_t*)memory;
    fillSemaphore = semaphore;
    // The old block's bytes now open the first new block. On a device that can't seek they can't
    // be read again, so the next fill continues after them.
    partialFill = oldBlock;
    fillPos = 0;
    blockSize = newBlock;
    scheduledEnd = devicePosition = newBlock;
    bufferSize = newBlock * 2;

    FileGlobals& files = Files();
    FileThread* thread = nullptr;
    {
        std::lock_guard<std::mutex> guard(files.listLock);
        // A thread fills its files one after another, so a slow HTTP read on the shared thread
        // would hold up the others; such a file gets its own.
        if (StartsWithHttp(*this)) {
            result = StartFileThread(FileThread::KIND_PRIVATE, &thread);
        } else {
            if (!files.shared) result = StartFileThread(FileThread::KIND_SHARED, &files.shared);
            thread = files.shared;
        }
        if (result != RESULT_OK) return result;
        // The shared thread is listed only the first time; its link is no longer empty when later
        // files join.
        if (thread->privateToFile || thread->link.empty()) files.threads.pushBack(&thread->link);
    }
    osCritEnter(thread->lock);
    fileThread = thread;
    thread->files.pushBack(&link);
    osCritLeave(thread->lock);
    result = serviceBuffer();
    return result == RESULT_END_OF_DATA ? RESULT_OK : result;
}

Result File::close() {
    // Cancelling first shortens the wait that follows. Only after that wait may the link, device,
    // semaphore and buffer go, as a fill uses them.
    cancel();
    waitForFill();
    if (FileThread* thread = fileThread) {
        osCritEnter(thread->lock);
        if (thread->cursor == &link) thread->cursor = link.next;
        link.detach();
        osCritLeave(thread->lock);
        fileThread = nullptr;
        if (thread->privateToFile) {
            {
                std::lock_guard<std::mutex> guard(Files().listLock);
                thread->link.detach();
            }
            ReleaseFileThread(thread);
        }
    }
    Result result = deviceClose();
    if (fillSemaphore) osSemaphoreFree(fillSemaphore);
    fillSemaphore = nullptr;
    // Only memory the file allocated is freed; a buffer supplied from outside is just forgotten.
    if (bufferMemory) SMX_FREE(bufferMemory);
    bufferMemory = nullptr;
    buffer = nullptr;
    return result;
}

// ---- devices

Result DiskFile::deviceOpen(const void* fileName, unsigned* size) {
    if (!fileName) return RESULT_NO_SUCH_FILE;
    const bool wide = flags & FILE_WIDE_NAME;
    const int chars = wide ? wideLength((const char16_t*)fileName) : int(strLength((const char*)fileName));
    if (chars == 0) return RESULT_NO_SUCH_FILE;
    if (chars > 2047) return RESULT_BAD_ARGUMENT;
    return osFileOpen(fileName, wide, size, &m_handle);
}

Result DiskFile::deviceClose() {
    if (!m_handle) return RESULT_OK;
    Result result = osFileClose(m_handle);
    // Cleared even if closing fails, so a second close does nothing and returns RESULT_OK.
    m_handle = nullptr;
    return result;
}

Result DiskFile::deviceRead(void* data, unsigned bytes, unsigned* read) {
    OsCrit* diskLock = Files().diskLock;
    uint32_t thread = 0;
    osThreadId(&thread);
    // Reads on other threads take turns, while the system's main thread never waits for them. The
    // decision is kept in a local so that enter and leave match.
    const bool locked = diskLock && !(system && system->mainThreadId == thread);
    if (locked) osCritEnter(diskLock);
    Result result = osFileRead(m_handle, data, bytes, read);
    if (locked) osCritLeave(diskLock);
    return result;
}

Result DiskFile::deviceSeek(unsigned target) {
    return osFileSeek(m_handle, target);
}

Result MemoryFile::deviceOpen(const void* fileName, unsigned*) {
    // The "name" is the data itself and isn't copied, so the caller must keep it alive while the
    // file is open.
    m_data = (const uint8_t*)fileName;
    m_position = 0;
    flags &= ~FILE_KEEP_NAME;
    return RESULT_OK;
}

Result MemoryFile::deviceRead(void* data, unsigned bytes, unsigned* read) {
    // Why fileSize: device positions count from the data's start, before any start offset trims length.
    const unsigned available = m_position < fileSize ? fileSize - m_position : 0;
    const unsigned n = bytes < available ? bytes : available;
    if (n) memcpy(data, m_data + m_position, n);
    m_position += n;
    *read = n;
    // Reading exactly to the end is still RESULT_OK: with 40 bytes left, a request for 40 succeeds
    // and one for 50 returns 40 with RESULT_END_OF_DATA.
    return n < bytes ? RESULT_END_OF_DATA : RESULT_OK;
}

Result MemoryFile::deviceSeek(unsigned target) {
    m_position = target < fileSize ? target : fileSize;
    return RESULT_OK;
}

Result NullFile::deviceOpen(const void*, unsigned* size) {
    m_position = 0;
    *size = 0;
    return RESULT_OK;
}

Result NullFile::deviceRead(void*, unsigned bytes, unsigned* read) {
    // Measured against length, because deviceOpen reports a size of 0. Only the count advances;
    // the caller's memory is not written.
    const unsigned available = m_position < length ? length - m_position : 0;
    const unsigned n = bytes < available ? bytes : available;
    m_position += n;
    *read = n;
    return n < bytes ? RESULT_BAD_ARGUMENT : RESULT_OK;
}

Result NullFile::deviceSeek(unsigned target) {
    m_position = target < length ? target : length;
    return RESULT_OK;
}

Result UserFile::deviceOpen(const void* fileName, unsigned* size) {
    // A missing callback counts as success throughout this class; without this one, fileSize keeps
    // the count given to open.
    if (!userOpen) return RESULT_OK;
    return Result(
        userOpen((const char*)fileName, (flags & FILE_WIDE_NAME) ? 1 : 0, size, &handle, &userData));
}

Result UserFile::deviceClose() {
    if (userClose) userClose(handle, userData);
    return RESULT_OK;
}

Result UserFile::deviceRead(void* data, unsigned bytes, unsigned* read) {
    *read = 0;
    // Success with 0 bytes, which an unbuffered read treats as the end of the data.
    if (!userRead) return RESULT_OK;
    return Result(userRead(handle, data, bytes, read, userData));
}

Result UserFile::deviceSeek(unsigned target) {
    if (!userSeek) return RESULT_OK;
    return Result(userSeek(handle, target, userData));
}

// ---- wide text

int wideLength(const char16_t* s) {
    // Counts UTF-16 units, so a character outside the basic plane counts as 2.
    int n = 0;
    while (s[n]) ++n;
    return n;
}

char16_t* wideCopyN(char16_t* dest, const char16_t* src, int n) {
    for (int i = 0; i < n; ++i) {
        dest[i] = src[i];
        if (!src[i]) break;
    }
    return dest;
}

int wideCompareNoCaseN(const char16_t* a, const char16_t* b, int n) {
    for (int i = 0; i < n; ++i) {
        char16_t x = a[i], y = b[i];
        // Only A to Z are folded; accented letters compare by their code.
        if (x >= u'A' && x <= u'Z') x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z') y = char16_t(y + 32);
        if (x != y) return x < y ? -1 : 1;
        // The units are equal at this point, so a zero means both strings ended together; going on
        // would read past them.
        if (!x) return 0;
    }
    return 0;
}

} // namespace Smx
