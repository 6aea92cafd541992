// GmEffectTest.cpp: the effects strip over a scripted character module: one icon for a skill however many
// casters keep it up, the mission icon, sort groups and the log of unsortable types, the blinking before a
// buff ends, extensions, morale and count, placement flags by quarter and mode, measuring and laying out,
// clicks and their requests, ids past the strip's codes; the floater's keys and its end; the upkeep info.
#include "Vq/Ui/Game/GmEffect.h"

#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrProcGeo.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiIcon.h"
#include "Vq/Ui/Game/Controls/Tests/GmCtlSkImageTestRows.h"
#include "Vq/Ui/Game/GmContextParts.h"
#include "Vq/Ui/Game/GmEffectLocal.h"
#include "Vq/Ui/Game/GmHelpGuide.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The two casters get no avTypes entry in these tests, so avGetType answers 0 for them, while
// FX_OTHER is given a type where a test needs the target told apart from them.
constexpr uint32_t FX_PLAYER = 5, FX_OTHER = 9, FX_CASTER_A = 20, FX_CASTER_B = 21;
constexpr uint32_t FX_TEXT_704 = 704, FX_TEXT_NAME = 50;
constexpr uint32_t FX_WHITE = 0xFFFFFFFF;
// Skills by the type the scripted table gives them.
constexpr uint32_t FX_SKILL_T8 = 100, FX_SKILL_T6 = 101, FX_SKILL_T4 = 102, FX_SKILL_T0 = 103, FX_SKILL_T30 = 104;
constexpr uint32_t FX_SKILL_T22 = 105;

// What the scripted module knows and what it was asked to do. Tests fill the upper fields before a
// strip reads them and check the lists at the bottom afterwards.
struct FxWorld {
    // Read through the two iterator calls when a strip takes its agent. AddBuff does not add to
    // this list, so a buff that must be there from the start has to be put here before Strip runs.
    std::vector<CharBuffTarget> targets;
    std::vector<CharBuffSource> sources;
    std::map<uint32_t, uint32_t> count, morale;
    std::map<uint32_t, uint32_t> types = {{FX_SKILL_T8, 8},  {FX_SKILL_T6, 6},   {FX_SKILL_T4, 4},
                                          {FX_SKILL_T0, 0},  {FX_SKILL_T30, 30}, {FX_SKILL_T22, 22},
                                          {1912, 5},         {2854, 8}};
    std::map<uint32_t, uint32_t> avTypes;
    // 0x600 (1536) ms before the 32-bit clock wraps, so a test that adds 3000 ms ends at 1464 and
    // its start times are numerically larger than the present time.
    uint32_t now = 0xFFFFFA00; // near the wrap
    bool held = false;
    uint32_t noTips = 0;
    std::vector<std::string> sent;
    std::vector<uint32_t> selected, noted;
    std::vector<std::pair<uint32_t, int32_t>> tips; // skill, level
    std::vector<std::string> errors;
};
// The lambdas of FxCalls capture nothing and reach the running test's world through this pointer.
// It is set from SetUp to TearDown only, and most of them dereference it unchecked.
FxWorld* s_fx;

// Keeps errors alone and narrows each character, which is enough for the ASCII fragments the tests
// search for. The null check covers messages logged while no world is set.
unsigned FxLog(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR && s_fx) {
        std::string line;
        for (const wchar* c = text; *c; ++c) line += (char)*c;
        s_fx->errors.push_back(line);
    }
    return 0;
}

// Builds the whole table the strips call instead of the real modules. Requests are written down as
// text, the message number followed by its arguments in order, so one comparison checks kind,
// arguments and sequence.
GmEffectCalls FxCalls() {
    GmEffectCalls calls = {};
    calls.buffSourceNext = [](uint32_t agent, unsigned* i) -> const CharBuffSource* {
        (void)agent;
        // The caller's cursor is moved past the returned entry, and null ends the walk. The
        // pointer leads into the vector, so a test must not resize the list while a walk is under
        // way.
        return *i < s_fx->sources.size() ? &s_fx->sources[(*i)++] : nullptr;
    };
    calls.buffTargetNext = [](uint32_t, unsigned* i) -> const CharBuffTarget* {
        return *i < s_fx->targets.size() ? &s_fx->targets[(*i)++] : nullptr;
    };
    // operator[] makes a missing agent 0, which the strip shows as no count icon. Morale works the
    // same way.
    calls.agentCount = [](uint32_t agent) { return s_fx->count[agent]; };
    calls.agentMorale = [](uint32_t agent) { return s_fx->morale[agent]; };
    calls.controlledAgent = [] { return FX_PLAYER; };
    calls.agentName = [](uint32_t agent) -> const wchar* {
        // Static because the caller receives a bare pointer that must stay valid after the lambda
        // has returned. The next call overwrites the text.
        static TArray<wchar> s_name;
        return agent == FX_OTHER ? TextGetInto(&s_name, FX_TEXT_NAME) : nullptr;
    };
    calls.sendMsg33 = [](uint32_t a, uint32_t b) { s_fx->sent.push_back("33 " + std::to_string(a) + " " + std::to_string(b)); };
    calls.sendMsg34 = [](uint32_t a, uint32_t b) { s_fx->sent.push_back("34 " + std::to_string(a) + " " + std::to_string(b)); };
    // std::to_string promotes the byte to int, so 8 is recorded as the digit 8 and not as a
    // control character.
    calls.sendMsg35 = [](uint8_t k, uint32_t a) { s_fx->sent.push_back("35 " + std::to_string(k) + " " + std::to_string(a)); };
    calls.sendMsg41 = [](uint32_t b) { s_fx->sent.push_back("41 " + std::to_string(b)); };
    calls.agentBundle = [](uint32_t) { return 0u; };
    calls.dropBundle = [] {};
    calls.counterProgress = [] { return 0u; };
    calls.counterRemainder = [] { return 0u; };
    calls.missionFlags = [] { return 0u; };
    calls.missionCompletion = [](bool* a, bool* b, bool* c) { *a = *b = *c = false; };
    calls.avValidate = [](uint32_t agent) { return agent != 0; };
    calls.avGetType = [](uint32_t agent) { return s_fx->avTypes[agent]; };
    calls.selectSetManual = [](uint32_t agent) { s_fx->selected.push_back(agent); };
    // Looks before it reads so that an unlisted skill is not inserted as type 0, which is one of
    // the unsortable types. Such skills, like 300 to 304 in the layout test, answer 14.
    calls.skillType = [](uint32_t skill) { return s_fx->types.count(skill) ? s_fx->types[skill] : 14u; };
    calls.skillNameText = [](uint32_t) { return 0u; };
    calls.prefFlag = [](uint32_t pref) { return pref == 51 ? s_fx->noTips : 0u; };
    calls.keyAction148Held = [] { return s_fx->held; };
    // Stands still unless a test changes it. Step moves the icons' timers by message and leaves
    // this clock alone, so the clock matters for the start time of a new buff and not for its
    // countdown.
    calls.nowMs = [] { return s_fx->now; };
    calls.helpGuideNoteSkill = [](uint32_t skill) { s_fx->noted.push_back(skill); };
    calls.setSkillTooltip = [](uint32_t, uint32_t skill, int32_t level) { s_fx->tips.push_back({skill, level}); };
    return calls;
}

// Drives the strips the way the game does, with broadcasts, time steps and mouse messages, and
// reads the outcome from child codes, icon state and the recorded world. Calls into the frame
// system go through InContext.
class GmEffectTest : public FrameInputTest {
protected:
    // Why per suite: the scratch archive and the skill table take most of a case's time under ASan.
    static void SetUpTestSuite() {
        s_archive = new CExeScratchArchive;
        ASSERT_NO_FATAL_FAILURE(s_archive->Open("GmEffectTest"));
        ASSERT_NO_FATAL_FAILURE(GmCtlSkTestLoadSkills(true));
    }
    static void TearDownTestSuite() {
        GmCtlSkTestLoadSkills(false);
        delete s_archive;
        s_archive = nullptr;
    }
    // s_fx is set before the scripted calls are installed because those calls dereference it. The
    // archive opened for the suite becomes the default anew for each test, since TearDown takes it
    // away again.
    void SetUp() override {
        FrameInputTest::SetUp();
        ASSERT_NE(s_archive, nullptr);
        ArchiveSetDefault(s_archive->Archive());
        InContext([] { UiIconInit(); });
        s_fx = &m_world;
        m_calls = FxCalls();
        GmEffectSetCallsForTest(&m_calls);
        LogAddHandler(FxLog);
    }
    // The base fixture is torn down while the scripted calls and s_fx are still in place, so a
    // frame a test left behind can still call through them. Clearing s_fx earlier would make such
    // a call dereference null.
    void TearDown() override {
        InContext([] { UiIconShutdown(); });
        FrameInputTest::TearDown();
        LogRemoveHandler(FxLog);
        GmEffectSetCallsForTest(nullptr);
        s_fx = nullptr;
        ArchiveSetDefault(nullptr);
    }

    // Creates a root-level strip, places it, gives it its agent and runs a pass so that layout is
    // settled on return. Setting the agent reads the module, so counts, morale, targets and
    // sources must be in m_world beforehand. Style 0x3000 makes the upkeep strip.
    uint32_t Strip(uint32_t style, float x, float y, float w, float h, uint32_t agent = FX_PLAYER) {
        uint32_t strip = 0;
        InContext([&] {
            strip = FrameCreate(0, style, 77, GmEffectProc, 0, nullptr);
            FrameSetRect(strip, {x, y}, {w, h});
            FrameSendMsg(strip, GM_EFFECT_MSG_SET_AGENT, (uintptr_t)&agent, nullptr);
        });
        Pass();
        return strip;
    }
    // Announces a buff as the module would, from stack records that live just for the broadcast. A
    // duration of 0 means a maintained buff with no start time; a timed one starts now and so has
    // its full duration left.
    void AddBuff(uint32_t agent, uint32_t skill, uint32_t buffId, int32_t level, uint32_t source, float duration = 0) {
        const CharBuffTarget entry = {skill, (uint32_t)level, buffId, source, duration, duration > 0 ? m_world.now : 0};
        const CharUiBuffTarget msg = {agent, &entry};
        Broadcast(CHAR_UI_BUFF_TARGET_ADD, (uintptr_t)&msg);
    }
    void Broadcast(unsigned id, uintptr_t msg) {
        InContext([&] { FrameBroadcastMsg(id, msg, nullptr); });
    }
    // Passes the same time twice, as both fields of the step message. Icons and floaters advance
    // by it, m_world.now does not.
    void Step(float seconds) {
        const FrameMsgTimeStep step = {seconds, seconds};
        InContext([&] { FrameMsgBroadcast(FRAME_MSG_TIME_STEP, (uintptr_t)&step, nullptr); });
    }
    // Lists the codes in child order, which is also the order the icons are laid out in, so
    // comparing the result checks both which icons exist and how they are sorted.
    std::vector<uint32_t> Codes(uint32_t strip) {
        std::vector<uint32_t> codes;
        InContext([&] {
            for (uint32_t c = FrameGetRelated(strip, FRAME_REL_CHILD_FIRST, 0); c; c = FrameGetRelated(strip, FRAME_REL_CHILD_NEXT, c))
                codes.push_back(FrameGetChildCode(c));
        });
        return codes;
    }
    uint32_t Child(uint32_t frame, uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(frame, code); });
        return child;
    }
    // The state is zeroed first, so a frame that does not answer reads as no instances, no timer
    // and opacity 0.
    GmEffectIconState State(uint32_t icon) {
        GmEffectIconState state = {};
        InContext([&] { FrameSendMsg(icon, GM_EFFECT_ICON_MSG_GET_STATE, 0, &state); });
        return state;
    }
    // Sends the press straight to the frame, without hit testing and without a release. A double
    // click differs from a single one by its flag alone, so a real double click is imitated by
    // calling this twice.
    void Click(uint32_t frame, bool doubleClick = false) {
        FrameMsgMouse mouse = {};
        mouse.button = 0;
        mouse.flags = doubleClick ? (uint32_t)FRAME_MOUSE_DOUBLE_CLICK : 0u;
        mouse.buttonState = 1;
        InContext([&] { FrameMsgSend(FrameFromId(frame), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr); });
    }
    // Stops at the terminator or at the end of the array, whichever comes first, so an empty array
    // gives an empty string.
    std::string Text(uint32_t frame) {
        TArray<wchar> text;
        InContext([&] { CtlTextGetDecodedText(frame, &text); });
        std::string out;
        for (unsigned i = 0; i < text.Count() && text[i]; ++i) out += (char)text[i];
        return out;
    }

    // A plain member, so that googletest's new fixture object for each test also brings a fresh
    // world, with the clock near its wrap and empty lists.
    FxWorld m_world;
    GmEffectCalls m_calls;
    static CExeScratchArchive* s_archive;
};
CExeScratchArchive* GmEffectTest::s_archive = nullptr;

} // namespace

// One icon stands for a skill and holds a record per buff. Its level comes from the record sorted
// last, and the icon is destroyed when its last record goes.
TEST_F(GmEffectTest, TwoCastersShareOneIconThatShowsTheHigherLevelAndGoesWithTheLastBuff) {
    const uint32_t strip = Strip(0x1000, 0, 0, 400, 52);
    AddBuff(FX_PLAYER, FX_SKILL_T6, 1, 3, FX_CASTER_A);
    AddBuff(FX_PLAYER, FX_SKILL_T6, 2, 105, FX_CASTER_B); // level word 100 + 5: level 5, sorted last
    AddBuff(FX_OTHER, FX_SKILL_T6, 3, 9, FX_CASTER_A);    // another agent's buff
    EXPECT_EQ(Codes(strip), (std::vector<uint32_t>{GM_EFFECT_SKILL_FIRST + FX_SKILL_T6}));
    const uint32_t icon = Child(strip, GM_EFFECT_SKILL_FIRST + FX_SKILL_T6);
    EXPECT_EQ(State(icon).instances, 2u);
    EXPECT_EQ(State(icon).shownLevel, 5);
    ASSERT_FALSE(m_world.tips.empty());
    // The tooltip must follow the second caster: its last setting carries level 5, not the 3 it
    // would have had from the first buff alone.
    EXPECT_EQ(m_world.tips.back(), (std::pair<uint32_t, int32_t>{FX_SKILL_T6, 5}));

    // This message carries nothing but the buff id, with no agent, so the strip has to find the
    // icon by looking for the id among its records.
    uint32_t removed = 2;
    Broadcast(CHAR_UI_BUFF_TARGET_REMOVE, (uintptr_t)&removed);
    // With buff 2 gone the record of buff 1 is the last in the list again, and the icon falls back
    // to its level 3.
    EXPECT_EQ(State(icon).shownLevel, 3);
    removed = 77; // never listed: nothing
    Broadcast(CHAR_UI_BUFF_TARGET_REMOVE, (uintptr_t)&removed);
    EXPECT_EQ(State(icon).instances, 1u);
    removed = 1;
    Broadcast(CHAR_UI_BUFF_TARGET_REMOVE, (uintptr_t)&removed);
    EXPECT_TRUE(Codes(strip).empty());
}

TEST_F(GmEffectTest, SkillMissionGivesTheMissionIconOnceAndNoSkillIcon) {
    const uint32_t strip = Strip(0x1000, 0, 0, 400, 52);
    AddBuff(FX_PLAYER, 1912, 1, 0, 0);
    AddBuff(FX_PLAYER, 1912, 2, 0, 0);
    EXPECT_EQ(Codes(strip), (std::vector<uint32_t>{GM_EFFECT_MISSION}));
    // Both are noted to the help guide (type 5); a type-8 skill is not.
    AddBuff(FX_PLAYER, FX_SKILL_T8, 3, 0, FX_CASTER_A);
    // The guide is told per buff and not per icon: 1912 appears twice although the second buff
    // made no new icon.
    EXPECT_EQ(m_world.noted, (std::vector<uint32_t>{1912, 1912}));
}

TEST_F(GmEffectTest, SkillsTheStripMeetsReachTheHelpGuide) {
    // Puts the real help guide call in place of the scripted one, so the path from the strip to
    // the guide's own list is covered. The rest of the table stays scripted.
    m_calls.helpGuideNoteSkill = GmEffectDefaultCalls().helpGuideNoteSkill;
    GmEffectSetCallsForTest(&m_calls);
    // The guide's context has to exist before the first buff arrives, because the strip notes the
    // skill while it handles that broadcast.
    InContext([] { GmHelpGuideContextCreate(); });
    const uint32_t strip = Strip(0x1000, 0, 0, 400, 52);
    AddBuff(FX_PLAYER, FX_SKILL_T6, 1, 3, FX_CASTER_A);
    AddBuff(FX_PLAYER, FX_SKILL_T8, 2, 0, FX_CASTER_A); // type 8 is not noted
    AddBuff(FX_PLAYER, 1912, 3, 0, 0);
    std::vector<uint32_t> skills;
    InContext([&] {
        const GmHelpSkillNode* nodes = nullptr;
        const unsigned count = GmHelpGuideGetSkills(&nodes);
        // The skills are copied out because the node array belongs to the guide, whose context is
        // destroyed a few lines further down.
        for (unsigned i = 0; i < count; ++i) skills.push_back(nodes[i].skill);
        FrameDestroy(strip);
        GmHelpGuideContextDestroy();
    });
    EXPECT_EQ(skills, (std::vector<uint32_t>{1912, FX_SKILL_T6})); // most recent first
}

TEST_F(GmEffectTest, IconsSortByGroupAndUnsortableTypesAreLoggedAtEachActivationAndGoLast) {
    m_world.morale[FX_PLAYER] = 90;
    const uint32_t strip = Strip(0x1000, 0, 0, 800, 52);
    // Given a duration, unlike the other buffs here, so that it can be extended at the end of the
    // test.
    AddBuff(FX_PLAYER, FX_SKILL_T0, 1, 0, 0, 10);
    AddBuff(FX_PLAYER, FX_SKILL_T6, 2, 0, FX_CASTER_A);
    AddBuff(FX_PLAYER, FX_SKILL_T30, 3, 0, FX_CASTER_A);
    AddBuff(FX_PLAYER, FX_SKILL_T8, 4, 0, FX_CASTER_A);
    AddBuff(FX_PLAYER, FX_SKILL_T22, 5, 0, FX_CASTER_A);
    AddBuff(FX_PLAYER, 1912, 6, 0, 0);
    // The arrival order was types 0, 6, 30, 8, 22 and then the mission skill, so little of this
    // order comes from arrival. Types 0 and 30 have no group and end up last, here in the order
    // they came.
    EXPECT_EQ(Codes(strip), (std::vector<uint32_t>{GM_EFFECT_MISSION, GM_EFFECT_MORALE, GM_EFFECT_SKILL_FIRST + FX_SKILL_T8,
                                                   GM_EFFECT_SKILL_FIRST + FX_SKILL_T22, GM_EFFECT_SKILL_FIRST + FX_SKILL_T6,
                                                   GM_EFFECT_SKILL_FIRST + FX_SKILL_T0, GM_EFFECT_SKILL_FIRST + FX_SKILL_T30}));
    unsigned logged = 0;
    for (const std::string& line : m_world.errors) logged += line.find("could not be assigned to a sort group") != std::string::npos;
    const unsigned before = logged;
    EXPECT_GE(before, 2u);
    // An extension activates the icon again: the type is logged again.
    const CharUiBuffExtend extend = {0, 1, 20};
    // Buff 1 had 10 s left and gets 20, so the extension takes effect and its icon alone is
    // activated again. That gives exactly one more line, although type 30 is unsortable too.
    Broadcast(CHAR_UI_BUFF_TARGET_EXTEND, (uintptr_t)&extend);
    logged = 0;
    for (const std::string& line : m_world.errors) logged += line.find("could not be assigned to a sort group") != std::string::npos;
    EXPECT_EQ(logged, before + 1);
}

TEST_F(GmEffectTest, ATimedBuffBlinksBeforeItsEndFasterAndFasterAndStaysDimmed) {
    struct Case {
        float duration, firstBlink;
    };
    // firstBlink is counted from the start of the buff. Blinking begins 2 s before the end for 10
    // s and 5 s, 4 s before it for 30 s, and at once for a buff of 1 s.
    const Case cases[] = {{10, 8}, {30, 26}, {5, 3}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        const uint32_t strip = Strip(0x1000, 0, 0, 400, 52);
        AddBuff(FX_PLAYER, FX_SKILL_T6, 1, 0, 0, c.duration);
        const uint32_t icon = Child(strip, GM_EFFECT_SKILL_FIRST + FX_SKILL_T6);
        GmEffectIconState state = State(icon);
        EXPECT_FLOAT_EQ(state.nextBlink, c.firstBlink);
        EXPECT_TRUE(state.timing);
        EXPECT_EQ(state.imageOpacity, 1.0f);
        float t = 0, lastGap = 1;
        unsigned toggles = 0;
        float opacity = 1;
        // Ends two steps short of the duration, so the final dimming is not counted as one more
        // blink.
        while (t < c.duration - 0.02f) {
            Step(0.01f);
            t += 0.01f;
            state = State(icon);
            if (state.imageOpacity != opacity) {
                if (!toggles) {
                    // Half a step more than exact is not enough: the blink falls on the first step
                    // at or past its time, which can be a full 0.01 s late, and the added 0.001
                    // takes up rounding.
                    EXPECT_NEAR(t, c.firstBlink, 0.011f);
                }
                ++toggles;
                opacity = state.imageOpacity;
                // nextBlink is a point in time, so subtracting t gives the gap still to come. The
                // slack of 0.02 s is two steps, since either end of a gap can fall late by up to
                // one.
                EXPECT_LE(state.nextBlink - t, lastGap + 0.02f); // the gaps only shrink
                lastGap = state.nextBlink - t;
            }
        }
        EXPECT_GT(toggles, 2u);
        // Carries the timer over its end. The icon then stays at quarter opacity and stops timing,
        // but it is not removed: that takes a remove message.
        Step(0.1f);
        state = State(icon);
        EXPECT_EQ(state.imageOpacity, 0.25f);
        EXPECT_FALSE(state.timing);
        // Broadcasts reach every strip, and the next case uses buff id 1 again, so the old strip
        // has to go first.
        InContext([&] { FrameDestroy(strip); });
    }
}

// The new duration is compared with the time left, not with the old total. When it is longer, the
// timer starts over from 0 with it, even if the old time had already run out.
TEST_F(GmEffectTest, AnExtensionOnlyEverLengthensTheTimer) {
    const uint32_t strip = Strip(0x1000, 0, 0, 400, 52);
    AddBuff(FX_PLAYER, FX_SKILL_T6, 1, 0, 0, 10);
    const uint32_t icon = Child(strip, GM_EFFECT_SKILL_FIRST + FX_SKILL_T6);
    Step(4);
    CharUiBuffExtend extend = {0, 1, 5}; // 6 s are left: nothing changes
    Broadcast(CHAR_UI_BUFF_TARGET_EXTEND, (uintptr_t)&extend);
    EXPECT_FLOAT_EQ(State(icon).elapsed, 4);
    EXPECT_FLOAT_EQ(State(icon).duration, 10);
    // 4 + 7 = 11 s, past the 10 s duration, so the following extension has to bring back an icon
    // that is dimmed and no longer timing.
    Step(7); // past the end: dimmed
    EXPECT_EQ(State(icon).imageOpacity, 0.25f);
    extend.duration = 20;
    Broadcast(CHAR_UI_BUFF_TARGET_EXTEND, (uintptr_t)&extend);
    const GmEffectIconState state = State(icon);
    EXPECT_FLOAT_EQ(state.elapsed, 0);
    EXPECT_FLOAT_EQ(state.duration, 20);
    EXPECT_FLOAT_EQ(state.longest, 20);
    EXPECT_EQ(state.imageOpacity, 1.0f);
    EXPECT_TRUE(state.timing);
    // A buff whose start lies 3 s back on a clock that wrapped since gets the rest of its time.
    m_world.now += 3000;
    // now has wrapped to 1464 while the start is still 0xFFFFFA00. Unsigned subtraction gives 3000
    // ms all the same, so 30 s minus 3 s leaves 27. A signed or ordered comparison of the two
    // would fail here.
    const CharBuffTarget late = {FX_SKILL_T4, 0, 9, 0, 30, m_world.now - 3000};
    const CharUiBuffTarget msg = {FX_PLAYER, &late};
    Broadcast(CHAR_UI_BUFF_TARGET_ADD, (uintptr_t)&msg);
    EXPECT_FLOAT_EQ(State(Child(strip, GM_EFFECT_SKILL_FIRST + FX_SKILL_T4)).duration, 27);
}

// The text is morale minus 100 with its sign: 105 gives +5%, 40 gives -60%. Image 0 goes with a
// gain and image 1 with a loss.
TEST_F(GmEffectTest, MoraleShowsItsDifferenceOnTheBoostOrPenaltyImageAndHundredRemovesIt) {
    const uint32_t strip = Strip(0x1000, 0, 0, 400, 52);
    struct Case {
        uint32_t morale;
        const char* text;
        int32_t image;
    };
    const Case cases[] = {{105, "+5%", 0}, {40, "-60%", 1}, {1100, "+1000%", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.morale);
        const CharUiMorale morale = {FX_PLAYER, c.morale};
        m_world.morale[FX_PLAYER] = c.morale; // the module holds what it broadcasts
        Broadcast(CHAR_UI_MORALE, (uintptr_t)&morale);
        const uint32_t icon = Child(strip, GM_EFFECT_MORALE);
        ASSERT_NE(icon, 0u);
        EXPECT_EQ(Text(Child(icon, 2)), c.text);
        EXPECT_EQ(State(icon).imageIndex, c.image);
    }
    // A value of 100 would remove the icon, but this one is for another agent, so the player's
    // icon must survive it.
    const CharUiMorale other = {FX_OTHER, 100};
    Broadcast(CHAR_UI_MORALE, (uintptr_t)&other);
    EXPECT_NE(Child(strip, GM_EFFECT_MORALE), 0u);
    const CharUiMorale normal = {FX_PLAYER, 100};
    m_world.morale[FX_PLAYER] = 100;
    Broadcast(CHAR_UI_MORALE, (uintptr_t)&normal);
    EXPECT_EQ(Child(strip, GM_EFFECT_MORALE), 0u);
    // The count likewise: 0 removes it.
    CharUiValuePair count = {FX_PLAYER, 3};
    // As with morale, the module's value and the broadcast are changed together, so the result is
    // the same whichever of them the strip reads.
    m_world.count[FX_PLAYER] = 3;
    Broadcast(CHAR_UI_KEYED_VALUE, (uintptr_t)&count);
    ASSERT_NE(Child(strip, GM_EFFECT_COUNT), 0u);
    count.b = 0;
    m_world.count[FX_PLAYER] = 0;
    Broadcast(CHAR_UI_KEYED_VALUE, (uintptr_t)&count);
    EXPECT_EQ(Child(strip, GM_EFFECT_COUNT), 0u);
}

// Bit 1 stands for the right half, bit 2 for the upper half and bit 4 for a strip taller than
// wide. The mode overrides the bit along the long side: a tall strip at the upper right would be 1
// + 2 + 4 = 7, and mode 1 clears the 2, which leaves 5.
TEST_F(GmEffectTest, PlacementFlagsFollowTheQuarterTheShapeAndTheMode) {
    struct Case {
        float x, y, w, h;
        uint32_t mode, flags;
    };
    // Frame units grow upward: y 600 lies in the upper half of the 768-unit root.
    const Case cases[] = {
        {10, 10, 200, 52, 0, 0},        // lower left, wide
        {800, 10, 200, 52, 0, 1},       // lower right
        {10, 600, 200, 52, 0, 2},       // upper left
        {800, 600, 200, 52, 0, 3},      // upper right
        {800, 10, 52, 200, 0, 5},       // lower right, tall
        {800, 10, 200, 52, 1, 0},       // mode 1 clears the horizontal bit
        {10, 10, 200, 52, 2, 1},        // mode 2 sets it
        {800, 600, 52, 200, 1, 5},      // tall: mode 1 clears the vertical bit
        {10, 10, 52, 200, 2, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " mode " << c.mode);
        uint32_t strip = 0;
        InContext([&] {
            strip = FrameCreate(0, 0x1000, 77, GmEffectProc, 0, nullptr);
            // The mode is set before the frame has its rectangle and no agent is set at all: the
            // flags depend on placement, shape and mode alone.
            FrameSendMsg(strip, GM_EFFECT_MSG_SET_MODE, c.mode, nullptr);
            FrameSetRect(strip, {c.x, c.y}, {c.w, c.h});
        });
        Pass();
        // Starts at a value no case expects, so a message left unanswered fails instead of passing
        // as the 0 of the first case.
        uint32_t flags = 99;
        InContext([&] { FrameSendMsg(strip, GM_EFFECT_MSG_GET_FLAGS, 0, &flags); });
        EXPECT_EQ(flags, c.flags);
        InContext([&] { FrameDestroy(strip); });
    }
}

// Icons are 52 units square. A strip without style 0x1000 asks for just the room its icons need,
// while the layout uses the rectangle it was really given, so the two are checked apart.
TEST_F(GmEffectTest, MeasureAndLayoutOfFiveIcons) {
    const uint32_t strip = Strip(0, 800, 10, 520, 104);
    for (uint32_t i = 0; i < 5; ++i) AddBuff(FX_PLAYER, 300 + i, i + 1, 0, FX_CASTER_A);
    MathVec2 size;
    InContext([&] { FrameMeasure(&size, strip, {520, 104}); });
    // Offered 520 by 104, two rows fit, so five icons need three columns: 3 * 52 = 156 wide and 2
    // * 52 = 104 high.
    EXPECT_EQ(size.x, 156);
    EXPECT_EQ(size.y, 104);
    InContext([&] { FrameMeasure(&size, strip, {0.5f, 104}); });
    EXPECT_EQ(size.x, 0); // less than a unit: no place fits, no division by zero
    EXPECT_EQ(size.y, 0);
    // Lower right, wide: rows from the bottom up, columns from the right; ten fit in a row here.
    Pass();
    std::vector<MathVec2> positions;
    InContext([&] {
        for (uint32_t c = FrameGetRelated(strip, FRAME_REL_CHILD_FIRST, 0); c; c = FrameGetRelated(strip, FRAME_REL_CHILD_NEXT, c)) {
            MathVec2 position;
            FrameGetGeometry(c, &position, nullptr, nullptr, nullptr);
            positions.push_back(position);
        }
    });
    ASSERT_EQ(positions.size(), 5u);
    for (unsigned i = 0; i < 5; ++i) {
        // Starts one icon in from the right edge at 468 and goes left by 52 each time, down to 260
        // for the fifth.
        EXPECT_EQ(positions[i].x, 520 - 52 - 52.0f * i);
        EXPECT_EQ(positions[i].y, 0);
    }
    // Sized as it measured, it lays out three icons per row: the second row above the first here.
    InContext([&] { FrameSetRect(strip, {800, 10}, {156, 104}); });
    Pass();
    positions.clear();
    InContext([&] {
        for (uint32_t c = FrameGetRelated(strip, FRAME_REL_CHILD_FIRST, 0); c; c = FrameGetRelated(strip, FRAME_REL_CHILD_NEXT, c)) {
            MathVec2 position;
            FrameGetGeometry(c, &position, nullptr, nullptr, nullptr);
            positions.push_back(position);
        }
    });
    // Rows fill from the right: 104, 52 and 0 in the bottom row, then the remaining two icons at y
    // 52, again starting at the right.
    const MathVec2 rows[] = {{104, 0}, {52, 0}, {0, 0}, {104, 52}, {52, 52}};
    ASSERT_EQ(positions.size(), 5u);
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(positions[i].x, rows[i].x) << i;
        EXPECT_EQ(positions[i].y, rows[i].y) << i;
    }
    // A strip of style 0x1000 measures what it is offered.
    const uint32_t fill = Strip(0x1000, 0, 0, 300, 60);
    InContext([&] { FrameMeasure(&size, fill, {300, 60}); });
    EXPECT_EQ(size.x, 300);
    EXPECT_EQ(size.y, 60);
}

TEST_F(GmEffectTest, ClicksSelectTheCasterAndSendTheirRequests) {
    m_world.avTypes[FX_OTHER] = 219;
    // The upkeep strip finds this when it is given its agent: buff 40, kept by the player on
    // FX_OTHER. It has to be set before that strip is created.
    m_world.sources = {{FX_SKILL_T6, 0, 40, FX_OTHER}};
    const uint32_t strip = Strip(0x1000, 0, 0, 400, 52);
    const uint32_t upkeep = Strip(0x3000, 0, 100, 400, 52);
    AddBuff(FX_PLAYER, FX_SKILL_T6, 1, 0, FX_CASTER_A);
    AddBuff(FX_PLAYER, 2854, 2, 0, FX_CASTER_B);
    std::vector<UiMsgGameSelect> selects;
    const uint32_t listener = Create();
    InContext([&] { FrameSubscribeMsg(listener, UI_MSG_GAME_0B3); });
    On(listener, UI_MSG_GAME_0B3, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
        // Copies the record, since the pointer is good just for the time of the handler.
        selects.push_back(*(const UiMsgGameSelect*)msg);
        return 0;
    });
    const uint32_t skillIcon = Child(strip, GM_EFFECT_SKILL_FIRST + FX_SKILL_T6);
    // Without the action key a click on a skill icon only announces the buff's caster: flags 6 for
    // a single click and 7 for a double one, and no request to the server.
    Click(skillIcon);
    Click(skillIcon, true);
    ASSERT_EQ(selects.size(), 2u);
    EXPECT_EQ(selects[0].flags, 6u);
    EXPECT_EQ(selects[0].id, FX_CASTER_A);
    EXPECT_EQ(selects[1].flags, 7u);
    EXPECT_TRUE(m_world.sent.empty());
    // From here on the action key counts as held, and the same kind of click sends a request
    // instead.
    m_world.held = true;
    Click(skillIcon);
    Click(Child(strip, GM_EFFECT_SKILL_FIRST + 2854));
    const uint32_t upkeepIcon = Child(upkeep, GM_EFFECT_UPKEEP_FIRST + 40);
    ASSERT_NE(upkeepIcon, 0u);
    Click(upkeepIcon);
    Click(upkeepIcon, true);
    // In click order: the ordinary skill sends 34 with agent and skill, 2854 sends 35, the upkeep
    // icon sends 33 with agent and buff, and its double click sends 41 with the buff alone.
    EXPECT_EQ(m_world.sent, (std::vector<std::string>{"34 5 101", "35 8 5", "33 5 40", "41 40"}));
    // Across the whole test one direct selection was made, that of the upkeep's target. The
    // casters went out through the UI message and never reach this call.
    EXPECT_EQ(m_world.selected, (std::vector<uint32_t>{FX_OTHER}));
}

TEST_F(GmEffectTest, IdsPastTheStripsCodesAreLoggedAndDroppedAndASecondUpkeepIsIgnored) {
    const uint32_t strip = Strip(0x1000, 0, 0, 400, 52);
    // Child codes are a base plus the id, so ids have a limit. 0x1000000 is the first value that
    // needs more than 24 bits, used here as a skill id and below as an upkeep's buff id.
    AddBuff(FX_PLAYER, 0x1000000, 1, 0, FX_CASTER_A);
    EXPECT_TRUE(Codes(strip).empty());
    ASSERT_FALSE(m_world.errors.empty());
    EXPECT_NE(m_world.errors.back().find("GmEffect::AddBuff"), std::string::npos);

    const uint32_t upkeep = Strip(0x3000, 0, 100, 400, 52);
    const CharBuffSource big = {FX_SKILL_T6, 0, 0x1000000, FX_OTHER};
    const CharUiBuffSource bigMsg = {FX_PLAYER, &big};
    Broadcast(CHAR_UI_BUFF_SOURCE_ADD, (uintptr_t)&bigMsg);
    EXPECT_TRUE(Codes(upkeep).empty());
    const CharBuffSource one = {FX_SKILL_T6, 0, 7, FX_OTHER};
    const CharUiBuffSource oneMsg = {FX_PLAYER, &one};
    Broadcast(CHAR_UI_BUFF_SOURCE_ADD, (uintptr_t)&oneMsg);
    // An upkeep icon is keyed by its buff id and keeps no count, so the repeated message adds
    // nothing and a single removal is enough to clear it.
    Broadcast(CHAR_UI_BUFF_SOURCE_ADD, (uintptr_t)&oneMsg);
    EXPECT_EQ(Codes(upkeep), (std::vector<uint32_t>{GM_EFFECT_UPKEEP_FIRST + 7}));
    const CharUiBuffRemoved removed = {FX_PLAYER, 7};
    Broadcast(CHAR_UI_BUFF_SOURCE_REMOVE, (uintptr_t)&removed);
    EXPECT_TRUE(Codes(upkeep).empty());
}

TEST_F(GmEffectTest, SettingTheSameAgentKeepsTheIconsAnotherRebuildsFromTheModule) {
    // Both casters' buffs are in the module before the strip exists, so this covers the path that
    // reads them on taking an agent, not the one through broadcasts.
    m_world.targets = {{FX_SKILL_T6, 0, 1, FX_CASTER_A, 0, 0}, {FX_SKILL_T6, 0, 2, FX_CASTER_B, 0, 0}};
    m_world.count[FX_PLAYER] = 2;
    m_world.morale[FX_PLAYER] = 0; // never reported: no icon
    const uint32_t strip = Strip(0x1000, 0, 0, 400, 52);
    const uint32_t icon = Child(strip, GM_EFFECT_SKILL_FIRST + FX_SKILL_T6);
    EXPECT_EQ(State(icon).instances, 2u);
    EXPECT_EQ(Codes(strip), (std::vector<uint32_t>{GM_EFFECT_COUNT, GM_EFFECT_SKILL_FIRST + FX_SKILL_T6}));
    uint32_t same = FX_PLAYER;
    InContext([&] { FrameSendMsg(strip, GM_EFFECT_MSG_SET_AGENT, (uintptr_t)&same, nullptr); });
    // The same frame id shows the icon was kept. Destroying and rebuilding it would also have lost
    // a running timer.
    EXPECT_EQ(Child(strip, GM_EFFECT_SKILL_FIRST + FX_SKILL_T6), icon);
    uint32_t none = 0;
    InContext([&] { FrameSendMsg(strip, GM_EFFECT_MSG_SET_AGENT, (uintptr_t)&none, nullptr); });
    EXPECT_TRUE(Codes(strip).empty());
    // The strip's own agent is 0 now, so comparing the ids alone would accept this buff. The strip
    // has to refuse 0 as such.
    AddBuff(0, FX_SKILL_T6, 5, 0, FX_CASTER_A); // agent 0 is nobody
    EXPECT_TRUE(Codes(strip).empty());
}

// Checks the sorted insert against std::multiset, which keeps equal keys as well. The fixed seed
// makes a failure repeatable.
TEST(GmEffectInstances, KeyedInsertKeepsTheListSortedAgainstAMultiset) {
    TArray<GmEffectInstance> list;
    std::multiset<int32_t> reference;
    uint32_t seed = 12345;
    for (unsigned step = 0; step < 200; ++step) {
        seed = seed * 1103515245 + 12345;
        // The cast binds before the remainder, and the shifted value is never negative, so levels
        // run from -10 to 29. With 40 possible values and 200 inserts, equal keys are certain to
        // occur.
        const int32_t level = (int32_t)(seed >> 16) % 40 - 10;
        const unsigned index = GmEffectLowerBound(list, level);
        GmEffectInstance* made = GmEffectInsertKeyed(&list, level, index);
        // The step number marks the new record, so that it can be told from older ones with an
        // equal level.
        made->buffId = step;
        reference.insert(level);
        ASSERT_EQ(list.Count(), reference.size());
        unsigned i = 0;
        for (int32_t value : reference) ASSERT_EQ(list[i++].level, value);
        // A new record goes before the records of an equal key.
        ASSERT_EQ(list[index].buffId, step);
        // The neighbour before must be strictly smaller. An equal one would mean the index was not
        // the first position for that level.
        if (index) {
            ASSERT_LT(list[index - 1].level, level);
        }
    }
}

TEST(GmEffectFloaterKeys, SamplingAtAndBetweenKeys) {
    const GmEffectScalarKey oneKey[] = {{0, 0, 0.7f}};
    // A key's curve shapes the stretch that leads up to it. At 0.1 s, halfway to the second key,
    // curve 3 has covered the cube root of 0.5, about 0.79 of the way; at 0.35 s curve 2 has
    // covered 0.5 cubed, or 0.125.
    const GmEffectScalarKey keys[] = {{0, 0, 0.25f}, {0.2f, 3, 1.6f}, {0.5f, 2, 1.0f}}; // absolute times
    struct Case {
        float time, value;
    };
    const Case cases[] = {
        {0, 0.25f}, {0.2f, 1.6f}, {0.5f, 1.0f}, {0.9f, 1.0f}, // at keys and past the last
        {0.1f, 0.25f + 1.35f * std::pow(0.5f, 0.3333333f)}, // ease-out
        {0.35f, 1.6f - 0.6f * 0.125f},                        // ease-in (t = 0.5)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_NEAR(GmEffectSampleScalar(keys, 3, c.time), c.value, 1e-5f);
        EXPECT_EQ(GmEffectSampleScalar(oneKey, 1, c.time), 0.7f);
    }
    // The first value holds right up to the second key's time, and at exactly 1.0 the new value
    // applies.
    const GmEffectScalarKey step[] = {{0, 0, 1}, {1, 7, 5}}; // an unknown curve is a step
    EXPECT_EQ(GmEffectSampleScalar(step, 2, 0.99f), 1);
    EXPECT_EQ(GmEffectSampleScalar(step, 2, 1.0f), 5);
}

TEST_F(GmEffectTest, AFloaterEndsAfterExactlyHalfASecondEvenWhenAStepOvershoots) {
    const HGrMaterial material = GrMaterialCreateColorEx(&FX_WHITE, 0x20003e0, 0);
    const MathRect unit = {0, 0, 1, 1};
    HGrModel model = GrBuildModelRect(&unit, 0, 1, material);
    unsigned opacityCount = 0, scaleCount = 0;
    const GmEffectPointKey centre[] = {{0, 0, 0.5f, 0.5f}};
    GmEffectFloaterCreate create = {model, 0, 0, 1, 1, 1, 1, GmEffectPopOpacityKeys(&opacityCount), 0, centre, 1,
                                    GmEffectPopScaleKeys(false, &scaleCount), 0};
    // The two counts are written by the key functions while the initializer runs, so the record is
    // built with zeros and gets them here, before the floater is created from it.
    create.opacityCount = opacityCount;
    create.scaleCount = scaleCount;
    const uint32_t parent = Create();
    std::vector<uint32_t> notified;
    On(parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
        // Lets the ordinary notifications pass unrecorded, so the list holds just those from
        // FRAME_NOTIFY_EX up, where the floater's end is expected. Each message still goes on to
        // the base procedure.
        if (record->notifyId >= FRAME_NOTIFY_EX) notified.push_back(record->notifyId);
        return FrameCallBaseProc(hdr, msg, result);
    });
    uint32_t floater = 0;
    InContext([&] {
        floater = FrameCreate(parent, 0x1080, 0, GmEffectFloaterProc, (uintptr_t)&create, nullptr);
    });
    // The test gives up its own handles once the floater exists, so the floater must hold a
    // reference of its own for the content it builds in the final pass.
    HandleClose(model);
    HandleClose(material);
    GmEffectFloaterState state = {};
    InContext([&] { FrameSendMsg(floater, GM_EFFECT_FLOATER_MSG_GET_STATE, 0, &state); });
    EXPECT_FLOAT_EQ(state.total, 0.5f);
    EXPECT_EQ(state.opacity, 0);
    EXPECT_EQ(state.scale, 0.25f);
    Step(0.2f);
    InContext([&] { FrameSendMsg(floater, GM_EFFECT_FLOATER_MSG_GET_STATE, 0, &state); });
    EXPECT_FLOAT_EQ(state.scale, 4.0f);
    EXPECT_FLOAT_EQ(state.opacity, 1.0f);
    // 0.2 + 0.29 = 0.49 s, just short of the end, so nothing may be notified yet.
    Step(0.29f);
    EXPECT_TRUE(notified.empty());
    Step(0.25f); // overshoots the end by 0.24 s
    InContext([&] { FrameSendMsg(floater, GM_EFFECT_FLOATER_MSG_GET_STATE, 0, &state); });
    // The steps add up to 0.74 s, but elapsed is held at the total, so the last keys are sampled
    // exactly and the scale ends at 1.
    EXPECT_FLOAT_EQ(state.elapsed, 0.5f);
    EXPECT_FLOAT_EQ(state.scale, 1.0f);
    EXPECT_EQ(notified, (std::vector<uint32_t>{GM_EFFECT_FLOATER_NOTIFY_DONE}));
    Step(0.1f); // unsubscribed: no second notification
    EXPECT_EQ(notified.size(), 1u);
    Pass(); // its content builds from the model
}

// The target's type decides the line: FX_OTHER has the scripted type 219 and counts as a
// character, while FX_CASTER_A has type 0 and is described by text 704.
TEST_F(GmEffectTest, UpkeepInfoNamesANonCharacterTargetWithText704) {
    m_world.avTypes[FX_OTHER] = 219;
    const struct {
        uint32_t target;
        bool character;
    } cases[] = {{FX_CASTER_A, false}, {FX_OTHER, true}};
    for (const auto& c : cases) {
        const GmUpkeepInfoCreate create = {40, FX_SKILL_T6, c.target};
        uint32_t info = 0;
        InContext([&] { info = FrameCreate(0, 0, 0, GmUpkeepInfoProc, (uintptr_t)&create, nullptr); });
        TArray<wchar> coded;
        // Compares the coded text, before decoding, with what TextGet returns for the id, so the
        // check does not depend on how the text would read.
        InContext([&] { CtlTextGetCodedText(FrameGetChild(info, 1), &coded); });
        const wchar* expected = TextGet(FX_TEXT_704);
        // An empty line must not count as a match, so the array has to hold something before the
        // comparison starts. The loop then ends at the first difference or at the terminator of
        // the expected text.
        bool same = coded.Count() > 0;
        for (unsigned i = 0; same && expected[i]; ++i) same = i < coded.Count() && coded[i] == expected[i];
        // A character target has no name in the scripted module: its line stays empty rather than text 704.
        EXPECT_EQ(same, !c.character);
        EXPECT_NE(Child(info, 2), 0u);
        InContext([&] { FrameDestroy(info); });
    }
}
