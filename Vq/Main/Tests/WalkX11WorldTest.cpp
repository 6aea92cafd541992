// WalkX11WorldTest.cpp: the comparison of the world on the display with its headless picture: a scene and
// its copies with what a window and a pbuffer may differ in pass; copies garbled as a broken view shows
// (a squashed strip at the top, a stray piece in the lower-left quarter, black and lilac bands) fail.
#include "Vq/Main/Tests/WalkX11World.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t SCENE_WIDTH = 1600, SCENE_HEIGHT = 1000, SCENE_HORIZON = 300;
constexpr uint32_t LILAC = 0xC8A2C8;

// A world from a camera: a sky that pales toward the horizon, a row of trees, and grass with patches of
// earth.
GlXwdPicture Scene(int skyDrift = 0) {
    GlXwdPicture picture;
    picture.width = SCENE_WIDTH;
    picture.height = SCENE_HEIGHT;
    picture.pixels.resize((size_t)SCENE_WIDTH * SCENE_HEIGHT);
    for (uint32_t y = 0; y < SCENE_HEIGHT; ++y)
        for (uint32_t x = 0; x < SCENE_WIDTH; ++x) {
            uint32_t colour;
            if (y < SCENE_HORIZON - 80) {
                const uint32_t pale = (y + skyDrift) * 80 / SCENE_HORIZON;
                colour = (120 + pale) << 16 | (150 + pale) << 8 | (200 + pale / 2);
            } else if (y < SCENE_HORIZON) {
                colour = (x / 60 + y / 40) % 3 ? 0x208A30 : 0x6A3A18;
            } else {
                const uint32_t cell = (x / 24) * 7919u ^ (y / 24) * 104729u;
                colour = (cell * 2654435761u >> 28) % 5 ? 0x4A8A30 : 0x8A4A2A;
            }
            picture.pixels[(size_t)y * SCENE_WIDTH + x] = colour;
        }
    return picture;
}

void Fill(GlXwdPicture* picture, int x0, int y0, int x1, int y1, uint32_t colour) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) picture->pixels[(size_t)y * picture->width + x] = colour;
}

// The whole scene squashed into the rows from the top to height, as a view drawn into the wrong viewport.
GlXwdPicture SquashedStrip(GlXwdPicture picture, int height) {
    const GlXwdPicture whole = picture;
    for (int y = 0; y < height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x)
            picture.pixels[(size_t)y * picture.width + x] = whole.At(x, (uint32_t)y * whole.height / height);
    return picture;
}

// A piece of another part of the scene (its top-left corner) in the rectangle, as a stale buffer shows.
GlXwdPicture StrayPiece(GlXwdPicture picture, int x0, int y0, int x1, int y1) {
    const GlXwdPicture whole = picture;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            picture.pixels[(size_t)y * picture.width + x] = whole.At(x - x0, y - y0);
    return picture;
}

GlXwdPicture Band(GlXwdPicture picture, int y0, int y1, uint32_t colour) {
    Fill(&picture, 0, y0, (int)picture.width, y1, colour);
    return picture;
}

GlXwdPicture Lighter(GlXwdPicture picture, int by) {
    for (uint32_t& p : picture.pixels) {
        uint32_t lit = 0;
        for (int shift : {0, 8, 16}) lit |= (uint32_t)std::min(255, (int)(p >> shift & 0xFF) + by) << shift;
        p = lit;
    }
    return picture;
}

GlXwdPicture Shifted(const GlXwdPicture& picture, int dx, int dy) {
    GlXwdPicture shifted = picture;
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x) {
            const uint32_t from = picture.At(x + dx, y + dy);
            shifted.pixels[(size_t)y * picture.width + x] = from == ~0u ? picture.At(x, y) : from;
        }
    return shifted;
}

TEST(WalkWorld, TheSameWorldMatchesAndAGarbledViewDoesNot) {
    const GlXwdPicture drawn = Scene();
    // The HUD's windows, as the walk finds them in the frame tree: the skill bar, the chat, the compass.
    const std::vector<WalkRect> hud = {{592, 812, 1008, 996}, {20, 640, 420, 880}, {1380, 20, 1580, 240}};
    GlXwdPicture agent = drawn, underHud = drawn;
    Fill(&agent, 774, 330, 826, 600, 0xFFFFFF); // the character, drawn only on the display
    Fill(&underHud, 592, 812, 1008, 996, LILAC);
    Fill(&underHud, 20, 640, 420, 880, 0);
    const struct {
        const char* what;
        GlXwdPicture shown;
        bool matches;
    } CASES[] = {
        {"the same picture", drawn, true},
        {"a brighter light", Lighter(drawn, 20), true},
        {"the sky drifted", Scene(12), true},
        {"the camera a pixel off", Shifted(drawn, 1, 1), true},
        {"the character stands in the middle", agent, true},
        {"the HUD's windows drawn over the world", underHud, true},
        {"a squashed strip at the top", SquashedStrip(drawn, 160), false},
        {"a stray piece in the lower-left quarter", StrayPiece(drawn, 80, 560, 420, 900), false},
        {"a black band", Band(drawn, 420, 470, 0), false},
        {"a lilac band", Band(drawn, 820, 860, LILAC), false},
        {"all of them",
         Band(Band(StrayPiece(SquashedStrip(drawn, 160), 80, 560, 420, 900), 420, 470, 0), 820, 860, LILAC),
         false},
    };
    for (const auto& entry : CASES) {
        const std::string mismatch = WalkWorldMismatch(WalkCompareWorld(entry.shown, drawn, hud));
        EXPECT_EQ(mismatch.empty(), entry.matches) << entry.what << ": " << mismatch;
    }
}

TEST(WalkWorld, PicturesOfTwoSizesOrAllHudDoNotMatch) {
    const GlXwdPicture drawn = Scene();
    GlXwdPicture smaller = drawn;
    smaller.height = SCENE_HEIGHT / 2;
    smaller.pixels.resize((size_t)smaller.width * smaller.height);
    EXPECT_FALSE(WalkWorldMismatch(WalkCompareWorld(smaller, drawn, {})).empty());
    EXPECT_FALSE(
        WalkWorldMismatch(WalkCompareWorld(drawn, drawn, {{0, 0, (int)SCENE_WIDTH, (int)SCENE_HEIGHT}}))
            .empty());
}

TEST(WalkWorld, TheHudIsTheViewsWindowsNotItsFullScreenLayers) {
    WalkTree tree;
    ASSERT_TRUE(WalkParseTree("frames 1 1600 1000\n"
                              "1\t0\t0\t0\t0\t1\t1.00\t0\t0\t1600\t1000\t0\t0\t1600\t1000\n"
                              "2\t1\t1\t6\t0\t1\t1.00\t0\t0\t1600\t1000\t0\t0\t1600\t1000\n"
                              "3\t2\t2\t104\t0\t1\t1.00\t0\t0\t1600\t1000\t0\t0\t1600\t1000\n"
                              "4\t3\t3\t14\t0\t1\t1.00\t1380\t20\t1580\t240\t1380\t20\t1580\t240\n"
                              "5\t2\t2\t113\t0\t1\t1.00\t592\t932\t1008\t1100\t592\t932\t1008\t1000\n"
                              "6\t2\t2\t13\t0\t0\t1.00\t20\t640\t420\t880\t20\t640\t420\t880\n",
                              &tree));
    const std::vector<WalkRect> rects = WalkHudRects(tree, tree.frames[1]);
    ASSERT_EQ(rects.size(), 2u) << "the compass and the skill bar, not the layer nor the hidden chat";
    EXPECT_EQ(rects[0].x0, 1380);
    EXPECT_EQ(rects[1].y1, 1000) << "the part the screen shows";
}

} // namespace
