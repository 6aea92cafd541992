// Riff.cpp: the chunked container's chunk table, its read and write locks and its serialisation.
#include "Base/Services/Riff.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

#include <cstddef>

namespace {

// Keeps a container as a table of chunks found by id and turns it from and into one flat byte
// image. RiffOpen checks the header and lets Walk point chunks into the image; RiffCreate starts
// empty. Readers take counted locks on a chunk's current data, while a writer fills an array whose
// contents replace that data at RiffChunkWriteUnlock. m_bytes is kept equal to the size RiffWrite
// will produce, and RiffWrite relies on it to grow the output once and then fill it.
constexpr uint32_t CHUNK_FLAG_WRITE_LOCK = 1;
constexpr unsigned CHUNK_ARRAY_CHUNK = 256;
constexpr unsigned CHUNK_TABLE_SLOTS = 8;

// data points at the current contents, either inside the container's image or in one of the two
// arrays. When bytes is 0 the chunk has no contents: it cannot be read, is not counted in the
// total and is not written out.
struct RiffChunk {
    uint32_t id; // first: the table finds chunks by it
    uint32_t flags;
    unsigned readLock;
    const uint8_t* data;
    unsigned bytes;
    TArray<uint8_t> array;
    TArray<uint8_t> previous; // the other buffer of a chunk rewritten in its own array
    CHashLink link;
};

uint32_t ReadU32(const uint8_t* p) {
    // Assembling single bytes gives little-endian values on any machine and works at odd offsets,
    // which chunk headers reach after data of odd length. The casts come before the shifts so that
    // a high top byte is not shifted into a sign bit.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint8_t* WriteU32(uint8_t* p, uint32_t value) {
    p[0] = (uint8_t)value;
    p[1] = (uint8_t)(value >> 8);
    p[2] = (uint8_t)(value >> 16);
    p[3] = (uint8_t)(value >> 24);
    return p + 4;
}

class CRiff : public CRefObject {
public:
    explicit CRiff(unsigned flags) : m_flags(flags) {
        m_table.Initialize(offsetof(RiffChunk, link), CHUNK_TABLE_SLOTS);
    }
    ~CRiff() override {
        while (RiffChunk* chunk = m_table.Head()) {
            m_table.Unlink(chunk);
            delete chunk;
        }
        // With RIFF_OPEN_IN_PLACE the image is the caller's buffer. It is not freed here and has
        // to outlive the container, since chunks point into it.
        if (!(m_flags & RIFF_OPEN_IN_PLACE)) MemFree(const_cast<uint8_t*>(m_image));
    }

    RiffChunk* Find(uint32_t id) const { return m_table.FindKey32(id); }
    RiffChunk* Add(uint32_t id) {
        RiffChunk* chunk = new RiffChunk();
        chunk->id = id;
        chunk->array.SetChunk(CHUNK_ARRAY_CHUNK);
        chunk->previous.SetChunk(CHUNK_ARRAY_CHUNK);
        m_table.Add(chunk, HashData(id));
        return chunk;
    }
    RiffChunk* Head() const { return m_table.Head(); }
    RiffChunk* Next(const RiffChunk* chunk) const { return m_table.Next(chunk); }

    unsigned m_type = RIFF_TYPE_INVALID;
    unsigned m_flags;
    uint64_t m_bytes = 0; // what RiffWrite produces; 64-bit so that a sum of chunks is checked, never wrapped
    const uint8_t* m_image = nullptr;

private:
    THashTable<RiffChunk> m_table;
};

CRiff* RiffFromHandle(HRiff handle) {
    CRiff* riff = static_cast<CRiff*>(HandleGetObject(handle, 0));
    ASSERT(riff);
    return riff;
}

HRiff RiffHandle(CRiff* riff) {
    return HandleCast<HRiff>(HandleCreate(riff, "HRiff", 0, nullptr, nullptr));
}

void Walk(CRiff* riff, unsigned dataBytes) {
    unsigned offset = RIFF_HEADER_BYTES;
    while (offset < dataBytes) {
        unsigned left = dataBytes - offset;
        if (left < RIFF_CHUNK_HEADER_BYTES) {
            // Why logged: a file cut short must say so, although the chunks before the cut stay usable.
            LogMsg(LOG_ERROR,
                   "RiffOpen: the data ends inside a chunk header at offset %u; %u chunk bytes kept", offset,
                   offset - RIFF_HEADER_BYTES);
            return;
        }
        const uint8_t* header = riff->m_image + offset;
        uint32_t id = ReadU32(header);
        uint32_t bytes = ReadU32(header + 4);
        // The size is compared with what remains instead of being added to offset, where a huge
        // value could wrap. The check above guarantees that the subtraction does not go below 0.
        // With 20 bytes left and an 8-byte header, sizes up to 12 pass.
        if (bytes > left - RIFF_CHUNK_HEADER_BYTES) {
            LogMsg(LOG_ERROR,
                   "RiffOpen: chunk %u at offset %u needs %u bytes but %u remain; the chunks before it "
                   "are kept",
                   id, offset, bytes, left - RIFF_CHUNK_HEADER_BYTES);
            return;
        }
        // Advanced before the test for empty chunks, so that continue moves on to the next header.
        offset += RIFF_CHUNK_HEADER_BYTES + bytes;
        if (!bytes) {
            LogMsg(LOG_PERF, "Riff: Discarding zero byte chunk %u", id);
            continue;
        }
        // A repeated id replaces the earlier data but keeps the chunk's place in the order. The
        // old size leaves the total first: 10 bytes and then 4 under one id count as 18 - 18 + 12
        // = 12 bytes, headers included.
        RiffChunk* chunk = riff->Find(id);
        if (!chunk)
            chunk = riff->Add(id);
        else
            riff->m_bytes -= RIFF_CHUNK_HEADER_BYTES + chunk->bytes;
        chunk->data = header + RIFF_CHUNK_HEADER_BYTES;
        chunk->bytes = bytes;
        riff->m_bytes += RIFF_CHUNK_HEADER_BYTES + bytes;
    }
}

} // namespace

// Answers RIFF_TYPE_INVALID for data that is too short, has another signature or an unknown type.
// RiffOpen asserts on the first two and on an out-of-range type, so data of unknown origin should
// be tested here first.
unsigned RiffGetType(unsigned bytes, const void* data) {
    ASSERT(data);
    const uint8_t* image = (const uint8_t*)data;
    if (bytes < RIFF_HEADER_BYTES) return RIFF_TYPE_INVALID;
    if (MemCompare(image, RIFF_SIGNATURE, sizeof(RIFF_SIGNATURE))) return RIFF_TYPE_INVALID;
    return image[4] < RIFF_TYPES ? image[4] : RIFF_TYPE_INVALID;
}

HRiff RiffOpen(unsigned flags, unsigned dataBytes, const void* data) {
    ASSERT(dataBytes);
    ASSERT(data);
    CRiff* riff = new CRiff(flags);
    // Chunks will point into m_image, so the choice between copy and caller's buffer is made
    // before Walk runs.
    riff->m_image = (flags & RIFF_OPEN_IN_PLACE)
                        ? (const uint8_t*)data
                        : (const uint8_t*)MemDup(data, dataBytes, 0, __FILE__, __LINE__);
    const uint8_t* hdr = dataBytes >= RIFF_HEADER_BYTES ? riff->m_image : nullptr;
    ASSERT(hdr);
    if (MemCompare(hdr, RIFF_SIGNATURE, sizeof(RIFF_SIGNATURE)))
        ASSERT_TEXT("hdr->signature == RIFF_SIGNATURE");
    if (hdr[4] >= RIFF_TYPES) ASSERT_TEXT("hdr->type < RIFF_TYPES");
    riff->m_type = hdr[4];
    riff->m_bytes = RIFF_HEADER_BYTES;
    Walk(riff, dataBytes);
    return RiffHandle(riff);
}

HRiff RiffCreate(unsigned type) {
    if (type == RIFF_TYPE_INVALID || type >= RIFF_TYPES)
        ASSERT_TEXT("type != RIFF_TYPE_INVALID && type < RIFF_TYPES");
    CRiff* riff = new CRiff(RIFF_CREATE_WRITE);
    riff->m_type = type;
    riff->m_bytes = RIFF_HEADER_BYTES;
    return RiffHandle(riff);
}

const void* RiffChunkLock(HRiff handle, uint32_t chunkId, unsigned* bytes) {
    CRiff* riff = RiffFromHandle(handle);
    ASSERT(bytes);
    *bytes = 0;
    RiffChunk* chunk = riff->Find(chunkId);
    if (!chunk) return nullptr;
    if (chunk->flags & CHUNK_FLAG_WRITE_LOCK) ASSERT_TEXT("!(chunk->flags & CHUNK_FLAG_WRITE_LOCK)");
    // A null result takes no lock and must not be paired with RiffChunkUnlock, which asserts when
    // the chunk is missing or its lock count is 0.
    if (!chunk->bytes) return nullptr;
    ++chunk->readLock;
    *bytes = chunk->bytes;
    return chunk->data;
}

void RiffChunkUnlock(HRiff handle, uint32_t chunkId) {
    CRiff* riff = RiffFromHandle(handle);
    RiffChunk* chunk = riff->Find(chunkId);
    ASSERT(chunk);
    ASSERT(chunk->readLock);
    if (chunk->flags & CHUNK_FLAG_WRITE_LOCK) ASSERT_TEXT("!(chunk->flags & CHUNK_FLAG_WRITE_LOCK)");
    --chunk->readLock;
}

TArray<uint8_t>* RiffChunkWriteLock(HRiff handle, uint32_t chunkId) {
    CRiff* riff = RiffFromHandle(handle);
    if (!(riff->m_flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND)))
        ASSERT_TEXT("riff->flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND)");
    RiffChunk* chunk = riff->Find(chunkId);
    if (chunk) {
        // In append mode a chunk can be write-locked just once; asking again for an id already in
        // the table asserts.
        if (riff->m_flags & RIFF_CREATE_APPEND) ASSERT_TEXT("!(riff->flags & RIFF_CREATE_APPEND)");
        if (chunk->flags & CHUNK_FLAG_WRITE_LOCK) ASSERT_TEXT("!(chunk->flags & CHUNK_FLAG_WRITE_LOCK)");
        if (chunk->readLock) ASSERT_TEXT("!chunk->readLock");
        if (chunk->bytes && riff->m_bytes <= chunk->bytes + (uint64_t)RIFF_CHUNK_HEADER_BYTES)
            ASSERT_TEXT("riff->bytes > chunk->bytes + sizeof(ChunkHdr)");
        // Why: until the unlock the chunk keeps its old data, which RiffWrite still writes out; when that
        // data lives in the array being handed out, the chunk's two arrays swap, so that filling one cannot
        // overwrite the data in the other, and both keep their capacity for later rewrites.
        if (chunk->bytes && chunk->data == chunk->array.Ptr()) {
            // data is left alone and still points at the old bytes, which previous now owns. The
            // first rewrite of a chunk read from an image skips the swap, because its data lies
            // outside both arrays.
            TArray<uint8_t> old = static_cast<TArray<uint8_t>&&>(chunk->array);
            chunk->array = static_cast<TArray<uint8_t>&&>(chunk->previous);
            chunk->previous = static_cast<TArray<uint8_t>&&>(old);
        }
    } else {
        chunk = riff->Add(chunkId);
    }
    chunk->flags |= CHUNK_FLAG_WRITE_LOCK;
    chunk->array.Trim(0);
    return &chunk->array;
}

void RiffChunkWriteUnlock(HRiff handle, uint32_t chunkId) {
    CRiff* riff = RiffFromHandle(handle);
    RiffChunk* chunk = riff->Find(chunkId);
    ASSERT(chunk);
    if (!(chunk->flags & CHUNK_FLAG_WRITE_LOCK)) ASSERT_TEXT("chunk->flags & CHUNK_FLAG_WRITE_LOCK");
    if (!(riff->m_flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND)))
        ASSERT_TEXT("riff->flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND)");
    chunk->flags &= ~CHUNK_FLAG_WRITE_LOCK;
    // The total counted the old data while the chunk was locked; now it counts the new.
    if (chunk->bytes) riff->m_bytes -= RIFF_CHUNK_HEADER_BYTES + chunk->bytes;
    // The pointer is taken only now because the array may have moved while the caller filled it.
    // An array left empty gives a chunk of 0 bytes, which stays in the table but drops out of the
    // output.
    chunk->data = chunk->array.Ptr();
    chunk->bytes = chunk->array.Count();
    if (chunk->bytes) riff->m_bytes += RIFF_CHUNK_HEADER_BYTES + chunk->bytes;
    // Why: RiffWrite grows one byte array by the total, which must stay below the allocator's limit.
    ASSERT(riff->m_bytes < MAX_ALLOC);
}

void RiffWrite(HRiff handle, TArray<uint8_t>* buffer) {
    CRiff* riff = RiffFromHandle(handle);
    ASSERT(buffer);
    uint8_t header[RIFF_HEADER_BYTES] = {RIFF_SIGNATURE[0], RIFF_SIGNATURE[1], RIFF_SIGNATURE[2],
                                         RIFF_SIGNATURE[3], (uint8_t)riff->m_type};
    buffer->Add(header, RIFF_HEADER_BYTES);
    const unsigned start = buffer->Count();
    // The size after the header, which has just been appended. Whatever buffer held before the
    // call stays in front of it.
    const unsigned chunkBytes = (unsigned)(riff->m_bytes - RIFF_HEADER_BYTES);
    buffer->SetCount(ArrayCheckCount((uint64_t)start + chunkBytes, 1));
    // Taken after SetCount, since growing the array may move its storage.
    uint8_t* ptr = buffer->Ptr() + start;
    uint8_t* const term = ptr + chunkBytes;
    for (RiffChunk* chunk = riff->Head(); chunk; chunk = riff->Next(chunk)) {
        if (!chunk->bytes) continue;
        // Tested before the copy, so a total that is too small asserts here instead of writing
        // past the end; the check after the loop catches one that is too large.
        if (chunk->bytes + (uint64_t)RIFF_CHUNK_HEADER_BYTES > (uint64_t)(term - ptr))
            ASSERT_TEXT("chunkTerm <= term");
        ptr = WriteU32(ptr, chunk->id);
        ptr = WriteU32(ptr, chunk->bytes);
        MemCopy(ptr, chunk->data, chunk->bytes);
        ptr += chunk->bytes;
    }
    if (ptr != term) ASSERT_TEXT("ptr == term");
}
