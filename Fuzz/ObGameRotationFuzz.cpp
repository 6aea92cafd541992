// ObGameRotationFuzz.cpp: the automatic observer's rotation over arbitrary offers of game keys (0 among
// them), excluded sets and picks, in bounded steps: every pick is an offered game that is not excluded, the
// cursor stays within the visited list, and a pick always ends.
//
// Input: a byte stream of steps: an opcode byte (low two bits: 0 offer, 1 exclude, 2 and 3 pick), then for
// an offer or an exclusion a count byte (at most 32 are read) and that many keys as 16-bit little-endian.
#include "Vq/Ui/Game/Observe/ObGameRotation.h"

#include "Base/Rtl/Random.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

int ObGameRotationFuzzOneInput(const uint8_t* data, size_t size) {
    RandomSeed(RANDOM_DEFAULT_SEED1, RANDOM_DEFAULT_SEED2);
    ObGameRotation r;
    std::vector<uint32_t> offered;
    size_t at = 0;
    for (unsigned step = 0; step < 512 && at < size; ++step) {
        const uint8_t op = data[at++] & 3;
        if (op < 2) {
            if (at >= size) break;
            const unsigned count = std::min<unsigned>(data[at++], 32);
            std::vector<uint32_t> keys;
            for (unsigned k = 0; k < count && at + 2 <= size; ++k, at += 2) keys.push_back(data[at] | data[at + 1] << 8);
            if (op == 0) {
                r.SetGames(keys);
                offered = keys;
            } else {
                r.SetExcluded(keys);
            }
            continue;
        }
        const uint32_t key = r.Next();
        if (r.cursor > r.visited.size()) abort();
        if (!key) continue;
        if (std::find(offered.begin(), offered.end(), key) == offered.end()) abort();
        if (std::binary_search(r.excluded.begin(), r.excluded.end(), key)) abort();
    }
    return 0;
}
