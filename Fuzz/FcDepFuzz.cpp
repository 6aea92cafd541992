// FcDepFuzz.cpp: a dependency table from the network loaded, expanded from its own base ids with and
// without dependencies, and parsed sorted: nothing crashes, a refused load keeps the table held, and every
// expansion emits each base id once.
#include "Net/FileCli/FcDep.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

int FcDepFuzzOneInput(const uint8_t* data, size_t size) {
    static FcDepWorkSet* s_work = nullptr;
    if (size > 1 << 20) return 0;
    FcDepReleaseAll();
    const uint32_t held[] = {0};
    FcDepAdd(0xFFFF0000, 1, 0, held);
    const unsigned error = FcDepLoad((unsigned)size, data);
    std::vector<FcDepPair> all;
    FcDepGetAll(&all);
    if (error && (all.size() != 1 || all[0].baseId != 0xFFFF0000)) abort();
    for (bool alone : {false, true}) {
        std::vector<FcDepPair> pairs = all;
        if (!FcDepSort(&pairs, &s_work, alone)) continue;
        std::set<uint32_t> seen;
        for (const FcDepPair& pair : pairs)
            if (!seen.insert(pair.baseId).second) abort();
    }
    std::vector<FcDepPair> sorted;
    if (FcDepParseSorted((unsigned)size, data, &sorted) == FCDEP_OK) {
        if (sorted.empty() || sorted.back().baseId != 0xFFFFFFFF) abort();
        for (size_t i = 1; i + 1 < sorted.size(); ++i)
            if (sorted[i - 1].baseId > sorted[i].baseId) abort();
    }
    return 0;
}
