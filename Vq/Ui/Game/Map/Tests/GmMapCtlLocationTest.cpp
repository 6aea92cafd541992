// GmMapCtlLocationTest.cpp: a location tag's image set as a table of missions, worlds, kinds, completion
// bits and zoom states: the zoomed-out image picked by the mission id with its pulse, the kind-5 completion
// images, the steps of world 2 with the faction plate, the special missions and the placeholders.
#include "Vq/Ui/Game/Map/GmMapCtlLocation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Set = std::vector<ImageToken>;

constexpr ImageToken T(uint32_t list, uint32_t image, uint32_t pulse = 0) {
    return {IMAGE_TOKEN_TYPE_IMAGE_LIST, list, image, pulse};
}
constexpr ImageToken P = {IMAGE_TOKEN_TYPE_PLACEHOLDER, 0, 0, 0};
constexpr ImageToken FB = {IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND, 58, 0, 0};
constexpr ImageToken FE = {IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM, 58, 0, 0};

struct TagCase {
    const char* name;
    LocationTagInput in;
    Set set;
};

LocationTagInput M(uint32_t mission, uint32_t world, uint32_t t) {
    LocationTagInput in = {};
    in.mission = mission;
    in.world = world;
    in.tagType = t;
    in.faction = LOCATION_FACTION_NONE;
    return in;
}
LocationTagInput Out(LocationTagInput in) {
    in.zoomedOut = true;
    return in;
}
LocationTagInput With(LocationTagInput in, bool h, bool sa, bool sb, bool sc, bool sd, bool se = false) {
    in.partyMode = h;
    in.sa = sa, in.sb = sb, in.sc = sc, in.sd = sd, in.se = se;
    return in;
}
LocationTagInput Faction(LocationTagInput in, uint32_t faction) {
    in.faction = faction;
    return in;
}
LocationTagInput Flags(LocationTagInput in, uint32_t flags) {
    in.flags = flags;
    return in;
}

TEST(GmMapCtlLocation, ImageSets) {
    const TagCase cases[] = {
        // Zoomed out the image is lo + mission mod the range; an unfinished kind-5 mission pulses.
        {"zoomed out, kind 5, not done", Out(M(23, 0, 5)), {T(1, 3), T(2, 3, 1)}},
        {"zoomed out, kind 1", Out(M(23, 0, 1)), {T(1, 13)}},
        {"zoomed out, kind 5 done", Out(With(M(23, 0, 5), false, 0, 0, 1, 0)), {T(1, 3)}},
        {"zoomed out, kind 4", Out(M(99, 0, 4)), {T(1, 15)}},
        {"zoomed out, kind 13", Out(M(7, 1, 13)), {T(1, 7)}},
        {"zoomed out, kind without image", Out(M(7, 0, 11)), {}},
        // Zoomed in, kind 5: the bonus sets without the party mode, the plain ones with it.
        {"kind 5 in Sd only", With(M(23, 0, 5), false, 0, 0, 0, 1), {T(10, 0), T(7, 0), T(8, 0, 1)}},
        {"kind 5 in Sc and Sd", With(M(23, 0, 5), false, 0, 0, 1, 1), {T(10, 0), T(9, 0), T(7, 0)}},
        {"kind 5, party mode, Sa and Sb", With(M(23, 0, 5), true, 1, 1, 0, 0), {T(53, 0), T(52, 0), T(55, 0)}},
        {"kind 5, party mode, nothing", With(M(23, 0, 5), true, 0, 0, 1, 1), {T(50, 0), T(51, 0, 1)}},
        {"kind 5 in world 1 never pulses", M(23, 1, 5), {T(7, 0)}},
        {"kind 2 without party mode", M(3, 0, 2), {}},
        {"kind 2, party mode, not in Se", With(M(3, 0, 2), true, 0, 0, 0, 0, false), {T(49, 1)}},
        {"kind 17, party mode, in Sa", With(M(3, 0, 17), true, 1, 0, 0, 0), {T(56, 1)}},
        {"kind 18 in Sc", With(M(3, 3, 18), false, 0, 0, 1, 0), {T(48, 1)}},
        {"unknown kind", M(3, 0, 21), {P}},
        {"state flag, zoomed in", Flags(M(3, 0, 5), 0x10000), {T(3, 0)}},
        {"state flag, zoomed out", Out(Flags(M(3, 2, 5), 0x10000)), {T(4, 0)}},
        // World 2: the completion steps, the faction plate when a faction holds the place.
        {"world 2, three steps", Faction(With(M(40, 2, 5), false, 0, 0, 1, 1), 0),
         {T(16, 0), FB, FE, T(18, 0), T(19, 0), T(20, 0)}},
        {"world 2, none done, no faction", M(40, 2, 6), {T(16, 0), T(17, 0, 1)}},
        {"world 2, party mode, one step", With(M(40, 2, 5), true, 0, 1, 0, 0), {T(52, 0), T(50, 0)}},
        {"world 2, kind 10 held", Faction(M(40, 2, 10), 1), {T(22, 0), FB, FE}},
        {"world 2 zoomed out: the default rule", Out(M(40, 2, 5)), {T(1, 0), T(2, 0, 1)}},
        {"world 4, two steps", With(M(41, 4, 5), false, 0, 0, 1, 0), {T(30, 0), T(31, 0), T(32, 0)}},
        {"world 4, not done", M(41, 4, 5), {T(30, 0), T(24, 0, 1)}},
        {"world 5, kind 8", M(41, 5, 8), {T(37, 0)}},
        {"world 5, party mode, done", With(M(41, 5, 5), true, 1, 1, 0, 0), {T(52, 0), T(53, 0), T(54, 0), T(55, 0)}},
        {"world 6", M(41, 6, 5), {P}},
        {"world far out of range", M(41, 0xFFFFFFFF, 5), {P}},
        // Special places.
        {"special 374 zoomed in", Flags(M(374, 0, 5), 0x8000000), {T(25, 0), T(26, 0)}},
        {"special 383 zoomed out", Out(Flags(M(383, 0, 5), 0x8000000)), {T(27, 0), T(28, 0)}},
        {"special 757", Flags(M(757, 2, 5), 0x8000000), {T(45, 0)}},
        {"special other", Flags(M(12, 2, 5), 0x8000000), {P}},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.name);
        Set set = {T(99, 99)}; // replaced, not appended to
        GmMapCtlLocationBuildImageSet(c.in, &set);
        EXPECT_EQ(set, c.set);
        // Every image named lies in its list, and the hovered set names the same lists.
        LocationTagInput hovered = c.in;
        hovered.hover = true;
        for (const LocationTagInput& in : {c.in, hovered}) {
            GmMapCtlLocationBuildImageSet(in, &set);
            for (const ImageToken& t : set)
                if (t.imageTokenType == IMAGE_TOKEN_TYPE_IMAGE_LIST)
                    EXPECT_LT(t.imageIndex, GmMapCtlLocationImageCount(t.imageListIndex)) << t.imageListIndex;
        }
    }
}

TEST(GmMapCtlLocation, ListTable) {
    struct Row {
        unsigned list, count, imageWidth, anchorY;
    };
    const Row rows[] = {
        {1, 16, 32, 2},  // the zoomed-out images: 16 cells of 32 x 32
        {8, 1, 128, 64}, // a single-image row takes one image of its layout's size
        {49, 2, 256, 56},
        {57, 2, 64, 32},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.list);
        EXPECT_EQ(GmMapCtlLocationImageCount(r.list), r.count);
        const LocationImageLayout& layout = GmMapCtlLocationLayoutRow(GmMapCtlLocationListRow(r.list).layout);
        EXPECT_EQ(layout.imageWidth, r.imageWidth);
        EXPECT_EQ(layout.anchorY, r.anchorY);
    }
}

TEST(GmMapCtlLocation, HoverPicksTheSecondImage) {
    LocationTagInput in = M(3, 0, 10);
    in.hover = true;
    Set set;
    GmMapCtlLocationBuildImageSet(in, &set);
    EXPECT_EQ(set, (Set{T(12, 1)}));
    in.tagType = 30;
    GmMapCtlLocationBuildImageSet(in, &set);
    EXPECT_EQ(set, (Set{{IMAGE_TOKEN_TYPE_PLACEHOLDER, 0, 1, 0}}));
    in = Flags(M(374, 0, 5), 0x8000000);
    in.hover = true;
    GmMapCtlLocationBuildImageSet(in, &set);
    EXPECT_EQ(set, (Set{T(25, 0), T(26, 1)})) << "only the second image follows the hover";
}

} // namespace
