// GmViewGameMasterTest.cpp: the game master's keys over a real frame with the modules around them scripted:
// the modifier and flag gates, the teleport cycle, the post-effect cycle, the concise toggle and its release,
// the free camera's switch, the panels, the prop pick's log lines and the examine command.
#include "Vq/Ui/Game/GmViewGameMaster.h"

#include "Base/Rtl/Exe/File.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Dialog/DlgDev.h"
#include "Vq/Ui/Game/GmLocal.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewGameMasterLocal.h"
#include "Vq/Ui/Game/GmViewKeys.h"
#include "Vq/Ui/Game/GmViewKeysLocal.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// What the scripted calls answer and what they leave behind. Module calls append to log in call
// order, so one comparison checks both which module was reached and when. Chat goes to sent
// instead, so a test that compares log does not see it.
struct GmGmTestWorld {
    bool gameMaster = true;
    unsigned locations = 3;
    bool camFree = false;
    bool propHit = false;
    float terrainLength = 900; // where the terrain cuts the pick ray
    // The ray length propRay was handed on entry. It shows whether the terrain distance was passed
    // on as the limit for the prop search.
    float propLengthSeen = 0;
    std::u16string propFile = u"Props\\Rock.mdl";
    // Read and written by the game master's table, the view keys' table and the view's own table.
    // The concise toggle and its release run through different tables and must meet here. A
    // preference that was not set reads 0.
    std::map<uint32_t, uint32_t> prefs;
    std::vector<std::string> log;
    std::vector<std::pair<std::u16string, uint32_t>> sent;
};
// The scripted lambdas capture nothing, so they reach the running test's world through this
// pointer.
GmGmTestWorld* s_gmGmTest = nullptr;

// Dereferences without a check, so a scripted call may only run between SetUp setting the pointer
// and TearDown clearing it.
GmGmTestWorld& W() {
    return *s_gmGmTest;
}
void L(const std::string& line) {
    W().log.push_back(line);
}

// Starts from the default table, so a call that is not replaced here keeps its default behaviour.
GmGameMasterCalls GmGmTestCalls() {
    GmGameMasterCalls c = GmGameMasterDefaultCalls();
    c.gameMaster = [] { return W().gameMaster; };
    c.locationCount = [] { return W().locations; };
    c.mapToggleVisData = [] { L("visData"); };
    c.mapCyclePropVisMode = [] { L("propVis"); };
    c.mapToggleTerrainDisplay = [] { L("terrainDisplay"); };
    // Reads 0 whatever was written before, because mapSetPref only logs. The toggle in the last
    // test therefore writes 1.
    c.mapGetPref = [](unsigned) { return 0u; };
    c.mapSetPref = [](unsigned pref, unsigned value) { L("mapPref " + std::to_string(pref) + " " + std::to_string(value)); };
    // The ray is fixed and does not depend on a cursor. Returning true lets the pick go on to the
    // terrain.
    c.cursorRay = [](uint32_t, MathVec3* origin, MathVec3* direction) {
        *origin = {0, 0, -500};
        *direction = {0, 0, 1};
        return true;
    };
    c.terrainRay = [](const MathVec3&, const MathVec3&, float* length) {
        *length = W().terrainLength;
        return true;
    };
    // On entry length holds the limit of the search, which is recorded before anything else. The
    // prop index is filled even for a miss, so the return value alone tells a hit.
    c.propRay = [](const MathVec3&, const MathVec3&, float* length, unsigned* prop) {
        W().propLengthSeen = *length;
        *prop = 4;
        return W().propHit;
    };
    // The pointer leads into the world's string and is good until a test assigns another file
    // name.
    c.propFileName = [](unsigned) { return (const wchar*)W().propFile.c_str(); };
    c.teleportToLocation = [](unsigned index) { L("teleport " + std::to_string(index)); };
    c.teleportToCursor = [](uint32_t) { L("teleportCursor"); };
    c.modelHighDetail = [](bool on) { L(on ? "detail on" : "detail off"); };
    c.clothSetEnabled = [](bool on) { L(on ? "cloth on" : "cloth off"); };
    c.avWriteErrorLog = [](const char* name) { L(std::string("errorLog ") + name); };
    c.chatSend = [](const wchar* text, uint32_t value) { W().sent.push_back({text, value}); };
    c.prefFlag = [](uint32_t pref) { return W().prefs[pref]; };
    c.prefSetFlag = [](uint32_t pref, uint32_t value) { W().prefs[pref] = value; };
    // The amount is cut to an integer, so a fraction would be logged as 0. The cycle is expected
    // to pass whole amounts, 1 and 0.
    c.postEffect = [](uint32_t kind, float amount) { L("post " + std::to_string(kind) + " " + std::to_string((int)amount)); };
    c.camFree = [] { return W().camFree; };
    // Stores the state as well as logging it. The next press of key 70 reads it back through
    // camFree and switches the other way.
    c.camSetFree = [](bool on) {
        W().camFree = on;
        L(on ? "free on" : "free off");
    };
    c.registerKeys = [](uint32_t) { L("registerKeys"); };
    return c;
}

// Calls the game master's key handler directly on a bare frame. The three call tables are members,
// so their addresses hold until TearDown has replaced them with null.
class GmViewGameMasterTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        // The panels' dialog chrome reads the real preferences.
        PrefResetForTest();
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"GmViewGameMasterTestMissing.dat";
        PrefSetSeams(&m_prefSeams);
        InContext([] { PrInitialize(); });
        // Comes before the tables are installed, since a scripted call dereferences this pointer.
        s_gmGmTest = &m_world;
        m_calls = GmGmTestCalls();
        GmGameMasterSetCallsForTest(&m_calls);
        // The key release of the concise toggle is the view's: it reads and writes the same preferences.
        m_keys = GmViewKeysDefaultCalls();
        m_keys.gameMaster = [] { return W().gameMaster; };
        m_keys.prefSetFlag = [](uint32_t pref, uint32_t value) { W().prefs[pref] = value; };
        GmViewKeysSetCallsForTest(&m_keys);
        m_gm = GmDefaultCalls();
        m_gm.prefFlag = [](uint32_t pref) { return W().prefs[pref]; };
        GmSetCallsForTest(&m_gm);
        InContext([&] { m_view = Create(0, 0, 6); });
        // The cycles and requests live outside the view frame and would carry over from an earlier
        // test. This brings them back to their start, for example postEffect to -1.
        GmViewGameMasterViewDestroyed();
        GmViewSetFlag(GM_VIEW_FLAG_CONCISE_TOGGLE | GM_VIEW_FLAG_SKILL_LOG, false);
    }
    void TearDown() override {
        // Runs while the table and the world are still in place: with the detail request on, it
        // calls modelHighDetail, which writes to the world's log.
        GmViewGameMasterViewDestroyed();
        GmViewSetFlag(GM_VIEW_FLAG_CONCISE_TOGGLE | GM_VIEW_FLAG_SKILL_LOG, false);
        InContext([&] { FrameDestroy(m_view); });
        GmGameMasterSetCallsForTest(nullptr);
        GmViewKeysSetCallsForTest(nullptr);
        GmSetCallsForTest(nullptr);
        s_gmGmTest = nullptr;
        FrameTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }
    // Returns whether the handler took the key, which is not the same as having done something.
    // The default modifiers pass the gate, so most tests name just the key.
    bool Key(uint32_t key, uint32_t modifiers = GM_GAME_MASTER_MODIFIERS) {
        bool taken = false;
        InContext([&] { taken = GmViewGameMasterKey(m_view, key, modifiers); });
        return taken;
    }
    bool Child(uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(m_view, code); });
        return child != 0;
    }
    PrefSeams m_prefSeams{};
    GmGmTestWorld m_world;
    GmGameMasterCalls m_calls;
    GmViewKeysCalls m_keys;
    GmCalls m_gm;
    uint32_t m_view = 0;
};

// Modifier 7 contains the bits of 6 and is still refused, so the modifiers are compared as a whole
// and not as a mask.
TEST_F(GmViewGameMasterTest, OnlyAGameMastersKeysWithModifierSixAreTaken) {
    struct GateCase {
        const char* what;
        bool gameMaster;
        uint32_t key, modifiers;
        bool taken;
    };
    const GateCase cases[] = {
        {"modifier 6", true, 41, 6, true},
        {"no modifier", true, 41, 0, false},
        {"modifier 2", true, 41, 2, false},
        {"modifier 4", true, 41, 4, false},
        {"modifier 6 and more", true, 41, 7, false},
        {"a key without an action", true, 82, 6, false},
        {"a key above the table", true, 100, 6, false},
        {"the taken-but-idle key", true, 69, 6, true},
        {"the flag withdrawn by the server", false, 41, 6, false},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_world.gameMaster = c.gameMaster;
        m_world.sent.clear();
        EXPECT_EQ(Key(c.key, c.modifiers), c.taken);
        // Key 41 sends one chat command, so the count shows that a taken key also acted. Key 69 is
        // taken and must send nothing.
        EXPECT_EQ(m_world.sent.size(), c.taken && c.key == 41 ? 1u : 0u);
    }
}

TEST_F(GmViewGameMasterTest, ChatCommandsGoOutWithValueZero) {
    Key(41);
    Key(90);
    ASSERT_EQ(m_world.sent.size(), 2u);
    EXPECT_EQ(m_world.sent[0], (std::pair<std::u16string, uint32_t>{u"/.write", 0}));
    EXPECT_EQ(m_world.sent[1], (std::pair<std::u16string, uint32_t>{u"/.hotkey 1 4", 0}));
}

// With 3 locations the index starts at 0. Key 27 steps to 1, 2 and back to 0, then key 26 wraps to
// 2 and steps to 1.
TEST_F(GmViewGameMasterTest, TheTeleportCycleWrapsBothWays) {
    for (uint32_t key : {27u, 27u, 27u, 26u, 26u}) Key(key);
    EXPECT_EQ(m_world.log, (std::vector<std::string>{"teleport 1", "teleport 2", "teleport 0", "teleport 2", "teleport 1"}));
    m_world.log.clear();
    m_world.locations = 0;
    EXPECT_TRUE(Key(27));
    EXPECT_TRUE(m_world.log.empty()) << "a map without locations: nothing";
    // The index is still 1 from the first part, which is outside a map with one location, so the
    // next press teleports to 0.
    m_world.locations = 1;
    Key(26);
    EXPECT_EQ(m_world.log, (std::vector<std::string>{"teleport 0"})) << "an index past a smaller map starts over";
}

// Presses 1 to 9 post presets 0 to 8 with amount 1. Press 10 posts kind 0 with amount 0, and press
// 11 starts again with preset 0.
TEST_F(GmViewGameMasterTest, ThePostEffectCycleStartsAtPresetZeroAndTheTenthPressFadesOut) {
    for (int i = 0; i < 11; ++i) Key(38);
    std::vector<std::string> expected;
    for (int kind = 0; kind < 9; ++kind) expected.push_back("post " + std::to_string(kind) + " 1");
    expected.push_back("post 0 0");
    expected.push_back("post 0 1");
    EXPECT_EQ(m_world.log, expected);
}

// The view flag marks the toggle as engaged. It keeps a key repeat from flipping preference 50
// back, and it tells the release that there is something to restore.
TEST_F(GmViewGameMasterTest, TheConciseToggleFlipsWhileHeldAndItsReleaseRestores) {
    m_world.prefs[50] = 1;
    Key(68);
    EXPECT_EQ(m_world.prefs[50], 0u);
    EXPECT_TRUE(GmViewGetFlags() & GM_VIEW_FLAG_CONCISE_TOGGLE);
    Key(68);
    EXPECT_EQ(m_world.prefs[50], 0u) << "a repeat while engaged changes nothing";
    const FrameMsgKey release = {68, 0, 0};
    InContext([&] { GmViewKeyUp(m_view, &release); });
    EXPECT_EQ(m_world.prefs[50], 1u);
    EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_CONCISE_TOGGLE);

    // A flag withdrawn while the key is held: its release still restores the preference.
    Key(68);
    m_world.gameMaster = false;
    InContext([&] { GmViewKeyUp(m_view, &release); });
    EXPECT_EQ(m_world.prefs[50], 1u);
    EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_CONCISE_TOGGLE);
}

// The first press turns detail on but cloth off, as cloth counts as enabled at the start. A free
// camera switch is followed by registerKeys in both directions.
TEST_F(GmViewGameMasterTest, TogglesOfDetailClothFreeCameraAndSkillLog) {
    Key(34);
    Key(40);
    Key(70);
    Key(34);
    Key(40);
    Key(70);
    EXPECT_EQ(m_world.log, (std::vector<std::string>{"detail on", "cloth off", "free on", "registerKeys", "detail off",
                                                     "cloth on", "free off", "registerKeys"}));
    Key(76);
    EXPECT_TRUE(GmViewGetFlags() & GM_VIEW_FLAG_SKILL_LOG);
    Key(76);
    EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_SKILL_LOG);
    // A view that goes with the detail request on withdraws it.
    m_world.log.clear();
    Key(34);
    GmViewGameMasterViewDestroyed();
    EXPECT_EQ(m_world.log, (std::vector<std::string>{"detail on", "detail off"}));
    EXPECT_EQ(GmViewGameMasterTestState().postEffect, -1);
}

// Keys 36 and 37 open the developer sound and text dialogs themselves (their sliders, their list of styles)
// as children 17 and 18, and close them on the next press.
TEST_F(GmViewGameMasterTest, TheDeveloperPanelsOpenAndClose) {
    // An empty handler for the dialog's four 3D parameters. It goes in before the sound dialog
    // opens and is taken out after the last one has closed.
    DlgDevSoundTestSet3dParams([](float, float, float, float) {});
    Key(36);
    Key(37);
    InContext([&] {
        const uint32_t sound = FrameGetChild(m_view, 17), text = FrameGetChild(m_view, 18);
        ASSERT_NE(sound, 0u);
        ASSERT_NE(text, 0u);
        EXPECT_NE(FrameGetChild(sound, DLG_DEV_SOUND_CHILD_CATEGORY_SLIDER), 0u);
        EXPECT_NE(FrameGetChild(sound, DLG_DEV_SOUND_CHILD_DEF_MAX), 0u);
        EXPECT_NE(FrameGetChild(text, DLG_DEV_TEXT_CHILD_VIEW), 0u);
    });
    Key(36);
    Key(37);
    EXPECT_FALSE(Child(17));
    EXPECT_FALSE(Child(18));
    Key(36); // one sound dialog at a time: closed, it opens again
    EXPECT_TRUE(Child(17));
    Key(36);
    DlgDevSoundTestSet3dParams(nullptr);
}

TEST_F(GmViewGameMasterTest, ThePropPickLogsWhatTheShortenedRayHits) {
    struct PickCase {
        const char* what;
        bool hit;
        std::u16string file;
        const char* line;
    };
    wchar archive[8];
    // Builds a path that stands for file id 0x1234. The log line is expected to show the id in hex
    // for such a path and the quoted name for an ordinary one.
    FileIdToPath(0x1234, archive);
    const PickCase cases[] = {
        {"bare ground", false, u"", "No prop intersection found"},
        {"a prop of the archive", true, archive, "Intersection with prop file 0x1234 found"},
        {"a prop on disk", true, u"Props\\Rock.mdl", "Intersection with prop file \"Props\\Rock.mdl\" found"},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh capture per case, so the count of 1 does not include lines of the case before.
        GrLogCapture log;
        m_world.propHit = c.hit;
        m_world.propFile = c.file;
        EXPECT_TRUE(Key(42));
        EXPECT_EQ(log.Count(LOG_DEBUG, c.line), 1u);
        EXPECT_EQ(m_world.propLengthSeen, 900) << "the terrain shortened the ray";
    }
}

// The id 4000000000 is above 2147483647, so it would come out negative if it were printed as
// signed. Target 0 and a player who is not a game master send nothing.
TEST_F(GmViewGameMasterTest, ExamineSendsTheTargetsIdForAGameMasterOnly) {
    GmViewExamineTarget(4000000000u);
    GmViewExamineTarget(0);
    m_world.gameMaster = false;
    GmViewExamineTarget(7);
    ASSERT_EQ(m_world.sent.size(), 1u);
    EXPECT_EQ(m_world.sent[0], (std::pair<std::u16string, uint32_t>{u"/.examine 4000000000", 4000000000u}));
}

TEST_F(GmViewGameMasterTest, OtherKeysReachTheirModules) {
    // Ten keys are taken but six lines are logged. The other presses leave no trace here, since
    // chat would land in sent.
    for (uint32_t key : {33u, 39u, 75u, 65u, 84u, 86u, 35u, 79u, 80u, 83u}) EXPECT_TRUE(Key(key));
    EXPECT_EQ(m_world.log, (std::vector<std::string>{"visData", "propVis", "terrainDisplay", "errorLog AvError.log",
                                                     "teleportCursor", "mapPref 0 1"}));
}

} // namespace
