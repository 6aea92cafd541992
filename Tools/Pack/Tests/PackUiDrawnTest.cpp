// PackUiDrawnTest.cpp: the drawn interface art as the start-up files serve it: every file the compass, the
// windows' frames, the skill icons and the skill lists' option menus look up is served at a size the texture
// loader takes, and the drawn pictures show what they are for (a dial clear around its disc, the rose's north
// point and letters, a shading that leaves the view alone, a framed panel and a clear middle where the
// window's colour shows, a mark in each option menu icon).
#include "Tools/Pack/PackUiDrawn.h"
#include "Tools/Pack/PackStoreArt.h"
#include "Tools/Pack/PackRoadArt.h"
#include "Tools/Pack/PackUi.h"

#include "Base/Rtl/Mem.h"
#include "Engine/Gr/Img/ImgFile.h"
#include "Tools/Pack/PackSkill.h"
#include "Tools/Pack/Tests/PackUiTestFiles.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Ui/Game/Compass/CompassModel.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

bool PowerOfTwo(uint32_t n) {
    return n && !(n & (n - 1));
}

// The served file decoded as the texture loader's TGA reader takes it: ARGB 8888, rows top first; empty
// when it is no one-level TGA.
std::vector<uint32_t> DrawnTestDecode(const std::vector<uint8_t>& file, Coord2u* dims) {
    unsigned format = 0, levels = 0;
    if (!ImgTgaProbe(file.data(), (uint32_t)file.size(), &format, dims, &levels) || levels != 1) return {};
    void** pixels = ImgMemAlloc(GR_FORMAT_ARGB_8888, *dims, 1, nullptr);
    ImgTgaRead(file.data(), (uint32_t)file.size(), GR_FORMAT_ARGB_8888, *dims, 1, pixels, nullptr);
    const uint32_t* argb = (const uint32_t*)pixels[0];
    std::vector<uint32_t> result(argb, argb + (size_t)dims->x * dims->y);
    MemFree(pixels);
    return result;
}

struct Served {
    Coord2u dims = {};
    std::vector<uint32_t> argb;
    uint32_t At(unsigned x, unsigned y) const { return argb[(size_t)y * dims.x + x]; }
};

Served DrawnTestServed(uint32_t fileId) {
    Served served;
    const PackUiFile* file = PackUiTestFind(fileId);
    if (file) served.argb = DrawnTestDecode(file->bytes, &served.dims);
    return served;
}

} // namespace

// What the client looks up by file id, each served as art whose sides are powers of two (the loader refuses
// any other and the element shows blank).
TEST(PackUiDrawn, EveryFileTheCompassWindowsSkillBarAndCursorsLookUpIsServedAtPowerOfTwoSides) {
    struct LookUp {
        const char* what;
        uint32_t fileId;
    };
    std::vector<LookUp> lookUps = {
        {"rose dial", COMPASS_ROSE_ART[0]},  {"rose marks", COMPASS_ROSE_ART[1]},
        {"rose shade", COMPASS_ROSE_ART[2]}, {"window without title", 134710},
        {"sizeable window", 134711},         {"fixed window", 134712},
        {"window with a colour", 158484},    {"window sized in width", 293020},
        {"window sized in height", 293021},  {"title bar", 134731},
        {"weapon bar keys", 143032},         {"message box icons", 144535},
        {"skill list menu backgrounds", 293022}, {"skill list menu icons", 277156},
        {"skill list menu highlight", 152636},
        {"game view cursor over a foe", 293040}, {"game view cursor over an agent", 293041},
        {"title text banner", 164469},
        {"store logo", 134737},              {"store top bar", 200563},
        {"store overlay", 200556},
        {"button raised", 134702},           {"button pressed", 195338},
        {"button disabled", 134703},         {"button highlight", 134700},
        {"drop list", PACK_UI_DROP_ENABLED}, {"drop list open", PACK_UI_DROP_OPEN},
        {"drop list disabled", PACK_UI_DROP_DISABLED},
        {"chat button", PACK_UI_CHAT_BUTTON},
    };
    std::vector<uint32_t> skills;
    for (uint32_t skill = CONST_SKILL_FIXTURE_FIRST; skill <= CONST_SKILL_FIXTURE_LAST; ++skill)
        skills.push_back(skill);
    skills.push_back(PACK_SKILL_MISSION);
    skills.push_back(PACK_SKILL_SPELL);
    for (uint32_t skill : skills) {
        const uint32_t icon = PackSkillIconFile(skill);
        EXPECT_NE(icon, 0u) << "skill " << skill << " has no icon";
        lookUps.push_back({"skill icon", icon});
    }
    for (const LookUp& lookUp : lookUps) {
        SCOPED_TRACE(std::string(lookUp.what) + " " + std::to_string(lookUp.fileId));
        const PackUiFile* file = PackUiTestFind(lookUp.fileId);
        ASSERT_NE(file, nullptr);
        Coord2u dims = {};
        unsigned format = 0, levels = 0;
        const bool tga =
            ImgTgaProbe(file->bytes.data(), (uint32_t)file->bytes.size(), &format, &dims, &levels);
        const bool atex =
            ImgAtexProbe(file->bytes.data(), (uint32_t)file->bytes.size(), &format, &dims, &levels);
        ASSERT_TRUE(tga || atex);
        EXPECT_TRUE(PowerOfTwo(dims.x) && PowerOfTwo(dims.y)) << dims.x << " x " << dims.y;
    }
}

// A drop list tells its state by its border and arrow, and its arrow stays in the right third, which the
// nine-slice keeps at the list's right end; the field left of it is plain.
TEST(PackUiDrawn, TheDropListsArrowSitsInTheRightThirdInItsStatesColour) {
    const Served enabled = DrawnTestServed(PACK_UI_DROP_ENABLED), open = DrawnTestServed(PACK_UI_DROP_OPEN),
                 disabled = DrawnTestServed(PACK_UI_DROP_DISABLED);
    for (const Served* body : {&enabled, &open, &disabled}) {
        ASSERT_EQ(body->dims.x, 128u);
        ASSERT_EQ(body->dims.y, 32u);
        EXPECT_NE(body->At(107, 14), body->At(60, 14)) << "the arrow";
        EXPECT_EQ(body->At(20, 14), body->At(60, 14)) << "the plain field";
    }
    EXPECT_NE(enabled.At(107, 14), disabled.At(107, 14));
    EXPECT_NE(enabled.At(0, 0), open.At(0, 0)) << "the open list's border";
}

// The skill rows of the table image name the icons, so the bar's look-up finds them.
TEST(PackUiDrawn, TheFixtureSkillRowsNameTheirIcons) {
    EXPECT_EQ(PackSkillIconFile(CONST_SKILL_FIXTURE_FIRST), PACK_SKILL_ICON_FIRST);
    EXPECT_EQ(PackSkillIconFile(PACK_SKILL_SPELL), PACK_SKILL_ICON_FIRST + PACK_SKILL_ICONS - 1);
    EXPECT_EQ(PackSkillIconFile(1), 0u); // not a fixture skill
}

TEST(PackUiDrawn, TheRoseIsADialWithItsNorthPointAndLettersAndAShadeThatLeavesTheViewAlone) {
    const unsigned side = PACK_UI_ROSE_SIDE, c = side / 2;
    const Served dial = DrawnTestServed(PACK_UI_ROSE_DIAL), marks = DrawnTestServed(PACK_UI_ROSE_MARKS),
                 shade = DrawnTestServed(PACK_UI_ROSE_SHADE);
    for (const Served* art : {&dial, &marks, &shade}) {
        ASSERT_EQ(art->argb.size(), (size_t)side * side);
        EXPECT_EQ(art->dims.x, side);
        EXPECT_EQ(art->dims.y, side);
    }
    // The dial: opaque on its disc, clear in the corners outside it.
    EXPECT_EQ(dial.At(c, c) >> 24, 0xFFu);
    EXPECT_EQ(dial.At(0, 0) >> 24, 0u);
    EXPECT_EQ(dial.At(side - 1, side - 1) >> 24, 0u);
    // The rose: north (the top) red, south dark, clear between the points so the dial shows.
    const uint32_t north = marks.At(c, c - 20), south = marks.At(c, c + 20);
    EXPECT_EQ(north >> 24, 0xFFu);
    EXPECT_GT(north >> 16 & 0xFF, 0x80u);
    EXPECT_LT(north >> 8 & 0xFF, 0x40u);
    EXPECT_EQ(south >> 24, 0xFFu);
    EXPECT_LT(south >> 16 & 0xFF, 0x80u);
    EXPECT_EQ(marks.At(c + 20, c + 20) >> 24, 0u);
    // A letter at each edge: opaque texels in the band around each mark's place.
    struct Mark {
        const char* letter;
        unsigned x, y;
    };
    const Mark letters[] = {{"N", c, c - 50}, {"S", c, c + 50}, {"E", c + 50, c}, {"W", c - 50, c}};
    for (const Mark& mark : letters) {
        unsigned inked = 0;
        for (unsigned y = mark.y - 7; y <= mark.y + 7; ++y)
            for (unsigned x = mark.x - 5; x <= mark.x + 5; ++x) inked += (marks.At(x, y) >> 24) == 0xFF;
        EXPECT_GT(inked, 15u) << mark.letter;
    }
    // The shade: mid grey (what twice the multiply leaves alone) outside the dial, no darker on it.
    EXPECT_EQ(shade.At(0, 0) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(shade.At(side - 1, 0) & 0xFFFFFF, 0x808080u);
    EXPECT_GE(shade.At(c, 4) & 0xFF, 0x80u);
}

TEST(PackUiDrawn, AWindowFrameIsAPanelInsideABorderAndTheColouredBodyLeavesItsMiddleClear) {
    struct FrameCase {
        uint32_t fileId;
        unsigned width, height;
        uint32_t middle; // ARGB in the middle
    };
    const FrameCase cases[] = {
        {PACK_UI_DLG_PLAIN, 128, 128, PACK_UI_DLG_FILL_ARGB},
        {PACK_UI_DLG_SIZED, 128, 128, PACK_UI_DLG_FILL_ARGB},
        {PACK_UI_DLG_FIXED, 128, 128, PACK_UI_DLG_FILL_ARGB},
        {PACK_UI_DLG_WIDE, 128, 128, PACK_UI_DLG_FILL_ARGB},
        {PACK_UI_DLG_TALL, 128, 128, PACK_UI_DLG_FILL_ARGB},
        {PACK_UI_DLG_COLOURED, 128, 128, 0},
        {PACK_UI_DLG_TITLE, 128, 32, PACK_UI_DLG_TITLE_ARGB},
    };
    for (const FrameCase& frame : cases) {
        SCOPED_TRACE(frame.fileId);
        const Served art = DrawnTestServed(frame.fileId);
        ASSERT_EQ(art.argb.size(), (size_t)frame.width * frame.height);
        EXPECT_EQ(art.At(frame.width / 2, frame.height / 2), frame.middle);
        // The border on all four sides, inside the cut corner.
        for (const auto& [x, y] : {std::pair<unsigned, unsigned>{1, frame.height / 2},
                                   {frame.width - 2, frame.height / 2},
                                   {frame.width / 2, 1},
                                   {frame.width / 2, frame.height - 2}})
            EXPECT_EQ(art.At(x, y), PACK_UI_DLG_BORDER_ARGB) << x << ", " << y;
        EXPECT_EQ(art.At(0, 0) >> 24, 0u);
    }
}

TEST(PackUiDrawn, TheMessageBoxIconsAreThreeDiscsWithAMarkEach) {
    const unsigned side = PACK_UI_DLG_ICON_SIDE;
    const Served icons = DrawnTestServed(PACK_UI_DLG_ICONS);
    ASSERT_EQ(icons.argb.size(), (size_t)side * 4 * side);
    for (unsigned icon = 0; icon < PACK_UI_DLG_ICON_COUNT; ++icon) {
        SCOPED_TRACE(icon);
        const unsigned left = icon * side;
        EXPECT_EQ(icons.At(left, 0) >> 24, 0u); // clear around the disc
        EXPECT_EQ(icons.At(left + 6, side / 2), PACK_UI_DLG_ICON_ARGB[icon]);
        unsigned white = 0;
        for (unsigned y = 0; y < side; ++y)
            for (unsigned x = left; x < left + side; ++x) white += icons.At(x, y) == 0xFFFFFFFF;
        EXPECT_GT(white, 50u); // the mark
    }
    EXPECT_EQ(icons.At(side * 3 + side / 2, side / 2) >> 24, 0u); // the fourth cell stays clear
}

// Each of the 36 option menu icons shows a mark in its own cell: light for the normal look, gold for the
// pressed look after it, grey for the two disabled images; the three button bodies differ.
TEST(PackUiDrawn, EveryOptionMenuIconHasItsMarkAndTheBodiesDiffer) {
    const Served icons = DrawnTestServed(PACK_UI_SKL_MENU_ICONS);
    ASSERT_EQ(icons.argb.size(), 256u * 128u);
    const unsigned cell = PACK_UI_SKL_MENU_CELL;
    for (unsigned image = 0; image < PACK_UI_SKL_MENU_ICON_COUNT; ++image) {
        SCOPED_TRACE(image);
        const bool disabled = image == 6 || image == 11;
        // The pressed look is the image after a normal one: the normal images are the even ones below 6, the
        // odd ones from 7 to 10, and the even ones from 12 on.
        const bool normal = image < 6 ? image % 2 == 0 : image < 11 ? image % 2 == 1 : image % 2 == 0;
        const uint32_t expected = disabled ? PACK_UI_SKL_MENU_DISABLED_ARGB
                                  : normal ? PACK_UI_SKL_MENU_MARK_ARGB
                                           : PACK_UI_SKL_MENU_PRESSED_ARGB;
        unsigned marked = 0, other = 0;
        for (unsigned y = 0; y < cell; ++y)
            for (unsigned x = 0; x < cell; ++x) {
                const uint32_t texel = icons.At((image % 10) * cell + x, (image / 10) * cell + y);
                if (texel == expected) ++marked;
                else if (texel >> 24) ++other;
            }
        EXPECT_GE(marked, 27u) << "at least three glyph pixels of 3 x 3";
        EXPECT_EQ(other, 0u);
    }
    const Served bodies = DrawnTestServed(PACK_UI_SKL_MENU_BACKGROUNDS);
    ASSERT_EQ(bodies.argb.size(), 64u * 64u);
    const uint32_t disabled = bodies.At(12, 12), raised = bodies.At(36, 12), pressed = bodies.At(12, 36);
    for (uint32_t body : {disabled, raised, pressed}) EXPECT_EQ(body >> 24, 0xFFu);
    EXPECT_NE(disabled, raised);
    EXPECT_NE(raised, pressed);
    EXPECT_NE(disabled, pressed);
}

// The store's plaque is a dark panel inside a gold border with clear corners, its top bar ends in a gold line,
// and the shade over its backdrop deepens from the top down.
TEST(PackUiDrawn, TheStoresLogoIsAPlaqueItsBarEndsInGoldAndItsShadeDeepensDownward) {
    const Served logo = DrawnTestServed(PACK_STORE_LOGO), bar = DrawnTestServed(PACK_STORE_TOP_BAR),
                 shade = DrawnTestServed(PACK_STORE_OVERLAY);
    ASSERT_EQ(logo.argb.size(), (size_t)PACK_STORE_LOGO_WIDTH * PACK_STORE_LOGO_HEIGHT);
    ASSERT_EQ(bar.argb.size(), (size_t)PACK_STORE_TOP_BAR_WIDTH * PACK_STORE_TOP_BAR_HEIGHT);
    ASSERT_EQ(shade.argb.size(), (size_t)PACK_STORE_OVERLAY_WIDTH * PACK_STORE_OVERLAY_HEIGHT);
    const unsigned w = PACK_STORE_LOGO_WIDTH, h = PACK_STORE_LOGO_HEIGHT;
    EXPECT_EQ(logo.At(w / 2, h / 2), PACK_STORE_LOGO_FILL_ARGB);
    for (const auto& [x, y] : {std::pair<unsigned, unsigned>{4, h / 2}, {w - 5, h / 2}, {w / 2, 4}, {w / 2, h - 5}})
        EXPECT_EQ(logo.At(x, y), PACK_STORE_LOGO_BORDER_ARGB) << x << ", " << y;
    for (const auto& [x, y] : {std::pair<unsigned, unsigned>{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
        EXPECT_EQ(logo.At(x, y) >> 24, 0u) << x << ", " << y;
    EXPECT_EQ(bar.At(100, PACK_STORE_TOP_BAR_HEIGHT - 1), PACK_STORE_LOGO_BORDER_ARGB);
    EXPECT_NE(bar.At(100, 0), PACK_STORE_LOGO_BORDER_ARGB);
    EXPECT_EQ(shade.At(0, 0) >> 24, PACK_STORE_OVERLAY_TOP_ALPHA);
    EXPECT_EQ(shade.At(0, PACK_STORE_OVERLAY_HEIGHT - 1) >> 24, PACK_STORE_OVERLAY_BOTTOM_ALPHA);
    for (unsigned y = 1; y < PACK_STORE_OVERLAY_HEIGHT; ++y)
        ASSERT_GE(shade.At(0, y) >> 24, shade.At(0, y - 1) >> 24) << "row " << y;
    EXPECT_EQ(shade.At(0, 128) & 0xFFFFFF, PACK_STORE_OVERLAY_RGB);
}

// The creation's step bar lays its step images side by side: each a ring on clear ground, so the steps read as
// apart (solid images ran together into one box); the done mark is a dot alone, which shows inside the ring.
TEST(PackUiDrawn, TheStepBarsImagesAreRingsOnClearGroundAndTheDoneMarkADot) {
    const unsigned side = PACK_UI_CR_STEP_SIDE, middle = side / 2;
    const Served marks = DrawnTestServed(PACK_UI_CR_STEP_MARKS);
    ASSERT_EQ(marks.argb.size(), (size_t)side * side * 4);
    for (unsigned image = 0; image < 4; ++image) {
        SCOPED_TRACE(image);
        const unsigned x0 = (image % 2) * side, y0 = (image / 2) * side;
        for (unsigned y = y0; y < y0 + side; ++y) {
            EXPECT_EQ(marks.At(x0, y) >> 24, 0u);
            EXPECT_EQ(marks.At(x0 + side - 1, y) >> 24, 0u);
        }
        const bool done = image == 1;
        EXPECT_EQ(marks.At(x0 + middle, y0 + middle), done ? PACK_UI_CR_STEP_DONE_ARGB : 0u);
        EXPECT_EQ(marks.At(x0 + middle + 8, y0 + middle), done ? 0u : PACK_UI_CR_STEP_RING_ARGB);
    }
    const Served band = DrawnTestServed(PACK_UI_CR_STEP_BAND);
    ASSERT_EQ(band.argb.size(), 64u * 32u);
    EXPECT_EQ(band.At(32, 16), PACK_UI_DLG_TITLE_ARGB);
    EXPECT_EQ(band.At(32, 1), PACK_UI_DLG_BORDER_ARGB);
}

// The road's art: each file served at the size its table gives (powers of two, which the loader needs; the
// cursors at the 32 x 32 the cursor loader takes), each cell showing something, and the art laid over a
// caption or a picture (a border) clear in the middle of its cells so that what lies under it shows.
TEST(PackUiDrawn, EveryRoadFileIsServedAtItsSizeAndABorderLeavesItsCellsMiddleClear) {
    for (const PackRoadArtDesc& desc : PackRoadArtDescs()) {
        SCOPED_TRACE(desc.fileId);
        const Served art = DrawnTestServed(desc.fileId);
        ASSERT_EQ(art.argb.size(), (size_t)desc.width * desc.height);
        EXPECT_TRUE(PowerOfTwo(art.dims.x) && PowerOfTwo(art.dims.y)) << art.dims.x << " x " << art.dims.y;
        const unsigned cellWidth = desc.cellWidth ? desc.cellWidth : desc.width;
        const unsigned cellHeight = desc.cellHeight ? desc.cellHeight : desc.height;
        unsigned opaque = 0;
        for (unsigned y = 0; y < cellHeight; ++y)
            for (unsigned x = 0; x < cellWidth; ++x) opaque += (art.At(x, y) >> 24) != 0;
        EXPECT_GT(opaque, 0u) << "the first cell is blank";
        if (desc.look == PackRoadLook::Border)
            EXPECT_EQ(art.At(cellWidth / 2, cellHeight / 2) >> 24, 0u) << "the border covers its middle";
    }
    for (uint32_t cursor : {PACK_ROAD_CURSOR_ARROW, PACK_ROAD_CURSOR_HAND}) {
        const Served art = DrawnTestServed(cursor);
        EXPECT_EQ(art.dims.x, 32u);
        EXPECT_EQ(art.dims.y, 32u);
    }
}

// The figures' reflected sky is a cube file of six faces, its sky face lighter than its ground face.
TEST(PackUiDrawn, TheEnvironmentCubeHasSixFacesSkyOverGround) {
    const PackUiFile* file = PackUiTestFind(PACK_ROAD_ENVIRONMENT_CUBE);
    ASSERT_NE(file, nullptr);
    unsigned format = 0, levels = 0, kind = 0;
    Coord2u dims = {};
    ASSERT_TRUE(ImgDdsProbe(file->bytes.data(), (uint32_t)file->bytes.size(), &format, &dims, &levels, &kind));
    EXPECT_EQ(kind, (unsigned)IMG_DDS_KIND_CUBE);
    EXPECT_EQ(dims.x, PACK_ROAD_CUBE_SIDE);
    EXPECT_EQ(levels, 1u);
    const size_t faceBytes = (size_t)PACK_ROAD_CUBE_SIDE * PACK_ROAD_CUBE_SIDE * 4;
    ASSERT_EQ(file->bytes.size(), 128 + 6 * faceBytes);
    const auto green = [&](unsigned face) { return file->bytes[128 + face * faceBytes + 1]; };
    EXPECT_GT(green(2), green(3));
}
