// ManifestIdListFuzz.cpp: any bytes as a manifest's id list (the phase buffer the game server fills): the
// decoder either takes it whole or refuses it leaving the list as it was; a taken list holds the first id
// and one id per code, each the previous plus its code's step, and decodes to the same ids twice.
#include "Vq/Mission/Cli/MissionCliManifest.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

int ManifestIdListFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    TArray<uint32_t> ids;
    ids.Add(0xDEADBEEF);
    const bool ok = MissionManifestDecodeIds(data, (unsigned)size, &ids);
    if (!ok) {
        if (ids.Count() != 1 || ids[0] != 0xDEADBEEF) abort();
        return 0;
    }
    if (size < 2 || !(data[0] | data[1])) {
        if (ids.Count() != 1) abort();
        return 0;
    }
    // Walk the codes again by their own rule: every id is its predecessor plus the code's step.
    uint32_t first;
    memcpy(&first, data + 2, 4);
    if (ids.Count() < 2 || ids[1] != first) abort();
    size_t at = 6;
    for (unsigned i = 2; i < ids.Count(); ++i) {
        const uint8_t code = data[at++];
        uint32_t step = code + 1u;
        if (code == 254) {
            step = (data[at] | uint32_t(data[at + 1]) << 8) + 255u;
            at += 2;
        } else if (code == 255) {
            memcpy(&step, data + at, 4);
            at += 4;
        }
        if (ids[i] != ids[i - 1] + step) abort();
    }
    if (at != size) abort();
    TArray<uint32_t> again;
    if (!MissionManifestDecodeIds(data, (unsigned)size, &again) || again.Count() + 1 != ids.Count() ||
        memcmp(again.Ptr(), ids.Ptr() + 1, 4 * again.Count()))
        abort();
    return 0;
}
