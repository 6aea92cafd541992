// RiffFuzz.cpp: the chunked container over made-up images: the header check, opening (copied and in place),
// reading every chunk the image names, rewriting one, and serialising; what is written must open again
// with the same chunks.
//
// Input: the bytes of a container file.
#include "Base/Rtl/Assert.h"
#include "Base/Services/Riff.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

uint32_t Read32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The ids the image names in its chunk headers, as far as the headers can be followed.
std::vector<uint32_t> NamedIds(const uint8_t* data, size_t size) {
    std::vector<uint32_t> ids;
    for (size_t offset = RIFF_HEADER_BYTES; size - offset >= RIFF_CHUNK_HEADER_BYTES && ids.size() < 4096;) {
        ids.push_back(Read32(data + offset));
        uint64_t next = offset + RIFF_CHUNK_HEADER_BYTES + (uint64_t)Read32(data + offset + 4);
        if (next > size) break;
        offset = (size_t)next;
    }
    return ids;
}

void CheckSameChunks(HRiff a, HRiff b, const std::vector<uint32_t>& ids) {
    for (uint32_t id : ids) {
        unsigned bytesA, bytesB;
        const void* dataA = RiffChunkLock(a, id, &bytesA);
        const void* dataB = RiffChunkLock(b, id, &bytesB);
        ASSERT(!dataA == !dataB);
        ASSERT(bytesA == bytesB);
        if (dataA) {
            ASSERT(!memcmp(dataA, dataB, bytesA));
            RiffChunkUnlock(a, id);
            RiffChunkUnlock(b, id);
        }
    }
}

} // namespace

int RiffFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFF) return 0;
    uint8_t none = 0;
    const unsigned type = RiffGetType((unsigned)size, size ? data : &none);
    if (type == RIFF_TYPE_INVALID) return 0;
    const std::vector<uint32_t> ids = NamedIds(data, size);

    HRiff copied = RiffOpen(RIFF_CREATE_WRITE, (unsigned)size, data);
    HRiff inPlace = RiffOpen(RIFF_OPEN_IN_PLACE | RIFF_CREATE_WRITE, (unsigned)size, data);
    CheckSameChunks(copied, inPlace, ids);

    // Rewrite the first chunk named with its own bytes reversed.
    if (!ids.empty()) {
        unsigned bytes;
        const uint8_t* old = (const uint8_t*)RiffChunkLock(copied, ids[0], &bytes);
        std::vector<uint8_t> reversed(old ? old : &none, old ? old + bytes : &none);
        if (old) RiffChunkUnlock(copied, ids[0]);
        for (size_t i = 0; i < reversed.size() / 2; ++i)
            std::swap(reversed[i], reversed[reversed.size() - 1 - i]);
        TArray<uint8_t>* array = RiffChunkWriteLock(inPlace, ids[0]);
        array->Add(reversed.data(), (unsigned)reversed.size());
        RiffChunkWriteUnlock(inPlace, ids[0]);
        RiffChunkWriteLock(copied, ids[0]);
        RiffChunkWriteUnlock(copied, ids[0]);
        TArray<uint8_t>* again = RiffChunkWriteLock(copied, ids[0]);
        again->Add(reversed.data(), (unsigned)reversed.size());
        RiffChunkWriteUnlock(copied, ids[0]);
    }

    TArray<uint8_t> written;
    RiffWrite(inPlace, &written);
    ASSERT(RiffGetType(written.Count(), written.Ptr()) == type);
    HRiff reopened = RiffOpen(0, written.Count(), written.Ptr());
    CheckSameChunks(inPlace, reopened, ids);
    CheckSameChunks(copied, reopened, ids);

    HandleClose(reopened);
    HandleClose(inPlace);
    HandleClose(copied);
    return 0;
}
