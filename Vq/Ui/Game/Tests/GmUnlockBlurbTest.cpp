// GmUnlockBlurbTest.cpp: unlock popups in a frame queue on the fake clock, over scripted constant tables
// and chat: the 6-second minimum and a popup without description that never waits for decoding, one chat
// line per unlock when it shows, the hero's doll fading with the panel, records nothing can be shown of,
// and the view's row that queues them.
#include "Vq/Ui/Game/GmUnlockBlurb.h"

#include "Base/Rtl/Log.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Tests/TextTestPack.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlPlace.h"
#include "Vq/Ui/Game/GmDoll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the popups did, as seen from outside: chat and channels grow together, so one index names
// the same line in both.
struct GmUnlockWorld {
    std::vector<std::u16string> chat;
    std::vector<uint32_t> channels;
    unsigned errors = 0;
};
// The scripted chat call and the log handler have no user data, so they find the running test's
// record here.
GmUnlockWorld* s_unlock;

// A table that tells valid ids from invalid ones and supplies no texts or art: heroes 0 to 37,
// missions 0 to 879 and skills 1 to 3435 are accepted. A refused id is how a test makes a record
// that cannot be shown.
GmUnlockCalls GmUnlockTestCalls() {
    GmUnlockCalls calls = {};
    calls.heroTexts = [](uint32_t hero, uint32_t* name, uint32_t* description) {
        *name = 0, *description = 0;
        return hero < 38;
    };
    calls.missionTexts = [](uint32_t mission, uint32_t* name, uint32_t* description) {
        *name = 0, *description = 0;
        return mission < 880;
    };
    calls.skillName = [](uint32_t skill, uint32_t* name) {
        *name = 0;
        return skill != 0 && skill < 3436;
    };
    calls.skillDescription = [](uint32_t) -> const wchar* { return nullptr; };
    calls.heroComposite = [](uint32_t, uint32_t) -> HComposite { return nullptr; };
    calls.closeComposite = [](HComposite) {};
    calls.pictureMaterial = [](uint32_t) -> HGrMaterial { return nullptr; };
    calls.chat = [](uint32_t channel, const wchar* coded) {
        s_unlock->channels.push_back(channel);
        s_unlock->chat.emplace_back(coded);
    };
    return calls;
}

unsigned GmUnlockTestLog(unsigned severity, const wchar* text) {
    // Only errors whose text starts with "Gm" count, so an error line from another module does not
    // upset the expected totals.
    if (severity == LOG_ERROR && text[0] == 'G' && text[1] == 'm') ++s_unlock->errors;
    return 0;
}

class GmUnlockBlurbTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        s_unlock = &m_world;
        m_calls = GmUnlockTestCalls();
        GmUnlockSetCallsForTest(&m_calls);
        LogAddHandler(GmUnlockTestLog);
        m_pack.AddStandard();
        InContext([this] {
            m_pack.Register();
            const UiFrameQueueCreate create = {0, 0};
            m_queue = FrameCreate(0, 0, 0, UiFrameQueueProc, (uintptr_t)&create, nullptr);
            FrameSetRect(m_queue, {312, 400}, {400, 100});
        });
    }
    void TearDown() override {
        // The queue goes first, while the calls and the log handler its popups may use are still
        // installed; the record they write to is cleared after both are gone.
        InContext([this] { FrameDestroy(m_queue); });
        LogRemoveHandler(GmUnlockTestLog);
        GmUnlockSetCallsForTest(nullptr);
        s_unlock = nullptr;
        FrameTest::TearDown();
    }
    // Wraps plain text as the parameter of a fixture string, giving the coded form the records
    // carry. The records hold only a pointer to it, so the caller must keep the returned string.
    std::u16string Coded(const std::u16string& text) {
        std::u16string coded;
        InContext([&] { coded = TextFormat(FIXTURE_STR1, TEXT_PARAM_STR1, text.c_str()); });
        return coded;
    }
    // Tests pass temporaries, so the record itself is gone after the calling statement; the popup
    // has to take what it needs from it while it is being queued. The data the record points to
    // stays in the test.
    uint32_t Enqueue(const GmUnlockRecord& record) {
        uint32_t item = 0;
        InContext([&] { item = UiFrameQueueEnqueue(m_queue, {0, 0, GmUnlockBlurbProc, (uintptr_t)&record}); });
        return item;
    }
    // Seconds until item stops being the active one, in steps of 50 ms (at most 30 s).
    float SecondsActive(uint32_t item) {
        float seconds = 0;
        // The 30 s bound turns a popup that never leaves into a failed expectation instead of a
        // hang.
        while (UiFrameQueueGetSharedActive() == item && seconds < 30) {
            RunPass(50);
            seconds += 0.05f;
        }
        return seconds;
    }
    // A frame that is gone answers -1, which keeps it apart from a frame that exists but is fully
    // transparent at 0.
    static float Opacity(uint32_t frameId) { return FrameIsValid(frameId) ? FrameGetOpacity(frameId) : -1.0f; }

    GmUnlockWorld m_world;
    GmUnlockCalls m_calls;
    CTextTestPack m_pack{16, 1000}; // string files arrive when a test says so
    uint32_t m_queue = 0;
};

} // namespace

TEST_F(GmUnlockBlurbTest, AnUnlockWithoutDescriptionStaysSixSecondsWithoutWaitingForDecoding) {
    const std::u16string name = Coded(u"Warrior's Armor");
    const GmUnlockOwnData data = {5, name.c_str(), nullptr, 0};
    const uint32_t item = Enqueue({GM_UNLOCK_OWN, &data});
    RunPass(0); // no string file has arrived: the popup still starts
    ASSERT_EQ(UiFrameQueueGetSharedActive(), item);
    RunPass(500);
    EXPECT_GT(Opacity(item), 0.3f);
    // The 0.5 s already run is added to the rest. The tolerance is just over one 50 ms step, the
    // precision of the measurement.
    EXPECT_NEAR(0.5f + SecondsActive(item), 7.0f, 0.06f) << "1 s of fade-in, then 6 s";
    EXPECT_EQ(m_world.errors, 0u);
}

TEST_F(GmUnlockBlurbTest, ADescriptionShortOrLongHoldsAtLeastSixSecondsOnceDecoded) {
    struct Case {
        unsigned chars;
        float seconds; // fade-in included
    };
    // The first waits for the string files; once they are there the second decodes at once.
    bool first = true;
    // The order matters, since the string files arrive only once. 100 characters take 9.5 s in
    // all, so they hold for 8.5 s after the fade-in; 10 characters fall to the minimum, 1 + 6 = 7
    // s.
    for (const Case c : {Case{100, 1 + 1 + 7.5f}, Case{10, 7}}) {
        SCOPED_TRACE(c.chars);
        const std::u16string name = Coded(u"Name"), description = Coded(std::u16string(c.chars, u'd'));
        const GmUnlockOwnData data = {5, name.c_str(), description.c_str(), 0};
        const uint32_t item = Enqueue({GM_UNLOCK_OWN, &data});
        float waited = 0;
        if (first) {
            RunPass(2000);
            ASSERT_EQ(UiFrameQueueGetSharedActive(), item);
            EXPECT_FLOAT_EQ(Opacity(item), 0.0f) << "held for its description";
            EXPECT_TRUE(m_world.chat.empty());
            m_pack.CompleteDownloads();
            // How many passes decoding takes is not being tested, so the popup is polled until it
            // begins to appear, for at most 1 s.
            while (Opacity(item) == 0 && waited < 1) {
                RunPass(50);
                waited += 0.05f;
            }
            // The passes spent on decoding are dropped; only the last one, in which the fade-in
            // began, belongs to the popup's own time.
            waited = 0.05f;
        } else {
            // A pass of no length starts the popup without using any of its time, so waited stays
            // 0.
            RunPass(0);
        }
        ASSERT_EQ(UiFrameQueueGetSharedActive(), item);
        // The start and the end are each known only to a 50 ms step, hence a tolerance just over
        // two steps.
        EXPECT_NEAR(waited + SecondsActive(item), c.seconds, 0.11f);
        // A popup that has given up its turn still fades out; this gives it time to go before the
        // next one is queued.
        RunPass(1100);
        RunPass(16);
        first = false;
    }
}

TEST_F(GmUnlockBlurbTest, EachUnlockWritesOneChatLineWhenItShows) {
    const std::u16string first = Coded(u"First"), second = Coded(u"Second");
    const GmUnlockOwnData a = {1, first.c_str(), nullptr, 0}, b = {2, second.c_str(), nullptr, 0};
    const uint32_t itemA = Enqueue({GM_UNLOCK_OWN, &a});
    const uint32_t itemB = Enqueue({GM_UNLOCK_OWN, &b});
    RunPass(0);
    ASSERT_EQ(UiFrameQueueGetSharedActive(), itemA);
    ASSERT_EQ(m_world.chat.size(), 1u) << "the second is queued, not shown";
    EXPECT_EQ(m_world.channels[0], GM_UNLOCK_CHAT_CHANNEL);
    EXPECT_NE(m_world.chat[0].find(first), std::u16string::npos) << "the name's coded text is its parameter";
    // The second popup takes its turn in the same pass that ends the first one's, so its chat line
    // is already written below.
    SecondsActive(itemA);
    ASSERT_EQ(UiFrameQueueGetSharedActive(), itemB);
    EXPECT_EQ(m_world.chat.size(), 2u);
    SecondsActive(itemB);
    // Leaving the queue writes nothing more.
    EXPECT_EQ(m_world.chat.size(), 2u);
}

TEST_F(GmUnlockBlurbTest, AHerosDollFadesWithThePanel) {
    const GmUnlockHeroData hero = {3, 0, 0x1234, 0x5678};
    const uint32_t item = Enqueue({GM_UNLOCK_HERO, &hero});
    RunPass(0);
    const uint32_t doll = FrameGetChild(item, GM_UNLOCK_CHILD_DOLL);
    ASSERT_NE(doll, 0u);
    GmDollInfo info;
    ASSERT_TRUE(GmDollGetInfo(doll, &info));
    EXPECT_EQ(info.mouseMask, 81u) << "the hero cannot be turned";
    EXPECT_FLOAT_EQ(info.backgroundColour[0], 255) << "white background at once";
    m_pack.CompleteDownloads(); // the hero's description decodes: the popup starts
    // Passes of 50 ms: the doll takes the panel's opacity at each time step, one pass behind at most.
    auto run = [this](float seconds) {
        for (float t = 0; t < seconds; t += 0.05f) RunPass(50);
    };
    // The steps add up: the first sample is taken at 0.5 s, halfway through the 1 s fade-in, and
    // the second at 3 s, when the panel is opaque.
    for (const float step : {0.5f, 2.5f}) {
        run(step);
        ASSERT_TRUE(GmDollGetInfo(doll, &info));
        // One 50 ms pass of a 1 s fade moves the opacity by 0.05, so 0.07 allows the doll to be
        // one pass behind but not two.
        EXPECT_NEAR(info.opacity, Opacity(item), 0.07f) << step;
    }
    // Two frames that both stayed invisible would also agree, so the doll must really have
    // appeared.
    EXPECT_GT(info.opacity, 0.9f);
    SecondsActive(item);
    run(0.5f);
    ASSERT_TRUE(GmDollGetInfo(doll, &info));
    EXPECT_LT(info.opacity, 0.7f) << "fading out with the panel";
    // Opacity answers -1 for a frame that is gone, so this also shows that the panel is still
    // there while it fades.
    EXPECT_NEAR(info.opacity, Opacity(item), 0.07f);
}

TEST_F(GmUnlockBlurbTest, RecordsNothingCanBeShownOfLeaveTheQueueWithAnErrorLine) {
    const uint32_t badSkill = 0, badMission = 5000;
    const GmUnlockHeroData badHero = {99, 0, 1, 1};
    // One record for each way to fail: no data, an unknown kind with valid data, and a skill, a
    // mission and a hero that the scripted tables refuse. Each has to log exactly one error.
    const GmUnlockRecord records[] = {
        {GM_UNLOCK_OWN, nullptr}, {7, &badSkill}, {GM_UNLOCK_SKILL, &badSkill},
        {GM_UNLOCK_MISSION, &badMission}, {GM_UNLOCK_HERO, &badHero},
    };
    std::vector<uint32_t> items;
    for (const GmUnlockRecord& record : records) items.push_back(Enqueue(record));
    const std::u16string name = Coded(u"After");
    const GmUnlockOwnData after = {1, name.c_str(), nullptr, 0};
    const uint32_t good = Enqueue({GM_UNLOCK_OWN, &after});
    // Ten passes are 160 ms, far less than the 6 s a shown popup holds its turn, so the good
    // record can be active only if none of the five before it was shown.
    for (int i = 0; i < 10; ++i) RunPass(16);
    EXPECT_EQ(UiFrameQueueGetSharedActive(), good) << "none of them holds the queue";
    EXPECT_EQ(m_world.errors, 5u);
    // The one line is the good record's; a refused record must not announce an unlock.
    EXPECT_EQ(m_world.chat.size(), 1u);
    // The view's entry refuses a record without data before queueing anything.
    InContext([] {
        const GmUnlockRecord empty = {GM_UNLOCK_SKILL, nullptr};
        EXPECT_EQ(GmViewQueueUnlockBlurb(0, &empty), 0u);
    });
    EXPECT_EQ(m_world.errors, 6u);
}
