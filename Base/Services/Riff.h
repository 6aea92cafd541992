// Riff.h: the chunked data-file container: a 5-byte header naming the kind of file, then chunks of bytes
// numbered by 32-bit ids, back to back to the end of the data, every field little-endian.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"

HANDLE_DECLARE(HRiff);

constexpr uint8_t RIFF_SIGNATURE[4] = {'f', 'f', 'v', 'c'};
constexpr unsigned RIFF_HEADER_BYTES = 5;       // signature, type byte
constexpr unsigned RIFF_CHUNK_HEADER_BYTES = 8; // id, bytes
constexpr unsigned RIFF_TYPE_INVALID = 0;
constexpr unsigned RIFF_TYPES = 9; // valid types are 1 to 8

// Flags of RiffOpen and of a created container.
enum : unsigned {
    RIFF_OPEN_IN_PLACE =
        1, // RiffOpen uses the caller's image, which must outlive the handle, and copies nothing
    RIFF_CREATE_WRITE = 2,  // chunks may be created and replaced
    RIFF_CREATE_APPEND = 4, // chunks may be created, but an existing one may not be replaced
};

// The container type (1 to 8) of a memory image, or 0 when it is shorter than the header, lacks the signature
// or has a type byte of 9 or more. Loaders call it first: only an image it accepts may go to RiffOpen. Any
// thread; data must not be null.
unsigned RiffGetType(unsigned bytes, const void* data);

// A container over a loaded image (bytes > 0, data not null) whose header RiffGetType accepted (a header it
// refuses asserts). Chunks are read up to the end of the data; a chunk of 0 bytes is dropped (logged), a
// later chunk with an id already seen replaces the earlier one's data in the earlier one's place, and a last
// chunk cut short ends the walk (logged at Error) with the chunks before it kept. Flags as above.
HRiff RiffOpen(unsigned flags, unsigned bytes, const void* data);

// A new, empty container of type (1 to 8, else it asserts) for writing, with RIFF_CREATE_WRITE.
HRiff RiffCreate(unsigned type);

// The chunk's data, read-only, and its size in *bytes; null and 0 for a missing chunk or one written empty.
// Each non-null answer takes a read lock, given back by RiffChunkUnlock. The data stays valid until the chunk
// is rewritten or the container is closed. Reading a chunk under a write lock asserts.
const void* RiffChunkLock(HRiff riff, uint32_t chunkId, unsigned* bytes);
void RiffChunkUnlock(HRiff riff, uint32_t chunkId); // asserts unless the chunk holds a read lock

// Starts writing a chunk (created at the end of the order when missing): the chunk's own byte array, emptied,
// for the caller to fill until RiffChunkWriteUnlock, which makes its contents the chunk's data. Needs
// RIFF_CREATE_WRITE (or RIFF_CREATE_APPEND for a new chunk); a chunk under any lock asserts.
TArray<uint8_t>* RiffChunkWriteLock(HRiff riff, uint32_t chunkId);
void RiffChunkWriteUnlock(HRiff riff, uint32_t chunkId);

// Appends the serialised container (header, then every chunk that holds data, in the order the chunks were
// first added) to buffer, after what it already holds. A chunk still write-locked is written as it was.
void RiffWrite(HRiff riff, TArray<uint8_t>* buffer);

// Handles are closed with HandleClose; the container goes with its last reference. One thread at a time.
