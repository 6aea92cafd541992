// PeerCharScript.h: what the game-server peer plays to a client that enters the game as the demo character,
// and the peer's model of what the client must know after each script. The map entry: the time set, the
// players (88, 89), the hostile class (86, 87), the teams (170), the agents (32, the player's handed over
// with 34), their status (240), the player's equipment (110), pools (157), the foe's name (155), a quest (73,
// 76), then the map ready (171). The fight: both sides' attack speed (53), the foe strikes the player (value
// codes 4, 1, 10, 16 and 3: attack, blow, kind, damage, end), the player casts a skill whose projectile (164)
// carries the foe's damage (codes 60, 46, 10, 16 and 49), the foe's name again (silent), and the foe dies
// (240 with the dead bit). Test support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"
#include "Tools/Pack/PackComposite.h"
#include "Vq/Const/ConstSkill.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The demo character as the account and game servers know it.
constexpr uint32_t PEER_CHAR_PLAYER = 2;                 // its player id
constexpr uint32_t PEER_CHAR_AGENT = 1;                  // its agent
// Its appearance word (the summary's): the composite fixture's race 0 and first profession (1), sex 1, height
// 2, skin and hair colour 1, face and hairstyle 0.
constexpr uint32_t PEER_CHAR_APPEARANCE = 0x00100425;
constexpr uint32_t PEER_CHAR_PRIMARY = 1;                // its primary profession (the appearance's)
constexpr uint32_t PEER_CHAR_LEVEL = 20;                 // every player's character's level (agent value 36)
constexpr uint32_t PEER_CHAR_SECONDARY = 2;              // its secondary profession
constexpr uint32_t PEER_CHAR_MAP = 148;                  // the map it enters
constexpr uint32_t PEER_CHAR_FOE = 5;                    // the hostile non-player character's agent
constexpr uint32_t PEER_CHAR_FOE_CLASS = 7;              // its class index
// Its class's model file, skin and part files: the composite fixture's first skeleton, body skin and the
// first sex's body parts and face. Why not the hair: it is drawn with the armour texture a player's figure
// composes, which a creature has not, and would ask for the texture its file names instead.
constexpr uint32_t PEER_CHAR_FOE_MODEL = PACK_CPS_FILE_SKELETON[0][0];
constexpr uint32_t PEER_CHAR_FOE_SKIN = PACK_CPS_TEX_BODY_SKIN;
constexpr uint32_t PEER_CHAR_FOE_PARTS[5] = {PACK_CPS_FILE_BODY_4[0], PACK_CPS_FILE_BODY_6[0],
                                             PACK_CPS_FILE_BODY_3[0], PACK_CPS_FILE_BODY_5[0],
                                             PACK_CPS_FILE_FACE[0]};
constexpr uint32_t PEER_CHAR_FOE_TEAM = 0x6D6F6E73;      // its team token, "mons": not the player's
constexpr uint32_t PEER_CHAR_QUEST = 31;                 // the quest the entry gives and makes active
constexpr uint32_t PEER_CHAR_CLASS_MONSTER = 0x20000000; // class ids: a non-player class index above it
constexpr uint32_t PEER_CHAR_CLASS_PLAYER = 0x30000000;  // and a player id above this one
constexpr uint32_t PEER_CHAR_STATUS_DEAD = 0x10;
constexpr uint32_t PEER_CHAR_SCRIPT_CLOCK = 100000; // the server clock the entry sets, ms
constexpr uint32_t PEER_CHAR_ENTRY_END = 500;       // script time of the entry's last step
constexpr uint32_t PEER_CHAR_FIGHT_END = 500;       // and of the fight's; it goes on from the entry's clock
extern const char16_t PEER_CHAR_NAME[];             // "Wanderer"
// The fight's skill (its activation and effect codes): the first of the demo bar's, a skill the content
// describes; its projectile's effect id and flight seconds.
constexpr uint32_t PEER_CHAR_FIGHT_SKILL = CONST_SKILL_FIXTURE_FIRST;
constexpr uint32_t PEER_CHAR_FIGHT_PROJECTILE = 1;
constexpr float PEER_CHAR_FIGHT_FLIGHT = 1.0f;

// A player character as the game peer shows it: its player id, agent, name, appearance word and where it
// stands when it enters.
struct PeerCharPlayer {
    uint32_t player;
    uint32_t agent;
    std::u16string name;
    uint32_t appearance;
    float x, y;
};
PeerCharPlayer PeerCharDemoPlayer(); // the demo character: PEER_CHAR_PLAYER, PEER_CHAR_AGENT at (0, 0)

// The records (353) of the items the entry equips (110): a client equips only items it has been told of, so
// a client with the item module is sent them before the entry.
std::vector<PeerGameStep> PeerCharWornItemScript();
// Text 2729 with name as its literal parameter: a name as a server codes it for the client, which shows names
// of creatures and gadgets as coded texts.
std::u16string PeerCharCodedName(const std::u16string& name);
// A creature class (86) at index with its level and coded name, and its figure (87): the composite fixture's
// skeleton and skin (files the file server serves) at its own size, dressed with the fixture's body parts and
// face.
std::vector<PeerGameStep> PeerCharCreatureClass(uint32_t index, uint32_t level, const std::u16string& name);
std::vector<PeerGameStep> PeerCharEntryScript(); // the demo character's
// The map entry of player's client: the same scene with player's character as the one handed over.
std::vector<PeerGameStep> PeerCharEntryScript(const PeerCharPlayer& player);
// What a client already in the map is told when another player's character enters it: its name (88), the
// player (89), its team (170, the client's own side), its agent (32, not handed over), status (240), pools
// (157) and one time message.
std::vector<PeerGameStep> PeerCharSeenScript(const PeerCharPlayer& other);
std::vector<PeerGameStep> PeerCharFightScript();
// The server setting an agent's health and energy (value codes 34 and 33, fractions of their maximum) and one
// time message after them: what a test plays whenever it wants the client's bars to move.
std::vector<PeerGameStep> PeerCharStatsScript(uint32_t agent, float health, float energy);
// What a test plays when it wants texts over an agent: a damage value on agent from source, dealt by a blow of
// source as in the fight (attack speed 53, codes 4 and 1, the damage's skill 10 and the damage 16, a negative
// fraction of the agent's health, the end 3; time messages to PEER_CHAR_FIGHT_END), and a spoken line of
// agent (165, the text as written, and one time message).
std::vector<PeerGameStep> PeerCharDamageScript(uint32_t agent, uint32_t source, float amount);
std::vector<PeerGameStep> PeerCharSpeechScript(uint32_t agent, const std::u16string& text);
// The map entered told an outpost (mission message 409: the demo player, mission PEER_CHAR_MAP, district 1) and
// the player's own party of two: the demo player leading it and a partner (party messages 459, 434).
constexpr uint32_t PEER_CHAR_PARTY = 7;
constexpr uint32_t PEER_CHAR_PARTNER = 3; // the partner's player id
std::vector<PeerGameStep> PeerCharPartyScript();

// The UI messages of the character module the model follows: the client broadcasts one of these ids exactly
// when the model lists it.
constexpr uint32_t PEER_CHAR_UI_MAP_READY = 0x10000013;      // no record
constexpr uint32_t PEER_CHAR_UI_AGENT_NAME = 0x1000001E;     // {agent, name}
constexpr uint32_t PEER_CHAR_UI_AGENT_EVENT = 0x10000025;    // {agent, value}
constexpr uint32_t PEER_CHAR_UI_BUNDLE_TAKEN = 0x10000031;   // {agent, item}
constexpr uint32_t PEER_CHAR_UI_BUNDLE_DROPPED = 0x10000032; // {agent}
constexpr uint32_t PEER_CHAR_UI_QUEST_ADD = 0x1000014E;      // {quest, x, y, plane, 0, map, flags}
constexpr uint32_t PEER_CHAR_UI_QUEST_TEXTS = 0x1000014F;    // the same
constexpr uint32_t PEER_CHAR_UI_QUEST_MARKER = 0x10000151;   // the same
constexpr uint32_t PEER_CHAR_UI_QUEST_ACTIVE = 0x10000153;   // the same
extern const uint32_t PEER_CHAR_UI_WATCHED[9];

// A UI message: its id, its record's words (floats as their bits) and its text (empty: none).
struct PeerCharUi {
    uint32_t id;
    std::vector<uint32_t> words;
    std::u16string text;
    bool operator==(const PeerCharUi&) const = default;
};

// What the client must know once a script has played.
struct PeerCharModel {
    std::vector<PeerCharUi> ui;                                      // broadcast during the script, in order
    std::vector<std::pair<uint32_t, uint32_t>> playerAgents;         // CharCliPlayerGetAgent
    std::vector<std::pair<uint32_t, std::u16string>> playerRawNames; // CharCliPlayerGetNameAlt
    std::vector<std::pair<uint32_t, std::u16string>> agentNames;     // CharCliAgentGetName (coded)
    std::vector<std::pair<uint32_t, uint32_t>> allegiances;          // CharCliAgentGetAllegiance
    uint32_t controlledAgent;                                        // the controlled character's agent
    uint32_t activeQuest;                                            // CharCliGetActiveQuest
    float questX, questY;
    uint32_t questMap;
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> equipment; // CharCliAgentGetEquipProp 0..8
    std::vector<std::pair<uint32_t, float>> health;                    // AvGetHealth's fraction
    // CharCliAgentGetPrimaryProfession and CharCliAgentGetSecondaryProfession of an agent.
    std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> professions;
    std::vector<std::pair<uint32_t, uint32_t>> levels; // CharCliAgentGetLevel
};
PeerCharModel PeerCharEntryModel();
PeerCharModel PeerCharFightModel();
