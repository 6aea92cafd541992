// GmHairStyleTest.cpp: the stylist window over scripted tables and character: Apply disabled until something
// changes, the sex swap enabling it and clamping the choices to the other sex's lists, the random draw
// clamped and wrapped, the hair-colour icons' style substitution, and the confirmed word sent (85, as its
// bytes).
#include "Vq/Ui/Game/GmHairStyle.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Char/CharData.h"
#include "Vq/Ui/Game/GmDoll.h"
#include "Vq/Ui/Game/Tests/GmCharSendCapture.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

// The scripted world: the character's word and profession, list lengths by sex, random draws.
struct HairWorld {
    uint32_t word = 0, profession = 3;
    unsigned styles[2] = {8, 5}, colors = 6, skins = 4;
    unsigned faces[2][3] = {{2, 3, 1}, {1, 1, 1}}; // per sex, per chapter set
    std::deque<uint32_t> draws;
    std::vector<uint32_t> sent, sounds;
    uint32_t displayFlags = 0x20;
    uint32_t dollSlots[9] = {};  // what the preview doll was last given in each equipment slot (+1; 0 never)
    uint32_t equippedBase = 100; // the item in equipment slot s is equippedBase + s
};
HairWorld* s_hair;

// On top of the preview doll: notes each equipment slot it is given.
int32_t HairDollRecorder(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == DOLL_MSG_SLOT && msg && s_hair) {
        const GmDollSlot& slot = *(const GmDollSlot*)msg;
        if (slot.slot < 9) s_hair->dollSlots[slot.slot] = slot.item + 1;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

uint32_t HairWord(uint32_t face, uint32_t color, uint32_t style, uint32_t profession, int32_t height,
                  uint32_t sex, uint32_t skin) {
    return CharDataAppearancePack(0, face) | CharDataAppearancePack(1, color) |
           CharDataAppearancePack(2, style) | CharDataAppearancePack(3, profession) |
           CharDataAppearancePack(5, (uint32_t)height) | CharDataAppearancePack(6, sex) |
           CharDataAppearancePack(7, skin);
}

class GmHairStyleTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        s_hair = &m_world;
        m_world.word = HairWord(2, 3, 5, 3, 0, 0, 1);
        m_calls = GmHairStyleDefaultCalls();
        m_calls.current = [](uint32_t* word, uint32_t* profession) {
            *word = s_hair->word;
            *profession = s_hair->profession;
            return true;
        };
        m_calls.appearanceCount = [](unsigned appearance, unsigned chapter, unsigned,
                                     unsigned sex) -> unsigned {
            if (appearance == 0) return s_hair->faces[sex & 1][chapter];
            if (appearance == 1) return chapter == 0 ? s_hair->colors : 0;
            if (appearance == 2) return chapter == 0 ? s_hair->styles[sex & 1] : 0;
            if (appearance == 7) return chapter == 0 ? s_hair->skins : 0;
            return 0;
        };
        m_calls.hairStyleCount = [](unsigned, unsigned sex) { return s_hair->styles[sex & 1]; };
        m_calls.hairColorCount = [](unsigned) { return s_hair->colors; };
        m_calls.skinColorCount = [](unsigned) { return s_hair->skins; };
        m_calls.equipped = [](uint32_t slot) { return s_hair->equippedBase + slot; };
        m_calls.displayFlags = [] { return s_hair->displayFlags; };
        m_calls.typeEquipSlot = [](uint32_t type) -> uint32_t { return type == 45 ? 1 : type == 16 ? 9 : 9; };
        m_calls.sendStyle = [](uint32_t word) { s_hair->sent.push_back(word); };
        m_calls.playSound = [](uint32_t file) { s_hair->sounds.push_back(file); };
        m_calls.random = []() -> uint32_t {
            if (s_hair->draws.empty()) return 0;
            const uint32_t r = s_hair->draws.front();
            s_hair->draws.pop_front();
            return r;
        };
        GmHairStyleSetCallsForTest(&m_calls);
    }
    void TearDown() override {
        InContext([this] {
            if (m_window && FrameIsValid(m_window)) FrameDestroy(m_window);
        });
        GmHairStyleSetCallsForTest(nullptr);
        s_hair = nullptr;
        FrameTest::TearDown();
    }
    void Open() {
        InContext([this] {
            m_window = FrameCreate(0, 0, 0, GmHairStyleProc, 0, nullptr);
            FrameSetRect(m_window, {0, 0}, {600, 500});
        });
        RunPass(16);
    }
    GmHairStyleState State() {
        GmHairStyleState state = {};
        InContext([&] { FrameSendMsg(m_window, GM_HAIR_MSG_GET_STATE, 0, &state); });
        return state;
    }
    void Click(uint32_t code) {
        InContext([&] { CtlBtnClick(FrameGetChild(m_window, code)); });
    }
    void Choose(uint32_t list, uint32_t index) {
        InContext([&] { FrameNotify(FrameGetChild(m_window, list), GM_HAIR_LIST_NOTIFY_CHOSEN, index, 0); });
    }
    uint32_t IconWord(uint32_t list, uint32_t index) {
        uint32_t word = 0;
        InContext([&] {
            FrameSendMsg(GmHairStyleOptionIcon(FrameGetChild(m_window, list), index),
                         GM_HAIR_ICON_MSG_GET_WORD, 0, &word);
        });
        return word;
    }
    unsigned Icons(uint32_t list) {
        unsigned count = 0;
        InContext([&] {
            const uint32_t frame = FrameGetChild(m_window, list);
            while (GmHairStyleOptionIcon(frame, count)) ++count;
        });
        return count;
    }

    HairWorld m_world;
    GmHairStyleCalls m_calls;
    uint32_t m_window = 0;
};

} // namespace

TEST_F(GmHairStyleTest, ApplyIsDisabledUntilSomethingChanges) {
    Open();
    GmHairStyleState s = State();
    EXPECT_FALSE(s.applyEnabled);
    EXPECT_EQ(s.chosen.hairStyle, 5u);
    EXPECT_EQ(s.chosen.hairColor, 3u);
    EXPECT_EQ(s.chosen.face, 2u);
    EXPECT_EQ(s.chosen.skinColor, 1u);
    EXPECT_EQ(s.chosen.height, 8u); // height 0
    Choose(GM_HAIR_CHILD_COLOR_LIST, 4);
    EXPECT_TRUE(State().applyEnabled);
    Choose(GM_HAIR_CHILD_COLOR_LIST, 3); // back to the character's own
    EXPECT_FALSE(State().applyEnabled);
    Click(GM_HAIR_CHILD_APPLY); // disabled: nothing asked
    uint32_t confirm = 1;
    InContext([&] { confirm = FrameGetChild(m_window, GM_HAIR_CHILD_CONFIRM); });
    EXPECT_EQ(confirm, 0u);
}

TEST_F(GmHairStyleTest, TheSexSwapEnablesApplyAndClampsToTheOtherSexsLists) {
    Open();
    EXPECT_EQ(State().highest.hairStyle, 7u);
    EXPECT_EQ(State().highest.face, 5u); // 2 + 3 + 1 faces
    EXPECT_EQ(Icons(GM_HAIR_CHILD_STYLE_LIST), 8u);
    Click(GM_HAIR_CHILD_GENDER);
    const GmHairStyleState s = State();
    EXPECT_TRUE(s.swap);
    EXPECT_TRUE(s.applyEnabled);
    EXPECT_EQ(s.highest.hairStyle, 4u);
    EXPECT_EQ(s.highest.face, 2u);
    EXPECT_EQ(s.chosen.hairStyle, 0u); // 5 = highest + 1 wraps
    EXPECT_EQ(s.chosen.face, 2u);      // 2 fits
    EXPECT_EQ(Icons(GM_HAIR_CHILD_STYLE_LIST), 5u);
    EXPECT_EQ(Icons(GM_HAIR_CHILD_FACE_LIST), 3u);
    // The lists show the other sex.
    EXPECT_EQ(CharDataAppearanceUnpack(6, IconWord(GM_HAIR_CHILD_FACE_LIST, 1)), 1u);
    // A style past the new list clamps to its end.
    Click(GM_HAIR_CHILD_GENDER);
    Choose(GM_HAIR_CHILD_STYLE_LIST, 7);
    Click(GM_HAIR_CHILD_GENDER);
    EXPECT_EQ(State().chosen.hairStyle, 4u);
}

TEST_F(GmHairStyleTest, RandomClampsADrawPastTheEndAndWrapsHighestPlusOne) {
    // One chapter of 7 hair styles drawn by RandomUnsigned modulo the sum, against a list of 5 (highest 4).
    m_world.styles[0] = 5;
    Open();
    m_calls.appearanceCount = [](unsigned appearance, unsigned chapter, unsigned, unsigned) -> unsigned {
        if (chapter != 0) return 0;
        return appearance == 2 ? 7u : appearance == 0 ? 6u : appearance == 1 ? 6u : appearance == 7 ? 4u : 0u;
    };
    struct DrawCase {
        uint32_t draw, style;
    };
    for (const DrawCase& c : {DrawCase{6, 4}, DrawCase{5, 0}, DrawCase{3, 3}, DrawCase{13, 4}}) {
        SCOPED_TRACE(c.draw);
        m_world.draws = {1, 2, c.draw, 3}; // face, hair colour, hair style, skin
        Click(GM_HAIR_CHILD_RANDOM);
        const GmHairStyleState s = State();
        EXPECT_EQ(s.chosen.hairStyle, c.style);
        EXPECT_EQ(s.chosen.face, 1u);
        EXPECT_EQ(s.chosen.hairColor, 2u);
        EXPECT_EQ(s.chosen.skinColor, 3u);
        EXPECT_TRUE(s.applyEnabled);
    }
    // Lists without entries leave their choice alone.
    m_calls.appearanceCount = [](unsigned, unsigned, unsigned, unsigned) { return 0u; };
    const GmHairStyleState before = State();
    Click(GM_HAIR_CHILD_RANDOM);
    EXPECT_EQ(State().chosen.hairStyle, before.chosen.hairStyle);
    EXPECT_EQ(State().chosen.face, before.chosen.face);
}

TEST_F(GmHairStyleTest, HairColourIconsShowAStyleOnWhichTheColourIsSeen) {
    struct SubstituteCase {
        uint32_t profession, sex, style, shown;
    };
    const SubstituteCase cases[] = {
        {3, 0, 5, 3}, {3, 1, 5, 5},  {3, 1, 4, 3},  {4, 0, 19, 15},
        {9, 0, 3, 2}, {10, 1, 6, 3}, {2, 1, 22, 2}, {8, 1, 2, 2},
    };
    for (const SubstituteCase& c : cases)
        EXPECT_EQ(GmHairStyleSubstituteStyle(c.profession, c.sex, c.style), c.shown)
            << c.profession << " " << c.sex << " " << c.style;
    // Profession 3, sex 0, style 5: every hair-colour icon wears style 3 in its own colour; the style icons
    // keep their own styles.
    Open();
    ASSERT_EQ(Icons(GM_HAIR_CHILD_COLOR_LIST), 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        const uint32_t word = IconWord(GM_HAIR_CHILD_COLOR_LIST, i);
        EXPECT_EQ(CharDataAppearanceUnpack(2, word), 3u) << i;
        EXPECT_EQ(CharDataAppearanceUnpack(1, word), i) << i;
    }
    EXPECT_EQ(CharDataAppearanceUnpack(2, IconWord(GM_HAIR_CHILD_STYLE_LIST, 5)), 5u);
}

TEST_F(GmHairStyleTest, TheConfirmedChoiceGoesOutAsOneWord) {
    Open();
    Choose(GM_HAIR_CHILD_FACE_LIST, 4);
    Click(GM_HAIR_CHILD_GENDER);
    Click(GM_HAIR_CHILD_APPLY);
    uint32_t confirm = 0;
    InContext([&] { confirm = FrameGetChild(m_window, GM_HAIR_CHILD_CONFIRM); });
    ASSERT_NE(confirm, 0u);
    EXPECT_TRUE(m_world.sent.empty());
    InContext([&] { FrameNotify(confirm, DLG_MSG_RESULT_YES, 0, 0); });
    // Face 4 clamps to 2 for the other sex (3 faces); hair style 5 wraps to 0 on its list of 5.
    ASSERT_EQ(m_world.sent.size(), 1u);
    EXPECT_EQ(m_world.sent[0], HairWord(2, 3, 0, 3, 0, 1, 1));
    EXPECT_EQ(m_world.sounds, (std::vector<uint32_t>{144759}));
    bool valid = true;
    InContext([&] { valid = FrameIsValid(m_window) != 0; });
    EXPECT_FALSE(valid);
}

TEST(GmHairStyleWord, TheWordReplacesTheFieldsThatFitAndSwapsTheSex) {
    const uint32_t current = HairWord(1, 2, 3, 7, -2, 1, 4);
    struct WordCase {
        GmHairStyleValues values;
        bool swap;
        uint32_t expected;
    };
    const WordCase cases[] = {
        {{3, 2, 4, 1, 6}, false, current},                        // the same values
        {{9, 8, 7, 6, 15}, false, HairWord(6, 8, 9, 7, 7, 1, 7)}, // height 15 is +7
        {{64, 32, 32, 32, 16}, false, current},                   // none fits: all kept
        {{3, 2, 4, 1, 0}, true, HairWord(1, 2, 3, 7, -8, 0, 4)},  // height 0 is -8, sex inverted
    };
    for (const WordCase& c : cases) EXPECT_EQ(GmHairStyleBuildWord(current, c.values, c.swap), c.expected);
    EXPECT_EQ(GmHairStyleClamp(5, 4), 0u);
    EXPECT_EQ(GmHairStyleClamp(6, 4), 4u);
    EXPECT_EQ(GmHairStyleClamp(0xFFFFFFFF, 4), 4u);
    EXPECT_EQ(GmHairStyleClamp(4, 4), 4u);
}

TEST_F(GmHairStyleTest, TheConfirmedWordGoesOutAsItsBytes) {
    GmCharSendCapture capture;
    ASSERT_NO_FATAL_FAILURE(capture.Open());
    m_calls.sendStyle = GmHairStyleDefaultCalls().sendStyle;
    // 0x05310C20: style 5, profession 3, face 2, hair colour 3, skin 1, height 0, sex 0. Swapped to sex 1,
    // whose five styles wrap style 5 to 0: 0x00310C21.
    EXPECT_EQ(m_world.word, 0x05310C20u);
    Open();
    Click(GM_HAIR_CHILD_GENDER);
    Click(GM_HAIR_CHILD_APPLY);
    uint32_t confirm = 0;
    InContext([&] { confirm = FrameGetChild(m_window, GM_HAIR_CHILD_CONFIRM); });
    ASSERT_NE(confirm, 0u);
    EXPECT_EQ(capture.Sent(), "");
    InContext([&] { FrameNotify(confirm, DLG_MSG_RESULT_YES, 0, 0); });
    EXPECT_EQ(capture.Sent(), MsgTestHex("55 00 21 0C 31 00"));
    capture.Close();
}

TEST_F(GmHairStyleTest, WithoutTheCharactersProfessionNothingCanBeSent) {
    // A word whose profession the window cannot use (none, or past the last) would overwrite the character's
    // profession and chapter: the window opens, Apply stays disabled and a confirmation sends nothing.
    for (uint32_t profession : {0u, 11u}) {
        SCOPED_TRACE(profession);
        m_world.profession = profession;
        Open();
        Click(GM_HAIR_CHILD_GENDER);
        EXPECT_FALSE(State().applyEnabled);
        InContext([&] {
            const uint32_t confirm = FrameCreate(m_window, 0, GM_HAIR_CHILD_CONFIRM, nullptr, 0, nullptr);
            FrameNotify(confirm, DLG_MSG_RESULT_YES, 0, 0);
        });
        EXPECT_TRUE(m_world.sent.empty());
        InContext([&] { FrameDestroy(m_window); });
        m_window = 0;
    }
}

TEST_F(GmHairStyleTest, ThePreviewWearsTheEquipmentShownAndTheHeadOnlyWhenAsked) {
    Open();
    InContext([&] { FrameAddClass(FrameGetChild(m_window, GM_HAIR_CHILD_PREVIEW), HairDollRecorder, 0); });
    Choose(GM_HAIR_CHILD_FACE_LIST, 1); // a refresh
    // Slot 7 shown by flag 0x20, slot 8 hidden without 0x80, the head slot (type 45's slot 1) empty.
    EXPECT_EQ(m_world.dollSlots[0], 101u);
    EXPECT_EQ(m_world.dollSlots[1], 1u);
    EXPECT_EQ(m_world.dollSlots[7], 108u);
    EXPECT_EQ(m_world.dollSlots[8], 1u);
    Click(GM_HAIR_CHILD_HELM);
    EXPECT_EQ(m_world.dollSlots[1], 102u);
    Click(GM_HAIR_CHILD_HELM);
    EXPECT_EQ(m_world.dollSlots[1], 1u);
}

// A list's icons stand in one row inside its scrolling view: a click on an icon chooses it, and a refresh
// scrolls the row so that the chosen icon is in sight.
TEST_F(GmHairStyleTest, TheIconsScrollInTheirRowAndAClickChoosesOne) {
    GrDeviceSetCurrent(m_device); // the scroll bar's art is made on the current device
    Open();
    uint32_t list = 0, view = 0;
    InContext([&] {
        list = FrameGetChild(m_window, GM_HAIR_CHILD_STYLE_LIST);
        view = FrameGetChild(list, GM_HAIR_LIST_CHILD_ICONS);
        FrameSetRect(list, {0, 0}, {200, 100});
    });
    ASSERT_NE(view, 0u);
    RunPass(16);
    ASSERT_EQ(Icons(GM_HAIR_CHILD_STYLE_LIST), 8u);
    InContext([&] {
        const uint32_t icon = GmHairStyleOptionIcon(list, 6);
        FrameNotify(icon, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    });
    EXPECT_EQ(State().chosen.hairStyle, 6u);
    // The chosen icon's doll is tinted 0xfff0d050 (A, R, G, B), the others 0xff100060.
    for (uint32_t index = 0; index < 8; ++index) {
        GmDollInfo info = {};
        InContext([&] { GmDollGetInfo(GmHairStyleOptionIcon(list, index), &info); });
        const std::vector<float> tint(info.backgroundColour, info.backgroundColour + 4);
        EXPECT_EQ(tint, index == 6 ? std::vector<float>({0xf0, 0xd0, 0x50, 0xff})
                                   : std::vector<float>({0x10, 0, 0x60, 0xff}))
            << index;
    }
    InContext([&] { FrameSendMsg(list, GM_HAIR_LIST_MSG_REFRESH, 0, nullptr); });
    RunPass(16);
    CtlViewScrollData scroll = {};
    MathVec2 size = {0, 0};
    InContext([&] {
        CtlViewGetScrollH(view, &scroll);
        FrameGetGeometry(view, nullptr, &size, nullptr, nullptr);
    });
    EXPECT_GT(scroll.max, 0) << "a row wider than the list scrolls";
    EXPECT_LE((float)scroll.pos, 6 * 84.0f) << "the chosen icon's left edge in sight";
    EXPECT_GE((float)scroll.pos + size.x, 7 * 84.0f - 1) << "and its right edge";
}

// The dolls fade in after a refresh: the preview's and every option icon's from 0 to 1 over a second, timer
// by timer; a height step refreshes the preview without starting its fade again.
TEST_F(GmHairStyleTest, ThePreviewAndTheIconsFadeInAfterARefresh) {
    Open();
    uint32_t preview = 0, list = 0;
    InContext([&] {
        preview = FrameGetChild(m_window, GM_HAIR_CHILD_PREVIEW);
        list = FrameGetChild(m_window, GM_HAIR_CHILD_FACE_LIST);
    });
    auto opacity = [&](uint32_t doll) {
        GmDollInfo info = {};
        InContext([&] { GmDollGetInfo(doll, &info); });
        return info.opacity;
    };
    auto icon = [&](uint32_t index) {
        uint32_t frame = 0;
        InContext([&] { frame = GmHairStyleOptionIcon(list, index); });
        return frame;
    };
    for (unsigned i = 0; i < 70; ++i) RunPass(17);
    EXPECT_EQ(opacity(preview), 1.0f);
    EXPECT_EQ(opacity(icon(2)), 1.0f);
    Choose(GM_HAIR_CHILD_FACE_LIST, 1);
    InContext([&] { FrameSendMsg(list, GM_HAIR_LIST_MSG_REFRESH, 0, nullptr); });
    EXPECT_EQ(opacity(preview), 0.0f);
    EXPECT_EQ(opacity(icon(2)), 0.0f);
    // Growing with the timer's counted time, never past 1.
    float before = 0;
    for (unsigned i = 0; i < 5; ++i) {
        RunPass(17);
        const float now = opacity(preview);
        EXPECT_GT(now, before);
        EXPECT_LT(now, 1.0f);
        EXPECT_EQ(opacity(icon(2)), now);
        before = now;
    }
    for (unsigned i = 0; i < 70; ++i) RunPass(17);
    EXPECT_EQ(opacity(preview), 1.0f);
    EXPECT_EQ(opacity(icon(0)), 1.0f);
    InContext([&] { FrameSendMsg(preview, 104, 3, nullptr); });
    EXPECT_EQ(opacity(preview), 1.0f) << "a height step keeps the doll shown";
}

// The character's equipment changing while the stylist is open (the item module's 0x100000ef and 0x100000f2)
// reaches the preview.
TEST_F(GmHairStyleTest, AnEquipmentChangeRefreshesThePreview) {
    Open();
    InContext([&] { FrameAddClass(FrameGetChild(m_window, GM_HAIR_CHILD_PREVIEW), HairDollRecorder, 0); });
    for (uint32_t id : {0x100000efu, 0x100000f2u}) {
        m_world.equippedBase += 100;
        InContext([&] { FrameBroadcastMsg(id, 0, nullptr); });
        EXPECT_EQ(m_world.dollSlots[0], m_world.equippedBase + 1) << id;
    }
}
