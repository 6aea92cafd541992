// ArcStore.h: the archive's bookkeeping in memory (header, MFT, hash directory, free space) and the
// operations that open, repair, create, allocate, link, delete and flush it, doing every transfer through
// procedures that its owner supplies.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

struct ArchiveStore;

// The owner's transfers, each called with the owner first. Offsets and lengths in bytes. The storage calls
// them only from its own operations, under the owner's lock.
struct ArchiveStoreProcs {
    // Makes every earlier write durable; completes later as ArchiveStoreIoDone code 0.
    void (*flush)(void* owner);
    // Reads into the buffer of the file being opened for reading; completes later, with no call back here.
    void (*readActive)(void* owner, uint64_t offset, void* buffer, unsigned bytes);
    // Reads at once (header, MFT, directory, repair). Never asked for bytes beyond the file size given to
    // ArchiveStoreOpen or written since.
    void (*readSync)(void* owner, uint64_t offset, void* buffer, unsigned bytes);
    // Completes as ArchiveStoreIoDone code 2 after every earlier request.
    void (*marker)(void* owner);
    // Writes later, in issue order with every other request; data is the caller's only during the call
    // unless it is the active file's buffer.
    void (*write)(void* owner, uint64_t offset, const void* data, unsigned bytes);
    // Writes at once (the first header of a new archive).
    void (*writeSync)(void* owner, uint64_t offset, const void* data, unsigned bytes);
};

// Repair progress: (position, total), both in steps of the repair; called during ArchiveStoreOpen.
typedef void (*FArchiveProgress)(unsigned position, unsigned total);

// Codes of ArchiveStoreIoDone.
enum : unsigned {
    ARCHIVE_IO_FLUSHED = 0, // the flush procedure's request completed
    ARCHIVE_IO_MARKER = 2,  // the marker procedure's request completed
};

// One stream of ArchiveStoreListStreams: where its bytes lie and which ids name its file.
struct ArchiveStreamRecord {
    uint64_t offset;
    uint32_t bytes; // stored size plus trailer length: a measure of the work to copy it
    uint8_t stream;
    uint8_t zero8;   // 0
    uint16_t zero16; // 0
    uint32_t lowestId;
    uint32_t highestId;
};

// Opens the archive of fileSize bytes through procs: validates it, repairs it when needed (reporting through
// progress, which may be null) and, when that fails and writable is set, starts a new empty archive over
// it. Null when the file is no archive and not writable. Errors are logged. Owner's lock held.
ArchiveStore* ArchiveStoreOpen(uint64_t fileSize, bool writable, const ArchiveStoreProcs& procs, void* owner,
                               FArchiveProgress progress);
// Reports the end of allocation (where a cleanly closed file is cut) and frees everything. Only while no
// flush cycle runs (the owner waits for its I/O first).
void ArchiveStoreClose(ArchiveStore* store, uint64_t* endOfAllocation);

// The entry index of (file, stream): its unique stream id. False when absent.
bool ArchiveStoreFind(ArchiveStore* store, uint32_t fileId, unsigned stream, uint32_t* mftIndex);
// As Find, plus the stored size and trailer length; all 0 when absent.
bool ArchiveStoreGetStream(ArchiveStore* store, uint32_t fileId, unsigned stream, uint32_t* mftIndex,
                           uint32_t* size, uint32_t* extraBytes);
// Stores the entry's CRC in *crc and reads its stored bytes into buffer through readActive (nothing for an
// empty stream). The index must name a used entry.
void ArchiveStoreRead(ArchiveStore* store, uint32_t mftIndex, void* buffer, uint32_t* crc);
// Stores size bytes of data (extraBytes of them a trailer) as (file, stream), issuing the write through the
// write procedure, and reports the entry index. Flushes when idle and auto-flush is on.
void ArchiveStoreWrite(ArchiveStore* store, uint32_t fileId, unsigned stream, uint32_t* mftIndex,
                       const void* data, uint32_t size, uint32_t extraBytes);
// Removes the id; the file's streams are freed when no other id names it. False when the id was absent.
bool ArchiveStoreDelete(ArchiveStore* store, uint32_t fileId);
// Makes linkFileId name the file that existingFileId names (dropping what linkFileId named before). False
// when existingFileId is absent.
bool ArchiveStoreLink(ArchiveStore* store, uint32_t linkFileId, uint32_t existingFileId);
// Lowest and highest of the ids naming fileId's file (unsigned order); false with both 0 when absent.
bool ArchiveStoreGetIdRange(ArchiveStore* store, uint32_t fileId, uint32_t* lowestFileId,
                            uint32_t* highestFileId);
// Switches automatic flushing; either way, changes still pending are flushed now when no flush runs.
void ArchiveStoreSetAutoFlush(ArchiveStore* store, bool on);
// Appends one record per stream of every file (a file once, however many ids name it), the streams of a
// file in chain order. The array's capacity first grows to its count + 65,536.
void ArchiveStoreListStreams(ArchiveStore* store, TArray<ArchiveStreamRecord>* records);
// A stream read back corrupt: the next open checks every stream. Writes the header's flags at once when
// no flush runs.
void ArchiveStoreMarkCorrupt(ArchiveStore* store);
// Advances the flush cycle: ARCHIVE_IO_FLUSHED or ARCHIVE_IO_MARKER; other codes change nothing.
void ArchiveStoreIoDone(ArchiveStore* store, unsigned code);

// Changes exist that no flush has started to write.
bool ArchiveStoreIsDirty(const ArchiveStore* store);
// A flush cycle runs (waiting for its flush or its marker).
bool ArchiveStoreIsFlushing(const ArchiveStore* store);
// The offset of the first byte after the last allocated block.
uint64_t ArchiveStoreGetEndOfAllocation(const ArchiveStore* store);
