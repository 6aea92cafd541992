// GmSkTestWorld.h: the scripted world of the skill bar's, slot's, tooltip's and monitor's tests: a bar
// model per agent that the requests change, the map kind and key state, every request logged, and a spy
// class that records the messages a frame receives.
#pragma once

#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImageEffect.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImageLocal.h"
#include "Vq/Ui/Game/Controls/GmSkHelpersLocal.h"
#include "Vq/Ui/Game/Controls/Tests/GmSkTestTables.h"
#include "Vq/Ui/Game/GmSkLocal.h"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

// The call tables here answer the skill code with lambdas that capture nothing, so whatever a test
// scripts has to pass through one static world, GmSkWorld(). Requests append a text line to that
// world's log, and barSet also changes its bar, so a later barSkill reads the new skill.
// GmSkSpyProc is added to a frame as a further class and copies messages into a second static list
// before passing them on. GmSkFrameTest resets both stores and installs the three tables in SetUp,
// so a test scripts its world and calls Spy after that; TearDown takes the tables out again.
inline constexpr uint32_t GMSK_PLAYER = 5, GMSK_HERO = 6, GMSK_OTHER = 9;

// Assigning {} brings back the defaults below, which is how SetUp clears what an earlier test
// scripted. The default mission is MISSIONS, the same value the helpers' table reports.
struct GmSkTestWorld {
    uint32_t mapKind = GM_SK_MAP_GAME;
    uint32_t mission = MISSIONS;
    bool held148 = false;
    uint32_t target = 0;
    uint32_t manual = 0;
    // A single answer for all agents and hotkeys: barRechargeRemaining ignores its arguments.
    uint32_t recharge = 0;
    std::map<uint32_t, uint32_t> copies;   // skill -> copies owned
    std::set<uint32_t> heroUnlocked;       // skills the account unlocked for heroes
    // A pair without an entry reads as skill 0, copy 0.
    std::map<std::pair<uint32_t, uint32_t>, std::pair<uint32_t, uint32_t>> bar; // {agent, hotkey} -> {skill, copy}
    // Lines stand in call order, a word or message number first and then the arguments, for
    // example "set 5 2 100 0" for agent 5, hotkey 2, skill 100, copy 0.
    std::vector<std::string> log;
};
// The static sits inside an inline function, so the test files that include this header share one
// world, built on the first call.
inline GmSkTestWorld& GmSkWorld() {
    static GmSkTestWorld world;
    return world;
}

inline void GmSkLog(const std::string& line) {
    GmSkWorld().log.push_back(line);
}

// Turns the log into one string to compare at once: "use 5 1" and "hero cancel 6 2" give "use 5 1,
// hero cancel 6 2", and an empty log gives "".
inline std::string GmSkJoin(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += (out.empty() ? "" : ", ") + line;
    return out;
}

inline GmSkCalls GmSkTestCalls() {
    // The braces zero the table first, so a member without an assignment below is null instead of
    // indeterminate.
    GmSkCalls c = {};
    c.mapKind = [] { return GmSkWorld().mapKind; };
    c.currentMission = [] { return GmSkWorld().mission; };
    c.controlledAgent = [] { return GMSK_PLAYER; };
    // Agent 6 alone is a hero; GMSK_PLAYER and GMSK_OTHER are not.
    c.isHero = [](uint32_t agent) { return agent == GMSK_HERO; };
    c.prefFlag = [](uint32_t) { return 0u; };
    c.prefValue = [](uint32_t) { return 0u; };
    c.barSkill = [](uint32_t agent, uint32_t hotkey, uint32_t* skill, uint32_t* copy) {
        // Looks up with find because operator[] would add an entry for each hotkey that is merely
        // read. Both results are written on the empty path too, so the caller gets no stale
        // values.
        const auto it = GmSkWorld().bar.find({agent, hotkey});
        *skill = it == GmSkWorld().bar.end() ? 0 : it->second.first;
        *copy = it == GmSkWorld().bar.end() ? 0 : it->second.second;
    };
    c.barAdrenaline = [](uint32_t, uint32_t) { return 0u; };
    c.barDisabled = [](uint32_t, uint32_t) { return false; };
    c.barPending = [](uint32_t, uint32_t) { return false; };
    c.barActive = [](uint32_t, uint32_t) { return false; };
    c.barRechargeRemaining = [](uint32_t, uint32_t) { return GmSkWorld().recharge; };
    c.skillCopies = [](uint32_t skill) {
        const auto it = GmSkWorld().copies.find(skill);
        return it == GmSkWorld().copies.end() ? 0u : it->second;
    };
    c.accountUnlocked = [](uint32_t skill) { return GmSkWorld().heroUnlocked.count(skill) != 0; };
    c.sealedDeckHas = [](uint32_t, uint32_t, uint32_t, bool) { return false; };
    // Logs the request and then stores it. Setting skill 0 keeps an entry holding 0 instead of
    // erasing it, and barSkill then still returns the copy number stored with it.
    c.barSet = [](uint32_t agent, uint32_t hotkey, uint32_t skill, uint32_t copy) {
        GmSkLog("set " + std::to_string(agent) + " " + std::to_string(hotkey) + " " + std::to_string(skill) + " " +
                std::to_string(copy));
        GmSkWorld().bar[{agent, hotkey}] = {skill, copy};
    };
    // A move is only logged: the scripted bar stays as it was, so a test that needs the moved
    // skills must change the map itself.
    c.barMove = [](uint32_t agent, uint32_t from, uint32_t to) {
        GmSkLog("move " + std::to_string(agent) + " " + std::to_string(from) + " " + std::to_string(to));
    };
    c.useHotkey = [](uint32_t agent, uint32_t hotkey) {
        GmSkLog("use " + std::to_string(agent) + " " + std::to_string(hotkey));
    };
    c.heroUse = [](uint32_t agent, uint32_t hotkey, uint32_t target) {
        GmSkLog("hero use " + std::to_string(agent) + " " + std::to_string(hotkey) + " " + std::to_string(target));
    };
    c.heroCancel = [](uint32_t agent, uint32_t hotkey) {
        GmSkLog("hero cancel " + std::to_string(agent) + " " + std::to_string(hotkey));
    };
    c.heroToggle = [](uint32_t agent, uint32_t hotkey) {
        GmSkLog("hero toggle " + std::to_string(agent) + " " + std::to_string(hotkey));
    };
    // std::to_string takes the uint8_t as an int, so kind 2 is logged as "2" and not as a
    // character.
    c.sendMsg35 = [](uint8_t kind, uint32_t agent) {
        GmSkLog("35 " + std::to_string(kind) + " " + std::to_string(agent));
    };
    c.sendMsg36 = [](uint32_t agent, uint32_t skill) {
        GmSkLog("36 " + std::to_string(agent) + " " + std::to_string(skill));
    };
    c.keyAction148Held = [] { return GmSkWorld().held148; };
    c.selectTarget = [] { return GmSkWorld().target; };
    c.selectManual = [] { return GmSkWorld().manual; };
    // Logs the channel alone; the coded text is dropped.
    c.chatCoded = [](uint32_t channel, const wchar*) { GmSkLog("chat " + std::to_string(channel)); };
    c.noteSkill = [](uint32_t skill) { GmSkLog("note " + std::to_string(skill)); };
    return c;
}

// The skill image's and skill helpers' worlds: nothing targeted, every skill available.
inline GmCtlSkImageCalls GmSkImageTestCalls() {
    GmCtlSkImageCalls calls = {};
    calls.controlledAgent = [] { return GMSK_PLAYER; };
    calls.target = [] { return 0u; };
    calls.allegiance = [](uint32_t) { return 3u; };
    calls.comboState = [](uint32_t) { return 0u; };
    calls.charFlags = [](uint32_t) { return 0u; };
    calls.isObserver = [] { return 0u; };
    calls.agentInventory = [](uint32_t) { return 0u; };
    calls.equippedType = [](uint32_t, uint32_t) { return 0u; };
    // Gives each skill its own file id, skill 5 becoming 300005, so a test can tell from the id
    // which icon was asked for.
    calls.iconFile = [](unsigned skill) { return 300000 + skill; };
    calls.deviceMetric = [](unsigned) { return 0u; };
    return calls;
}
inline GmSkHelpersCalls GmSkHelpersTestCalls() {
    GmSkHelpersCalls calls = {};
    calls.prefFlag = [](uint32_t) { return 0u; };
    calls.prefValue = [](uint32_t) { return 0u; };
    calls.currentMission = [] { return (uint32_t)MISSIONS; };
    calls.isChapter5Mission = [] { return 0u; };
    calls.isPvpMode = [] { return 0u; };
    calls.playerFlag11 = [] { return 0u; };
    // With every bit set, a test for any chapter's bit succeeds in either mask.
    calls.chapterMaskPvp = [] { return 0xFFFFFFFFu; };
    calls.chapterMaskPvm = [] { return 0xFFFFFFFFu; };
    calls.controlledAgent = [] { return GMSK_PLAYER; };
    calls.primaryProfession = [](uint32_t) { return 0u; };
    // Must agree with isHero in GmSkTestCalls, or the bar and the helpers would disagree about the
    // same agent.
    calls.isHero = [](uint32_t agent) { return agent == GMSK_HERO; };
    calls.attributeValue = [](uint32_t, uint32_t) { return 0; };
    calls.titleNext = [](unsigned*) { return 0xFFFFFFFFu; };
    // Returns false without writing through the two pointers, as titleTier does.
    calls.titleRecord = [](uint32_t, uint32_t*, uint32_t*) { return false; };
    calls.titleTier = [](uint32_t, uint32_t*, uint32_t*) { return false; };
    calls.sealedDeckHas = [](unsigned, uint32_t, unsigned, bool) { return false; };
    calls.skillBarSkill = [](uint32_t, unsigned) { return 0u; };
    // This answer and selectManual's are fixed: held148 and manual of the scripted world reach the
    // bar's table but not this one.
    calls.keyAction148Held = [] { return false; };
    calls.selectManual = [] { return 0u; };
    calls.selectAuto = [] { return 0u; };
    calls.validate = [](uint32_t) { return true; };
    calls.autoIsActive = [] { return false; };
    calls.setManual = [](uint32_t) {};
    calls.canTarget = [](uint32_t, uint32_t) { return true; };
    calls.skillUse = [](uint32_t, unsigned, uint32_t, bool) {};
    return calls;
}

// A message a spied frame received: its id and its first words (or the value itself).
struct GmSkSpied {
    uint32_t frameId;
    unsigned msgId;
    // The raw argument. For a pointer payload this is only an address, to be compared but not
    // followed once the message has been handled; the contents are in words.
    uintptr_t value;
    uint32_t words[2];
    // The same bytes as words, read as floats. Both stay 0 for a message whose payload was not
    // copied.
    float floats[2];
};
inline std::vector<GmSkSpied>& GmSkSpy() {
    static std::vector<GmSkSpied> spied;
    return spied;
}
// Records control messages 85 and up with pointer payloads read as the spied message expects.
inline int32_t GmSkSpyProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The upper bound keeps ids from 0x10000000 up out of the list: 99 is recorded, 0x10000171 is
    // not.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < 0x10000000) {
        GmSkSpied s = {hdr->frameId, hdr->msgId, msg, {0, 0}, {0, 0}};
        // Pointer payloads of the messages the tests look into: time pairs and two-word records.
        const bool pair = hdr->msgId == 99 || hdr->msgId == 86 || hdr->msgId == 88 || hdr->msgId == 89;
        // Values up to 0x10000 are taken for plain numbers and not followed, so message 86 sent
        // with the value 3 is recorded with words left at 0.
        if (pair && msg > 0x10000) {
            // Copied now, while the sender's record still exists. Message 89 gives 4 bytes only,
            // so its words[1] stays 0.
            std::memcpy(s.words, (const void*)msg, hdr->msgId == 89 ? 4 : 8);
            std::memcpy(s.floats, s.words, sizeof s.floats);
        }
        GmSkSpy().push_back(s);
    }
    // Passing the message on keeps the frame's other classes working as if it were not spied on.
    return FrameCallBaseProc(hdr, msg, result);
}

// The fixture shared by the skill tests: per suite the tables and an archive for the icons' loading
// pictures (SetUpSuite from SetUpTestSuite, TearDownSuite from TearDownTestSuite); per test a window and the
// scripted worlds.
class GmSkFrameTest : public FrameTest {
protected:
    static void SetUpSuite(const char* name, std::initializer_list<ConstSkillData> rows) {
        Archive() = new CExeScratchArchive;
        // A fatal failure inside Open returns from here at once, so the skill tables are then not
        // loaded.
        ASSERT_NO_FATAL_FAILURE(Archive()->Open(name));
        SkTestLoad(rows);
    }
    static void TearDownSuite() {
        SkTestLoad({});
        delete Archive();
        // Cleared so that SetUp's check notices a suite that has not opened an archive of its own.
        Archive() = nullptr;
    }
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        // Ends the setup before the next line would follow a null pointer when the suite did not
        // call SetUpSuite.
        ASSERT_NE(Archive(), nullptr);
        ArchiveSetDefault(Archive()->Archive());
        GmSkWorld() = {};
        GmSkSpy().clear();
        const GmSkCalls calls = GmSkTestCalls();
        GmSkSetCallsForTest(&calls);
        const GmCtlSkImageCalls image = GmSkImageTestCalls();
        GmCtlSkImageSetCallsForTest(&image);
        const GmSkHelpersCalls helpers = GmSkHelpersTestCalls();
        GmSkHelpersSetCallsForTest(&helpers);
    }
    void TearDown() override {
        // The base goes first, while the tables and the archive are still in place, so code that
        // runs during its teardown still gets the test's answers.
        FrameTest::TearDown();
        GmSkSetCallsForTest(nullptr);
        GmCtlSkImageSetCallsForTest(nullptr);
        GmSkHelpersSetCallsForTest(nullptr);
        // The archive belongs to the suite and is deleted in TearDownSuite; the default must not
        // point to it any longer by then.
        ArchiveSetDefault(nullptr);
    }
    // Recording starts here; messages the frame received earlier are not in the list.
    void Spy(uint32_t frameId) {
        InContext([&] { FrameAddClass(frameId, GmSkSpyProc, 0); });
    }
    // The spied messages of one frame and id.
    std::vector<GmSkSpied> Spied(uint32_t frameId, unsigned msgId) {
        // Returns copies in order of arrival, so messages recorded later do not alter a result
        // already taken.
        std::vector<GmSkSpied> out;
        for (const GmSkSpied& s : GmSkSpy())
            if (s.frameId == frameId && s.msgId == msgId) out.push_back(s);
        return out;
    }
    // Returns a reference to the pointer so that SetUpSuite can assign through it. There is one
    // slot for all suites, so each must finish TearDownSuite before the next one opens its
    // archive.
    static CExeScratchArchive*& Archive() {
        static CExeScratchArchive* s_archive = nullptr;
        return s_archive;
    }
};
