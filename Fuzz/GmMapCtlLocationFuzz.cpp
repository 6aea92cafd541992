// GmMapCtlLocationFuzz.cpp: a location tag's image-set builder over arbitrary missions, worlds, kinds, flags
// and bit sets: every token names an image the icon has (image-list tokens an image of one of the 58 lists, the faction plate on its
// own list 58), only a pending mission's image pulses, and a set never grows past the tallest rule.
//
// Input: records of 17 bytes: mission, world, kind and flags as 32-bit little-endian words, then one byte
// whose bits are the party mode, the zoom state, the hover, the five bit sets and (bit 0 of the byte after
// the faction's) the faction; at most 256 records are read.
#include "Vq/Ui/Game/Map/GmMapCtlLocation.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

uint32_t Word(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

} // namespace

int GmMapCtlLocationFuzzOneInput(const uint8_t* data, size_t size) {
    constexpr size_t record = 17;
    std::vector<ImageToken> set;
    for (size_t n = 0; n < 256 && (n + 1) * record <= size; ++n) {
        const uint8_t* p = data + n * record;
        LocationTagInput in = {};
        in.mission = Word(p);
        in.world = Word(p + 4) % 9 == 8 ? Word(p + 4) : Word(p + 4) % 8; // mostly small, sometimes anything
        in.tagType = Word(p + 8) % 3 == 2 ? Word(p + 8) : Word(p + 8) % 24;
        in.flags = Word(p + 12);
        const uint8_t bits = p[16];
        in.partyMode = bits & 1, in.zoomedOut = bits & 2, in.hover = bits & 4;
        in.sa = bits & 8, in.sb = bits & 16, in.sc = bits & 32, in.sd = bits & 64;
        in.se = (bits & 128) != 0;
        in.faction = (in.mission >> 31) ? LOCATION_FACTION_NONE : (in.mission >> 30) & 1;
        GmMapCtlLocationBuildImageSet(in, &set);
        if (set.size() > 7) abort();
        const bool pending = GmMapCtlLocationIsPending(in);
        for (const ImageToken& t : set) {
            if (t.imageTokenType > IMAGE_TOKEN_TYPE_IMAGE_LIST) abort();
            if (t.imageTokenType == IMAGE_TOKEN_TYPE_IMAGE_LIST &&
                (t.imageListIndex >= LOCATION_IMAGE_LISTS || t.imageIndex >= GmMapCtlLocationImageCount(t.imageListIndex)))
                abort();
            if (t.imageTokenType < IMAGE_TOKEN_TYPE_PLACEHOLDER && t.imageListIndex != LOCATION_IMAGE_LISTS) abort();
            if (t.imageTokenType < IMAGE_TOKEN_TYPE_PLACEHOLDER && in.faction == LOCATION_FACTION_NONE) abort();
            if (t.pulse && !pending) abort();
        }
    }
    return 0;
}
