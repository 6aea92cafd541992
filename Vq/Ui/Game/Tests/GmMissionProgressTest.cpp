// GmMissionProgressTest.cpp: the mission progress HUD over a scripted mission module on the fake clock: the
// bar's value for fills out of range, the entries' stacking by the list's corner and shape, the glide of
// mission 467 against the jump elsewhere, the fade-out that destroys and the fade back of an entry announced
// again, and announcements for indicators the module does not hold.
#include "Vq/Ui/Game/GmMissionProgress.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace {

// The scripted module's state. The call table and the log hook are plain functions without a
// context argument, so they reach it through s_progressWorld. Mission 12 stands for a mission in
// which bars jump instead of gliding.
struct ProgressWorld {
    std::map<uint32_t, MissionProgressData> bars;
    std::u16string caption;
    uint32_t mission = 12;
    unsigned errors = 0;
};
// Set in SetUp before the calls and the log handler are installed, and cleared in TearDown after
// both are withdrawn. The callbacks use it without a null check, so this order must hold.
ProgressWorld* s_progressWorld;

unsigned ProgressTestLog(unsigned severity, const wchar* text) {
    // rfind with position 0 is a prefix test: an Error line counts when its text begins with
    // "MissionProgress", so errors from other code do not disturb the counts.
    if (severity == LOG_ERROR && std::u16string(text).rfind(u"MissionProgress", 0) == 0) ++s_progressWorld->errors;
    return 0;
}

GmMissionProgressCalls ProgressTestCalls() {
    GmMissionProgressCalls calls = {};
    // False for an id the map does not hold, with the output left untouched. This is how a test
    // plays an indicator that has gone.
    calls.get = [](uint32_t id, MissionProgressData* out) {
        const auto it = s_progressWorld->bars.find(id);
        if (it == s_progressWorld->bars.end()) return false;
        *out = it->second;
        // Add stores null for the record's text pointers, so the shared caption is filled in here.
        // The pointer leads into the fixture's string and holds until that string changes.
        out->caption = s_progressWorld->caption.c_str();
        return true;
    };
    calls.mission = [] { return s_progressWorld->mission; };
    return calls;
}

class GmMissionProgressTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow(1024, 768);
        s_progressWorld = &m_world;
        m_calls = ProgressTestCalls();
        GmMissionProgressSetCallsForTest(&m_calls);
        LogAddHandler(ProgressTestLog);
        // Formatted inside the frame context and copied into the world's own string, so the
        // pointer that get hands out does not depend on what TextFormat returned.
        InContext([this] { m_world.caption = (const char16_t*)TextFormat(8, TEXT_PARAM_STR1, u"Caption"); });
    }
    // The list goes first, while the scripted calls and the world still stand. The world pointer
    // is cleared after the log hook is removed, because the hook writes through it.
    void TearDown() override {
        InContext([this] {
            if (m_list) FrameDestroy(m_list);
        });
        LogRemoveHandler(ProgressTestLog);
        GmMissionProgressSetCallsForTest(nullptr);
        s_progressWorld = nullptr;
        FrameTest::TearDown();
    }
    void MakeList(MathVec2 position, MathVec2 size) {
        InContext([&] {
            m_list = FrameCreate(0, 0, 90, MissionProgressListProc, 0, nullptr);
            FrameSetRect(m_list, position, size);
        });
        Settle();
    }
    // Two frames of 16 ms. These 32 ms count toward the fades and the glide measured in the tests.
    void Settle() {
        for (int i = 0; i < 2; ++i) RunPass(16);
    }
    // The message carries just the indicator's id. Whatever the HUD shows of it has to come from
    // the scripted get call.
    void Announce(uint32_t msgId, uint32_t id) {
        const MissionUiWord record = {id};
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)&record, nullptr); });
        Settle();
    }
    // The bar is put into the module before the message goes out; announced the other way round,
    // the id would be unknown and give an Error line. An id already in the map is overwritten.
    void Add(uint32_t id, float fill) {
        m_world.bars[id] = {id, nullptr, nullptr, 0, 0, fill, 0xFF00FF00, 0xFFFFFFFF};
        Announce(UI_MSG_PROGRESS_BAR_ADDED, id);
    }
    // An entry is the list's child under its indicator's id, and 0 means there is no such entry.
    uint32_t Entry(uint32_t id) {
        uint32_t entry = 0;
        InContext([&] { entry = FrameGetChild(m_list, id); });
        return entry;
    }
    uint32_t Value(uint32_t id) {
        uint32_t value = 0;
        InContext([&] {
            // The progress control lies two levels below the entry: entry, bar, then the control
            // that answers with its current value.
            const uint32_t bar = FrameGetChild(FrameGetChild(m_list, id), MISSION_PROGRESS_ENTRY_CHILD_BAR);
            FrameSendMsg(FrameGetChild(bar, MISSION_PROGRESS_BAR_CHILD_CONTROL), CTL_PROGRESS_MSG_GET_CURRENT, 0, &value);
        });
        return value;
    }
    // Turns position and size into corners. The position is relative to the parent and y grows
    // upward, so y0 is the bottom edge and y1 the top.
    MathRect Rect(uint32_t frame) {
        MathVec2 position = {0, 0}, size = {0, 0};
        InContext([&] { FrameGetGeometry(frame, &position, &size, nullptr, nullptr); });
        return {position.x, position.y, position.x + size.x, position.y + size.y};
    }
    float Opacity(uint32_t frame) {
        float opacity = 0;
        InContext([&] { opacity = FrameGetOpacity(frame); });
        return opacity;
    }

    ProgressWorld m_world;
    GmMissionProgressCalls m_calls;
    uint32_t m_list = 0;
};

} // namespace

TEST(MissionProgressBarValue, FillsOutOfRangeStayWithinTheBar) {
    struct Case {
        float fill;
        uint32_t value;
    };
    // A full bar is 2048, so 0.5 gives 1024. NaN has its own row because comparisons with it are
    // false, so a plain clamp could let it through to the integer conversion.
    const Case cases[] = {{-0.5f, 0}, {0, 0}, {0.5f, 1024}, {1, 2048}, {7, 2048}, {NAN, 0}, {INFINITY, 2048}, {-INFINITY, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fill);
        EXPECT_EQ(MissionProgressBarValue(c.fill), c.value);
    }
}

TEST_F(GmMissionProgressTest, TheBarShowsTheMainFillAndFollowsChanges) {
    MakeList({724, 40}, {300, 200});
    Add(3, -0.25f);
    EXPECT_EQ(Value(3), 0u) << "below 0: empty";
    m_world.bars[3].fill = 1;
    Announce(UI_MSG_PROGRESS_BAR_CHANGED, 3);
    EXPECT_EQ(Value(3), 2048u);
    // The module now says 0.25, which would be 512, but the message names indicator 4. Bar 3 keeps
    // 2048 because a bar reads the module again for its own id and not for another's.
    m_world.bars[3].fill = 0.25f;
    Announce(UI_MSG_PROGRESS_BAR_CHANGED, 4);
    EXPECT_EQ(Value(3), 2048u) << "another indicator's change";
}

TEST_F(GmMissionProgressTest, EntriesStackTowardTheCentreFromTheListsCorner) {
    struct Case {
        const char* where;
        MathVec2 position, size;
        bool upward, standing, rightToLeft;
    };
    // In the 1024 by 768 window the right-hand lists end at x 1024 (724 + 300 and 924 + 100). A
    // wide list gets lying bars in a column, a tall one standing bars in a row.
    const Case cases[] = {
        {"lower right, wide", {724, 40}, {300, 200}, true, false, false},
        {"upper left, wide", {0, 528}, {300, 200}, false, false, false},
        {"lower right, tall", {924, 40}, {100, 300}, false, true, true},
        {"upper left, tall", {0, 400}, {100, 300}, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        MakeList(c.position, c.size);
        Add(1, 0.5f);
        Add(2, 0.5f);
        Settle();
        const MathRect a = Rect(Entry(1)), b = Rect(Entry(2));
        if (!c.standing) {
            EXPECT_FLOAT_EQ(a.x0, 0);
            EXPECT_FLOAT_EQ(a.x1, c.size.x) << "lying bars take the width";
            if (c.upward) {
                EXPECT_FLOAT_EQ(a.y0, 0);
                EXPECT_FLOAT_EQ(b.y0, a.y1 + MISSION_PROGRESS_STACK_GAP);
            } else {
                EXPECT_FLOAT_EQ(a.y1, c.size.y);
                EXPECT_FLOAT_EQ(b.y1, a.y0 - MISSION_PROGRESS_STACK_GAP);
            }
        } else {
            EXPECT_FLOAT_EQ(a.x1 - a.x0, MISSION_PROGRESS_BAR_THICKNESS);
            if (c.rightToLeft) {
                EXPECT_FLOAT_EQ(a.x1, c.size.x);
                EXPECT_FLOAT_EQ(b.x1, a.x0 - MISSION_PROGRESS_ROW_GAP);
                EXPECT_FLOAT_EQ(a.y0, 0) << "resting on the bottom edge";
            } else {
                EXPECT_FLOAT_EQ(a.x0, 0);
                EXPECT_FLOAT_EQ(b.x0, a.x1 + MISSION_PROGRESS_ROW_GAP);
                EXPECT_FLOAT_EQ(a.y1, c.size.y) << "hanging from the top edge";
            }
        }
        // Each case starts from no list and no bars, or the stacking of the next would begin
        // behind old entries. The zero keeps TearDown from destroying the last list twice.
        InContext([this] { FrameDestroy(m_list); });
        m_list = 0;
        m_world.bars.clear();
    }
}

TEST_F(GmMissionProgressTest, InMission467ANewBarGlidesElsewhereItJumps) {
    m_world.mission = MISSION_PROGRESS_SMOOTH_MISSION;
    MakeList({724, 40}, {300, 200});
    Add(5, 1);
    // Add has already run 32 ms, so the bound is 400 of 2048 rather than exactly 0.
    EXPECT_LT(Value(5), 400u) << "starts near empty";
    for (int i = 0; i < 6; ++i) RunPass(16);
    const uint32_t early = Value(5);
    EXPECT_GT(early, 0u);
    EXPECT_LT(early, 1600u);
    // 32 + 96 + 960 ms have now passed since the announcement. The checks are bounds rather than
    // exact values, so the glide's curve may change a little without breaking them.
    for (int i = 0; i < 60; ++i) RunPass(16);
    EXPECT_GT(Value(5), 1800u) << "about a second later it stands near its target";
    EXPECT_GT(Value(5), early);
    InContext([this] { FrameDestroy(m_list); });
    // The mission changes while no list exists, so nothing from the gliding list carries over. The
    // new bar must then be full after the 32 ms of Add alone.
    m_world.mission = 12;
    MakeList({724, 40}, {300, 200});
    Add(6, 1);
    EXPECT_EQ(Value(6), 2048u);
}

TEST_F(GmMissionProgressTest, ARemovedEntryFadesOutUnlessAnnouncedAgain) {
    MakeList({724, 40}, {300, 200});
    Add(7, 0.5f);
    // 320 ms, enough for the fade-in to finish, so that the later drop in opacity comes from the
    // removal.
    for (int i = 0; i < 20; ++i) RunPass(16);
    EXPECT_FLOAT_EQ(Opacity(Entry(7)), 1);
    Announce(UI_MSG_PROGRESS_BAR_REMOVED, 7);
    ASSERT_NE(Entry(7), 0u) << "still fading";
    // About 192 ms after the removal the entry must still exist and be partly transparent, so the
    // next announcement arrives in the middle of the fade.
    for (int i = 0; i < 10; ++i) RunPass(16);
    const uint32_t fading = Entry(7);
    ASSERT_NE(fading, 0u);
    const float low = Opacity(fading);
    EXPECT_LT(low, 1);
    Announce(UI_MSG_PROGRESS_BAR_ADDED, 7);
    EXPECT_EQ(Entry(7), fading) << "the same entry, not a second one";
    // 640 ms is as long as the wait that ends in destruction below. Surviving it shows that the
    // second announcement cancelled the pending removal and did not merely raise the opacity.
    for (int i = 0; i < 40; ++i) RunPass(16);
    EXPECT_EQ(Entry(7), fading);
    EXPECT_FLOAT_EQ(Opacity(fading), 1);
    Announce(UI_MSG_PROGRESS_BAR_REMOVED, 7);
    for (int i = 0; i < 40; ++i) RunPass(16);
    EXPECT_EQ(Entry(7), 0u) << "destroyed at the end of the fade";
}

TEST_F(GmMissionProgressTest, IndicatorsTheModuleDoesNotHoldAreNotShown) {
    MakeList({724, 40}, {300, 200});
    Announce(UI_MSG_PROGRESS_BAR_ADDED, 9);
    EXPECT_EQ(Entry(9), 0u);
    EXPECT_EQ(m_world.errors, 1u);
    Add(8, 0.5f);
    // The indicator vanishes without a removal message. The change message makes the entry ask
    // again, get answers false, and the entry goes with a second Error line.
    m_world.bars.erase(8);
    Announce(UI_MSG_PROGRESS_BAR_CHANGED, 8);
    for (int i = 0; i < 4; ++i) RunPass(16);
    EXPECT_EQ(Entry(8), 0u) << "an entry whose indicator went is removed";
    EXPECT_EQ(m_world.errors, 2u);
}
