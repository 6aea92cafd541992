// DnBloatGetTypeFuzz.cpp: any received file classified and bloated: nothing crashes, the type is one of the
// table's, and only the types no client holds fail.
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
    if (failed != (type == DN_BLOAT_SERVER_MAP || type == DN_BLOAT_INVALID ? 1u : 0u)) abort();
    return 0;
}
