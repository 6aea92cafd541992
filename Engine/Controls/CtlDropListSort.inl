// CtlDropListSort.inl: the drop list's quicksort. The middle item is the pivot; the scans are bounded by the
// range so that a comparison that answers inconsistently (a game's sort function) cannot walk off it.
#pragma once

#include <utility>
#include <vector>

template <class T, class After> void CtlDropListQuickSort(T* items, unsigned count, After after) {
    if (count < 2) return;
    std::vector<std::pair<unsigned, unsigned>> pending; // inclusive ranges kept for later
    unsigned lo = 0, hi = count - 1;
    for (;;) {
        while (lo < hi) {
            std::swap(items[lo], items[lo + (hi - lo) / 2]);
            unsigned i = lo + 1, j = hi;
            for (;;) {
                while (i <= hi && !after(items[i], items[lo])) ++i;
                while (j > lo && !after(items[lo], items[j])) --j;
                if (i >= j) break;
                std::swap(items[i], items[j]);
                ++i;
                --j;
            }
            std::swap(items[lo], items[j]);
            // The smaller part next, the larger one kept: the pending list stays logarithmic.
            const unsigned leftCount = j - lo, rightCount = hi - j;
            if (leftCount < rightCount) {
                if (rightCount > 1) pending.push_back({j + 1, hi});
                if (leftCount == 0) break;
                hi = j - 1;
            } else {
                if (leftCount > 1) pending.push_back({lo, j - 1});
                if (rightCount == 0) break;
                lo = j + 1;
            }
        }
        if (pending.empty()) return;
        lo = pending.back().first;
        hi = pending.back().second;
        pending.pop_back();
    }
}
