// GmNoticeTest.cpp: labels and notify texts over real frames, real coded texts and the fake clock: how long
// a label holds, a new label fading the old one out, which maps show their name; a notify text's time by its
// length, and an item whose turn comes before its text is decoded; hints' times, texts and pictures by the
// device in use; the input guide's rows by the held gamepad modifier; the view's map name at its creation or
// after its opening cut-scene.
#include "Vq/Ui/Game/GmNotice.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/Tests/FrameGamepadTest.h"
#include "Engine/Text/Tests/TextTestPack.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Ui/Controls/UiCtlPlace.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImageLocal.h"
#include "Vq/Ui/Game/GmNoticeLocal.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/Tests/GmTestWorld.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> s_noticeErrors;

unsigned GmNoticeTestLog(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR) {
        std::string line;
        for (const wchar* c = text; *c; ++c) line += (char)*c;
        if (line.rfind("Gm", 0) == 0) s_noticeErrors.push_back(line);
    }
    return 0;
}

// The map the label asks about.
struct GmNoticeTestMap {
    uint32_t mission = 100, type = 1, kind = 1, guildMap = 0, hallGuild = 0, mapGuild = 0;
};
GmNoticeTestMap s_map;
// The guild module's record of the guild holding the map when the map names one (mapGuild nonzero).
const GuildListEntry s_noticeHolder = {0, 1, 0, u"Iron Wolves", u"IW", {}, 3};

GmNoticeCalls GmNoticeTestCalls() {
    GmNoticeCalls calls = {};
    calls.mission = [] { return s_map.mission; };
    calls.displayType = [] { return s_map.type; };
    calls.mapKind = [] { return s_map.kind; };
    calls.missionNameText = [](uint32_t mission) { return 1000 + mission; };
    calls.missionGuildMap = [](uint32_t) { return s_map.guildMap; };
    calls.hallGuild = [] { return s_map.hallGuild; };
    calls.mapGuild = [](uint32_t) -> const GuildListEntry* { return s_map.mapGuild ? &s_noticeHolder : nullptr; };
    calls.guildName = [](uint32_t guild) -> const wchar* { return guild == 7 ? u"Iron Wolves" : nullptr; };
    calls.guildTag = [](uint32_t guild) -> const wchar* { return guild == 7 ? u"IW" : nullptr; };
    return calls;
}

class GmNoticeTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        s_noticeErrors.clear();
        s_map = {};
        m_calls = GmNoticeTestCalls();
        GmNoticeSetCallsForTest(&m_calls);
        LogAddHandler(GmNoticeTestLog);
        m_pack.AddStandard();
        InContext([this] { m_pack.Register(); });
    }
    void TearDown() override {
        LogRemoveHandler(GmNoticeTestLog);
        GmNoticeSetCallsForTest(nullptr);
        FrameTest::TearDown();
    }
    // A coded text that decodes to text as it stands.
    std::u16string Coded(const std::u16string& text) {
        std::u16string coded;
        InContext([&] { coded = TextFormat(FIXTURE_STR1, TEXT_PARAM_STR1, text.c_str()); });
        return coded;
    }
    // Runs the clock by seconds in passes of 100 ms.
    void Run(float seconds) {
        for (int ms = (int)(seconds * 1000 + 0.5f); ms > 0; ms -= 100) RunPass(std::min(ms, 100));
    }
    static float Opacity(uint32_t frameId) { return FrameIsValid(frameId) ? FrameGetOpacity(frameId) : -1.0f; }
    static std::u16string CodedOf(uint32_t label, uint32_t child) {
        TArray<wchar> coded;
        CtlTextGetCodedText(FrameGetChild(label, child), &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }

    GmNoticeCalls m_calls;
    CTextTestPack m_pack{16, 1000}; // string files arrive when a test says so
};

} // namespace

TEST_F(GmNoticeTest, ALabelHoldsForItsSecondsThenFadesOutAndGoes) {
    const std::u16string title = Coded(u"The Crossing");
    struct Case {
        float seconds;
        float hold; // the time the label starts to fade out
    };
    // At or below 0 the label holds 4 s; holds count in whole seconds; a cut-scene title of 5000 s stays until
    // something removes it.
    for (const Case c : {Case{0, 4}, Case{-3, 4}, Case{2.4f, 2}, Case{5000, 5000}}) {
        SCOPED_TRACE(c.seconds);
        uint32_t label = 0;
        InContext([&] { label = GmLabelShow(0, 5, {title.c_str(), nullptr, 1, c.seconds, 0xFFFFFFFF}); });
        ASSERT_NE(label, 0u);
        Run(0.1f);
        // The main line fades in over 2 s, the empty second line 1 s after it; the label itself stays opaque.
        Run(1.0f);
        EXPECT_GT(Opacity(FrameGetChild(label, GM_LABEL_CHILD_TEXT)), 0.4f);
        Run(std::min(c.hold, 100.0f) - 1.3f);
        EXPECT_FLOAT_EQ(Opacity(label), 1.0f);
        if (c.hold > 100) {
            EXPECT_EQ(GmLabelCount(), 1u);
            InContext([] { GmLabelFadeAll(); });
        }
        Run(0.5f);
        if (c.hold <= 100) {
            EXPECT_LT(Opacity(label), 1.0f);
            EXPECT_GT(Opacity(label), 0.5f); // a 2-s fade
        }
        Run(2.0f);
        EXPECT_FALSE(FrameIsValid(label));
        EXPECT_EQ(GmLabelCount(), 0u);
    }
    EXPECT_TRUE(s_noticeErrors.empty());
}

TEST_F(GmNoticeTest, ASecondLabelFadesTheFirstOutOverOneSecond) {
    const std::u16string a = Coded(u"First"), b = Coded(u"Second");
    uint32_t first = 0, second = 0;
    InContext([&] { first = GmLabelShow(0, 5, {a.c_str(), nullptr, 0, 0, 0}); });
    Run(0.5f);
    InContext([&] { second = GmLabelShow(0, 6, {b.c_str(), nullptr, 0, 0, 0}); });
    EXPECT_EQ(GmLabelCount(), 1u);
    Run(0.5f);
    EXPECT_GT(Opacity(first), 0.3f);
    EXPECT_LT(Opacity(first), 0.7f);
    Run(0.6f);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_FLOAT_EQ(Opacity(second), 1.0f);
    EXPECT_EQ(GmLabelCount(), 1u);

    // A label without text is refused and leaves the live one alone.
    InContext([&] { EXPECT_EQ(GmLabelShow(0, 7, {u"", nullptr, 0, 0, 0}), 0u); });
    Run(1.5f);
    EXPECT_TRUE(FrameIsValid(second));
    EXPECT_EQ(s_noticeErrors.size(), 1u);
}

TEST_F(GmNoticeTest, ALabelCentresItsTwoLinesWithAGapEvenWithoutASecondLine) {
    const std::u16string main = Coded(u"Main line"), sub = Coded(u"Second");
    for (const bool withSub : {true, false}) {
        SCOPED_TRACE(withSub);
        uint32_t label = 0;
        InContext([&] { label = GmLabelShow(0, 5, {main.c_str(), withSub ? sub.c_str() : nullptr, 1, 0, 0}); });
        m_pack.CompleteDownloads();
        for (int pass = 0; pass < 3; ++pass) RunPass(16);
        MathVec2 textPos, textSize, subPos, subSize, labelSize;
        FrameGetGeometry(label, nullptr, &labelSize, nullptr, nullptr); // the label covers its parent
        FrameGetGeometry(FrameGetChild(label, GM_LABEL_CHILD_TEXT), &textPos, &textSize, nullptr, nullptr);
        FrameGetGeometry(FrameGetChild(label, GM_LABEL_CHILD_SUBTEXT), &subPos, &subSize, nullptr, nullptr);
        EXPECT_GT(textSize.y, 0.0f);
        const float blockBottom = labelSize.y / 2 - (textSize.y + subSize.y + 12) / 2;
        EXPECT_NEAR(subPos.y, blockBottom, 0.5f);
        EXPECT_NEAR(textPos.y, blockBottom + subSize.y + 12, 0.5f); // the main line above, 12 units apart
        EXPECT_NEAR(textPos.x + textSize.x / 2, labelSize.x / 2, 0.5f);
        InContext([] { GmLabelFadeAll(); });
        RunPass(1100);
        RunPass(16);
    }
}

TEST_F(GmNoticeTest, TheMapNameShowsForOutpostsAndSomeMissionTypes) {
    struct Case {
        const char* name;
        GmNoticeTestMap map;
        bool shown;
        uint32_t subText; // the second line's text id; 0 none
        unsigned errors;
    };
    const Case cases[] = {
        {"outpost", {100, 7, 0}, true, 818, 0},
        {"explorable of type 2", {100, 2, 1}, true, 23681, 0},
        {"explorable of type 18", {100, 18, 1}, true, 71287, 0},
        {"explorable of type 1", {100, 1, 1}, false, 0, 0},
        {"mission 646 as an outpost", {646, 7, 0}, false, 0, 0},
        {"no map", {MISSIONS, 7, 0}, false, 0, 0},
        {"outpost of type 3: no second line", {100, 3, 0}, true, 0, 0},
        {"a type beyond the table", {100, 40, 0}, true, 0, 0},
        {"a guild hall whose guild is unknown", {100, 4, 0, 0, 0}, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_noticeErrors.clear();
        s_map = c.map;
        uint32_t label = 0;
        InContext([&] { label = GmLabelShowMapName(0); });
        EXPECT_EQ(label != 0, c.shown);
        EXPECT_EQ(s_noticeErrors.size(), c.errors);
        if (!label) continue;
        std::u16string name, sub;
        InContext([&] {
            name = TextFormat(1000 + c.map.mission);
            if (c.subText) sub = TextFormat(c.subText);
        });
        EXPECT_EQ(CodedOf(label, GM_LABEL_CHILD_TEXT), name);
        EXPECT_EQ(CodedOf(label, GM_LABEL_CHILD_SUBTEXT), sub);
        // The name waits 3 s before it fades in.
        Run(2.9f);
        EXPECT_FLOAT_EQ(Opacity(FrameGetChild(label, GM_LABEL_CHILD_TEXT)), 0.0f);
        Run(0.3f);
        EXPECT_GT(Opacity(FrameGetChild(label, GM_LABEL_CHILD_TEXT)), 0.0f);
        InContext([] { GmLabelFadeAll(); });
        Run(1.1f);
        EXPECT_FALSE(FrameIsValid(label));
    }
}

TEST_F(GmNoticeTest, AGuildHallAndAHeldMapNameTheirGuild) {
    s_map = {100, 4, 0, 0, 7, 0};
    uint32_t label = 0;
    std::u16string guild;
    InContext([&] {
        label = GmLabelShowMapName(0);
        guild = TextFormat(510, TEXT_PARAM_STR1, u"Iron Wolves", TEXT_PARAM_STR1 + 1, u"IW");
    });
    EXPECT_EQ(CodedOf(label, GM_LABEL_CHILD_SUBTEXT), guild);
    // A map held by a guild wraps its own second line with the holder's name and tag.
    s_map = {100, 7, 0, 3, 0, 7};
    std::u16string held;
    InContext([&] {
        label = GmLabelShowMapName(0);
        std::u16string own = TextFormat(818);
        held = TextFormat(33061, TEXT_PARAM_SEGMENT1, own.c_str(), TEXT_PARAM_SEGMENT1 + 1, guild.c_str());
    });
    EXPECT_EQ(CodedOf(label, GM_LABEL_CHILD_SUBTEXT), held);
    EXPECT_TRUE(s_noticeErrors.empty());
}

namespace {

class GmNotifyTextTest : public GmNoticeTest {
protected:
    void SetUp() override {
        GmNoticeTest::SetUp();
        const UiFrameQueueCreate create = {0, 0};
        m_queue = FrameCreate(0, 0, 0, UiFrameQueueProc, (uintptr_t)&create, nullptr);
        FrameSetRect(m_queue, {312, 400}, {400, 100});
    }
    uint32_t Enqueue(const std::u16string& coded) {
        const GmNotifyTextRecord record = {coded.c_str()};
        uint32_t item = 0;
        InContext([&] { item = UiFrameQueueEnqueue(m_queue, {0, 0, GmNotifyTextProc, (uintptr_t)&record}); });
        return item;
    }
    // Seconds until item stops being the active one, in steps of 50 ms (at most 20 s).
    float SecondsActive(uint32_t item) {
        float seconds = 0;
        while (UiFrameQueueGetSharedActive() == item && seconds < 20) {
            RunPass(50);
            seconds += 0.05f;
        }
        return seconds;
    }

    uint32_t m_queue = 0;
};

} // namespace

TEST_F(GmNotifyTextTest, ATextShowsForATimeByItsLengthAfterItsFadeIn) {
    struct Case {
        unsigned chars;
        float seconds; // from the start of its fade-in to the start of its fade-out
    };
    for (const Case c : {Case{12, 4}, Case{60, 6.5f}}) {
        SCOPED_TRACE(c.chars);
        const uint32_t item = Enqueue(Coded(std::u16string(c.chars, u'x')));
        const uint32_t next = Enqueue(Coded(u"next"));
        m_pack.CompleteDownloads();
        RunPass(0); // decoded: the item starts to show
        ASSERT_EQ(UiFrameQueueGetSharedActive(), item);
        RunPass(500);
        EXPECT_GT(Opacity(item), 0.3f);
        EXPECT_LT(Opacity(item), 0.7f);
        const float shown = 0.5f + SecondsActive(item);
        EXPECT_NEAR(shown, c.seconds, 0.06f);
        // The next item's turn comes as this one fades out over 1 s and goes.
        EXPECT_EQ(UiFrameQueueGetSharedActive(), next);
        RunPass(1100);
        RunPass(16); // a fade that ends destroys its frame in the next pass
        EXPECT_FALSE(FrameIsValid(item));
        InContext([&] { FrameSendMsg(m_queue, UI_FRAME_QUEUE_MSG_CLEAR, 0, nullptr); });
        RunPass(0);
    }
}

TEST_F(GmNotifyTextTest, AnItemActiveBeforeItsTextIsDecodedStartsWhenDecoded) {
    const uint32_t item = Enqueue(Coded(std::u16string(12, u'y')));
    RunPass(3000);
    ASSERT_EQ(UiFrameQueueGetSharedActive(), item);
    EXPECT_FLOAT_EQ(Opacity(item), 0.0f); // waiting for its text: no fade, no timer
    m_pack.CompleteDownloads();
    // The fade-in starts in the pass the text arrives in, and the 4 s count from there.
    float waited = 0;
    while (Opacity(item) == 0 && waited < 1) {
        RunPass(50);
        waited += 0.05f;
    }
    EXPECT_NEAR(0.05f + SecondsActive(item), 4.0f, 0.06f);
}

TEST_F(GmNotifyTextTest, RemovedWhileShowingItFadesOutAndARecordWithoutTextIsRefused) {
    const uint32_t item = Enqueue(Coded(u"Quest updated"));
    m_pack.CompleteDownloads();
    RunPass(1500);
    EXPECT_FLOAT_EQ(Opacity(item), 1.0f);
    InContext([&] { FrameSendMsg(m_queue, UI_FRAME_QUEUE_MSG_REMOVE, 0, nullptr); });
    RunPass(500);
    EXPECT_GT(Opacity(item), 0.3f);
    EXPECT_LT(Opacity(item), 0.7f);
    RunPass(600);
    RunPass(16);
    EXPECT_FALSE(FrameIsValid(item));

    // Without a notify-text queue or without text nothing is queued; an item made without text leaves at its
    // turn instead of holding the queue.
    const uint32_t view = Create();
    const GmNotifyTextRecord empty = {u""}, none = {nullptr};
    const std::u16string coded = Coded(u"text");
    const GmNotifyTextRecord good = {coded.c_str()};
    InContext([&] {
        EXPECT_EQ(GmViewShowNotifyText(view, &good), 0u);
        EXPECT_EQ(GmViewShowNotifyText(view, &empty), 0u);
        EXPECT_EQ(GmViewShowNotifyText(view, &none), 0u);
    });
    EXPECT_EQ(s_noticeErrors.size(), 3u);
    const uint32_t blank = Enqueue(u"");
    const uint32_t after = Enqueue(Coded(u"after"));
    RunPass(0);
    EXPECT_NE(UiFrameQueueGetSharedActive(), blank);
    EXPECT_EQ(UiFrameQueueGetSharedActive(), after);
    EXPECT_EQ(s_noticeErrors.size(), 4u);
}

namespace {

std::vector<uint32_t> s_hintPictures; // picture files the hints asked for
uint32_t s_hintSkill;                 // the skill in every skill-bar slot, 0 none
uint32_t s_hintIconSkill;             // the skill whose icon a hint's skill image asked for
std::vector<uint32_t> s_hintSlots;    // the skill-bar slots asked for
bool s_hintSteamDeck;

class GmHintTest : public GmNotifyTextTest {
protected:
    void SetUp() override {
        GmNotifyTextTest::SetUp();
        FrameEnableGamepadSupport();
        s_hintPictures.clear();
        s_hintSkill = 0;
        s_hintSteamDeck = false;
        m_calls.steamDeck = [] { return s_hintSteamDeck; };
        m_calls.skillInSlot = [](uint32_t slot) {
            s_hintSlots.push_back(slot);
            return s_hintSkill;
        };
        m_calls.pictureMaterial = [](uint32_t fileId) -> HGrMaterial {
            s_hintPictures.push_back(fileId);
            return nullptr; // the picture's control is made only with a material: asked is enough here
        };
        m_shownHints = Create();
        FrameSubscribeMsg(m_shownHints, 0x100001a1);
        On(m_shownHints, 0x100001a1, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            m_shown.push_back(*(const uint32_t*)msg);
            return 0;
        });
    }
    void TearDown() override {
        GmNotifyTextTest::TearDown();
        FrameGamepadTestReset();
    }
    uint32_t Hint(const GmHintRecord& record) {
        uint32_t item = 0;
        InContext([&] { item = UiFrameQueueEnqueue(m_queue, {0, 0, GmHintProc, (uintptr_t)&record}); });
        return item;
    }

    uint32_t m_shownHints = 0;
    std::vector<uint32_t> m_shown;
};

} // namespace

TEST_F(GmHintTest, AHintShowsForItsTimeOrItsTextsLengthPlusOneSecond) {
    const std::u16string text = Coded(std::u16string(20, u'h'));
    struct Case {
        uint32_t milliseconds;
        float seconds; // from the start of its fade-in to the start of its fade-out
    };
    // 2500 ms: 3.5 s; 0: 1 + 0.075 per character (20: 2.5 s) + 1.
    for (const Case c : {Case{2500, 3.5f}, Case{0, 3.5f}, Case{6000, 7}}) {
        SCOPED_TRACE(c.milliseconds);
        const GmHintRecord record = {0, text.c_str(), nullptr, nullptr, 0, 0, 0, c.milliseconds, 20};
        const uint32_t item = Hint(record);
        m_pack.CompleteDownloads();
        RunPass(0);
        ASSERT_EQ(UiFrameQueueGetSharedActive(), item);
        EXPECT_NEAR(0.05f + SecondsActive(item), c.seconds, 0.11f);
        RunPass(1100);
        RunPass(16);
        EXPECT_FALSE(FrameIsValid(item));
    }
    // Each start to show is announced with the hint's id.
    EXPECT_EQ(m_shown, (std::vector<uint32_t>{20, 20, 20}));
}

TEST_F(GmHintTest, TheHintPicksItsTextAndPictureForTheDeviceAndShowsSkillsOnlyFromTheBar) {
    const std::u16string plain = Coded(u"plain"), deck = Coded(u"deck"), pad = Coded(u"pad");
    struct Case {
        const char* name;
        bool steamDeck, gamepad;
        uint32_t hintId, skill;
        const std::u16string* text;
        std::vector<uint32_t> pictures;
        bool skillIcon;
    };
    const Case cases[] = {
        {"keyboard", false, false, 20, 0, &plain, {501}, false},
        {"handheld", true, false, 20, 0, &deck, {502}, false},
        {"gamepad on a handheld", true, true, 20, 0, &pad, {503}, false},
        {"skill hint with an empty slot", false, false, 9, 0, &plain, {}, false},
        {"skill hint with a skill", false, false, 9, 77, &plain, {}, true},
    };
    // The skill image asks for its skill's icon file: what it was given.
    GmCtlSkImageCalls iconCalls = GmCtlSkImageDefaultCalls();
    iconCalls.iconFile = [](unsigned skill) {
        s_hintIconSkill = skill;
        return 0u;
    };
    GmCtlSkImageSetCallsForTest(&iconCalls);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_hintIconSkill = 0;
        s_hintPictures.clear();
        s_hintSlots.clear();
        s_hintSteamDeck = c.steamDeck;
        s_hintSkill = c.skill;
        InContext([&] { FrameSetInputDevice(c.gamepad ? 1 : 0, c.gamepad ? 0 : -1); });
        const GmHintRecord record = {0, plain.c_str(), deck.c_str(), pad.c_str(), 501, 502, 503, 1000, c.hintId};
        const uint32_t item = Hint(record);
        EXPECT_EQ(s_hintPictures, c.pictures);
        EXPECT_EQ(s_hintSlots, c.hintId == 9 ? std::vector<uint32_t>{3} : std::vector<uint32_t>{});
        const uint32_t icon = FrameGetChild(item, GM_HINT_CHILD_SKILL);
        EXPECT_EQ(icon != 0, c.skillIcon);
        if (icon) {
            EXPECT_EQ(s_hintIconSkill, c.skill) << "the skill image shows the slot's skill";
        }
        TArray<wchar> coded;
        CtlTextMlGetCodedText(FrameGetChild(item, GM_HINT_CHILD_TEXT), &coded);
        EXPECT_EQ(std::u16string(coded.Ptr()), *c.text);
        InContext([&] { FrameSendMsg(m_queue, UI_FRAME_QUEUE_MSG_CLEAR, 0, nullptr); });
        RunPass(0);
    }
    InContext([] { FrameSetInputDevice(0, -1); });
    GmCtlSkImageSetCallsForTest(nullptr);
}

TEST_F(GmHintTest, AHintWithNeitherTimeNorTextLeavesAtItsTurn) {
    const GmHintRecord record = {0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 20};
    const uint32_t blank = Hint(record);
    const uint32_t after = Enqueue(Coded(u"after"));
    RunPass(0);
    EXPECT_NE(UiFrameQueueGetSharedActive(), blank);
    EXPECT_EQ(UiFrameQueueGetSharedActive(), after);
    EXPECT_EQ(s_noticeErrors.size(), 1u);
}

namespace {

constexpr uint32_t GM_GUIDE_KEY_MOD1 = 50, GM_GUIDE_KEY_MOD2 = 51;

class GmInputGuideTest : public FrameGamepadFixture {
protected:
    void SetUp() override {
        FrameGamepadFixture::SetUp();
        const uint32_t keys[3] = {0, GM_GUIDE_KEY_MOD1, GM_GUIDE_KEY_MOD2};
        FrameSetGamepadModifierKeys(3, keys);
        const uint32_t focus = Box(0, 10, 10, 100, 100);
        Pass();
        FrameSetKeyFocus(focus);
    }
    void Hold(uint32_t key, bool down) {
        Key(down ? EVENT_KEY_DOWN : EVENT_KEY_UP, key);
        Pass();
    }
    // The rows entries 0..6 of group show, -1 for none.
    static std::vector<int32_t> Rows(uint32_t group) {
        std::vector<int32_t> rows;
        for (uint32_t index = 0; index < GM_INPUT_GUIDE_ENTRIES; ++index) rows.push_back(GmInputGuideFindEntry(index, group));
        return rows;
    }
};

using RowList = std::vector<int32_t>;

} // namespace

TEST_F(GmInputGuideTest, EntriesShowTheRowsOfTheHeldModifier) {
    struct Case {
        uint32_t group;
        bool mod1, mod2;
        RowList rows;
    };
    const Case cases[] = {
        {0, false, false, {0, 1, -1, -1, -1, -1, -1}},
        {0, true, false, {2, 3, 4, 5, 6, -1, -1}},
        {1, false, false, {13, 14, 15, -1, -1, -1, -1}},
        {1, false, true, {21, 22, 23, 24, 25, -1, -1}},
        {2, false, false, {12, -1, -1, -1, -1, -1, -1}},
        {2, true, false, {-1, -1, -1, -1, -1, -1, -1}}, // in group 2 only entry 0 ever shows a button
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.group << " " << c.mod1 << c.mod2);
        if (c.mod1) Hold(GM_GUIDE_KEY_MOD1, true);
        if (c.mod2) Hold(GM_GUIDE_KEY_MOD2, true);
        EXPECT_EQ(Rows(c.group), c.rows);
        if (c.mod2) Hold(GM_GUIDE_KEY_MOD2, false);
        if (c.mod1) Hold(GM_GUIDE_KEY_MOD1, false);
    }
    EXPECT_EQ(GmInputGuideGetRow(12).button, 8u);
}

TEST_F(GmInputGuideTest, AnEntryNamesItsButtonOnlyWhileTheGamepadIsInUseAndFollowsTheModifier) {
    uint32_t guide = 0;
    InContext([&] { guide = FrameCreate(0, 0, 0, GmInputGuideProc, 1, nullptr); });
    FrameSetRect(guide, {20, 20}, {175, 315});
    Pass();
    const auto coded = [&](uint32_t entry, uint32_t child) {
        TArray<wchar> text;
        CtlTextGetCodedText(FrameGetChild(FrameGetChild(guide, entry), child), &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    };
    std::u16string row13, row21;
    InContext([&] {
        row13 = TextFormat(GmInputGuideGetRow(13).textId);
        row21 = TextFormat(GmInputGuideGetRow(21).textId);
    });
    // Keyboard and mouse: nothing.
    EXPECT_EQ(coded(0, 1), u"");
    EXPECT_EQ(coded(0, 2), u"");
    // The gamepad: entry 0 of group 1 names button 4 in the child on the screen's left half.
    InContext([] { FrameSetInputDevice(1, 0); });
    Pass();
    EXPECT_EQ(coded(0, 1), row13);
    EXPECT_EQ(coded(0, 2), u"");
    EXPECT_EQ(coded(5, 1), u"");
    // Holding modifier 2 re-picks every entry.
    Hold(GM_GUIDE_KEY_MOD2, true);
    Pass();
    EXPECT_EQ(coded(0, 1), row21);
    Hold(GM_GUIDE_KEY_MOD2, false);
    Pass();
    EXPECT_EQ(coded(0, 1), row13);
    // A new mode re-picks the entries' rows for its group.
    InContext([&] { FrameSendMsg(guide, GM_INPUT_GUIDE_MSG_MODE, 2, nullptr); });
    Pass();
    std::u16string row12;
    InContext([&] { row12 = TextFormat(GmInputGuideGetRow(12).textId); });
    EXPECT_EQ(coded(0, 1), row12);
    EXPECT_EQ(coded(1, 1), u"");
    // On the screen's right half the text goes to the other child.
    InContext([&] { FrameSendMsg(guide, GM_INPUT_GUIDE_MSG_MODE, 1, nullptr); });
    FrameSetRect(guide, {800, 20}, {175, 315});
    Pass();
    Pass();
    EXPECT_EQ(coded(0, 1), u"");
    EXPECT_EQ(coded(0, 2), row13);
    InContext([] { FrameSetInputDevice(0, -1); });
}

namespace {

class GmNoticeViewTest : public GmNoticeTest {
protected:
    void SetUp() override {
        GmNoticeTest::SetUp();
        m_world.agents[1] = {219, 1, 0, 0, 1, {}};
        m_world.Install();
        s_map = {100, 7, 0}; // an outpost: its name shows
    }
    void TearDown() override {
        if (m_view) InContext([&] { FrameDestroy(m_view); });
        GmTestWorld::Uninstall();
        GmNoticeTest::TearDown();
    }
    void MakeView(uint32_t connectFlags) {
        InContext([&] {
            m_view = FrameCreate(0, 0, 6, GmViewProc, connectFlags, nullptr);
            FrameSetRect(m_view, {0, 0}, {1024, 768});
        });
        RunPass(16);
    }

    GmTestWorld m_world;
    uint32_t m_view = 0;
};

} // namespace

TEST_F(GmNoticeViewTest, TheViewShowsTheMapNameAtOnceOrAfterItsOpeningCutScene) {
    MakeView(0);
    EXPECT_EQ(GmLabelCount(), 1u);
    InContext([&] { FrameDestroy(m_view); });
    m_view = 0;
    InContext([] { GmLabelFadeAll(); });
    RunPass(1100);
    RunPass(16);

    // A cinematic start defers the name to the cut-scene's end, once.
    MakeView(1);
    EXPECT_EQ(GmLabelCount(), 0u);
    InContext([&] { FrameSendMsg(m_view, UI_MSG_CINEMATIC_END, 0, nullptr); });
    EXPECT_EQ(GmLabelCount(), 1u);
    const uint32_t label = FrameGetChild(m_view, 0);
    ASSERT_NE(label, 0u);
    InContext([&] { FrameSendMsg(m_view, UI_MSG_CINEMATIC_END, 0, nullptr); });
    EXPECT_EQ(GmLabelCount(), 1u);
    EXPECT_EQ(FrameGetChild(m_view, 0), label);
}
