// GmMapCtlLocation.cpp: the image set of a location tag's icon by the world's rules (GmMapCtlLocation.h).
#include "Vq/Ui/Game/Map/GmMapCtlLocation.h"

namespace {

using Set = std::vector<ImageToken>;

ImageToken L(const LocationTagInput& in, uint32_t list) {
    return {IMAGE_TOKEN_TYPE_IMAGE_LIST, list, in.hover ? 1u : 0u, 0};
}
ImageToken T(uint32_t list, uint32_t image, uint32_t pulse) {
    return {IMAGE_TOKEN_TYPE_IMAGE_LIST, list, image, pulse};
}
ImageToken P(const LocationTagInput& in) {
    return {IMAGE_TOKEN_TYPE_PLACEHOLDER, 0, in.hover ? 1u : 0u, 0};
}
// The faction plate: its tinted background, then the holder's emblem.
void F(const LocationTagInput& in, Set* set) {
    if (in.faction == LOCATION_FACTION_NONE) return;
    const uint32_t h = in.hover ? 1 : 0;
    set->push_back({IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND, LOCATION_IMAGE_LISTS, h, 0});
    set->push_back({IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM, LOCATION_IMAGE_LISTS, h, 0});
}

bool EitherStateBit(const LocationTagInput& in) {
    return in.zoomedOut || (in.flags & LOCATION_FLAG_STATE);
}

void DefaultRule(const LocationTagInput& in, Set* set) {
    const bool h = in.partyMode;
    const uint32_t t = in.tagType;
    if (in.flags & LOCATION_FLAG_STATE) {
        set->push_back(L(in, in.zoomedOut ? 4 : 3));
        return;
    }
    if (in.zoomedOut) {
        uint32_t lo, hi;
        switch (t) {
        case 1:
        case 12:
        case 15: lo = 10, hi = 15; break;
        case 4: lo = 15, hi = 16; break;
        case 5:
        case 6:
        case 7:
        case 9: lo = 0, hi = 5; break;
        case 13:
        case 19: lo = 5, hi = 10; break;
        default: return;
        }
        const uint32_t d = lo + in.mission % (hi - lo);
        set->push_back(T(1, d, 0));
        if (GmMapCtlLocationIsPending(in)) set->push_back(T(2, d, 1));
        return;
    }
    switch (t) {
    case 1:
    case 12:
    case 15: set->push_back(L(in, 11)); break;
    case 2:
        if (h) set->push_back(T(49, in.se ? 0 : 1, 0));
        break;
    case 4: set->push_back(L(in, 0)); break;
    case 10: set->push_back(L(in, 12)); break;
    case 11: set->push_back(L(in, 5)); break;
    case 13: set->push_back(L(in, 13)); break;
    case 19: set->push_back(L(in, 6)); break;
    case 17: set->push_back(T(h ? 56 : 47, (h ? in.sa : in.sc) ? 1 : 0, 0)); break;
    case 18: set->push_back(T(h ? 57 : 48, (h ? in.sa : in.sc) ? 1 : 0, 0)); break;
    case 5: {
        const bool s1 = h ? in.sa : in.sc, s2 = h ? in.sb : in.sd;
        if (s2) set->push_back(T(h ? 53 : 10, 0, 0));
        uint32_t base = h ? 50 : 7;
        if (s1) {
            set->push_back(T(h ? 52 : 9, 0, 0));
            base = h ? (s2 ? 55 : 50) : 7;
        }
        set->push_back(L(in, base));
        if (GmMapCtlLocationIsPending(in)) set->push_back(T(h ? 51 : 8, 0, 1));
        break;
    }
    default: set->push_back(P(in)); break;
    }
}

// The completion steps of worlds 2, 4 and 5: a first image without the party mode, the faction plate
// (world 2 only), one token per step reached, the pending pulse, and with the party mode its closing image.
struct StepImages {
    uint32_t first;
    bool plate;
    uint32_t steps[3];
    uint32_t pending;
};
void CompletionSteps(const LocationTagInput& in, const StepImages& images, Set* set) {
    const bool h = in.partyMode;
    const uint32_t d = GmMapCtlLocationCompletion(in);
    if (!h) set->push_back(L(in, images.first));
    if (images.plate) F(in, set);
    for (uint32_t k = 0; k < 3; ++k)
        if (d > k) set->push_back(T(h ? 52 + k : images.steps[k], 0, 0));
    if (GmMapCtlLocationIsPending(in)) set->push_back(T(h ? 51 : images.pending, 0, 1));
    if (h) set->push_back(L(in, d < 3 ? 50 : 55));
}

void World2Rule(const LocationTagInput& in, Set* set) {
    switch (in.tagType) {
    case 1:
    case 12:
    case 15: set->push_back(L(in, 21)); break;
    case 2:
    case 18: DefaultRule(in, set); break;
    case 5:
    case 6: CompletionSteps(in, {16, true, {18, 19, 20}, 17}, set); break;
    case 7:
    case 9:
        set->push_back(L(in, 15));
        F(in, set);
        break;
    case 10:
        set->push_back(L(in, 22));
        F(in, set);
        break;
    case 13:
        set->push_back(L(in, 23));
        F(in, set);
        break;
    default: set->push_back(P(in)); break;
    }
}

void World4Rule(const LocationTagInput& in, Set* set) {
    switch (in.tagType) {
    case 1: set->push_back(L(in, 34)); break;
    case 2:
    case 18: DefaultRule(in, set); break;
    case 5: CompletionSteps(in, {30, false, {31, 32, 33}, 24}, set); break;
    case 9: set->push_back(L(in, 29)); break;
    case 10: set->push_back(L(in, 35)); break;
    case 13: set->push_back(L(in, 36)); break;
    default: set->push_back(P(in)); break;
    }
}

void World5Rule(const LocationTagInput& in, Set* set) {
    switch (in.tagType) {
    case 2: DefaultRule(in, set); break;
    case 5: CompletionSteps(in, {39, false, {40, 41, 42}, 24}, set); break;
    case 8: set->push_back(L(in, 37)); break;
    case 9: set->push_back(L(in, 38)); break;
    case 10: set->push_back(L(in, 43)); break;
    case 13: set->push_back(L(in, 44)); break;
    default: set->push_back(P(in)); break;
    }
}

} // namespace

uint32_t GmMapCtlLocationCompletion(const LocationTagInput& in) {
    return in.partyMode ? 2 * in.sa + in.sb : 2 * in.sc + in.sd;
}

bool GmMapCtlLocationIsPending(const LocationTagInput& in) {
    const uint32_t t = in.tagType;
    switch (in.world) {
    case 0: return t == 5 && !(in.partyMode ? in.sa : in.sc);
    case 2: return (t == 5 || t == 6) && GmMapCtlLocationCompletion(in) == 0;
    case 4:
    case 5: return t == 5 && GmMapCtlLocationCompletion(in) == 0;
    default: return false;
    }
}

void GmMapCtlLocationBuildImageSet(const LocationTagInput& in, std::vector<ImageToken>* set) {
    set->clear();
    const uint32_t h = in.hover ? 1 : 0;
    if (in.flags & LOCATION_FLAG_SPECIAL) {
        if (in.mission == 374 || in.mission == 383) {
            set->push_back(T(in.zoomedOut ? 27 : 25, 0, 0));
            set->push_back(T(in.zoomedOut ? 28 : 26, h, 0));
        } else if (in.mission >= 756 && in.mission <= 758) {
            set->push_back(L(in, in.zoomedOut ? 46 : 45));
        } else {
            set->push_back(P(in));
        }
        return;
    }
    switch (in.world) {
    case 0:
    case 1:
    case 3: DefaultRule(in, set); break;
    case 2: EitherStateBit(in) ? DefaultRule(in, set) : World2Rule(in, set); break;
    case 4: EitherStateBit(in) ? DefaultRule(in, set) : World4Rule(in, set); break;
    case 5: EitherStateBit(in) ? DefaultRule(in, set) : World5Rule(in, set); break;
    default: set->push_back(P(in)); break;
    }
}
