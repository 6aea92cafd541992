// BkTurnerTest.cpp: the page turner played with mouse events at given times: clicks and drags that turn or
// cancel with their sounds, the last page and page 0, automatic turns over several sheets from the contents,
// and the fold geometry of a moving sheet.
#include "Vq/Ui/Game/Book/BkBook.h"

#include "Vq/Ui/Game/Book/Tests/BkTestWorld.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class BkTurnerTest : public ::testing::Test {
protected:
    // A turner at rest on page of a book of count pages, as opening a book and jumping leaves it.
    static BkTurner At(uint32_t page, uint32_t count) {
        BkTurner turner;
        turner.pageCount = count;
        BkTurnerGoto(&turner, page, true);
        return turner;
    }
    // Steps of 16 ms until nothing moves (bounded), noting each sheet that starts moving.
    std::vector<int32_t> Settle(BkTurner* t) {
        std::vector<int32_t> sheets;
        for (int i = 0; i < 2000; ++i) {
            const int32_t before = t->pageInMotion;
            BkTurnerUpdate(t, 0.016f);
            if (t->pageInMotion != before && t->pageInMotion != -1) sheets.push_back(t->pageInMotion);
            if (t->position == t->target && t->pageFront == t->pageTarget) break;
        }
        return sheets;
    }

    BkTestWorld m_world;
    BkTestWorldScope m_scope{&m_world};
};

// One press and release: where, when, and what follows.
struct BkGesture {
    const char* what;
    uint32_t page, count;
    float pressX, pressY;
    float moveX; // < 0: no move
    float releaseX, releaseY;
    uint32_t heldMs;
    uint32_t restsOn; // the page at rest after it settled
    std::vector<uint32_t> sounds;
};

TEST_F(BkTurnerTest, ClicksAndDragsTurnOrCancel) {
    const BkGesture cases[] = {
        {"click on the bottom right corner of page 0", 0, 3, 480, 420, -1, 480, 420, 100, 1, {BK_SOUND_TURN}},
        {"the same click on the last page", 2, 3, 480, 420, -1, 480, 420, 100, 2, {}},
        {"a backward corner on page 0", 0, 3, 10, 420, -1, 10, 420, 100, 0, {}},
        {"right half released at 340", 0, 3, 300, 200, 340, 340, 200, 300, 0, {BK_SOUND_CANCEL}},
        {"right half released at 330", 0, 3, 300, 200, 330, 330, 200, 300, 1, {BK_SOUND_TURN}},
        {"top right corner released on itself", 1, 3, 480, 30, 470, 470, 30, 300, 2, {BK_SOUND_TURN}},
        {"top right corner released over the left half", 1, 3, 480, 30, 100, 100, 200, 300, 2, {BK_SOUND_TURN}},
        {"top right corner released over the right half", 1, 3, 480, 30, 400, 400, 200, 300, 1, {BK_SOUND_CANCEL}},
        {"left half dragged right far enough", 2, 3, 100, 200, 200, 200, 200, 300, 1, {BK_SOUND_TURN}},
        {"left half dragged right too little", 2, 3, 100, 200, 170, 170, 200, 300, 2, {BK_SOUND_CANCEL}},
        {"a slow turn", 0, 3, 480, 420, 100, 100, 420, 1000, 1, {BK_SOUND_CANCEL}},
        {"a press outside the spread", 0, 3, 600, 200, -1, 600, 200, 100, 0, {}},
        {"a book of one page record: page 1 is the last", 1, 2, 480, 420, -1, 480, 420, 100, 1, {}},
    };
    for (const BkGesture& c : cases) {
        SCOPED_TRACE(c.what);
        m_world.uiSounds.clear();
        BkTurner t = At(c.page, c.count);
        // Why: ticks wrap at 32 bits; the press is placed just below the wrap.
        const uint32_t press = 0xFFFFFFF0u;
        BkTurnerPress(&t, c.pressX, c.pressY, press);
        if (c.moveX >= 0) {
            BkTurnerMove(&t, c.moveX, 1);
            BkTurnerUpdate(&t, 0.016f);
        }
        BkTurnerRelease(&t, c.releaseX, c.releaseY, press + c.heldMs);
        EXPECT_EQ(t.grabbed, BK_ELEMENT_NONE);
        Settle(&t);
        EXPECT_EQ(t.pageFront, c.restsOn);
        EXPECT_EQ(t.pageTarget, c.restsOn);
        EXPECT_EQ(m_world.uiSounds, c.sounds);
    }
}

TEST_F(BkTurnerTest, APressDuringATurnIsIgnoredAndAMoveWithoutTheButtonDoesNothing) {
    BkTurner t = At(0, 5);
    BkTurnerGoto(&t, 2, false);
    const BkTurner before = t;
    BkTurnerPress(&t, 480, 420, 0);
    EXPECT_EQ(t.grabbed, BK_ELEMENT_NONE);
    EXPECT_EQ(t.target, before.target);

    BkTurner idle = At(0, 5);
    BkTurnerPress(&idle, 300, 200, 0);
    BkTurnerMove(&idle, 100, 0);
    EXPECT_EQ(idle.target, 300);
    BkTurnerMove(&idle, 900, 1); // clamped to the spread
    EXPECT_EQ(idle.target, BK_SPREAD_WIDTH);
}

TEST_F(BkTurnerTest, AutomaticTurnsAnimateAtMostThreeSheets) {
    struct Case {
        const char* what;
        uint32_t from, to;
        std::vector<int32_t> sheets; // the pages that move, in order
        std::vector<uint32_t> sounds;
    };
    const Case cases[] = {
        {"contents from page 9", 9, 0, {2, 1, 0}, {BK_SOUND_TURN_MANY}},
        {"an entry for page 3 from page 1", 1, 3, {2, 3}, {BK_SOUND_TURN, BK_SOUND_TURN}},
        {"forward over more than three", 0, 12, {10, 11, 12}, {BK_SOUND_TURN_MANY}},
        {"exactly three back", 4, 1, {3, 2, 1}, {BK_SOUND_TURN_MANY}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_world.uiSounds.clear();
        BkTurner t = At(c.from, 19);
        BkTurnerTurnTo(&t, c.to);
        std::vector<int32_t> sheets = {t.pageInMotion};
        for (int32_t page : Settle(&t)) sheets.push_back(page);
        EXPECT_EQ(sheets, c.sheets);
        EXPECT_EQ(t.pageFront, c.to);
        EXPECT_EQ(m_world.uiSounds, c.sounds);
    }
}

TEST_F(BkTurnerTest, HitElementsTakeCornersBeforeHalves) {
    struct Case {
        float x, y;
        uint32_t element;
    };
    const Case cases[] = {{0, 0, 0},     {63.9f, 63.9f, 0}, {64, 63, 4},   {448, 0, 1},  {511, 449, 3},
                          {0, 386, 2},   {255.9f, 200, 4},  {256, 200, 5}, {512, 200, 6}, {100, 450, 6},
                          {-1, 100, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(BkHitTestElement(c.x, c.y), c.element);
    }
}

TEST_F(BkTurnerTest, FoldGeometryOfAMovingSheet) {
    // At 500 going forward the half is 6 wide: the left half is hidden and the shading has faded out.
    BkCurlGeometry g = BkSheetCurlGeometry({500, 0, BK_DIRECTION_FORWARD});
    EXPECT_TRUE(g.shown);
    EXPECT_FALSE(g.leftShown);
    EXPECT_EQ(g.width, 6);
    EXPECT_EQ(g.rightX, 506);
    EXPECT_EQ(g.rightOffset, -250);
    EXPECT_EQ(g.shadeOpacity, 0);
    EXPECT_EQ(g.mirror, 1u);

    // Half way back: halves of 128 from the left edge, the strips exchanged, fully dark.
    g = BkSheetCurlGeometry({256, 0, BK_DIRECTION_BACK});
    EXPECT_TRUE(g.leftShown);
    EXPECT_TRUE(g.swapShades);
    EXPECT_EQ(g.leftX, 0.5f);
    EXPECT_EQ(g.rightX, 128);
    EXPECT_EQ(g.width, 128);
    EXPECT_EQ(g.shadeWidth, 128);
    EXPECT_EQ(g.shadeOpacity, 1);
    EXPECT_EQ(g.mirror, 0u);

    // Near the left edge going forward the strips fade in: (60 - 20) / 64.
    EXPECT_FLOAT_EQ(BkSheetCurlGeometry({60, 0, BK_DIRECTION_FORWARD}).shadeOpacity, 40.0f / 64);

    // The resting sheet shows both halves side by side without shading.
    g = BkSheetCurlGeometry({123, 1, BK_DIRECTION_FORWARD});
    EXPECT_TRUE(g.leftShown);
    EXPECT_FALSE(g.shaded);
    EXPECT_EQ(g.rightX, 256);
    EXPECT_EQ(g.width, 256);
    EXPECT_EQ(g.rightOffset, 0);

    // A moving sheet after a jump (no direction) shows nothing.
    EXPECT_FALSE(BkSheetCurlGeometry({0, 0, BK_DIRECTION_NONE}).shown);
}

} // namespace
