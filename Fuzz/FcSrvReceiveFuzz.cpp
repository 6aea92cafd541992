// FcSrvReceiveFuzz.cpp: bytes from a file server fed to a current server record once as the socket layer
// delivers them and once split at points the input chooses: nothing crashes, and both feeds drop the
// server or keep it alike and hand over the same files.
#include "Net/FileCli/FcLocal.h"

#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Mem.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<uint32_t> s_files; // file id, then the CRC of its bytes

bool OnFile(uint32_t fileId, uint32_t, uint32_t, uint32_t compressedBytes, uint8_t* data) {
    s_files.push_back(fileId);
    s_files.push_back(CrcCompute(0, data, compressedBytes));
    MemFree(data);
    return fileId != 0xDEAD;
}

const FcSrvClientProcs s_procs = {nullptr, OnFile, nullptr};

struct Outcome {
    bool kept;
    std::vector<uint32_t> files;
};

// Feeds the bytes in pieces of the given sizes (cycled), keeping what a call leaves for the next one, as
// the socket layer does (at most 1,460 bytes per call).
Outcome Run(const uint8_t* data, size_t size, const std::vector<unsigned>& pieces) {
    FcSrvTestReset();
    s_files.clear();
    NetAddr addr = {};
    addr.family = NET_ADDR_FAMILY_INET;
    FcServer* server = FcSrvTestMakeCurrent(&addr);
    std::vector<uint8_t> pending;
    size_t pos = 0;
    bool kept = true;
    for (size_t piece = 0; pos < size && kept; ++piece) {
        size_t take = pieces[piece % pieces.size()];
        if (take > size - pos) take = size - pos;
        pending.insert(pending.end(), data + pos, data + pos + take);
        pos += take;
        while (!pending.empty()) {
            const unsigned bytes =
                pending.size() < FC_RECEIVE_CHUNK ? (unsigned)pending.size() : FC_RECEIVE_CHUNK;
            unsigned consumed = 0;
            FcSrvLock();
            kept = FcSrvReceive(server, pending.data(), bytes, &consumed);
            FcSrvUnlock();
            if (!kept) break;
            if (consumed > bytes) abort();
            pending.erase(pending.begin(), pending.begin() + consumed);
            if (!consumed) break;
        }
    }
    FcSrvTestReset(); // frees the server record, its reassembly buffer and a file in progress
    return {kept, s_files};
}

} // namespace

int FcSrvReceiveFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool s_ready = [] {
        FcSrvSetClientProcs(&s_procs);
        return true;
    }();
    (void)s_ready;
    if (size < 2 || size > 200000) return 0;
    const std::vector<unsigned> split = {(unsigned)data[0] % 61 + 1, (unsigned)data[1] * 7 + 1, 3};
    const Outcome whole = Run(data + 2, size - 2, {1460});
    const Outcome pieces = Run(data + 2, size - 2, split);
    if (whole.kept != pieces.kept || whole.files != pieces.files) abort();
    return 0;
}
