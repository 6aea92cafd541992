// AvModules.h: what the agent view asks of the game modules above it. The character, mission and party
// modules and the composite models call the agent view directly; the agent view reaches them only through
// this table, which each module fills when its state is created and empties when it is destroyed. An entry
// left null answers "none": no class data, no allegiance, no equipment, no party, no player, map kind 2 (no
// map), not observing, nothing pending. The game thread.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/ModelApi.h"

#include <cstdint>

// The eight words of a character class's data block: model file id, skin texture file id, model adjustment,
// appearance word, class flags, primary profession, secondary profession, level.
constexpr unsigned CHAR_DATA_WORDS = 8;
enum : unsigned {
    CHAR_DATA_MODEL = 0,
    CHAR_DATA_SKIN = 1,
    CHAR_DATA_ADJUST = 2,
    CHAR_DATA_APPEARANCE = 3,
    CHAR_DATA_FLAGS = 4,
    CHAR_DATA_PRIMARY = 5,
    CHAR_DATA_SECONDARY = 6,
    CHAR_DATA_LEVEL = 7,
};
constexpr uint32_t CHAR_CLASS_MONSTER_BASE = 0x20000000;
constexpr uint32_t CHAR_CLASS_PLAYER_BASE = 0x30000000;
constexpr uint32_t CHAR_CLASS_BASE_MASK = 0xF0000000;
// Entries of an agent's character record that name composite parts, and words of a guild's cape.
constexpr unsigned AV_AGENT_PARTS = 5;
constexpr unsigned AV_CAPE_WORDS = 7;

// Map kinds of the mission module.
enum : uint32_t {
    MISSION_MAP_OUTPOST = 0,
    MISSION_MAP_GAME = 1,
    MISSION_MAP_NONE = 2,
};

// An item's data as the item module keeps it.
struct AvItemData {
    uint32_t fileId;
    uint32_t type;
    uint32_t dyeByte;
    uint32_t dyeColor;
    uint32_t value;
    uint32_t flags;
};
// A gadget kind: its model file, its value (the kind's flags), its scale in percent (100: the model's own).
struct AvGadgetKind {
    uint32_t model;
    uint32_t value;
    uint32_t percent;
};

struct AvModuleHooks {
    // The character module.
    const uint32_t* (*charClassGetData)(uint32_t classId);            // CHAR_DATA_WORDS words, or null
    uint32_t (*charAgentGetAllegiance)(uint32_t agent);               // 1..6
    uint32_t (*charAgentGetEquipProp)(uint32_t agent, unsigned prop); // item id of property 0..8
    uint32_t (*charAgentIsDisplayed)(uint32_t agent);
    uint32_t (*charPlayerGetAgent)(uint32_t player);
    uint32_t (*charAppearanceUnpack)(unsigned slot, uint32_t appearance); // slot 6: the sex
    // The mission module.
    uint32_t (*missionGetMap)(); // MISSION_MAP_*
    uint32_t (*missionGetPlayerId)();
    uint32_t (*missionIsObserver)();
    uint32_t (*missionGetFlags)(); // the current mission's flags (0x40000: team colours)
    uint32_t (*missionGetId)();    // the current mission's id
    // The party module: whether the own party holds the player, the non-player member, the hero.
    uint32_t (*partyFindPlayer)(uint32_t player);
    uint32_t (*partyFindNpcMember)(uint32_t agent);
    uint32_t (*partyFindHero)(uint32_t agent);
    // The composite models: starts the loads of composites waiting for their files.
    void (*cpsUpdatePending)();
    // The item module: the type byte of a known item's data (AV_ITEM_TYPE_NONE for an unknown one) and a
    // property of it (587, 598).
    uint32_t (*itemGetType)(uint32_t item);
    uint32_t (*itemGetProperty)(uint32_t item, unsigned prop);
    // The composite models a character view is built from (the handles are composites; the caller closes
    // them): a creature of a class with a duplicate of its model and its scale, the items of its slots, the
    // class flags of a slot's geometry.
    HHandle (*cpsCreateMonster)(uint32_t agent, uint32_t classId, const MathVec3* position, HModel* model,
                                float* scale);
    void (*cpsSetSlotItem)(HHandle composite, unsigned slot, uint32_t item);
    uint32_t (*cpsGetSlotItem)(HHandle composite, unsigned slot);
    uint32_t (*cpsGetItemClassFlags)(HHandle composite, unsigned slot);
    HModel (*cpsGetModel)(HHandle composite); // a duplicate the caller closes
    // The agent's composite-data geometry added to the composite (action 15).
    void (*cpsSetAgentGeometry)(HHandle composite, uint32_t agent);
    // A duplicate of the link model showing the slot's item (null: none); second picks its second link.
    HModel (*cpsGetLinkModel)(HHandle composite, unsigned slot, uint32_t second);
    // A player figure of an appearance word (createFlags 2: the local player's own; quality 0 full, 1 half
    // textures), with a duplicate of its model and its scale, as cpsCreateMonster.
    HHandle (*cpsCreatePlayer)(uint32_t createFlags, uint32_t quality, uint32_t appearance,
                               const MathVec3* position, HModel* model, float* scale);
    // The agent's character record as the character module keeps it (the composite module reads it for the
    // figure): its appearance word (0: none) and the packed part ids and second values of its
    // AV_AGENT_PARTS entries.
    uint32_t (*cpsGetAgentParts)(uint32_t agent, uint32_t* parts, uint32_t* seconds);
    // Puts composite item compositeId on a player's figure with a dye colour and dye byte.
    void (*cpsSetItem)(HHandle composite, uint32_t compositeId, uint32_t dyeColor, uint32_t dyeByte);
    // The stand-alone geometry file of composite item compositeId for the figure's sex; 0 for none.
    uint32_t (*cpsGetItemGeometry)(HHandle composite, uint32_t compositeId);
    // The controlled player's figure (null: none).
    void (*cpsSetControlled)(HHandle composite);
    // A player's emblem: cleared, then the tabard of cape (AV_CAPE_WORDS words; null: none) with the team
    // colour, or the team colour alone (0: none).
    void (*cpsSetEmblem)(HHandle composite, const uint32_t* cape, uint32_t teamColor);
    // The guild module: the cape of a guild by its index (AV_CAPE_WORDS words), null while it has none.
    const uint32_t* (*guildGetCape)(uint32_t guild);
    // The mission module: the current mission's type.
    uint32_t (*missionGetType)();
    // The preferences: a flag preference's value.
    uint32_t (*prefGetFlag)(uint32_t pref);
    // The item module: a known item's data (0 for an unknown item), its name in style (255: may be taken,
    // 254: reserved) and its description line (coded; null for none).
    uint32_t (*itemGetData)(uint32_t item, AvItemData* data);
    const wchar* (*itemGetName)(uint32_t item, uint32_t style);
    const wchar* (*itemGetDescription)(uint32_t item);
    // The composite models: a stand-alone model of a composite item (the caller closes it).
    HModel (*cpsCreateItemModel)(uint32_t item, const MathVec3* position);
    // The character module: a character agent's name (coded; null when it has none).
    const wchar* (*charAgentGetName)(uint32_t agent);
    // The gadget module: the entry of a gadget kind (0 when the table lacks it), a gadget agent's name as the
    // server gave it (plain text; null when the agent is no gadget).
    uint32_t (*gadgetGetKind)(uint32_t kind, AvGadgetKind* entry);
    const wchar* (*gadgetGetName)(uint32_t agent);
    // The mission module (game maps): the party of a match team, its colour id, its guild's cape
    // (AV_CAPE_WORDS words; null for none); the composite models compose a cape and colour into a texture.
    uint32_t (*missionFindTeam)(uint32_t teamToken, unsigned index);
    uint32_t (*missionGetTeamValue)(uint32_t party);
    const uint32_t* (*missionGetTeamCape)(uint32_t party);
    void (*cpsComposeEmblem)(HGrTexture texture, const uint32_t* cape, uint32_t teamValue);
    // The composite models: the content files of composites ids[0..count), appended to files.
    void (*cpsGetManifestFiles)(unsigned count, const uint32_t* ids, TArray<uint32_t>* files);
    // The character module: the shown target and its secondary to the game server (message 193).
    void (*charSelectReport)(uint32_t shown, uint32_t secondary);
    // The mission module: a client feature's switch.
    uint32_t (*clientFeatureIsEnabled)(unsigned feature);
    // The character module: a map marker's point (0 when it has no such marker).
    uint32_t (*charGetMarker)(uint32_t marker, MapPoint* point);
    // The character module for name tags: the local player's name override (coded; null for none), the size of
    // a player's group, a player's value and its second name-tag line for the player's sex (coded; null: none).
    const wchar* (*charGetPlayerNameOverride)();
    uint32_t (*charPlayerGetGroupSize)(uint32_t player);
    uint32_t (*charPlayerGetValue)(uint32_t player);
    const wchar* (*charPlayerValueText)(uint32_t value, uint32_t sex);
    // The guild module: a guild's tag (player-written; null for none), the own guild's index, whether a guild
    // is in the alliance list and its alliance rank.
    const wchar* (*guildGetTag)(uint32_t guild);
    uint32_t (*guildGetOwnIndex)();
    uint32_t (*guildIsInAlliance)(uint32_t guild);
    uint32_t (*guildGetAllianceRank)(uint32_t guild);
    // The mission module: the game map's value (game maps only).
    uint32_t (*missionGetGameMapValue)();
};
extern AvModuleHooks g_avModuleHooks;

// The entries as the agent view reads them, with the answers of an empty entry.
const uint32_t* AvModCharClassGetData(uint32_t classId); // a zeroed block when there is none
uint32_t AvModCharAgentGetAllegiance(uint32_t agent);
uint32_t AvModCharAgentGetEquipProp(uint32_t agent, unsigned prop);
uint32_t AvModCharAgentIsDisplayed(uint32_t agent);
uint32_t AvModCharPlayerGetAgent(uint32_t player);
uint32_t AvModCharAppearanceUnpack(unsigned slot, uint32_t appearance);
uint32_t AvModMissionGetMap();
uint32_t AvModMissionGetPlayerId();
uint32_t AvModMissionIsObserver();
uint32_t AvModMissionGetFlags();
uint32_t AvModMissionGetId();
uint32_t AvModPartyFindPlayer(uint32_t player);
uint32_t AvModPartyFindNpcMember(uint32_t agent);
uint32_t AvModPartyFindHero(uint32_t agent);
void AvModCpsUpdatePending();
uint32_t AvModItemGetType(uint32_t item); // AV_ITEM_TYPE_NONE (46) for 0 or without the module
uint32_t AvModItemGetProperty(uint32_t item, unsigned prop);
HHandle AvModCpsCreateMonster(uint32_t agent, uint32_t classId, const MathVec3* position, HModel* model,
                              float* scale); // null (and *model null) without the module
void AvModCpsSetSlotItem(HHandle composite, unsigned slot, uint32_t item); // nothing for a null composite
uint32_t AvModCpsGetSlotItem(HHandle composite, unsigned slot);
uint32_t AvModCpsGetItemClassFlags(HHandle composite, unsigned slot);
HModel AvModCpsGetModel(HHandle composite); // null for a null composite or without the module
// Null and 0 without the module (or for a null composite).
HHandle AvModCpsCreatePlayer(uint32_t createFlags, uint32_t quality, uint32_t appearance,
                             const MathVec3* position, HModel* model, float* scale);
uint32_t AvModCpsGetAgentParts(uint32_t agent, uint32_t* parts,
                               uint32_t* seconds); // zeroes both arrays first
void AvModCpsSetItem(HHandle composite, uint32_t compositeId, uint32_t dyeColor, uint32_t dyeByte);
uint32_t AvModCpsGetItemGeometry(HHandle composite, uint32_t compositeId);
void AvModCpsSetControlled(HHandle composite);
void AvModCpsSetEmblem(HHandle composite, const uint32_t* cape, uint32_t teamColor);
const uint32_t* AvModGuildGetCape(uint32_t guild);
uint32_t AvModMissionGetType();           // 0 without the module
uint32_t AvModPrefGetFlag(uint32_t pref); // 0 without the module
uint32_t AvModItemGetData(uint32_t item, AvItemData* data); // 0 and *data zeroed for 0 or without the module
const wchar* AvModItemGetName(uint32_t item, uint32_t style); // null without the module
const wchar* AvModItemGetDescription(uint32_t item);
HModel AvModCpsCreateItemModel(uint32_t item, const MathVec3* position); // null without the module
const wchar* AvModCharAgentGetName(uint32_t agent);
uint32_t AvModGadgetGetKind(uint32_t kind, AvGadgetKind* entry); // 0 and *entry zeroed without the module
const wchar* AvModGadgetGetName(uint32_t agent);
uint32_t AvModMissionFindTeam(uint32_t teamToken, unsigned index); // 0 without the module
uint32_t AvModMissionGetTeamValue(uint32_t party);
const uint32_t* AvModMissionGetTeamCape(uint32_t party);
void AvModCpsComposeEmblem(HGrTexture texture, const uint32_t* cape, uint32_t teamValue);
void AvModCpsGetManifestFiles(unsigned count, const uint32_t* ids, TArray<uint32_t>* files); // none without
void AvModCharSelectReport(uint32_t shown, uint32_t secondary); // nothing without the module
uint32_t AvModClientFeatureIsEnabled(unsigned feature);         // 0 without the module
uint32_t AvModCharGetMarker(uint32_t marker, MapPoint* point);  // 0 (and *point zeroed) without the module
const wchar* AvModCharGetPlayerNameOverride();               // null without the module
uint32_t AvModCharPlayerGetGroupSize(uint32_t player);        // 0 without the module
uint32_t AvModCharPlayerGetValue(uint32_t player);            // 0 without the module
const wchar* AvModCharPlayerValueText(uint32_t value, uint32_t sex); // null without the module
const wchar* AvModGuildGetTag(uint32_t guild);                // null without the module
uint32_t AvModGuildGetOwnIndex();                             // 0 without the module
uint32_t AvModGuildIsInAlliance(uint32_t guild);              // 0 without the module
uint32_t AvModGuildGetAllianceRank(uint32_t guild);           // 0 without the module
uint32_t AvModMissionGetGameMapValue();                       // 0 without the module or off a game map
