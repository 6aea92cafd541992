// AvCharPlayerTest.cpp: players' figures in the character view, over the scripted composite models: the
// figure from the agent's character record (its parts as items, entry 2 linked as a model of its own), from
// the class record without one, detail and creation flags, the controlled player, the map marker of mission
// types 3 and 19, a transformation and back, the emblem's cape and team colour, the portrait copy and the
// per-frame change of detail.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/MdlInstance.h"
#include "Engine/Model/Tests/MdlPackWriter.h"
#include "Engine/Model/Tests/MdlWriter.h"
#include "Vq/AgentView/AvCharLink.h"
#include "Vq/AgentView/Tests/AvTestScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using IAgentView::CChar;
using IAgentView::LinkObject;

namespace {

// The offset 4 keeps the id inside the range that starts at the player base. SetUp stores a class
// record under this same id, so the two uses must stay in step.
constexpr uint32_t PLAYER_TEST_CLASS = CHAR_CLASS_PLAYER_BASE + 4;
// Differs from the 0x4242 that the tests put into a character record, so a figure's appearance
// tells which of the two sources dressed it.
constexpr uint32_t PLAYER_TEST_CLASS_APPEARANCE = 0x0BADF00D;
constexpr uint32_t PLAYER_TEST_CREATURE = CHAR_CLASS_MONSTER_BASE + 9;
constexpr uint32_t PLAYER_TEST_PART_FILE = 700101; // a hat whose file names the character's hand 1
// The sword's id uses more than 16 bits: 0x10064 has 0x64 as its low half. The slot checks compare
// whole ids, so an id cut down on its way to the composite would fail them.
constexpr uint32_t PLAYER_TEST_SWORD = 0x10064, PLAYER_TEST_SHIELD = 101, PLAYER_TEST_ARMOUR = 102;
// The tests make other players with ids 3 and 4. Only a view made with this id counts as the local
// player's own character.
constexpr uint32_t PLAYER_TEST_OWN_PLAYER = 7;

// Adds to the scene a player class, a creature class, three item types and one part model on disk,
// and records error lines. Tests change g_avTestModules further before they make a view, because
// the figure is built from that state at creation.
class AvCharPlayerTest : public AvTestScene, protected AvErrorLines {
protected:
    void SetUp() override {
        AvTestScene::SetUp();
        // The recorded lines are cleared before the handler is added, so a test that counts errors
        // sees only those of its own run.
        s_errors.clear();
        LogAddHandler(RecordError);
        AvTestModuleState& m = g_avTestModules;
        m.composites = true;
        m.playerModelFile = AV_TEST_MODEL_FILE;
        m.mapKind = MISSION_MAP_OUTPOST;
        m.playerId = PLAYER_TEST_OWN_PLAYER;
        // The fourth value is the appearance that a player without a character record is dressed
        // from.
        m.classData[PLAYER_TEST_CLASS] = {
            AV_TEST_MODEL_FILE, 0, 0, PLAYER_TEST_CLASS_APPEARANCE, 0, 0, 0, 20};
        // The creature shares the player's model file, so the file cannot tell the two apart.
        // Tests compare model instances or look the composite up among the figures.
        SetClass(PLAYER_TEST_CREATURE, AV_TEST_MODEL_FILE, 0, 3);
        // The types decide the weapon kind: the sword's 36 together with the shield's 24 in the
        // off hand gives 11.
        m.itemTypes = {{PLAYER_TEST_SWORD, 36}, {PLAYER_TEST_SHIELD, 24}, {PLAYER_TEST_ARMOUR, 30}};
        // The linked part: a small model whose file names the point it hangs from.
        MdlDesc desc;
        desc.sequenceRecords.push_back({0x1234, 0, 10000});
        desc.pointIds = {MDL_CHAR_POINT_HAND_1};
        desc.attachValue = MDL_CHAR_POINT_HAND_1;
        const std::vector<uint8_t> file = MdlWriteFile(desc);
        HFile out = FileOpenId(nullptr, PLAYER_TEST_PART_FILE, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        // A fatal failure here leaves SetUp, and GoogleTest then skips the test body but still
        // calls TearDown, so the log handler is removed in either case.
        ASSERT_TRUE(out);
        FileWrite(out, file.data(), (unsigned)file.size());
        HandleClose(out);
    }
    // The handler goes before the scene does, so lines logged during the scene's shutdown are not
    // recorded and the next SetUp does not add it a second time.
    void TearDown() override {
        LogRemoveHandler(RecordError);
        AvTestScene::TearDown();
    }
    // A player's agent and character view.
    static CChar* MakePlayer(uint32_t agent, uint32_t playerId) {
        // The player stands at the origin. The result is whatever the manager finds for the agent,
        // so callers assert it before they use it.
        CreateAgent(agent, 0, 0);
        AvCharCreateEx(agent, PLAYER_TEST_CLASS, playerId);
        return AvManagerFindChar(agent);
    }
    // Indexing the map adds an empty figure for a composite it does not hold. Tests that ask
    // whether a composite is a player's figure at all therefore use count instead.
    static const AvTestFigure& Figure(const CChar* view) {
        return g_avTestModules.figures[view->m_composite];
    }
    // Counts all objects of the type instead of stopping at the first, so a marker added twice
    // shows as 2.
    static unsigned LinkCount(const CChar* view, uint32_t type) {
        unsigned count = 0;
        for (const LinkObject* o = view->m_linkObjects.Head(); o; o = view->m_linkObjects.Next(o))
            count += o->type == type;
        return count;
    }
    // Meaningful only as a difference between two players' models, since a model may have children
    // that are not parts.
    static unsigned ChildCount(const CChar* view) {
        return MdlInstanceFromHandle(view->m_model, "model")->m_childCount;
    }
};

// Agent 12 has a record without parts and serves as the baseline, agent 10 mixes the kinds of
// entry, and agent 11 has a part whose file cannot be loaded. Agents 13 and 14 have no record.
TEST_F(AvCharPlayerTest, TheFigureComesFromTheCharacterRecord) {
    AvTestModuleState& m = g_avTestModules;
    m.itemGeometry[33] = PLAYER_TEST_PART_FILE;
    m.itemGeometry[34] = PLAYER_TEST_PART_FILE + 1; // not in the archive: worn as an item
    for (uint32_t agent : {10u, 11u, 12u}) m.charRecords[agent] = 0x4242;
    // Part ids: the kind in the high half (43 without one), the dye colour as the second value.
    m.agentParts[10] = {{{0x00050007, 0xAA}, {0x0009, 0xBB}, {33, 0xCC}, {0, 0xDD}, {0x00030000, 0xEE}}};
    m.agentParts[11] = {{{0, 0}, {0, 0}, {34, 0xCC}, {0, 0}, {0, 0}}};

    // Its child count is what a player's model has without any linked part.
    CChar* plain = MakePlayer(12, 3);
    ASSERT_TRUE(plain && plain->m_model && plain->m_composite);
    CChar* view = MakePlayer(10, 3);
    ASSERT_TRUE(view && view->m_model && view->m_composite);
    const AvTestFigure& figure = Figure(view);
    EXPECT_EQ(figure.appearance, 0x4242u); // the record's, not the class's
    // Each item is the id's low half, the dye and the high half: 0x00050007 gives 7 and 5, while
    // 0x0009 has a high half of 0 and gets 43. Part 33 is missing here because it became a model,
    // and the entry with id 0 is passed over.
    const std::vector<std::array<uint32_t, 3>> items = {{7, 0xAA, 5}, {9, 0xBB, 43}};
    EXPECT_EQ(figure.items, items);
    // Entry 2 hangs from the model; entry 4 names no composite and is logged.
    EXPECT_EQ(ChildCount(view), ChildCount(plain) + 1);
    std::vector<std::string> viewErrors;
    // Only lines that begin with CChar:: count, so messages from other modules do not disturb the
    // total. The single line also shows that entry 3, with id 0, is skipped without an error.
    for (const std::string& e : s_errors)
        if (e.rfind("CChar::", 0) == 0) viewErrors.push_back(e);
    ASSERT_EQ(viewErrors.size(), 1u);
    EXPECT_NE(viewErrors[0].find("CChar::BuildModel: (AgentId=10) part 4"), std::string::npos);

    CChar* unloaded = MakePlayer(11, 3);
    ASSERT_TRUE(unloaded && unloaded->m_composite);
    // The file of part 34 does not exist, so the part falls back to an item with the default kind
    // 43, and the child count stays at the baseline.
    const std::vector<std::array<uint32_t, 3>> worn = {{34, 0xCC, 43}};
    EXPECT_EQ(Figure(unloaded).items, worn);
    EXPECT_EQ(ChildCount(unloaded), ChildCount(plain));

    // Without a record a player is dressed from its class record; a creature stays a creature.
    CChar* fromClass = MakePlayer(13, 3);
    ASSERT_TRUE(fromClass && fromClass->m_composite);
    EXPECT_EQ(Figure(fromClass).appearance, PLAYER_TEST_CLASS_APPEARANCE);
    CChar* creature = MakeChar(14, 0, 0, PLAYER_TEST_CREATURE);
    ASSERT_TRUE(creature && creature->m_composite);
    // A creature does have a composite, but it was not made as a player's figure.
    EXPECT_EQ(m.figures.count(creature->m_composite), 0u);
}

TEST_F(AvCharPlayerTest, DetailFlagsAndTheControlledFigure) {
    struct DetailCase {
        const char* what;
        uint32_t playerId;
        uint32_t mapKind;
        bool pref82;
        uint32_t createFlags, quality;
    };
    // Each later row changes one condition of the first, and each change alone brings quality 0,
    // full detail, in place of the reduced 1. Creation flag 2 goes with the own character only.
    static const DetailCase cases[] = {
        {"another player in an outpost", 3, MISSION_MAP_OUTPOST, false, 0, 1},
        {"the own character", PLAYER_TEST_OWN_PLAYER, MISSION_MAP_OUTPOST, false, 2, 0},
        {"another player on a game map", 3, MISSION_MAP_GAME, false, 0, 0},
        {"another player with full detail asked for", 3, MISSION_MAP_OUTPOST, true, 0, 0},
    };
    uint32_t agent = 20;
    for (const DetailCase& c : cases) {
        SCOPED_TRACE(c.what);
        AvTestModuleState& m = g_avTestModules;
        m.mapKind = c.mapKind;
        m.prefFlags.clear();
        if (c.pref82) m.prefFlags.insert(82);
        // The module state outlives a case. Without this reset the own character's figure from the
        // second row would still be set when the third expects none.
        m.controlled = nullptr;
        m.controlledCalls = 0;
        // No frame runs before the checks, so the quality seen is the one chosen at creation and
        // not a later rebuild.
        CChar* view = MakePlayer(agent++, c.playerId);
        ASSERT_TRUE(view && view->m_composite);
        EXPECT_EQ(Figure(view).createFlags, c.createFlags);
        EXPECT_EQ(Figure(view).quality, c.quality);
        EXPECT_EQ(view->m_compositeQuality, c.quality);
        // Only the own character's figure becomes the controlled player's.
        EXPECT_EQ(m.controlled, c.createFlags ? view->m_composite : nullptr);
        AvCharRemove(view->m_agentId);
    }
}

TEST_F(AvCharPlayerTest, PlayersCarryTheMapMarkerOnMissionTypes3And19) {
    struct MarkerCase {
        uint32_t missionType;
        bool player;
        unsigned markers;
    };
    // Type 4 lies next to 3, so a range test in place of the two exact types would fail. The
    // creature row shows that the mission type alone is not enough.
    static const MarkerCase cases[] = {
        {3, true, 1}, {19, true, 1}, {0, true, 0}, {4, true, 0}, {3, false, 0}};
    uint32_t agent = 30;
    for (const MarkerCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.missionType << (c.player ? " player" : " creature"));
        g_avTestModules.missionType = c.missionType;
        CChar* view = c.player ? MakePlayer(agent, 3) : MakeChar(agent, 0, 0, PLAYER_TEST_CREATURE);
        ++agent;
        ASSERT_TRUE(view);
        EXPECT_EQ(LinkCount(view, AV_LINK_MAP_MARKER), c.markers);
        // A transformation drops it, and its end puts it back.
        view->Transform(PLAYER_TEST_CREATURE);
        EXPECT_EQ(LinkCount(view, AV_LINK_MAP_MARKER), 0u);
        view->EndTransform();
        // For the rows that expect no marker, this also checks that the end of a transformation
        // does not hand one out.
        EXPECT_EQ(LinkCount(view, AV_LINK_MAP_MARKER), c.markers);
    }
}

TEST_F(AvCharPlayerTest, TransformedAndBackTheFigureKeepsItsItemsAndScale) {
    g_avTestModules.playerScale = 1.5f;
    CChar* view = MakePlayer(40, 3);
    ASSERT_TRUE(view && view->m_composite);
    EXPECT_FLOAT_EQ(view->m_scale, 1.5f);
    view->Equip(0, PLAYER_TEST_SWORD);
    view->Equip(1, PLAYER_TEST_SHIELD);
    view->Equip(4, PLAYER_TEST_ARMOUR);
    // The handle and the instance pointer are kept to prove identity later: the figure must be the
    // same object after the transformation, not an equal one built anew.
    const HHandle figure = view->m_composite;
    const MdlInstance* figureModel = MdlInstanceFromHandle(view->m_model, "figure");
    auto& slots = g_avTestModules.slots;

    view->Transform(PLAYER_TEST_CREATURE);
    // The two hand slots are carried over to the creature's composite. The armour in slot 4 is
    // checked only on the figure, after the return.
    ASSERT_TRUE(view->m_transformComposite);
    EXPECT_EQ(slots[view->m_transformComposite][0], PLAYER_TEST_SWORD);
    EXPECT_EQ(slots[view->m_transformComposite][1], PLAYER_TEST_SHIELD);
    EXPECT_NE(MdlInstanceFromHandle(view->m_model, "creature"), figureModel);
    // The player's 1.5 must not carry over to the creature, which has a scale of its own.
    EXPECT_FLOAT_EQ(view->m_scale, 1);

    view->EndTransform();
    EXPECT_EQ(view->m_composite, figure);
    EXPECT_EQ(view->m_transformComposite, nullptr);
    EXPECT_EQ(MdlInstanceFromHandle(view->m_model, "figure"), figureModel);
    EXPECT_FLOAT_EQ(view->m_scale, 1.5f); // the figure's scale, not the creature's
    EXPECT_EQ(slots[figure][0], PLAYER_TEST_SWORD);
    EXPECT_EQ(slots[figure][1], PLAYER_TEST_SHIELD);
    EXPECT_EQ(slots[figure][4], PLAYER_TEST_ARMOUR);
    EXPECT_EQ(view->m_weaponKind, 11); // type 36 with a type-24 off-hand
}

TEST_F(AvCharPlayerTest, TheEmblemShowsTheGuildCapeAndTeamColour) {
    AvTestModuleState& m = g_avTestModules;
    m.capes[6] = {1, 2, 3, 4, 5, 6, 7};
    const std::vector<uint32_t> cape = {1, 2, 3, 4, 5, 6, 7}, none;
    CChar* view = MakePlayer(50, 3);
    ASSERT_TRUE(view && view->m_composite);
    Frame(0.01f); // capes wait for the first animated frame
    // Writing the shown data directly goes past the setters, which refresh the emblem themselves.
    // Nothing changes on the figure until RefreshCape is called below.
    view->m_dataVisible.guild = 6;
    view->m_dataVisible.teamColor = 2;
    struct CapeCase {
        const char* what;
        uint32_t missionFlags;
        bool hidden;
        uint32_t guild;
        std::vector<uint32_t> cape;
        uint32_t team;
    };
    // The view's team colour is 2 throughout, but it reaches the emblem only with the mission flag
    // and is 0 otherwise. Hiding the cape works only without that flag.
    const CapeCase cases[] = {
        {"shown, no team colours", 0, false, 6, cape, 0},
        {"shown on a team-colour map", AV_MISSION_TEAM_COLOURS, false, 6, cape, 2},
        {"hidden on a team-colour map still shows", AV_MISSION_TEAM_COLOURS, true, 6, cape, 2},
        {"hidden without team colours", 0, true, 6, none, 0},
        {"a guild without a cape: the team colour alone", AV_MISSION_TEAM_COLOURS, false, 8, none, 2},
    };
    for (const CapeCase& c : cases) {
        SCOPED_TRACE(c.what);
        m.missionFlags = c.missionFlags;
        view->m_dataVisible.guild = c.guild;
        m.figures[view->m_composite].emblems.clear();
        if (c.hidden)
            view->m_viewFlags |= AV_CHAR_CAPE_HIDDEN;
        else
            view->m_viewFlags &= ~AV_CHAR_CAPE_HIDDEN;
        view->RefreshCape();
        const auto& emblems = Figure(view).emblems;
        // One refresh sends exactly one emblem, even when there is nothing to show: the fourth row
        // expects an empty cape with colour 0, which replaces what was there before.
        ASSERT_EQ(emblems.size(), 1u);
        EXPECT_EQ(emblems[0].first, c.cape);
        EXPECT_EQ(emblems[0].second, c.team);
        // A player's colour is its figure's emblem, not the render mode of a creature's tint.
        EXPECT_FALSE(view->m_viewFlags & AV_CHAR_TEAM_COLOUR);
    }
    // The API's switch: a change refreshes once, no change does nothing.
    m.figures[view->m_composite].emblems.clear();
    // The last case left the cape visible, so the first call changes the state and refreshes, and
    // the second finds it hidden already.
    AvCharSetCapeVisible(50, 0);
    AvCharSetCapeVisible(50, 0);
    EXPECT_EQ(Figure(view).emblems.size(), 1u);
}

TEST_F(AvCharPlayerTest, TheCapeComesWithTheFirstFrameAndFollowsGuildAndTeamColour) {
    AvTestModuleState& m = g_avTestModules;
    m.capes[6] = {1, 2, 3, 4, 5, 6, 7};
    m.capes[9] = {9, 9, 9, 9, 9, 9, 9};
    m.missionFlags = AV_MISSION_TEAM_COLOURS;
    // Guild and colour are put into the agent's record before its view exists, and the view takes
    // them over when it is made.
    AvCharGetData(55)->guild = 6;
    AvCharGetData(55)->teamColor = 3;
    CChar* view = MakePlayer(55, 3);
    ASSERT_TRUE(view && view->m_composite);
    EXPECT_TRUE(Figure(view).emblems.empty()); // not animated yet
    Frame(0.01f);
    // The second frame must add nothing: the emblem is sent once, not on every frame.
    Frame(0.01f);
    ASSERT_EQ(Figure(view).emblems.size(), 1u);
    EXPECT_EQ(Figure(view).emblems[0].first, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Figure(view).emblems[0].second, 3u);

    // From here the emblem follows each change at once, without a frame. The count goes from 1 to
    // 2 for the guild, stays at 2 for the same colour and reaches 3 for colour 5.
    AvCharSetGuild(55, 9);
    ASSERT_EQ(Figure(view).emblems.size(), 2u);
    EXPECT_EQ(Figure(view).emblems[1].first, (std::vector<uint32_t>(7, 9)));
    AvCharSetTeamColor(55, 3); // unchanged
    EXPECT_EQ(Figure(view).emblems.size(), 2u);
    AvCharSetTeamColor(55, 5);
    ASSERT_EQ(Figure(view).emblems.size(), 3u);
    EXPECT_EQ(Figure(view).emblems[2].second, 5u);
}

TEST_F(AvCharPlayerTest, ThePortraitIsASeparateCopy) {
    CChar* view = MakePlayer(60, 3);
    ASSERT_TRUE(view && view->m_composite);
    view->Equip(0, PLAYER_TEST_SWORD);
    view->Equip(4, PLAYER_TEST_ARMOUR);
    HModel model = nullptr;
    HHandle composite = nullptr;
    AvCharGetPreviewModels(60, &model, &composite);
    ASSERT_TRUE(model && composite);
    EXPECT_NE(composite, view->m_composite);
    EXPECT_NE(model, view->m_model);
    const AvTestFigure& portrait = g_avTestModules.figures[composite];
    EXPECT_EQ(portrait.appearance, PLAYER_TEST_CLASS_APPEARANCE);
    // The copy is made like an own character's figure, with flag 2 and full detail, although
    // player 3 in an outpost is otherwise drawn with flags 0 and quality 1.
    EXPECT_EQ(portrait.createFlags, 2u);
    EXPECT_EQ(portrait.quality, 0u);
    EXPECT_EQ(g_avTestModules.slots[composite][0], PLAYER_TEST_SWORD);
    EXPECT_EQ(g_avTestModules.slots[composite][4], PLAYER_TEST_ARMOUR);
    // The caller owns both handles and must close them.
    HandleClose(model);
    HandleClose(composite);

    // Transformed: a creature of the transform's class.
    view->Transform(PLAYER_TEST_CREATURE);
    AvCharGetPreviewModels(60, &model, &composite);
    ASSERT_TRUE(model && composite);
    EXPECT_EQ(g_avTestModules.figures.count(composite), 0u);
    HandleClose(model);
    HandleClose(composite);

    // No view, or no composite models: nothing.
    AvCharGetPreviewModels(61, &model, &composite);
    // Both variables still hold the handles closed above, so this also shows that the call
    // overwrites its outputs with null when it has nothing to give.
    EXPECT_FALSE(model || composite);
    g_avTestModules.composites = false;
    AvCharGetPreviewModels(60, &model, &composite);
    EXPECT_FALSE(model || composite);
}

TEST_F(AvCharPlayerTest, DetailFollowsTheMapOneFigureATick) {
    CChar* first = MakePlayer(70, 3);
    CChar* second = MakePlayer(71, 4);
    ASSERT_TRUE(first && second && first->m_composite && second->m_composite);
    first->Equip(4, PLAYER_TEST_ARMOUR);
    // The map kind changes only after both figures exist, so they start at reduced detail and the
    // frames below have something to rebuild.
    ASSERT_EQ(first->m_compositeQuality, 1u);
    g_avTestModules.mapKind = MISSION_MAP_GAME;
    Frame(0.01f);
    Frame(0.01f);
    // Both want full detail; within one tick only one figure is built again.
    const unsigned changed = (first->m_compositeQuality == 0) + (second->m_compositeQuality == 0);
    EXPECT_EQ(changed, 1u);
    // The limit goes by the millisecond clock and not by frames: the two frames above ran in the
    // same millisecond. The check makes sure that the next frame falls into a new one.
    const uint32_t before = TimeGetMs();
    TimeAdvance(1);
    ASSERT_NE(TimeGetMs(), before);
    Frame(0.01f);
    EXPECT_EQ(first->m_compositeQuality, 0u);
    EXPECT_EQ(second->m_compositeQuality, 0u);
    EXPECT_EQ(Figure(first).quality, 0u);
    EXPECT_EQ(g_avTestModules.slots[first->m_composite][4], PLAYER_TEST_ARMOUR); // kept across the rebuild
}

} // namespace
