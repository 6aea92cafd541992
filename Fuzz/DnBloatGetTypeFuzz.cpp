// DnBloatGetTypeFuzz.cpp: any received file classified and bloated: nothing crashes, the type is one of the
// table's, the types no client holds fail, and otherwise only a map the map refuses fails.
#include "Vq/Download/DnBloat.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    const uint32_t type = DnBloatGetType((unsigned)size, data);
    if (type > DN_BLOAT_SOUND && type != DN_BLOAT_INVALID) abort();
    uint32_t failed = 7;
    std::vector<uint8_t> newData;
    DnBloatFile(1, (unsigned)size, data, &failed, &newData, nullptr);
    const bool mustFail = type == DN_BLOAT_SERVER_MAP || type == DN_BLOAT_INVALID;
    if (failed > 1 || (mustFail && !failed) || (!mustFail && failed && type != DN_BLOAT_MAP)) abort();
    return 0;
}
