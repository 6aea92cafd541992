// GcServerFileFuzz.cpp: the transfer of the server-kept file (archive file 10) as account message 23 chunks
// end it: the chunk cap, the {size, checksum} header, the decompression and the checksum check, with and
// without an older file in the archive.
//
// Input: byte 0 bit 0 stores an older file first; byte 1 is the chunk length (0: 4,096); the rest is the
// transfer, cut into chunks of that length, then the ending empty chunk.
#include "Vq/Net/Cli/GcLocal.h"

#include "Fuzz/FuzzArchive.h"

#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

HArchive OpenArchive() {
    HArchive archive = FuzzArchiveOpen("GcServerFileFuzz");
    return archive;
}

std::string ServerFile() {
    HFile file = FileOpenId(nullptr, 10, 0, FILE_OPEN_READ, nullptr);
    if (!file) return "<none>";
    unsigned bytes = 0;
    const void* data = FileLock(file, &bytes);
    std::string content((const char*)data, bytes);
    FileUnlock(file, data);
    HandleClose(file);
    return content;
}

} // namespace

int GcServerFileFuzzOneInput(const uint8_t* data, size_t size) {
    static const HArchive s_opened = OpenArchive();
    (void)s_opened;
    if (size < 2 || size > 40000) return 0;
    FileDelete(nullptr, 10);
    if (data[0] & 1) {
        HFile file = FileOpenId(nullptr, 10, 0, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, "older words\n", 12);
        HandleClose(file);
    }
    const std::string before = ServerFile();
    const unsigned chunk = data[1] ? data[1] : 4096;
    GcAuthConn auth = {};
    for (size_t at = 2; at < size; at += chunk) {
        const unsigned bytes = (unsigned)(size - at < chunk ? size - at : chunk);
        GcServerFileOnChunk(&auth, data + at, bytes);
    }
    GcServerFileOnChunk(&auth, nullptr, 0);
    // The file changes only to data whose checksum the transfer named.
    const std::string after = ServerFile();
    if (after != before && after != "<none>" && size >= 10) {
        uint32_t checksum;
        memcpy(&checksum, data + 6, 4);
        if (CrcCompute(0, after.data(), (unsigned)after.size()) != checksum) abort();
    }
    return 0;
}
