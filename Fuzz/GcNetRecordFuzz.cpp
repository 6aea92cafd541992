// GcNetRecordFuzz.cpp: the account-server client's records in archive file 2, made up: the last-good
// address (stream 2) and the client identity (stream 1), each read as a new process would read them.
//
// Input: the first byte splits the rest into the two records (its value, capped, is the first one's size).
#include "Vq/Net/Cli/GcLocal.h"

#include "Fuzz/FuzzArchive.h"

#include "Base/Rtl/Exe/File.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

HArchive OpenArchive() {
    HArchive archive = FuzzArchiveOpen("GcNetRecordFuzz");
    GcTestSetComputerName(u"FUZZBOX");
    return archive;
}

void Write(unsigned stream, const uint8_t* data, size_t bytes) {
    HFile file = FileOpenId(nullptr, 2, stream, FILE_OPEN_WRITE, nullptr);
    FileWrite(file, data, (unsigned)bytes);
    HandleClose(file);
}

} // namespace

int GcNetRecordFuzzOneInput(const uint8_t* data, size_t size) {
    static const HArchive s_opened = OpenArchive();
    (void)s_opened;
    if (!size || size > 256) return 0;
    const size_t first = data[0] < size - 1 ? data[0] : size - 1;
    Write(2, data + 1, first);
    Write(1, data + 1 + first, size - 1 - first);

    GcTestResetProcessState();
    NetAddr addr;
    GcConnGetLastGood(&addr);
    // A record that is not 28 bytes, or is 12 hours old, gives no address.
    static const NetAddr zero = {};
    if (first != 28 && memcmp(&addr, &zero, sizeof(addr))) abort();
    uint8_t guid[16];
    GcGetClientGuid(guid);
    uint8_t again[16];
    GcGetClientGuid(again);
    if (memcmp(guid, again, sizeof(guid))) abort(); // once per process
    return 0;
}
