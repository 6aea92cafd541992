// ArcMemDisk.h: what the storage's tests share: an in-memory disk under the storage that keeps every write
// it was given (so that a test can rebuild the image as it stood after any of them), an editor that takes
// an archive image apart and puts it back with fresh checksums, and a model of the files an archive should
// hold.
#pragma once

#include "Base/Rtl/Exe/ArcStore.h"
#include "Base/Rtl/Exe/Archive.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

// One write as the storage issued it.
struct ArcWriteRec {
    uint64_t offset;
    Bytes data;
    bool header; // a write of header bytes 16 to 31 (the MFT's place and the flags)
};

// The disk: transfers through the storage's procedures. Writes reach the image as they are issued (in
// order, as a disk that never reorders would keep them); flushes and markers wait in a queue for Pump.
class CArcMemDisk {
public:
    explicit CArcMemDisk(Bytes image = {}) : m_image(std::move(image)), m_initial(m_image) {}
    ~CArcMemDisk();
    CArcMemDisk(const CArcMemDisk&) = delete;
    CArcMemDisk& operator=(const CArcMemDisk&) = delete;

    // Opens the storage over the image (readOnly: without the write procedures, as after a read-only open).
    ArchiveStore* Open(bool writable, FArchiveProgress progress = nullptr, bool readOnly = false);
    // Completes the queued flushes and markers in order, and those they queue, until none is left.
    void Pump();
    // Closes the storage after Pump; cuts the image at the end of allocation when cut is set.
    uint64_t Close(bool cut = true);

    ArchiveStore* Store() const { return m_store; }
    Bytes& Image() { return m_image; }
    const std::vector<ArcWriteRec>& Writes() const { return m_writes; }
    unsigned Flushes() const { return m_flushes; }
    // The image as it stood before the open, with the first count writes applied, and bytes more of the
    // next one when partial is not 0.
    Bytes ImageAfter(size_t count, size_t partial = 0) const;
    // The image before the open with only the writes whose indexes are listed (in that order).
    Bytes ImageWith(const std::vector<size_t>& writes) const;
    // For each flush requested: how many writes had been issued before it (all of them durable once it
    // completes).
    const std::vector<size_t>& Barriers() const { return m_barriers; }

private:
    static void Flush(void* owner);
    static void ReadActive(void* owner, uint64_t offset, void* buffer, unsigned bytes);
    static void ReadSync(void* owner, uint64_t offset, void* buffer, unsigned bytes);
    static void Marker(void* owner);
    static void Write(void* owner, uint64_t offset, const void* data, unsigned bytes);
    static void WriteSync(void* owner, uint64_t offset, const void* data, unsigned bytes);
    void Apply(uint64_t offset, const void* data, unsigned bytes);

    Bytes m_image;
    Bytes m_initial;
    ArchiveStore* m_store = nullptr;
    std::deque<unsigned> m_queue; // completion codes waiting for Pump
    std::vector<ArcWriteRec> m_writes;
    std::vector<size_t> m_barriers;
    unsigned m_flushes = 0;
};

// An archive image taken apart: its header, the MFT the header names, and that MFT's directory. Put()
// writes them back where they were (an MFT given more entries grows in place), with their checksums and
// sizes made right.
class CArcImage {
public:
    explicit CArcImage(Bytes image);
    bool Ok() const { return m_ok; }
    void Put();
    Bytes& Image() { return m_image; }

    ArchiveHeader header = {};
    ArchiveDescriptor descriptor = {};
    std::vector<ArchiveEntry> entries; // entry 0 zero; descriptor stands for it
    std::vector<ArchiveDirRecord> records;

private:
    Bytes m_image;
    bool m_ok = false;
};

// What an archive should hold: files (streams and their bytes), each reached under one or more ids.
class CArcModel {
public:
    typedef std::map<unsigned, Bytes> File; // stream -> bytes
    void Write(uint32_t id, unsigned stream, const Bytes& data);
    bool Delete(uint32_t id);
    bool Link(uint32_t linkId, uint32_t existingId);
    const std::map<uint32_t, std::shared_ptr<File>>& Ids() const { return m_ids; }

private:
    std::map<uint32_t, std::shared_ptr<File>> m_ids;
};

// Reads a stream back through the storage: its stored bytes, or nothing when absent.
bool ArcReadStream(CArcMemDisk& disk, uint32_t id, unsigned stream, Bytes* data);
// "" when the storage holds exactly what model says (every id, stream and byte; no other id, stream or
// file); otherwise what differs.
std::string ArcCompare(CArcMemDisk& disk, const CArcModel& model);
// Bytes of a simple pattern that depends on seed.
Bytes ArcPattern(size_t bytes, uint32_t seed);
