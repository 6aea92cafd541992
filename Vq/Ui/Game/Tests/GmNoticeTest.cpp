// GmNoticeTest.cpp: labels and notify texts over real frames, real coded texts and the fake clock: how long
// a label holds, a new label fading the old one out, which maps show their name; a notify text's time by its
// length, and an item whose turn comes before its text is decoded.
#include "Vq/Ui/Game/GmNotice.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Tests/TextTestPack.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Ui/Controls/UiCtlPlace.h"
#include "Vq/Ui/Game/GmNoticeLocal.h"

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

GmNoticeCalls GmNoticeTestCalls() {
    GmNoticeCalls calls = {};
    calls.mission = [] { return s_map.mission; };
    calls.displayType = [] { return s_map.type; };
    calls.mapKind = [] { return s_map.kind; };
    calls.missionNameText = [](uint32_t mission) { return 1000 + mission; };
    calls.missionGuildMap = [](uint32_t) { return s_map.guildMap; };
    calls.hallGuild = [] { return s_map.hallGuild; };
    calls.mapGuild = [](uint32_t) { return s_map.mapGuild; };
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
