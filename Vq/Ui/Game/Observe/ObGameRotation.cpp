// ObGameRotation.cpp: the automatic observer's rotation over the observable games (ObGameRotation.h).
#include "Vq/Ui/Game/Observe/ObGameRotation.h"

#include "Base/Rtl/Random.h"

#include <algorithm>
#include <cstddef>
#include <utility>

void ObGameRotationShuffle(std::vector<uint32_t>* keys) {
    const size_t n = keys->size();
    for (size_t i = 0; i < n; ++i) std::swap((*keys)[n - 1 - i], (*keys)[RandomUnsigned() % n]);
}

ObGameRotation& ObGameRotationGet() {
    static ObGameRotation rotation;
    return rotation;
}

bool ObGameRotation::IsExcluded(uint32_t key) const {
    return std::binary_search(excluded.begin(), excluded.end(), key);
}

void ObGameRotation::SetExcluded(std::vector<uint32_t> keys) {
    std::sort(keys.begin(), keys.end());
    excluded = std::move(keys);
}

void ObGameRotation::SetGames(const std::vector<uint32_t>& keys) {
    std::vector<uint32_t> offered = keys;
    std::sort(offered.begin(), offered.end());
    auto isOffered = [&](uint32_t key) { return std::binary_search(offered.begin(), offered.end(), key); };
    std::erase_if(pending, [&](uint32_t key) { return !isOffered(key); });
    for (size_t i = visited.size(); i-- > 0;) {
        if (isOffered(visited[i])) continue;
        visited.erase(visited.begin() + (std::ptrdiff_t)i);
        if (i < cursor) --cursor;
    }
    for (uint32_t key : keys) {
        // Why: key 0 means no game; one offered twice joins once.
        if (!key || std::find(pending.begin(), pending.end(), key) != pending.end() ||
            std::find(visited.begin(), visited.end(), key) != visited.end())
            continue;
        pending.push_back(key);
    }
    ObGameRotationShuffle(&pending);
}

uint32_t ObGameRotation::Next() {
    for (size_t i = 0; i < pending.size(); ++i) {
        const uint32_t key = pending[i];
        if (IsExcluded(key)) continue;
        pending[i] = pending.back();
        pending.pop_back();
        visited.push_back(key);
        last = key;
        return key;
    }
    const unsigned v = (unsigned)visited.size();
    if (!v) return 0;
    cursor = std::min(cursor, v);
    const unsigned start = cursor;
    bool reshuffled = false, stuck = false;
    for (;;) {
        if (cursor > 0) {
            --cursor;
        } else if (!reshuffled && v > 1 && start < v - 1) {
            cursor = v - 1;
            ObGameRotationShuffle(&visited);
            reshuffled = true;
        } else {
            stuck = true;
        }
        const uint32_t key = visited[cursor];
        if (key != last && !IsExcluded(key)) {
            last = key;
            return key;
        }
        // Why: the walk ends at the front once the reshuffle was used, or at once when none is possible; the
        // same refused games would come round again, for ever when the one visited game is the last.
        if (stuck || (cursor == 0 && reshuffled)) return 0;
    }
}
