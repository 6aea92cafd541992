// AvCharDisplayTest.cpp: what a character view shows on a running agent view: the name colour by death,
// allegiance, map and team colour, the ring's alpha and kind, the name with its guild tag, the hit cylinder,
// the health bar's conditions, and the agent filter.
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/Tests/AvTestScene.h"
#include "Vq/Const/ConstChar.h"

#include <string>
#include <vector>

using IAgentView::CChar;

namespace {

// Each number doubles as an offset: added to CHAR_CLASS_PLAYER_BASE it gives that player's class.
// SetUp makes 3 the local player, so 4 stands for somebody else's character.
constexpr uint32_t DISPLAY_TEST_PLAYER = 3, DISPLAY_TEST_OTHER_PLAYER = 4;
// A missionFlags bit. With it set, a view's nonzero teamColor replaces the allegiance colour;
// without it teamColor is ignored, as the row "team colour on a plain map" shows.
constexpr uint32_t DISPLAY_TEST_TEAM_MAP = 0x40000;

// What the fixture's module entries answer beyond the scripted modules.
struct DisplayTestModules {
    uint32_t mapValue = 0;
    uint32_t groupSize = 0;
    uint32_t ownGuild = 0;
    uint32_t allianceRank = 0;
    bool inAlliance = false;
    // Borrowed, not owned: the array must outlive each call that may read it. Null means no
    // override.
    const wchar* nameOverride = nullptr;
};
// The hooks below capture nothing, so their answers have to live at file scope. A test changes a
// field here and the next call of the hook returns it.
DisplayTestModules s_display;

const wchar DISPLAY_TEST_NAME[] = {0x100 + 5, 0}; // a coded name: text 5
// A literal, not a coded string like the name, so it goes to TextFormat under TEXT_PARAM_STR1 + 1
// and not as a segment.
const wchar DISPLAY_TEST_TAG[] = u"TAG";

// Gives each test a running agent view whose mission, guild and name lookups are answered from
// s_display. Tests set those answers, make a view with MakePlayer or MakeOf, then ask it directly
// for its colour, name or filter result.
class AvCharDisplayTest : public AvTestScene {
protected:
    void SetUp() override {
        AvTestScene::SetUp();
        // Clears what the previous test set, such as a name override pointing at an array that has
        // since gone out of scope.
        s_display = {};
        AvModuleHooks& h = g_avModuleHooks;
        h.missionGetGameMapValue = [] { return s_display.mapValue; };
        h.charPlayerGetGroupSize = [](uint32_t) { return s_display.groupSize; };
        h.charAgentGetName = [](uint32_t) -> const wchar* { return DISPLAY_TEST_NAME; };
        h.charGetPlayerNameOverride = [] { return s_display.nameOverride; };
        // Guild 0 is no guild and has no tag, hence the null.
        h.guildGetTag = [](uint32_t guild) -> const wchar* { return guild ? DISPLAY_TEST_TAG : nullptr; };
        h.guildGetOwnIndex = [] { return s_display.ownGuild; };
        h.guildIsInAlliance = [](uint32_t) -> uint32_t { return s_display.inAlliance; };
        h.guildGetAllianceRank = [](uint32_t) { return s_display.allianceRank; };
        g_avTestModules.playerId = DISPLAY_TEST_PLAYER;
        // Both player classes need a model before MakePlayer can create characters of them.
        for (uint32_t player : {DISPLAY_TEST_PLAYER, DISPLAY_TEST_OTHER_PLAYER})
            SetClass(CHAR_CLASS_PLAYER_BASE + player, AV_TEST_MODEL_FILE, 0, 10);
    }
    // A player's character: the own one or another's.
    static CChar* MakePlayer(uint32_t agent, bool own) {
        const uint32_t player = own ? DISPLAY_TEST_PLAYER : DISPLAY_TEST_OTHER_PLAYER;
        CreateAgent(agent, 0, 0);
        // The class and the player number must agree: player 4 gets CHAR_CLASS_PLAYER_BASE + 4,
        // one of the two classes set up above.
        AvCharCreateEx(agent, CHAR_CLASS_PLAYER_BASE + player, player);
        return AvManagerFindChar(agent);
    }
    static CChar* MakeOf(uint32_t agent, uint32_t allegiance, uint32_t classId = AV_TEST_CLASS) {
        // Entered before the character is made, so the allegiance is in place whenever the view
        // first asks for it.
        g_avTestModules.allegiance[agent] = allegiance;
        return MakeChar(agent, 0, 0, classId);
    }
};

// Works out the dimmed colour independently of the view: each colour channel drops to three
// quarters, rounded down, and the alpha stays. 0xFF804000 becomes 0xFF603000, and a channel of 255
// becomes 255 * 3 / 4 = 191. Multiplying first matters, since 255 / 4 * 3 would give 189. The loop
// ends before shift 24, so the alpha is not touched.
uint32_t DisplayTestDim(uint32_t argb) {
    uint32_t out = argb & 0xFF000000;
    for (unsigned shift = 0; shift < 24; shift += 8) out |= (((argb >> shift) & 0xFF) * 3 / 4) << shift;
    return out;
}

// ---- Name colours

enum DisplayWho : uint8_t { WHO_CREATURE, WHO_OWN, WHO_PLAYER };
struct ColourCase {
    const char* name;
    DisplayWho who;
    uint32_t allegiance;
    bool dead;
    uint32_t mapKind, missionFlags, teamColor, mapValue, groupSize;
    bool light;
    uint32_t expected; // 0: the team colour (light or not, dimmed when dead) of teamColor
};
// Taken together the rows fix the order of the rules. On an outpost, players are coloured by group
// size (2 differs from 1) and death does not grey them, while creatures keep their allegiance
// colour. On a team-colour map a nonzero team colour wins over allegiance, and death only dims it.
// 0 can mark the computed rows because each literal colour here has alpha 0xFF.
const ColourCase s_colours[] = {
    {"dead", WHO_CREATURE, 3, true, MISSION_MAP_GAME, 0, 0, 0, 0, false, 0xFFA0A0A0},
    {"hostile", WHO_CREATURE, 3, false, MISSION_MAP_GAME, 0, 0, 0, 0, false, 0xFFFF0000},
    {"allegiance 6", WHO_CREATURE, 6, false, MISSION_MAP_GAME, 0, 0, 0, 0, false, 0xFFA0FF00},
    {"allegiance 1", WHO_CREATURE, 1, false, MISSION_MAP_GAME, 0, 0, 0, 0, false, 0xFF00FF00},
    {"outpost: own", WHO_OWN, 1, false, MISSION_MAP_OUTPOST, 0, 0, 0, 0, false, 0xFF40FF40},
    {"outpost: small group", WHO_PLAYER, 1, false, MISSION_MAP_OUTPOST, 0, 0, 0, 1, false, 0xFF9BBEFF},
    {"outpost: group", WHO_PLAYER, 1, false, MISSION_MAP_OUTPOST, 0, 0, 0, 2, false, 0xFF6060FF},
    {"outpost: dead player", WHO_PLAYER, 1, true, MISSION_MAP_OUTPOST, 0, 0, 0, 2, false, 0xFF6060FF},
    {"outpost: creature", WHO_CREATURE, 3, false, MISSION_MAP_OUTPOST, 0, 0, 0, 0, false, 0xFFFF0000},
    {"team colour", WHO_CREATURE, 3, false, MISSION_MAP_GAME, DISPLAY_TEST_TEAM_MAP, 2, 0, 0, false, 0},
    {"team colour light", WHO_CREATURE, 3, false, MISSION_MAP_GAME, DISPLAY_TEST_TEAM_MAP, 2, 0, 0, true, 0},
    {"team colour dead", WHO_PLAYER, 1, true, MISSION_MAP_GAME, DISPLAY_TEST_TEAM_MAP, 5, 0, 0, false, 0},
    {"team colour on a plain map", WHO_CREATURE, 1, false, MISSION_MAP_GAME, 0, 2, 0, 0, false, 0xFF00FF00},
    {"grey hostile at map value 2", WHO_CREATURE, 3, false, MISSION_MAP_GAME, DISPLAY_TEST_TEAM_MAP, 0, 2, 0, false,
     0xFFA0A0A0},
    {"hostile at map value 1", WHO_CREATURE, 3, false, MISSION_MAP_GAME, DISPLAY_TEST_TEAM_MAP, 0, 1, 0, false,
     0xFFFF0000},
};

TEST_F(AvCharDisplayTest, NameColours) {
    uint32_t agent = 10;
    for (const ColourCase& c : s_colours) {
        SCOPED_TRACE(c.name);
        g_avTestModules.mapKind = c.mapKind;
        g_avTestModules.missionFlags = c.missionFlags;
        s_display.mapValue = c.mapValue;
        s_display.groupSize = c.groupSize;
        // A new agent for each row, 11 to 25, so a dead flag or team colour from one row cannot
        // reach the next.
        ++agent;
        // Set here for players too, because MakePlayer does not enter an allegiance.
        g_avTestModules.allegiance[agent] = c.allegiance;
        CChar* view = c.who == WHO_CREATURE ? MakeChar(agent) : MakePlayer(agent, c.who == WHO_OWN);
        ASSERT_NE(view, nullptr);
        view->m_dataVisible.teamColor = (uint8_t)c.teamColor;
        // Only the view's flag is set and the record's status is left alone, so the colour has to
        // follow the flag.
        if (c.dead) view->m_viewFlags |= AV_CHAR_DEAD;
        uint32_t expected = c.expected;
        if (!expected) {
            expected = c.light ? ConstColorGetArgbLight(c.teamColor) : ConstColorGetArgb(c.teamColor);
            if (c.dead) expected = DisplayTestDim(expected);
        }
        EXPECT_EQ(view->GetNameColor(c.light), expected);
    }
}

// The ring keeps the name colour's red, green and blue and replaces its alpha: hostile 0xFFFF0000
// becomes 0xC0FF0000 when the first argument is true and 0x60FF0000 when it is false.
TEST_F(AvCharDisplayTest, RingsTakeTheNameColourAtTheirAlpha) {
    CChar* hostile = MakeOf(5, 3);
    AvRingStyle style;
    EXPECT_EQ(hostile->GetRingStyle(true, &style), 1);
    EXPECT_EQ(style.color, 0xC0FF0000u);
    EXPECT_EQ(style.kind, 1u);
    hostile->GetRingStyle(false, &style);
    EXPECT_EQ(style.color, 0x60FF0000u);
    EXPECT_EQ(AvGetMarkerColor(5, false), 0xFFFF0000u); // the interface's markers take the name colour
    // Changed while the view is alive: the next call must already answer kind 0, so the kind
    // cannot be fixed when the character is made.
    g_avTestModules.missionFlags = DISPLAY_TEST_TEAM_MAP;
    hostile->GetRingStyle(false, &style);
    EXPECT_EQ(style.kind, 0u); // a hostile on a team-colour map
    MakeOf(6, 1)->GetRingStyle(false, &style);
    EXPECT_EQ(style.kind, 1u);
}

// ---- Names

std::u16string DisplayTestCoded(const wchar* coded) {
    // Building a string from a null pointer is undefined, so null becomes visible text that fails
    // the comparison readably.
    return coded ? std::u16string(coded) : std::u16string(u"(null)");
}

struct NameCase {
    const char* name;
    DisplayWho who;
    bool dead;
    uint32_t mapKind, guild, ownGuild;
    bool inAlliance;
    uint32_t rank;
    bool nameOverride;
    unsigned text; // 0: the plain name
};
// The number is the text that joins name and tag. The own guild gets 2068 only on an outpost; an
// allied guild gets 32577 at rank 2 but falls back to 2067 at rank 1. Creatures carry no tag even
// with a guild set, and a dead one is wrapped in 2027, which takes the name alone.
const NameCase s_names[] = {
    {"no guild", WHO_PLAYER, false, MISSION_MAP_GAME, 0, 0, false, 0, false, 0},
    {"tag on a game map", WHO_PLAYER, false, MISSION_MAP_GAME, 4, 4, false, 0, false, 2067},
    {"own guild on an outpost", WHO_PLAYER, false, MISSION_MAP_OUTPOST, 4, 4, false, 0, false, 2068},
    {"allied of rank 2", WHO_PLAYER, false, MISSION_MAP_OUTPOST, 4, 9, true, 2, false, 32577},
    {"allied of rank 1", WHO_PLAYER, false, MISSION_MAP_OUTPOST, 4, 9, true, 1, false, 2067},
    {"own under an override", WHO_OWN, false, MISSION_MAP_GAME, 4, 4, false, 0, true, 0},
    {"own without one", WHO_OWN, false, MISSION_MAP_GAME, 4, 4, false, 0, false, 2067},
    {"dead creature", WHO_CREATURE, true, MISSION_MAP_GAME, 0, 0, false, 0, false, 2027},
    {"living creature", WHO_CREATURE, false, MISSION_MAP_GAME, 4, 0, false, 0, false, 0},
};

TEST_F(AvCharDisplayTest, NamesCarryTheGuildTagAsALiteral) {
    uint32_t agent = 10;
    // Declared outside the loop because s_display keeps only the pointer. It names text 6 while
    // the usual name is text 5, so the override row, which expects the plain name, would fail if
    // the override's own text came back.
    const wchar replaced[] = {0x100 + 6, 0};
    for (const NameCase& c : s_names) {
        SCOPED_TRACE(c.name);
        g_avTestModules.mapKind = c.mapKind;
        s_display.ownGuild = c.ownGuild;
        s_display.inAlliance = c.inAlliance;
        s_display.allianceRank = c.rank;
        s_display.nameOverride = c.nameOverride ? replaced : nullptr;
        ++agent;
        CChar* view = c.who == WHO_CREATURE ? MakeChar(agent) : MakePlayer(agent, c.who == WHO_OWN);
        view->m_dataVisible.guild = (uint16_t)c.guild;
        if (c.dead) view->m_viewFlags |= AV_CHAR_DEAD;
        std::u16string expected = DISPLAY_TEST_NAME;
        if (c.text == 2027)
            expected = DisplayTestCoded(TextFormat(2027, TEXT_PARAM_SEGMENT1, DISPLAY_TEST_NAME));
        else if (c.text)
            expected = DisplayTestCoded(
                TextFormat(c.text, TEXT_PARAM_SEGMENT1, DISPLAY_TEST_NAME, TEXT_PARAM_STR1 + 1, DISPLAY_TEST_TAG));
        // Both sides are copied into strings, so the comparison is by content and not by pointer.
        EXPECT_EQ(DisplayTestCoded(view->GetName()), expected);
    }
}

TEST_F(AvCharDisplayTest, NameTagsUseTheLightColour) {
    g_avTestModules.mapKind = MISSION_MAP_GAME;
    g_avTestModules.missionFlags = DISPLAY_TEST_TEAM_MAP;
    CChar* view = MakeOf(5, 3);
    view->m_dataVisible.teamColor = 2;
    AvNameTag first, second;
    view->GetNameTag(&first, &second);
    const uint32_t light = ConstColorGetArgbLight(2);
    EXPECT_EQ(first.color, light);
    // The proximity colour is the same light colour with its alpha lowered to 0xC0.
    EXPECT_EQ(first.proximityColor, (light & 0xFFFFFF) | 0xC0000000);
    EXPECT_EQ(first.alwaysShow, 0u);
    EXPECT_EQ(second.text, nullptr);
}

// ---- Hit test

TEST_F(AvCharDisplayTest, TheHitCylinderShrinksWithDeathAndVanishesWhenTransparent) {
    CChar* view = MakeChar(5, 0, 0);
    // The height is read only after a frame has run, and the assertion below keeps a zero height
    // from making all the rays identical.
    Frame(0.016f);
    const float height = view->Height();
    ASSERT_GT(height, 0);
    const MathVec3 across = {1, 0, 0};
    // The rows bracket the top of the cylinder: between 0.7 and 0.9 of the height when alive,
    // between 0.1 and 0.3 when dead.
    struct {
        const char* name;
        float above; // fraction of the height above the feet the ray passes
        bool dead;
        bool hit;
    } cases[] = {
        {"alive at 0.7", 0.7f, false, true},  {"alive at 0.9", 0.9f, false, false},
        {"dead at 0.1", 0.1f, true, true},    {"dead at 0.3", 0.3f, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one view, so the flag is cleared as well as set.
        view->m_viewFlags = c.dead ? view->m_viewFlags | AV_CHAR_DEAD : view->m_viewFlags & ~AV_CHAR_DEAD;
        float distance = 1000;
        // z grows downwards, so subtracting raises the ray above the feet. It starts 200 units to
        // the side and runs along +x through the character at the origin.
        const MathVec3 origin = {-200, 0, view->m_position.z - c.above * height};
        EXPECT_EQ(view->HitTest(origin, across, &distance), c.hit ? 1u : 0u);
    }
    // The last row left the view dead. Alive, a ray at half height would hit, so the miss below
    // can only come from the opacity of 0.
    view->m_viewFlags &= ~AV_CHAR_DEAD;
    view->m_opacity = 0;
    float distance = 1000;
    EXPECT_EQ(view->HitTest({-200, 0, view->m_position.z - 0.5f * height}, across, &distance), 0u);
}

// ---- Render

// A step past 10,000 s (a long stall of the game thread), a negative one or one that is not a number is logged
// and the model still animates and draws.
TEST_F(AvCharDisplayTest, ARenderStepOutOfRangeIsLoggedAndClamped) {
    // Static so that the handler can reach it without a capture, and cleared because it outlives a
    // single run of the test.
    static std::vector<std::string> s_lines;
    s_lines.clear();
    const FLogHandler record = [](unsigned severity, const wchar* text) -> unsigned {
        if (severity != LOG_ERROR) return 0;
        std::string narrow;
        // Keeps the low byte of each character, which is enough for the ASCII text searched for
        // below.
        for (const wchar* c = text; *c; ++c) narrow += (char)*c;
        s_lines.push_back(narrow);
        return 0;
    };
    LogAddHandler(record);
    CChar* view = MakeChar(5, 0, 0);
    for (float elapsed : {20000.0f, -1.0f, NAN}) {
        SCOPED_TRACE(elapsed);
        TArray<HGrModel> models; // the view takes no references for them
        EXPECT_EQ(view->Render(false, elapsed, &models), 1u);
        EXPECT_GT(models.Count(), 0u);
    }
    // Removed before the first ASSERT after the loop, since a failing ASSERT returns at once and
    // would leave the handler registered.
    LogRemoveHandler(record);
    ASSERT_EQ(s_lines.size(), 3u);
    // The line must carry the step as it was passed in, 20000, not the clamped one.
    EXPECT_NE(s_lines[0].find("scale=1 elapsed=20000"), std::string::npos) << s_lines[0];
    TArray<HGrModel> models;
    EXPECT_EQ(view->Render(false, 0.5f, &models), 1u); // in range: nothing logged
    EXPECT_EQ(s_lines.size(), 3u);
}

// ---- Health bar

TEST_F(AvCharDisplayTest, TheBarShowsForTheHurtAndTheMarkedOnly) {
    CChar* plain = MakeChar(5, 0, 0);
    Frame(0.016f);
    // Frame's result serves as a draw count. The checks below compare against this base, so one
    // more means the bar and two more mean the bar and the pointer.
    const unsigned base = Frame(0.016f); // the model alone
    ASSERT_GT(base, 0u);
    AvCharSetStatValue(5, AV_CHAR_STAT_HEALTH, 0.99f);
    EXPECT_EQ(Frame(0.016f), base + 1);
    AvCharSetStatValue(5, AV_CHAR_STAT_HEALTH, 1);
    EXPECT_EQ(Frame(0.016f), base);
    plain->SetTargeted(true);
    // Health is full again here, so the mark alone brings the bar back.
    EXPECT_EQ(Frame(0.016f), base + 1);
    plain->SetHighlighted(true); // and the pointer
    EXPECT_EQ(Frame(0.016f), base + 2);
    EXPECT_EQ(plain->m_healthBar.style, 1u);
    plain->SetTargeted(false);
    plain->SetHighlighted(false);
    // Only one character may stand in the scene, or the next counts could not be compared with
    // base.
    AvCharRemove(5);

    // Never on the own character, nor on an outpost.
    MakePlayer(6, true);
    AvCharSetStatValue(6, AV_CHAR_STAT_HEALTH, 0.5f);
    Frame(0.016f);
    // The player class uses the same model file as the creature, so base still holds, and at half
    // health any bar would add one.
    EXPECT_EQ(Frame(0.016f), base);
    AvCharRemove(6);
    g_avTestModules.mapKind = MISSION_MAP_OUTPOST;
    MakeChar(7, 0, 0);
    AvCharSetStatValue(7, AV_CHAR_STAT_HEALTH, 0.5f);
    Frame(0.016f);
    EXPECT_EQ(Frame(0.016f), base);
}

// ---- Filter

enum : uint32_t {
    // One class for each combination of flags under test; FilterTable registers them before any
    // view is made.
    FILTER_TEST_PLAIN = CHAR_CLASS_MONSTER_BASE + 20,
    FILTER_TEST_DEAD_OK = CHAR_CLASS_MONSTER_BASE + 21, // class flag 0x8
    FILTER_TEST_NEVER = CHAR_CLASS_MONSTER_BASE + 22,   // class flag 0x10000
    FILTER_TEST_NPC = CHAR_CLASS_MONSTER_BASE + 23,     // class flag 0x10
};

struct FilterCase {
    const char* name;
    uint32_t classId, allegiance;
    bool dead;
    uint32_t mask;
    bool passes;
    unsigned weight;
};
// The mask in the first row is 0xFF03FFFF. It leaves out 0xFC0000, the range holding the 0x100000
// bit that excludes the living of allegiance 3, so the refusal has to come from the class flag.
// The later rows add one excluding or weighing bit to a mask that otherwise passes.
const FilterCase s_filters[] = {
    {"class flag 0x10000 never", FILTER_TEST_NEVER, 1, false, 0xFFFFFFFF & ~0xFC0000u, false, 0},
    {"allegiance 1 by 0x1", FILTER_TEST_PLAIN, 1, false, 0x1, true, 0},
    {"allegiance 3 not by 0x1", FILTER_TEST_PLAIN, 3, false, 0x1, false, 0},
    {"allegiance 3 by 0x8", FILTER_TEST_PLAIN, 3, false, 0x8, true, 0},
    {"allegiance 5 by 0x40", FILTER_TEST_PLAIN, 5, false, 0x40, true, 0},
    {"allegiance 6 by 0x80", FILTER_TEST_PLAIN, 6, false, 0x80, true, 0},
    {"the living of 3 excluded", FILTER_TEST_PLAIN, 3, false, 0x8 | 0x100000, false, 0},
    {"the living of 1 not by 3's bit", FILTER_TEST_PLAIN, 1, false, 0x1 | 0x100000, true, 0},
    {"class flag 0x10 by 0x20", FILTER_TEST_NPC, 3, false, 0x20, true, 0},
    {"dead without class flag 0x8", FILTER_TEST_PLAIN, 1, true, 0x1, false, 0},
    {"dead with class flag 0x8", FILTER_TEST_DEAD_OK, 1, true, 0x1, true, 0},
    {"the dead of 1 excluded", FILTER_TEST_DEAD_OK, 1, true, 0x1 | 0x800, false, 0},
    {"the dead of 2 excluded, not 1", FILTER_TEST_DEAD_OK, 1, true, 0x1 | 0x1000, true, 0},
    {"the dead weighed", FILTER_TEST_DEAD_OK, 1, true, 0x1 | 0x4000000, true, 1},
    {"allegiance 6 weighed", FILTER_TEST_PLAIN, 6, false, 0x80 | 0x8000000, true, 1},
};

TEST_F(AvCharDisplayTest, FilterTable) {
    SetClass(FILTER_TEST_PLAIN, AV_TEST_MODEL_FILE, 0, 1);
    SetClass(FILTER_TEST_DEAD_OK, AV_TEST_MODEL_FILE, 0x8, 1);
    SetClass(FILTER_TEST_NEVER, AV_TEST_MODEL_FILE, 0x10000, 1);
    SetClass(FILTER_TEST_NPC, AV_TEST_MODEL_FILE, 0x10, 1);
    uint32_t agent = 10;
    for (const FilterCase& c : s_filters) {
        SCOPED_TRACE(c.name);
        // Rows use agents 11 to 25, clear of 50 and 51 below.
        CChar* view = MakeOf(++agent, c.allegiance, c.classId);
        if (c.dead) view->m_viewFlags |= AV_CHAR_DEAD;
        // No row expects 7, so a passing filter that leaves the weight unwritten fails the check.
        // For a refused view the weight is not checked.
        unsigned weight = 7;
        EXPECT_EQ(view->Filter(c.mask, &weight) != 0, c.passes);
        if (c.passes) {
            EXPECT_EQ(weight, c.weight);
        }
    }
    // 0x2000000 leaves the focus out.
    CChar* focus = MakeOf(50, 1, FILTER_TEST_PLAIN);
    // The same mask must refuse agent 50 and pass agent 51, which differ only in the focus, and
    // agent 50 passes again once the bit is gone.
    AvSetFocusAgent(50);
    unsigned weight;
    EXPECT_EQ(focus->Filter(0x1 | 0x2000000, &weight), 0u);
    EXPECT_EQ(focus->Filter(0x1, &weight), 1u);
    EXPECT_EQ(MakeOf(51, 1, FILTER_TEST_PLAIN)->Filter(0x1 | 0x2000000, &weight), 1u);
}

} // namespace
