// The card carousel over real frames on the harness's fake clock: the track's places, a row too short to
// scroll, the arrow keys past disabled cards, clicks on disabled and enabled cards, the scroll that brings a
// selection near the right edge into view, the intro that brings the cards in over half a second, and a card
// whose picture is replaced after the update, and the place of a caption's strip.
#include "Vq/Ui/UiCardSelect.h"

#include "Engine/Frame/Tests/FrameInputTest.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct CardTestNotice {
    uint32_t id;
    uintptr_t wparam, lparam;
};

std::vector<uint32_t>* s_cardSounds;

class UiCardSelectTest : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        s_cardSounds = &m_sounds;
        UiCardSelectSetSoundForTest([](uint32_t file) { s_cardSounds->push_back(file); });
        m_parent = Box(0, 0, 0, 1024, 768);
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord* n = (const FrameNotifyRecord*)msg;
            if (n->notifyId >= CARD_SELECT_NOTIFY_HIGHLIGHT) m_notices.push_back({n->notifyId, n->wparam, n->lparam});
            return 1;
        });
        const uint32_t white = 0xFFFFFFFF;
        InContext([&] { m_material = GrMaterialCreateColor(&white); });
    }
    void TearDown() override {
        InContext([&] {
            if (m_select && FrameIsValid(m_select)) FrameDestroy(m_select);
            HandleClose(m_material);
        });
        UiCardSelectSetSoundForTest(nullptr);
        s_cardSounds = nullptr;
        FrameInputTest::TearDown();
    }
    // A carousel of the selector's shape with visible cards and count cards; disabled lists those not enabled.
    void Make(uint32_t visible, unsigned count, std::vector<unsigned> disabled = {}, MathVec2 size = {1024, 768}) {
        m_params = {0.4f, 0.4f, 0.0f, 1.0f, 1.0f, visible};
        // The pointer rests at the centre, away from the scrolling edges.
        Move(512, 384);
        Pass(16);
        InContext([&] {
            m_select = FrameCreate(m_parent, 0, 0, UiCardSelectProc, (uintptr_t)&m_params, nullptr);
            FrameSetRect(m_select, {0, 0}, size);
            for (unsigned i = 0; i < count; ++i) {
                bool enabled = true;
                for (unsigned d : disabled) enabled = enabled && d != i;
                const UiCardSelectAdd add = {enabled ? 1u : 0u, m_material, {0, 0, 1, 1}};
                FrameSendMsg(m_select, CARD_SELECT_MSG_ADD, (uintptr_t)&add, nullptr);
            }
        });
        Pass(16);
        m_notices.clear();
        m_sounds.clear();
    }
    UiCardSelectInfo Info() {
        UiCardSelectInfo info = {};
        EXPECT_TRUE(UiCardSelectGetInfoForTest(m_select, &info));
        return info;
    }
    UiCardSelectCardInfo Card(unsigned i) {
        UiCardSelectCardInfo card = {};
        EXPECT_TRUE(UiCardSelectGetCardForTest(m_select, i, &card));
        return card;
    }
    void Send(unsigned msgId, uintptr_t msg, void* result = nullptr) {
        InContext([&] { FrameSendMsg(m_select, msgId, msg, result); });
    }
    void KeyDown(uint32_t key) {
        Key(EVENT_KEY_DOWN, key);
        Key(EVENT_KEY_UP, key);
        Pass(16);
    }
    // A left press and release, by default at the centre of the frame, where the middle card of a short row
    // stands.
    void Press(uint32_t doubleClick = 0, int32_t x = 512, int32_t y = 384) {
        Mouse(EVENT_MOUSE_DOWN, 0, x, y, 1, doubleClick);
        Mouse(EVENT_MOUSE_UP, 0, x, y, 0);
        Pass(16);
    }
    // The notifications other than the highlight's.
    std::vector<CardTestNotice> Choices() {
        std::vector<CardTestNotice> kept;
        for (const CardTestNotice& n : m_notices)
            if (n.id != CARD_SELECT_NOTIFY_HIGHLIGHT) kept.push_back(n);
        return kept;
    }
    void PassSeconds(float seconds) {
        for (float t = 0; t < seconds; t += 0.016f) Pass(16);
    }

    UiCardSelectParams m_params = {};
    HGrMaterial m_material = nullptr;
    uint32_t m_parent = 0, m_select = 0;
    std::vector<CardTestNotice> m_notices;
    std::vector<uint32_t> m_sounds;
};

} // namespace

TEST(UiCardSelectTrack, PlacesRunFromZeroToOneAndShortRowsDoNotScroll) {
    EXPECT_FLOAT_EQ(UiCardSelectTrackX(0, 8, 8, 0), 0.0f);
    EXPECT_FLOAT_EQ(UiCardSelectTrackX(7, 8, 8, 0), 1.0f);
    EXPECT_FLOAT_EQ(UiCardSelectTrackX(1, 3, 8, 0), 0.5f); // a short row is centred
    EXPECT_FLOAT_EQ(UiCardSelectTrackX(0, 2, 4, 0.25f), 0.5f - 1.0f / 6 + 0.25f);
    struct Case {
        unsigned n, v;
        float limit;
    };
    for (const Case& c : {Case{6, 8, 0}, Case{0, 8, 0}, Case{7, 8, 1.0f / 7}, Case{12, 8, 0.5f}, Case{2, 2, 1.5f}})
        EXPECT_FLOAT_EQ(UiCardSelectScrollLimit(c.n, c.v), c.limit) << c.n << " of " << c.v;
}

TEST_F(UiCardSelectTest, ARowOfNoMoreThanTwoLessThanVisibleNeverScrolls) {
    Make(8, 6);
    Move(1014, 384); // 0.98 of the way to the right edge
    PassSeconds(1);
    EXPECT_EQ(Info().scroll, 0.0f);
    Send(CARD_SELECT_MSG_SELECT, 5);
    PassSeconds(1);
    EXPECT_EQ(Info().scroll, 0.0f);
    EXPECT_FLOAT_EQ(Card(0).x, 0.5f - 5 * 0.5f / 7);
}

TEST_F(UiCardSelectTest, TheEdgeOfALongRowScrollsItWithinItsLimit) {
    Make(8, 12);
    Move(1014, 384); // 0.98 of the way to the right edge
    Pass(16);
    const float first = Info().scroll;
    EXPECT_LT(first, 0.0f);
    PassSeconds(5);
    EXPECT_FLOAT_EQ(Info().scroll, -UiCardSelectScrollLimit(12, 8));
}

TEST_F(UiCardSelectTest, ArrowKeysSkipDisabledCardsAndWrapAround) {
    Make(8, 4, {2});
    Send(CARD_SELECT_MSG_SELECT, 1);
    struct Step {
        uint32_t key;
        int32_t selected;
    };
    const Step steps[] = {{30, 3}, {31, 0}, {28, 3}, {29, 1}, {29, 0}};
    for (const Step& s : steps) {
        KeyDown(s.key);
        EXPECT_EQ(Info().selected, s.selected) << s.key;
        ASSERT_FALSE(Choices().empty());
        EXPECT_EQ(Choices().back().id, CARD_SELECT_NOTIFY_SELECT);
        EXPECT_EQ(Choices().back().wparam, 0u); // selected, not activated
        EXPECT_EQ(Choices().back().lparam, (uintptr_t)s.selected);
    }
    EXPECT_TRUE(Card(0).flags & CARD_FLAG_SELECTED);
    EXPECT_FALSE(Card(3).flags & CARD_FLAG_SELECTED);
}

TEST_F(UiCardSelectTest, AClickOnADisabledCardOnlyNotifiesNineAndAnEnabledOneSelects) {
    Make(8, 3, {1});
    PassSeconds(1); // the intro brings the cards in
    Send(CARD_SELECT_MSG_SELECT, 0);
    m_notices.clear();
    m_sounds.clear();
    Press();
    ASSERT_EQ(Choices().size(), 1u);
    EXPECT_EQ(Choices()[0].id, CARD_SELECT_NOTIFY_DISABLED);
    EXPECT_EQ(Choices()[0].wparam, 1u);
    EXPECT_EQ(Info().selected, 0);
    EXPECT_EQ(std::count(m_sounds.begin(), m_sounds.end(), CARD_SELECT_SOUND_SELECT), 0);

    Send(CARD_SELECT_MSG_ENABLE, 1);
    m_notices.clear();
    m_sounds.clear();
    Press(1);
    ASSERT_EQ(Choices().size(), 1u);
    EXPECT_EQ(Choices()[0].id, CARD_SELECT_NOTIFY_SELECT);
    EXPECT_EQ(Choices()[0].wparam, 1u); // activated by the double click
    EXPECT_EQ(Choices()[0].lparam, 1u);
    EXPECT_EQ(Info().selected, 1);
    EXPECT_EQ(std::count(m_sounds.begin(), m_sounds.end(), CARD_SELECT_SOUND_SELECT), 1);
}

// Character select's band (1600 x 260 on a 1600 x 1000 window, here 1024 x 166): its two cards stand
// about a ninth of the half-width either side of the centre, each about a sixteenth of the width wide, so a
// press on either picks that card and a press between them picks none.
TEST_F(UiCardSelectTest, TheCardsOfAWideBandStandApartWhereThePlayerPressesThem) {
    Make(8, 2, {}, {1024, 166});
    PassSeconds(1);
    struct Case {
        int32_t x;
        size_t choices;
        int32_t selected;
    };
    const Case cases[] = {{512 - 57, 1, 0}, {512 + 57, 1, 1}, {512, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        m_notices.clear();
        Press(0, c.x, 83);
        EXPECT_EQ(Choices().size(), c.choices);
        EXPECT_EQ(Info().selected, c.selected);
    }
}

TEST_F(UiCardSelectTest, DisablingTheSelectedCardPassesTheSelectionToTheNextEnabledOne) {
    Make(8, 4, {3});
    Send(CARD_SELECT_MSG_SELECT, 2);
    Send(CARD_SELECT_MSG_DISABLE, 2);
    EXPECT_EQ(Info().selected, 0); // past the disabled last card, round to the first
    EXPECT_FALSE(Card(2).flags & CARD_FLAG_ENABLED);
    EXPECT_TRUE(Choices().empty());
}

TEST_F(UiCardSelectTest, ASelectionNearTheRightEdgeScrollsToTheThirdPlaceFromTheRight) {
    Make(8, 12);
    // At scroll 0 cards 2 to 9 are shown; card 7 stands third from the right.
    EXPECT_NEAR(Card(2).x, 0.0f, 1e-6f);
    const float thirdFromRight = Card(7).x;
    Send(CARD_SELECT_MSG_SELECT, 10);
    PassSeconds(3);
    EXPECT_NEAR(Card(10).x, thirdFromRight, 1e-3f);
    uint32_t shown = 0;
    Send(CARD_SELECT_MSG_IS_SHOWN, 10, &shown);
    EXPECT_EQ(shown, 1u);
    Send(CARD_SELECT_MSG_IS_SHOWN, 0, &shown);
    EXPECT_EQ(shown, 0u);
}

TEST_F(UiCardSelectTest, TheIntroBringsTheCardsInOneAfterAnotherOverHalfASecond) {
    Make(8, 5);
    Send(CARD_SELECT_MSG_RESTART_INTRO, 0);
    std::vector<float> appearedAt(5, -1);
    for (int pass = 0; pass < 60; ++pass) {
        Pass(16);
        const float time = Info().introTime;
        for (unsigned i = 0; i < 5; ++i)
            if (appearedAt[i] < 0 && (Card(i).flags & CARD_FLAG_APPEARED)) appearedAt[i] = time;
    }
    for (unsigned i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const float due = 0.125f * (float)i;
        EXPECT_GT(appearedAt[i], due);
        EXPECT_LT(appearedAt[i], due + 0.05f);
    }
    EXPECT_EQ(std::count(m_sounds.begin(), m_sounds.end(), CARD_SELECT_SOUND_APPEAR), 5);
    // A restart takes every card out again.
    Send(CARD_SELECT_MSG_RESTART_INTRO, 0);
    EXPECT_EQ(Info().introTime, 0.0f);
    EXPECT_EQ(Info().introState, 0u);
    EXPECT_FALSE(Card(0).flags & CARD_FLAG_APPEARED);
    EXPECT_EQ(Card(4).fade, 0.0f);
}

TEST_F(UiCardSelectTest, ASingleCardComesInAtOnce) {
    Make(4, 1);
    PassSeconds(0.2f);
    EXPECT_TRUE(Card(0).flags & CARD_FLAG_APPEARED);
    EXPECT_GT(Card(0).fade, 0.0f);
}

// The character selector replaces a card's picture in every frame's update, after the carousel has placed
// its cards for that frame; the rebuilt card must still stand where it stood, not collapse to nothing.
TEST_F(UiCardSelectTest, ACardWhosePictureIsReplacedAfterTheUpdateStaysInItsPlace) {
    Make(8, 2);
    PassSeconds(1);
    const auto world = [this](unsigned index) {
        GrNullModelInfo info = {};
        InContext([&] { GrNullModelGetInfo(Card(index).model, &info); });
        return info.world;
    };
    const GrMatrix before = world(0);
    const uint32_t owner = Box(0, 0, 0, 1, 1);
    On(owner, FRAME_MSG_PREPARE, [this](const FrameMsgHdr*, uintptr_t, void*) {
        const UiCardSelectMaterial picture = {0, m_material};
        FrameSendMsg(m_select, CARD_SELECT_MSG_SET_MATERIAL, (uintptr_t)&picture, nullptr);
        return 1;
    });
    const HGrModel old = Card(0).model;
    InContext([&] { FrameSubscribeMsg(owner, FRAME_MSG_PREPARE); });
    Pass(16);
    ASSERT_NE(Card(0).model, old) << "the picture's replacement rebuilds the card";
    // Why near: the springs still creep a little after the intro.
    const GrMatrix after = world(0);
    for (unsigned row = 0; row < 3; ++row)
        for (unsigned column = 0; column < 4; ++column)
            EXPECT_NEAR(after.m[row][column], before.m[row][column], 0.01f);
}

// A caption's strip lies across the bottom of its card's face (card width and height 0.4: the face spans
// +-0.175), not below the card where it reached into the bar under the carousel.
TEST_F(UiCardSelectTest, TheCaptionStripLiesOnItsCardsFace) {
    Make(4, 1);
    float vertices[4 * 5] = {};
    InContext([&] { EXPECT_EQ(GrNullModelGetVertices(Card(0).model, 2, vertices, 4), 4u); });
    for (unsigned i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(std::fabs(vertices[5 * i]), 0.175f + 1e-5f);
        EXPECT_LE(std::fabs(vertices[5 * i + 1]), 0.175f + 1e-5f);
    }
}
