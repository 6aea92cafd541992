// GmMapCtlLocation.cpp: the image set of a location tag's icon by the world's rules (GmMapCtlLocation.h).
#include "Vq/Ui/Game/Map/GmMapCtlLocation.h"

#include "Base/Rtl/Assert.h"

namespace {

// Turns what is known of one mission into an ordered stack of image tokens.
// GmMapCtlLocationBuildImageSet settles the special flag first, then picks a rule by world; worlds
// 2, 4 and 5 have rules of their own but fall back to DefaultRule when zoomed out or when the
// state flag is set. The rules push tokens bottom image first, and each list token names a row of
// s_locationLists, whose layout field in turn selects a row of s_locationLayouts. Nothing is
// stored between calls, so equal input gives an equal set, which lets the icon compare sets token
// by token.
constexpr LocationImageLayout s_locationLayouts[LOCATION_IMAGE_LAYOUTS] = {
    {256, 128, 128, 128, 2, 40, 27, 40, 27, 64, 64}, {128, 64, 64, 64, 2, 8, 2, 8, 2, 30, 40},
    {128, 128, 32, 32, 16, 2, 0, 2, 0, 16, 2},       {64, 32, 32, 32, 2, 3, 2, 3, 2, 15, 20},
    {256, 128, 128, 128, 2, 15, 23, 23, 15, 64, 64}, {128, 64, 64, 64, 2, 10, 10, 10, 10, 32, 32},
    {128, 64, 64, 64, 2, 16, 13, 16, 13, 32, 32},    {256, 128, 128, 128, 2, 30, 30, 30, 30, 64, 64},
    {256, 128, 128, 128, 2, 28, 22, 28, 22, 64, 64}, {128, 64, 64, 64, 2, 7, 2, 7, 2, 32, 32},
    {256, 128, 128, 128, 2, 21, 21, 21, 21, 64, 64}, {256, 128, 128, 128, 2, 23, 16, 23, 16, 64, 64},
    {256, 128, 128, 128, 2, 18, 18, 18, 18, 64, 64}, {256, 128, 128, 128, 2, 17, 17, 17, 17, 64, 64},
    {128, 64, 64, 64, 2, 8, 8, 8, 8, 32, 32},        {256, 128, 128, 128, 2, 36, 36, 36, 36, 64, 64},
    {256, 128, 128, 128, 2, 20, 20, 20, 20, 64, 64}, {128, 64, 64, 64, 2, 0, 0, 0, 0, 32, 32},
    {64, 32, 32, 32, 2, 0, 0, 0, 0, 16, 16},         {128, 64, 64, 64, 2, 16, 9, 16, 9, 32, 32},
    {128, 64, 64, 64, 2, 12, 12, 12, 12, 32, 32},    {256, 128, 128, 128, 2, 18, 18, 18, 18, 64, 64},
    {256, 128, 256, 64, 2, 0, 0, 0, 0, 128, 56},
};
static_assert(sizeof(s_locationLayouts) / sizeof(s_locationLayouts[0]) == LOCATION_IMAGE_LAYOUTS);

constexpr uint32_t DXT3 = 17, DXT5 = 19, DXTL = 21, ARGB = 0;
// The row's position is the list number written as a literal in the rules below, so inserting or
// moving a row redirects them. Row 1 uses layout 2: 128x128 art holding 16 images of 32x32. One
// art file may serve two rows: 25 and 27 differ only in layout, 13 with a 128x128 image and 14
// with a 64x64 one.
constexpr LocationImageListRow s_locationLists[LOCATION_IMAGE_LISTS] = {
    {55410, false, DXT3, 1, 7},   {79517, false, DXT3, 2, 7},   {79518, false, DXTL, 2, 4},
    {164508, false, DXT3, 4, 7},  {164510, false, DXT5, 5, 7},  {164512, false, DXT3, 0, 7},
    {337393, false, DXT3, 1, 7},  {175139, false, DXT3, 0, 7},  {175141, true, DXTL, 0, 4},
    {175143, true, DXT3, 0, 7},   {175145, true, DXT3, 0, 7},   {175147, false, DXT3, 1, 7},
    {175149, false, DXT3, 3, 7},  {175151, false, DXT3, 1, 7},  {175153, false, DXT5, 6, 7},
    {175155, false, DXT5, 8, 7},  {175157, false, DXT5, 7, 7},  {175159, true, DXT5, 7, 4},
    {175161, true, DXT5, 7, 7},   {175163, true, DXT5, 7, 7},   {175165, true, DXT5, 7, 7},
    {175167, false, DXT5, 8, 7},  {175169, false, DXT5, 9, 7},  {175171, false, DXT5, 7, 7},
    {265592, true, DXTL, 12, 4},  {265594, true, DXT5, 13, 7},  {265596, false, DXT5, 13, 4},
    {265594, true, DXT5, 14, 7},  {265596, false, DXT5, 14, 4}, {229446, false, DXT5, 11, 7},
    {229448, false, DXT5, 12, 7}, {229452, true, DXT5, 12, 7},  {229454, true, DXT5, 12, 7},
    {229456, true, DXT5, 12, 7},  {229458, false, DXT5, 12, 7}, {205483, false, DXT5, 15, 7},
    {205485, false, DXT5, 16, 7}, {275558, false, DXT5, 10, 7}, {229462, false, DXT5, 11, 7},
    {229464, false, DXT5, 12, 7}, {229468, true, DXT5, 12, 7},  {229470, true, DXT5, 12, 7},
    {229472, true, DXT5, 12, 7},  {205487, false, DXT5, 15, 7}, {205489, false, DXT5, 16, 7},
    {329775, false, ARGB, 17, 7}, {329775, false, ARGB, 18, 7}, {329777, false, ARGB, 19, 7},
    {329776, false, ARGB, 20, 7}, {284001, false, DXT5, 22, 7}, {284003, false, DXT5, 21, 7},
    {284005, true, DXTL, 21, 4},  {284007, true, DXT5, 21, 7},  {284009, true, DXT5, 21, 7},
    {284011, true, DXT5, 21, 7},  {284013, false, DXT5, 21, 7}, {329779, false, ARGB, 19, 7},
    {329778, false, ARGB, 20, 7},
};
static_assert(sizeof(s_locationLists) / sizeof(s_locationLists[0]) == LOCATION_IMAGE_LISTS);

using Set = std::vector<ImageToken>;

// Image 0 is the resting picture and image 1 the hovered one, so the list must not be a
// single-image row: the icon asserts that the index is below the list's count.
ImageToken L(const LocationTagInput& in, uint32_t list) {
    return {IMAGE_TOKEN_TYPE_IMAGE_LIST, list, in.hover ? 1u : 0u, 0};
}
// The image is fixed by the caller and does not follow hover; a pulse of 1 makes the icon fade
// this child up and down.
ImageToken T(uint32_t list, uint32_t image, uint32_t pulse) {
    return {IMAGE_TOKEN_TYPE_IMAGE_LIST, list, image, pulse};
}
ImageToken P(const LocationTagInput& in) {
    return {IMAGE_TOKEN_TYPE_PLACEHOLDER, 0, in.hover ? 1u : 0u, 0};
}
// The faction plate: its tinted background, then the holder's emblem.
void F(const LocationTagInput& in, Set* set) {
    // A place without a controlling faction gets neither token, so its stack is just two shorter.
    if (in.faction == LOCATION_FACTION_NONE) return;
    const uint32_t h = in.hover ? 1 : 0;
    // LOCATION_IMAGE_LISTS is one past the last list and names none; the icon goes by the token
    // type here and must not index the tables with it.
    set->push_back({IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND, LOCATION_IMAGE_LISTS, h, 0});
    set->push_back({IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM, LOCATION_IMAGE_LISTS, h, 0});
}

// DefaultRule's first two branches handle exactly these two conditions, so the rules of worlds 2,
// 4 and 5 run only for a zoomed-in map without the state flag.
bool EitherStateBit(const LocationTagInput& in) {
    return in.zoomedOut || (in.flags & LOCATION_FLAG_STATE);
}

// The state flag outranks zoom, and zoom outranks the tag type. Note that h means party mode here,
// while in GmMapCtlLocationBuildImageSet it means hover.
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
        // Other kinds leave the set empty, so the icon has no image while zoomed out.
        default: return;
        }
        // The range is half open and the remainder gives a mission the same picture each time:
        // mission 23 of type 1 has lo 10 and hi 15, so 10 + 23 % 5 = 13. The highest result is 15,
        // the last of list 1's 16 images.
        const uint32_t d = lo + in.mission % (hi - lo);
        set->push_back(T(1, d, 0));
        // List 2 shares layout 2 with list 1, so d is a valid index there too and the pulsing
        // image lies exactly over the still one.
        if (GmMapCtlLocationIsPending(in)) set->push_back(T(2, d, 1));
        return;
    }
    switch (t) {
    case 1:
    case 12:
    case 15: set->push_back(L(in, 11)); break;
    case 2:
        // Without the party mode this kind pushes nothing, not even a placeholder.
        if (h) set->push_back(T(49, in.se ? 0 : 1, 0));
        break;
    case 4: set->push_back(L(in, 0)); break;
    case 10: set->push_back(L(in, 12)); break;
    case 11: set->push_back(L(in, 5)); break;
    case 13: set->push_back(L(in, 13)); break;
    case 19: set->push_back(L(in, 6)); break;
    // Image 1 stands for a set completion bit; the party mode switches both the list and the bit
    // that is read.
    case 17: set->push_back(T(h ? 56 : 47, (h ? in.sa : in.sc) ? 1 : 0, 0)); break;
    case 18: set->push_back(T(h ? 57 : 48, (h ? in.sa : in.sc) ? 1 : 0, 0)); break;
    case 5: {
        // The completion images go in before the base image, so the base is drawn over them. In
        // party mode, sa and sb together give 53, 52, 55; sb alone gives 53, 50 and, in world 0,
        // the pulsing 51.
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
    // The first, steps and pending lists are read only without the party mode; with it, lists 50
    // to 55 serve all three worlds. The plate setting applies in both.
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
    // Steps add up: in world 4 without the party mode, sc alone makes d 2 and gives lists 30, 31,
    // 32; sc and sd make it 3 and add 33.
    for (uint32_t k = 0; k < 3; ++k)
        if (d > k) set->push_back(T(h ? 52 + k : images.steps[k], 0, 0));
    if (GmMapCtlLocationIsPending(in)) set->push_back(T(h ? 51 : images.pending, 0, 1));
    // Pushed last, so it covers the steps and the pulse; 55 replaces 50 only at the full
    // completion of 3.
    if (h) set->push_back(L(in, d < 3 ? 50 : 55));
}

void World2Rule(const LocationTagInput& in, Set* set) {
    switch (in.tagType) {
    case 1:
    case 12:
    case 15: set->push_back(L(in, 21)); break;
    case 2:
    // Neither state condition holds here, so this lands in DefaultRule's switch over the tag type.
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

const LocationImageListRow& GmMapCtlLocationListRow(unsigned list) {
    if (list >= LOCATION_IMAGE_LISTS) ASSERT_TEXT("list < LOCATION_IMAGE_LISTS");
    return s_locationLists[list];
}

const LocationImageLayout& GmMapCtlLocationLayoutRow(unsigned layout) {
    if (layout >= LOCATION_IMAGE_LAYOUTS) ASSERT_TEXT("layout < LOCATION_IMAGE_LAYOUTS");
    return s_locationLayouts[layout];
}

unsigned GmMapCtlLocationImageCount(unsigned list) {
    const LocationImageListRow& row = GmMapCtlLocationListRow(list);
    // List 8 is a single image although its layout 0 counts 2, so the flag has to be asked first.
    return row.singleImage ? 1 : GmMapCtlLocationLayoutRow(row.layout).imageCount;
}

// The result runs from 0 to 3: the second bit alone gives 1, the first alone 2.
uint32_t GmMapCtlLocationCompletion(const LocationTagInput& in) {
    return in.partyMode ? 2 * in.sa + in.sb : 2 * in.sc + in.sd;
}

// World 0 asks only the first bit, the others need both clear: with sb alone in party mode, a type
// 5 place is still pending in world 0 but not in world 4.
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
    // Tested before the world, so neither world nor tag type affects these missions.
    if (in.flags & LOCATION_FLAG_SPECIAL) {
        if (in.mission == 374 || in.mission == 383) {
            // Only the upper image follows hover; the lower list holds a single image. Zooming out
            // swaps to the same art under a smaller layout.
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
