// ObGameRotationFuzz.cpp: the observer's games over arbitrary observe tables in bounded steps: the list
// following each table (keys of 0 among them), the rotation over the offered games with excluded ones, picks,
// and each game's category, names, icon, title and card time. Every pick is an offered game that is not
// excluded, the cursor stays within the visited list, a pick always ends, the list holds each table key but 0
// once, and the card's time grows by the whole minutes passed.
//
// Input: a byte stream of steps: an opcode byte (low two bits: 0 a table, 1 exclude, 2 and 3 pick), then for a
// table or an exclusion a count byte (at most 32 are read) and that many records of 8 bytes (16-bit key, type
// and event, a team count and a minutes byte; an exclusion reads only the keys).
#include "Vq/Ui/Game/Observe/ObGame.h"
#include "Vq/Ui/Game/Observe/ObGameRotation.h"

#include "Base/Rtl/Random.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

int ObGameRotationFuzzOneInput(const uint8_t* data, size_t size) {
    RandomSeed(RANDOM_DEFAULT_SEED1, RANDOM_DEFAULT_SEED2);
    ObGameRotation r;
    std::vector<uint32_t> offered, list;
    size_t at = 0;
    for (unsigned step = 0; step < 512 && at < size; ++step) {
        const uint8_t op = data[at++] & 3;
        if (op < 2) {
            if (at >= size) break;
            const unsigned count = std::min<unsigned>(data[at++], 32);
            std::vector<uint32_t> keys;
            for (unsigned k = 0; k < count && at + 8 <= size; ++k, at += 8) {
                const uint8_t* p = data + at;
                const uint32_t key = p[0] | p[1] << 8;
                keys.push_back(key);
                if (op == 1) continue;
                const uint32_t type = p[2] | p[3] << 8, event = p[4] | p[5] << 8, teams = p[6];
                const uint32_t category = ObGameGetCategory(type, event);
                if (category >= OB_CATEGORIES) abort();
                uint32_t number = 0;
                if (!ObGameCategoryName(category, type, event, &number)) abort();
                bool second = false;
                ObGameTitleText(teams, &second);
                ObGameEntryIcon(event, type, teams, p[7]);
                uint32_t minutes = p[7], since = 0xFFFFFFFFu - p[6] * 1000u;
                const uint32_t before = minutes;
                if (ObGameCardAdvance(&minutes, &since, since + p[5] * 1000u) != (p[5] >= 60)) abort();
                if (minutes - before != p[5] / 60u) abort();
            }
            if (op == 0) {
                std::vector<uint32_t> removed, added;
                ObGameListSync(list, keys, &removed, &added);
                for (uint32_t key : removed) std::erase(list, key);
                list.insert(list.end(), added.begin(), added.end());
                std::vector<uint32_t> expected;
                for (uint32_t key : keys)
                    if (key) expected.push_back(key);
                std::sort(expected.begin(), expected.end());
                expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
                std::vector<uint32_t> sorted = list;
                std::sort(sorted.begin(), sorted.end());
                if (sorted != expected) abort();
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
