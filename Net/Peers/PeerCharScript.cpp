// PeerCharScript.cpp: the map entry and the fight as agent messages and character records, and the model of
// what each leaves the client knowing, written from what each message does rather than from the client.
#include "Net/Peers/PeerCharScript.h"

#include "Engine/Agent/AgMsg.h"
#include "Net/Peers/PeerAgentScript.h"
#include "Net/Peers/PeerItemScript.h"
#include "Tools/Pack/PackItemArt.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Party/Cli/PartyCliMsg.h"

#include <cstring>
#include <iterator>

const char16_t PEER_CHAR_NAME[] = u"Wanderer";
const uint32_t PEER_CHAR_UI_WATCHED[9] = {
    PEER_CHAR_UI_MAP_READY,    PEER_CHAR_UI_AGENT_NAME,     PEER_CHAR_UI_AGENT_EVENT,
    PEER_CHAR_UI_BUNDLE_TAKEN, PEER_CHAR_UI_BUNDLE_DROPPED, PEER_CHAR_UI_QUEST_ADD,
    PEER_CHAR_UI_QUEST_TEXTS,  PEER_CHAR_UI_QUEST_MARKER,   PEER_CHAR_UI_QUEST_ACTIVE};

namespace {

constexpr uint32_t CHAR_SCRIPT_TICK_MS = 100;
// The foe's model adjustment: the figure's scale in per cent in the top byte (0 would be no valid scale).
constexpr uint32_t CHAR_SCRIPT_FOE_ADJUST = 100u << 24;
// The foe's class flags: its figure is its skeleton dressed with the class's part files.
constexpr uint32_t CHAR_SCRIPT_FOE_FLAGS = 0x4;
constexpr uint32_t CHAR_SCRIPT_FOE_LEVEL = 12;
constexpr uint32_t CHAR_SCRIPT_EVENT_LEVEL = 36; // an agent value: the agent's level
constexpr float CHAR_SCRIPT_FOE_X = 300, CHAR_SCRIPT_FOE_Y = 0; // the player stands at (0, 0)
constexpr float CHAR_SCRIPT_QUEST_X = 120, CHAR_SCRIPT_QUEST_Y = -40;
// Coded strings: text 2729 (a name) with the name as a literal parameter, and plain text ids.
const std::u16string s_charScriptFoeName = u"\u0BA9\u0107Grimtooth\u0001";
const std::u16string s_charScriptClassName = u"\u0BA9\u0107Orc\u0001";
const std::u16string s_charScriptQuestTexts[] = {u"\u0165", u"\u0166", u"\u0167", u"\u0168", u"\u0169"};
// The player's equipment as message 110 lists it, by item slot 0 to 8; items outside the bags, so no bundle.
// The queries name equipment properties, which read item slots 0, 1, 2, 4, 6, 3, 5, 7, 8.
const std::vector<uint32_t> s_charScriptEquipment = {11, 12, 13, 14, 15, 0, 0, 0, 0};
// Each equipped item with its file and a type that the slot 110 puts it in takes: the weapon and the off-hand
// item look as the inventory's (their models carry their pictures); the body armour of slots 2 and 4 is the
// composite fixture's costume and masked piece, undyed, as the character's stored summary says it wears them
// (the client writes its summary on leaving a game from the pieces of those slots); slot 3's looks as the item
// lying on the ground. Why these files: the file server serves them.
struct CharScriptWorn {
    uint32_t item, file, type, flags;
};
const CharScriptWorn s_charScriptWorn[] = {{11, PEER_ITEM_MODEL_BASE + PEER_ITEM_WEAPON, 2, 0},
                                           {12, PEER_ITEM_MODEL_BASE + PEER_ITEM_OFFHAND, 12, 0},
                                           {13, PACK_CPS_ID_COSTUME, 0, PEER_ITEM_FLAG_COMPOSITE},
                                           {14, PACK_ITEM_GROUND_MODEL_ID, 4, 0},
                                           {15, PACK_CPS_ID_ITEM_MASKED, 19, PEER_ITEM_FLAG_COMPOSITE}};
const std::vector<uint32_t> s_charScriptEquipProps = {11, 12, 13, 15, 0, 14, 0, 0, 0};
// The fight: the damage each side takes (fractions of health), the health the server then sets the player
// to, and the value of the foe's code 48.
constexpr float CHAR_SCRIPT_PLAYER_HIT = -0.25f, CHAR_SCRIPT_FOE_HIT = -0.6f,
                CHAR_SCRIPT_PLAYER_HEALTH = 0.9f;
constexpr uint32_t CHAR_SCRIPT_FOE_EVENT = 3;
// The skill a damage comes from (code 10 before the damage): the foe's blows are the skill of its that the
// player knows already (the capture offer's first), the player's hit the fight's skill.
constexpr uint32_t CHAR_SCRIPT_FOE_SKILL = CONST_SKILL_FIXTURE_LAST - 1;
// Both sides' attack speed (message 53): seconds of an attack and its factor.
constexpr float CHAR_SCRIPT_ATTACK_INTERVAL = 2, CHAR_SCRIPT_ATTACK_MODIFIER = 1;

uint32_t CharScriptBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

PeerGameStep CharScriptWords(uint32_t t, std::vector<uint32_t> words) {
    return {t, std::move(words), {}};
}

// A time message every tick from first to end, each step of steps due by then after it.
void CharScriptTicks(std::vector<PeerGameStep>* script, uint32_t first, uint32_t end) {
    for (uint32_t t = first; t <= end; t += CHAR_SCRIPT_TICK_MS)
        script->push_back(CharScriptWords(t, {AG_SRV_TIME_ELAPSED, CHAR_SCRIPT_TICK_MS}));
}

PeerGameStep CharScriptEvent(uint32_t t, uint32_t code, uint32_t agent, uint32_t source, uint32_t value) {
    if (!source) return PeerCharRecord(CHAR_SRV_AGENT_VALUE).Word(code).Word(agent).Word(value).Step(t);
    return PeerCharRecord(CHAR_SRV_AGENT_VALUE_SOURCE)
        .Word(code)
        .Word(agent)
        .Word(source)
        .Word(value)
        .Step(t);
}

// Why: a player's class carries no level, so the party rows and the target frame would say level 0.
PeerGameStep CharScriptLevel(uint32_t agent) {
    return CharScriptEvent(0, CHAR_SCRIPT_EVENT_LEVEL, agent, 0, PEER_CHAR_LEVEL);
}

PeerGameStep CharScriptFloat(uint32_t t, uint32_t code, uint32_t agent, uint32_t source, float x) {
    if (!source) return PeerCharRecord(CHAR_SRV_AGENT_FLOAT).Word(code).Word(agent).Float(x).Step(t);
    return PeerCharRecord(CHAR_SRV_AGENT_FLOAT_SOURCE).Word(code).Word(agent).Word(source).Float(x).Step(t);
}

PeerCharUi CharScriptQuestUi(uint32_t id, uint32_t flags) {
    return {id,
            {PEER_CHAR_QUEST, CharScriptBits(CHAR_SCRIPT_QUEST_X), CharScriptBits(CHAR_SCRIPT_QUEST_Y), 0, 0,
             PEER_CHAR_MAP, flags},
            {}};
}

// What neither script changes: the players, names, sides, quest and equipment.
PeerCharModel CharScriptModel() {
    PeerCharModel model = {};
    model.playerAgents = {{PEER_CHAR_PLAYER, PEER_CHAR_AGENT}};
    model.playerRawNames = {{PEER_CHAR_PLAYER, PEER_CHAR_NAME}};
    model.agentNames = {{PEER_CHAR_FOE, s_charScriptFoeName}};
    // The player's team token is the client's own (0); the foe's is no animal's nor a neutral's.
    model.allegiances = {{PEER_CHAR_AGENT, 1}, {PEER_CHAR_FOE, 3}};
    model.controlledAgent = PEER_CHAR_AGENT;
    model.activeQuest = PEER_CHAR_QUEST;
    model.questX = CHAR_SCRIPT_QUEST_X;
    model.questY = CHAR_SCRIPT_QUEST_Y;
    model.questMap = PEER_CHAR_MAP;
    model.equipment = {{PEER_CHAR_AGENT, s_charScriptEquipProps}};
    return model;
}

// The player's name (88) and the player joining with its agent (89): player, agent, appearance, the
// secondary profession, flags 0, an ignored word, the name.
PeerGameStep CharScriptPlayerName(const PeerCharPlayer& player) {
    return PeerCharRecord(CHAR_SRV_PLAYER_NAME).Word(player.player).Text(player.name).Step(0);
}

PeerGameStep CharScriptPlayerJoin(const PeerCharPlayer& player) {
    return PeerCharRecord(CHAR_SRV_PLAYER_JOIN)
        .Word(player.player)
        .Word(player.agent)
        .Word(player.appearance)
        .Word(PEER_CHAR_SECONDARY)
        .Word(0)
        .Word(0)
        .Text(player.name)
        .Step(0);
}

} // namespace

PeerCharPlayer PeerCharDemoPlayer() {
    return {PEER_CHAR_PLAYER, PEER_CHAR_AGENT, PEER_CHAR_NAME, PEER_CHAR_APPEARANCE, 0, 0};
}

std::vector<PeerGameStep> PeerCharWornItemScript() {
    std::vector<PeerGameStep> script;
    for (const CharScriptWorn& worn : s_charScriptWorn)
        script.push_back(PeerItemRecordStep(worn.item, worn.file, worn.type, ITEM_COLOR_DEFAULT, worn.flags));
    return script;
}

std::vector<PeerGameStep> PeerCharEntryScript() {
    return PeerCharEntryScript(PeerCharDemoPlayer());
}

std::u16string PeerCharCodedName(const std::u16string& name) {
    return u"\u0BA9\u0107" + name + u"\u0001";
}

std::vector<PeerGameStep> PeerCharCreatureClass(uint32_t index, uint32_t level, const std::u16string& name) {
    return {
        PeerCharRecord(CHAR_SRV_NPC_DEFINE)
            .Word(index)
            .Word(PEER_CHAR_FOE_MODEL)
            .Word(PEER_CHAR_FOE_SKIN)
            .Word(CHAR_SCRIPT_FOE_ADJUST)
            .Word(0)
            .Word(CHAR_SCRIPT_FOE_FLAGS)
            .Word(1)
            .Word(0)
            .Word(level)
            .Text(name)
            .Step(0),
        PeerCharRecord(CHAR_SRV_NPC_COMPOSITE)
            .Word(index)
            .Words(std::vector<uint32_t>(std::begin(PEER_CHAR_FOE_PARTS), std::end(PEER_CHAR_FOE_PARTS)))
            .Step(0),
    };
}

std::vector<PeerGameStep> PeerCharEntryScript(const PeerCharPlayer& me) {
    const uint32_t playerClass = PEER_CHAR_CLASS_PLAYER + me.player;
    const uint32_t foeClass = PEER_CHAR_CLASS_MONSTER + PEER_CHAR_FOE_CLASS;
    std::vector<PeerGameStep> script = {
        CharScriptWords(0, {AG_SRV_TIME_SET, PEER_CHAR_SCRIPT_CLOCK}),
        CharScriptPlayerName(me),
        CharScriptPlayerJoin(me),
    };
    // The foe's class before the teams and agents that name it.
    const std::vector<PeerGameStep> foe =
        PeerCharCreatureClass(PEER_CHAR_FOE_CLASS, CHAR_SCRIPT_FOE_LEVEL, s_charScriptClassName);
    script.insert(script.end(), foe.begin(), foe.end());
    const std::vector<PeerGameStep> agents = {
        PeerCharRecord(CHAR_SRV_AGENT_TEAM).Word(me.agent).Word(0).Word(playerClass).Step(0),
        PeerCharRecord(CHAR_SRV_AGENT_TEAM)
            .Word(PEER_CHAR_FOE)
            .Word(PEER_CHAR_FOE_TEAM)
            .Word(foeClass)
            .Step(0),
        CharScriptWords(0, PeerAgentCharCreate(me.agent, playerClass, me.x, me.y, 0)),
        CharScriptWords(0, {AG_SRV_AGENT_CONTROL, me.agent, PEER_AGENT_CONTROL_WORD}),
        // Why with the entry: the windows built from the first offers on (the skill capture's header) name
        // the character's professions, so they are known before anything is offered.
        PeerCharRecord(CHAR_SRV_PROFESSIONS)
            .Word(me.agent)
            .Word(PEER_CHAR_PRIMARY)
            .Word(PEER_CHAR_SECONDARY)
            .Word(0)
            .Step(0),
        CharScriptWords(0, PeerAgentCharCreate(PEER_CHAR_FOE, foeClass, CHAR_SCRIPT_FOE_X, CHAR_SCRIPT_FOE_Y,
                                               PEER_CHAR_FOE_TEAM)),
        PeerCharRecord(CHAR_SRV_STATUS).Word(me.agent).Word(0).Step(0),
        PeerCharRecord(CHAR_SRV_STATUS).Word(PEER_CHAR_FOE).Word(0).Step(0),
        CharScriptLevel(me.agent),
    };
    script.insert(script.end(), agents.begin(), agents.end());
    PeerCharRecord equipment(CHAR_SRV_EQUIP_ALL);
    equipment.Word(me.agent);
    for (uint32_t item : s_charScriptEquipment) equipment.Word(item);
    script.push_back(equipment.Step(0));
    for (uint32_t agent : {me.agent, PEER_CHAR_FOE})
        script.push_back(PeerCharRecord(CHAR_SRV_POOL_B).Word(agent).Float(1).Float(0).Step(0));
    script.push_back(
        PeerCharRecord(CHAR_SRV_AGENT_NAME).Word(PEER_CHAR_FOE).Text(s_charScriptFoeName).Step(0));
    script.push_back(PeerCharRecord(CHAR_SRV_CHALLENGE_ADD)
                         .Word(PEER_CHAR_QUEST)
                         .Pair(CHAR_SCRIPT_QUEST_X, CHAR_SCRIPT_QUEST_Y)
                         .Word(0)
                         .Word(PEER_CHAR_MAP)
                         .Word(0)
                         .Text(s_charScriptQuestTexts[0])
                         .Text(s_charScriptQuestTexts[1])
                         .Text(s_charScriptQuestTexts[2])
                         .Word(1)
                         .Step(0));
    script.push_back(PeerCharRecord(CHAR_SRV_CHALLENGE_DESC)
                         .Word(PEER_CHAR_QUEST)
                         .Text(s_charScriptQuestTexts[3])
                         .Text(s_charScriptQuestTexts[4])
                         .Step(0));
    script.push_back(PeerCharRecord(CHAR_SRV_MAP_READY).Step(0));
    CharScriptTicks(&script, CHAR_SCRIPT_TICK_MS, PEER_CHAR_ENTRY_END);
    return script;
}

std::vector<PeerGameStep> PeerCharSeenScript(const PeerCharPlayer& other) {
    const uint32_t playerClass = PEER_CHAR_CLASS_PLAYER + other.player;
    return {CharScriptPlayerName(other),
            CharScriptPlayerJoin(other),
            PeerCharRecord(CHAR_SRV_AGENT_TEAM).Word(other.agent).Word(0).Word(playerClass).Step(0),
            CharScriptWords(0, PeerAgentCharCreate(other.agent, playerClass, other.x, other.y, 0)),
            PeerCharRecord(CHAR_SRV_STATUS).Word(other.agent).Word(0).Step(0),
            CharScriptLevel(other.agent),
            PeerCharRecord(CHAR_SRV_POOL_B).Word(other.agent).Float(1).Float(0).Step(0),
            CharScriptWords(0, {AG_SRV_TIME_ELAPSED, CHAR_SCRIPT_TICK_MS})};
}

std::vector<PeerGameStep> PeerCharStatsScript(uint32_t agent, float health, float energy) {
    return {CharScriptFloat(0, 34, agent, 0, health), CharScriptFloat(0, 33, agent, 0, energy),
            CharScriptWords(0, {AG_SRV_TIME_ELAPSED, CHAR_SCRIPT_TICK_MS})};
}

std::vector<PeerGameStep> PeerCharDamageScript(uint32_t agent, uint32_t source, float amount) {
    // The damage waits in the client for the blow that deals it: the source's attack speed, its attack on
    // the agent (4) and blow (1), the damage's skill (10) and the damage (16), the attack's end (3).
    std::vector<PeerGameStep> script = {
        PeerCharRecord(CHAR_SRV_AGENT_VIEW_VALUES)
            .Word(source)
            .Float(CHAR_SCRIPT_ATTACK_INTERVAL)
            .Float(CHAR_SCRIPT_ATTACK_MODIFIER)
            .Step(0),
        CharScriptEvent(0, 4, source, agent, 0),
        CharScriptEvent(0, 1, source, 0, 0),
        CharScriptEvent(0, 10, agent, 0, CHAR_SCRIPT_FOE_SKILL),
        CharScriptFloat(0, 16, agent, source, amount),
        CharScriptEvent(0, 3, source, 0, 0),
    };
    CharScriptTicks(&script, CHAR_SCRIPT_TICK_MS, PEER_CHAR_FIGHT_END);
    return script;
}

std::vector<PeerGameStep> PeerCharSpeechScript(uint32_t agent, const std::u16string& text) {
    return {PeerCharRecord(CHAR_SRV_AGENT_TEXT).Word(agent).Text(text).Step(0),
            CharScriptWords(0, {AG_SRV_TIME_ELAPSED, CHAR_SCRIPT_TICK_MS})};
}

std::vector<PeerGameStep> PeerCharPartyScript() {
    return {PeerCharRecord(MISSION_SRV_MAP_INFO).Word(PEER_CHAR_PLAYER).Word(PEER_CHAR_MAP).Word(0).Word(1).Word(0)
                .Word(0)
                .Step(0),
            PeerCharRecord(PARTY_SRV_BUILD_BEGIN).Word(PEER_CHAR_PARTY).Step(0),
            PeerCharRecord(PARTY_SRV_PLAYER_ADD).Word(PEER_CHAR_PARTY).Word(PEER_CHAR_PLAYER).Word(2).Step(0),
            PeerCharRecord(PARTY_SRV_PLAYER_ADD).Word(PEER_CHAR_PARTY).Word(PEER_CHAR_PARTNER).Word(0).Step(0),
            PeerCharRecord(PARTY_SRV_BUILD_END).Word(PEER_CHAR_PARTY).Step(0),
            PeerCharRecord(PARTY_SRV_OWN).Word(PEER_CHAR_PARTY).Word(1).Step(0)};
}

std::vector<PeerGameStep> PeerCharFightScript() {
    std::vector<PeerGameStep> script;
    CharScriptTicks(&script, CHAR_SCRIPT_TICK_MS, PEER_CHAR_FIGHT_END);
    // Each exchange right after its time message; the script stays in time order.
    const std::vector<PeerGameStep> blows = {
        // Both sides' attack speed.
        PeerCharRecord(CHAR_SRV_AGENT_VIEW_VALUES)
            .Word(PEER_CHAR_FOE)
            .Float(CHAR_SCRIPT_ATTACK_INTERVAL)
            .Float(CHAR_SCRIPT_ATTACK_MODIFIER)
            .Step(100),
        PeerCharRecord(CHAR_SRV_AGENT_VIEW_VALUES)
            .Word(PEER_CHAR_AGENT)
            .Float(CHAR_SCRIPT_ATTACK_INTERVAL)
            .Float(CHAR_SCRIPT_ATTACK_MODIFIER)
            .Step(100),
        // The foe attacks the player (code 4, turning to it) and the blow begins (1); the damage's skill (10),
        // then the damage (16), which waits for the blow; the attack ends (3).
        CharScriptEvent(100, 4, PEER_CHAR_FOE, PEER_CHAR_AGENT, 0),
        CharScriptEvent(100, 1, PEER_CHAR_FOE, 0, 0),
        CharScriptEvent(100, 10, PEER_CHAR_AGENT, 0, CHAR_SCRIPT_FOE_SKILL),
        CharScriptFloat(100, 16, PEER_CHAR_AGENT, PEER_CHAR_FOE, CHAR_SCRIPT_PLAYER_HIT),
        CharScriptEvent(100, 3, PEER_CHAR_FOE, 0, 0),
        // The player casts a skill at the foe (activation 60 with the skill, the skill effect begins 46) and
        // its projectile (164) flies to the foe: the foe's damage waits for the launch; the skill
        // finishes (49).
        CharScriptEvent(200, 60, PEER_CHAR_AGENT, PEER_CHAR_FOE, PEER_CHAR_FIGHT_SKILL),
        CharScriptEvent(200, 46, PEER_CHAR_AGENT, 0, 0),
        PeerCharRecord(CHAR_SRV_AGENT_PROJECTILE)
            .Word(PEER_CHAR_AGENT)
            .Pair(CHAR_SCRIPT_FOE_X, CHAR_SCRIPT_FOE_Y)
            .Word(0)
            .Float(PEER_CHAR_FIGHT_FLIGHT)
            .Word(PEER_CHAR_FIGHT_PROJECTILE)
            .Word(0)
            .Word(0)
            .Step(200),
        CharScriptEvent(200, 10, PEER_CHAR_FOE, 0, PEER_CHAR_FIGHT_SKILL),
        CharScriptFloat(200, 16, PEER_CHAR_FOE, PEER_CHAR_AGENT, CHAR_SCRIPT_FOE_HIT),
        CharScriptEvent(200, 49, PEER_CHAR_AGENT, 0, 0),
        PeerCharRecord(CHAR_SRV_POOL_B).Word(PEER_CHAR_FOE).Float(0.4f).Float(0).Step(200),
        // A value for the windows (48), the foe's name once more (silent), the player's health set (34).
        CharScriptEvent(300, 48, PEER_CHAR_FOE, 0, CHAR_SCRIPT_FOE_EVENT),
        PeerCharRecord(CHAR_SRV_AGENT_NAME).Word(PEER_CHAR_FOE).Text(s_charScriptFoeName).Step(300),
        CharScriptFloat(300, 34, PEER_CHAR_AGENT, 0, CHAR_SCRIPT_PLAYER_HEALTH),
        // The foe dies.
        PeerCharRecord(CHAR_SRV_STATUS).Word(PEER_CHAR_FOE).Word(PEER_CHAR_STATUS_DEAD).Step(400),
    };
    // Merged after the time message of each blow's time.
    for (const PeerGameStep& blow : blows) {
        size_t at = 0;
        while (at < script.size() && script[at].timeMs <= blow.timeMs) ++at;
        script.insert(script.begin() + (ptrdiff_t)at, blow);
    }
    return script;
}

PeerCharModel PeerCharEntryModel() {
    PeerCharModel model = CharScriptModel();
    // 34 with the game-entered bit opens the game view; 155 after 170: the foe is announced, so its first
    // name is told; 73 adds the quest with its flags (0); 76 sets the log texts' flag (bit 0); 171 opens the
    // game view again.
    model.ui = {{PEER_CHAR_UI_MAP_READY, {}, {}},
                {PEER_CHAR_UI_AGENT_NAME, {PEER_CHAR_FOE}, s_charScriptFoeName},
                CharScriptQuestUi(PEER_CHAR_UI_QUEST_ADD, 0),
                CharScriptQuestUi(PEER_CHAR_UI_QUEST_TEXTS, 1),
                {PEER_CHAR_UI_MAP_READY, {}, {}}};
    model.health = {{PEER_CHAR_AGENT, 1.0f}, {PEER_CHAR_FOE, 1.0f}};
    model.professions = {{PEER_CHAR_AGENT, {PEER_CHAR_PRIMARY, PEER_CHAR_SECONDARY}}};
    model.levels = {{PEER_CHAR_AGENT, PEER_CHAR_LEVEL}, {PEER_CHAR_FOE, CHAR_SCRIPT_FOE_LEVEL}};
    return model;
}

PeerCharModel PeerCharFightModel() {
    PeerCharModel model = CharScriptModel();
    // Only code 48 speaks to the windows; the same name again is silent.
    model.ui = {{PEER_CHAR_UI_AGENT_EVENT, {PEER_CHAR_FOE, CHAR_SCRIPT_FOE_EVENT}, {}}};
    // The player: hit for a quarter, then set to 0.9 by the server; the foe: dead, so no health at all.
    model.health = {{PEER_CHAR_AGENT, CHAR_SCRIPT_PLAYER_HEALTH}, {PEER_CHAR_FOE, 0.0f}};
    return model;
}
