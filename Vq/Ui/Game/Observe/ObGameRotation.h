// ObGameRotation.h: the automatic observer's rotation over the observable games: new games are visited first
// in a shuffled order, then the visited ones again, walking back through them and reshuffling them once per
// walk; games of collapsed categories (the excluded keys) are never picked. One rotation outlives the
// selection windows. The game thread.
#pragma once

#include <cstdint>
#include <vector>

class ObGameRotation {
public:
    // The games now offered (keys, 0 none): keys that went are dropped from both lists (the cursor keeps its
    // place among the visited ones), keys not seen before join the pending list, which is shuffled.
    void SetGames(const std::vector<uint32_t>& keys);
    // The keys never to pick; kept sorted.
    void SetExcluded(std::vector<uint32_t> keys);
    // The next game to observe; 0 when none can be picked (none offered, or only the last one or excluded ones).
    uint32_t Next();

    std::vector<uint32_t> pending;
    std::vector<uint32_t> visited;
    unsigned cursor = 0;
    uint32_t last = 0;
    std::vector<uint32_t> excluded; // sorted

private:
    bool IsExcluded(uint32_t key) const;
};

// The one rotation of the process.
ObGameRotation& ObGameRotationGet();
// Swaps element n-1-i with element RandomUnsigned() mod n for i = 0..n-1.
void ObGameRotationShuffle(std::vector<uint32_t>* keys);
