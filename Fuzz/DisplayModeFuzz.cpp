// DisplayModeFuzz.cpp: the display-mode catalogue of the game window's device over arbitrary mode lists
// (any sizes and depths, duplicate and zero refresh rates), checked against a plain reference.
#include "Vq/Ui/UiDevice.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

namespace {

// As many modes as device creation reads at most.
constexpr size_t DISPLAY_MODE_FUZZ_MAX = 4096;

void DisplayModeFuzzCheck(bool ok) {
    if (!ok) abort();
}

} // namespace

int DisplayModeFuzzOneInput(const uint8_t* data, size_t size) {
    if (!size) return 0;
    // Why two forms: raw records reach every value, while the packed form, a small range per field, makes
    // duplicate sizes, duplicate rates and zero rates common.
    const bool packed = data[0] & 1;
    ++data;
    --size;
    const size_t recordBytes = packed ? 4 : 16;
    CUiDisplayModes modes;
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::set<uint32_t>> reference;
    for (size_t i = 0; i < DISPLAY_MODE_FUZZ_MAX && (i + 1) * recordBytes <= size; ++i) {
        const uint8_t* at = data + i * recordBytes;
        uint32_t m[4];
        if (packed) {
            m[0] = (uint32_t)at[0] * 64;
            m[1] = (uint32_t)at[1] * 64;
            m[2] = (uint32_t)(at[2] & 3) * 8 + 8;
            m[3] = at[3] & 0x0F;
        } else {
            memcpy(m, at, sizeof(m));
        }
        modes.Add(m[0], m[1], m[2], m[3]);
        reference[{m[0], m[1], m[2]}].insert(m[3]);
    }

    DisplayModeFuzzCheck(modes.Count() == reference.size());
    for (const auto& [key, rates] : reference) {
        const auto [width, height, bits] = key;
        const TArray<uint32_t>* found = modes.Find(width, height, bits);
        DisplayModeFuzzCheck(found && found->Count() == rates.size());
        unsigned index = 0;
        for (uint32_t rate : rates) {
            DisplayModeFuzzCheck((*found)[index++] == rate); // unique and ascending
            DisplayModeFuzzCheck(UiDisplayModePickRefresh(modes, width, height, bits, rate) == rate);
        }
        DisplayModeFuzzCheck(UiDisplayModePickRefresh(modes, width, height, bits, *rates.rbegin() + 1) == 0 ||
                             *rates.rbegin() == UINT32_MAX);
        // A neighbouring key absent from the list is absent from the catalogue.
        if (!reference.count({width, height, bits ^ 1}))
            DisplayModeFuzzCheck(!modes.Find(width, height, bits ^ 1));
    }
    return 0;
}
