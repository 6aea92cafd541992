// CmpApi.cpp: the compressor's entry points: mode choice, the stored form, and the corrupt-data report.
#include "Base/Compress/Cmp.h"

#include "Base/Compress/CmpDict.h"
#include "Base/Compress/CmpIo.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

#include <algorithm>

namespace {

// Chooses between three forms of the same data and reads them back. A coded stream opens with a
// 4-bit mode, followed by the bits the dictionary coder writes; a stored copy has no header and is
// known only by its length being equal to the source's. Both decompressors therefore compare
// lengths before they read a mode, and the compressor must not hand out a coded stream as long as
// its source.
constexpr unsigned MODE_BITS = 4;
constexpr unsigned MODE_PLAIN = 0;
constexpr unsigned MODE_DELTA = 1;
constexpr unsigned MIN_SAVING = 4; // a stream is kept only when it saves at least this many bytes
// 0x7FFFFFFF / 4 is 536,870,911, so the index's size in bytes stays within 31 bits.
constexpr unsigned MAX_INDEXED = 0x7FFFFFFF / sizeof(int32_t); // longest old source the delta index takes

// Ranges are half-open, so buffers that merely touch pass: 10 bytes at 100 and a buffer at 110
// give 110 < 110, which is false. An empty range overlaps nothing, whatever its pointer.
bool Overlap(const void* a, unsigned aBytes, const void* b, unsigned bBytes) {
    if (!aBytes || !bBytes) return false;
    uintptr_t x = (uintptr_t)a;
    uintptr_t y = (uintptr_t)b;
    return x < y + bBytes && y < x + aBytes;
}

// A growing output inside a MemAlloc block, the output headBytes in.
struct CBlockOutput : CCmpDictOutput {
    uint8_t* block;
    unsigned headBytes;
    unsigned tailBytes;
};

// The decoder calls this through the grow pointer with the new full capacity, not an increment.
// The block may move, so data is derived again from it; the decoder then rebases its own pointers
// on data.
bool GrowBlock(CCmpDictOutput* output, unsigned bytes) {
    CBlockOutput* out = static_cast<CBlockOutput*>(output);
    out->block =
        (uint8_t*)MemRealloc(out->block, out->headBytes + bytes + out->tailBytes, 0, __FILE__, __LINE__);
    out->data = out->block + out->headBytes;
    out->capacity = bytes;
    return true;
}

void LogCorrupt() {
    LogMsg(LOG_ERROR, "CmpDecompress(): corrupt data");
}

} // namespace

void CmpCompress(void* output, unsigned* outputBytes, const void* source, unsigned sourceBytes,
                 const void* oldSourceData, unsigned oldSourceBytes, unsigned flags) {
    ASSERT(!flags);
    ASSERT(outputBytes && (output || !sourceBytes) && (source || !sourceBytes));
    ASSERT(oldSourceData || !oldSourceBytes);
    ASSERT(!Overlap(output, sourceBytes, source, sourceBytes));
    ASSERT(!Overlap(output, sourceBytes, oldSourceData, oldSourceBytes));

    // Why: the delta index keeps one 32-bit entry per old byte; a longer old source is compressed plainly.
    bool delta = oldSourceData && (uint64_t)oldSourceBytes * 2 >= sourceBytes &&
                 (uint64_t)sourceBytes * 2 >= oldSourceBytes && oldSourceBytes < MAX_INDEXED;

    CCmpBitWriter writer;
    // The limit is the source's own length, so a stream that would expand overflows the writer
    // instead of the output buffer.
    writer.Init(output, sourceBytes);
    bool complete = false;
    // Why: match positions are kept in 31 bits; a longer source is stored as it is.
    if (sourceBytes < 0x80000000u) {
        writer.Write(delta ? MODE_DELTA : MODE_PLAIN, MODE_BITS);
        complete = delta ? CmpDictEncodeDelta(&writer, (const uint8_t*)source, sourceBytes,
                                              (const uint8_t*)oldSourceData, oldSourceBytes)
                         : CmpDictEncodePlain(&writer, (const uint8_t*)source, sourceBytes);
        writer.Flush();
    }
    *outputBytes = writer.Bytes();
    ASSERT(*outputBytes <= sourceBytes);
    // With 100 source bytes, a 96-byte stream is kept (100 < 100 is false) and a 97-byte one is
    // replaced by the copy. Sources under 4 bytes, empty ones included, end up stored.
    if (!complete || writer.Overflowed() || sourceBytes < *outputBytes + MIN_SAVING) {
        MemCopy(output, source, sourceBytes);
        *outputBytes = sourceBytes;
    }
}

bool CmpDecompress(void* output, unsigned outputBytes, const void* compressed, unsigned compressedBytes,
                   const void* oldSourceData, unsigned oldSourceBytes) {
    ASSERT(compressedBytes <= outputBytes);
    ASSERT(oldSourceData || !oldSourceBytes);
    ASSERT((output || !outputBytes) && (compressed || !compressedBytes));
    ASSERT(!Overlap(output, outputBytes, compressed, compressedBytes));
    ASSERT(!Overlap(output, outputBytes, oldSourceData, oldSourceBytes));

    if (compressedBytes == outputBytes) {
        MemCopy(output, compressed, outputBytes);
        return true;
    }

    CCmpBitReader reader;
    reader.Init(compressed, compressedBytes);
    bool ok = false;
    // Any mode other than the two known ones leaves ok false and is reported as damage.
    unsigned mode = reader.Read(MODE_BITS);
    if (mode == MODE_PLAIN)
        ok = CmpDictDecodePlain(&reader, (uint8_t*)output, outputBytes);
    else if (mode == MODE_DELTA)
        ok = CmpDictDecodeDelta(&reader, (uint8_t*)output, outputBytes, (const uint8_t*)oldSourceData,
                                oldSourceBytes);
    if (!ok) LogCorrupt();
    return ok;
}

// The coder's bound is 0 for very short input: 3 bytes hold no whole 32-bit word. The maximum
// keeps a stored copy of those 3 bytes acceptable.
uint64_t CmpMaxDecompressedBytes(unsigned compressedBytes) {
    return std::max<uint64_t>(compressedBytes, CmpDictMaxOutput(compressedBytes));
}

void* CmpDecompressAlloc(unsigned outputBytes, const void* compressed, unsigned compressedBytes,
                         unsigned headBytes, unsigned tailBytes) {
    ASSERT(compressedBytes <= outputBytes && (compressed || !compressedBytes));
    // Summed in 64 bits, because the later size sums are 32-bit. Capacity never passes
    // outputBytes, so this one check covers each regrowth too.
    ASSERT((uint64_t)headBytes + outputBytes + tailBytes < MAX_ALLOC);
    if (outputBytes > CmpMaxDecompressedBytes(compressedBytes)) {
        LogCorrupt();
        return nullptr;
    }
    CBlockOutput out;
    out.total = outputBytes;
    out.capacity =
        compressedBytes == outputBytes ? outputBytes : std::min(outputBytes, CMP_DICT_MIN_GROW_BYTES);
    out.grow = GrowBlock;
    out.headBytes = headBytes;
    out.tailBytes = tailBytes;
    out.block = (uint8_t*)MemAlloc(headBytes + out.capacity + tailBytes, 0, __FILE__, __LINE__);
    out.data = out.block + headBytes;
    if (compressedBytes == outputBytes) {
        MemCopy(out.data, compressed, outputBytes);
        return out.block;
    }

    CCmpBitReader reader;
    reader.Init(compressed, compressedBytes);
    unsigned mode = reader.Read(MODE_BITS);
    // Why: without an old source a delta stream fails at its first old-source copy, as CmpDecompress's does.
    bool ok = mode == MODE_PLAIN   ? CmpDictDecodePlain(&reader, &out)
              : mode == MODE_DELTA ? CmpDictDecodeDelta(&reader, &out, nullptr, 0)
                                   : false;
    // Success means all outputBytes were produced, so capacity has grown to the full length and
    // the tail bytes directly follow the output.
    if (ok) return out.block;
    MemFree(out.block);
    LogCorrupt();
    return nullptr;
}
