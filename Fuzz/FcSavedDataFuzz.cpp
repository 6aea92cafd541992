// FcSavedDataFuzz.cpp: parked data read back from the archive: the trailer parsed, the data decompressed
// and checked as a stored file would be: nothing crashes, a trailer that parses rebuilds to the same
// words, and only output whose check word matches is handed back.
#include "Net/FileCli/FcLocal.h"

#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Mem.h"

#include <cstdint>
#include <cstdlib>

int FcSavedDataFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    FcSavedTrailer trailer = {};
    if (!FcArchiveParseSaved((unsigned)size, data, &trailer)) return 0;
    if (trailer.dataBytes > size - 12) abort();
    const std::vector<uint8_t> rebuilt = FcArchiveBuildSaved(trailer, data);
    FcSavedTrailer again = {};
    if (!FcArchiveParseSaved((unsigned)rebuilt.size(), rebuilt.data(), &again) ||
        again.checkWord != trailer.checkWord || again.outputBytes != trailer.outputBytes ||
        again.compressedBytes != trailer.compressedBytes || again.dataBytes != trailer.dataBytes)
        abort();
    if (!trailer.compressedBytes) return 0; // already decompressed and checked before it was parked
    // Why: outputs beyond the input's reach are refused before they are allocated.
    if (trailer.outputBytes > (1u << 24)) return 0;
    const uint32_t fileId = 0x100001;
    uint8_t* output = FcArchiveDecompressCheck(fileId, trailer.checkWord, trailer.outputBytes,
                                               trailer.compressedBytes, data, nullptr, 0);
    if (output) {
        const uint8_t id[4] = {0x01, 0x00, 0x10, 0x00};
        if (CrcCompute(CrcCompute(0, output, trailer.outputBytes), id, 4) != trailer.checkWord) abort();
        MemFree(output);
    }
    return 0;
}
