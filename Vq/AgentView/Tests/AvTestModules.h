// AvTestModules.h: a scriptable stand-in for the game modules the agent view asks (the character, mission
// and party modules and the composite models): a test fills g_avTestModules, AvTestModulesInstall points
// g_avModuleHooks at it, and AvTestModulesRemove empties both again.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Vq/AgentView/AvMap.h"
#include "Vq/AgentView/AvModules.h"

#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// A player figure of the scripted composites: its creation and what was put on it.
struct AvTestFigure {
    uint32_t createFlags = 0, quality = 0, appearance = 0;
    std::vector<std::array<uint32_t, 3>> items;                      // composite id, dye colour, dye byte
    std::vector<std::pair<std::vector<uint32_t>, uint32_t>> emblems; // cape words (none: empty), team colour
};

// The mission module's map kind. The agent view reads it into its map context when it starts; a test that
// sets another kind moves to a map of that kind as far as the context goes, so the context reads it again.
struct AvTestMapKind {
    uint32_t value = MISSION_MAP_GAME;
    AvTestMapKind& operator=(uint32_t kind) {
        value = kind;
        AvMapStart();
        return *this;
    }
    operator uint32_t() const { return value; }
};

struct AvTestModuleState {
    std::map<uint32_t, std::array<uint32_t, CHAR_DATA_WORDS>> classData; // by class id
    std::map<uint32_t, uint32_t> allegiance;                             // by agent; 1 when missing
    std::map<std::pair<uint32_t, unsigned>, uint32_t> equipment;         // by agent and property
    std::set<uint32_t> displayed;                                        // agents the character module shows
    std::map<uint32_t, uint32_t> playerAgents;                           // by player id
    AvTestMapKind mapKind;
    uint32_t playerId = 0;
    uint32_t observer = 0;
    std::set<uint32_t> partyPlayers, partyNpcs, partyHeroes; // player ids; agents; agents
    unsigned cpsUpdates = 0;
    std::map<uint32_t, uint32_t> itemTypes;                      // known items' types
    std::map<std::pair<uint32_t, unsigned>, uint32_t> itemProps; // by item and property
    uint32_t missionFlags = 0;
    uint32_t missionId = 0;
    // With composites set, a creature composite is the class's model file (the handle a duplicate of its
    // model) with nine item slots.
    bool composites = false;
    std::map<HHandle, std::array<uint32_t, 9>> slots;
    // With playerModelFile set (and composites), a player figure is that model file with nine item slots,
    // placed at playerScale; figures records each one's creation and what was put on it.
    uint32_t playerModelFile = 0;
    float playerScale = 1;
    std::map<HHandle, AvTestFigure> figures;
    std::map<uint32_t, uint32_t> charRecords; // appearance words by agent
    std::map<uint32_t, std::array<std::pair<uint32_t, uint32_t>, AV_AGENT_PARTS>> agentParts; // by agent
    std::map<uint32_t, uint32_t> itemGeometry; // composite id -> stand-alone geometry file
    HHandle controlled = nullptr;
    unsigned controlledCalls = 0;
    std::map<uint32_t, std::array<uint32_t, AV_CAPE_WORDS>> capes; // by guild
    uint32_t missionType = 0;
    std::set<uint32_t> prefFlags; // flag preferences that are on
    std::map<uint32_t, AvItemData> items;                    // known items by id
    std::map<uint32_t, std::u16string> itemNames, itemLines; // coded names and description lines by item
    uint32_t itemNameStyle = 0;                              // the style the last name was asked in
    std::map<uint32_t, uint32_t> itemModelFiles;             // composite items: the model file shown
    std::map<uint32_t, std::u16string> charNames;            // coded names by agent
    std::map<uint32_t, AvGadgetKind> gadgetKinds;            // by kind
    std::map<uint32_t, std::u16string> gadgetNames;          // plain names by agent
    std::map<uint32_t, uint32_t> teamParties, teamValues;    // party by team token; colour by party
    std::map<uint32_t, std::array<uint32_t, AV_CAPE_WORDS>> teamCapes; // by party
    std::vector<std::pair<std::vector<uint32_t>, uint32_t>> composedEmblems; // cape words, team colour
    std::vector<std::pair<uint32_t, uint32_t>> selectReports; // message 193: shown, secondary
    std::set<unsigned> clientFeatures;                         // client features that are on
    std::map<uint32_t, MapPoint> markers;                      // the character module's map markers
};
inline AvTestModuleState g_avTestModules;

// The stand-in's appearance word packs slot s into bits 4s to 4s + 3.
inline uint32_t AvTestAppearance(unsigned slot, uint32_t value) {
    return value << (4 * slot);
}

inline void AvTestModulesInstall() {
    g_avTestModules = {};
    AvModuleHooks& h = g_avModuleHooks;
    h.charClassGetData = [](uint32_t classId) -> const uint32_t* {
        auto found = g_avTestModules.classData.find(classId);
        return found == g_avTestModules.classData.end() ? nullptr : found->second.data();
    };
    h.charAgentGetAllegiance = [](uint32_t agent) -> uint32_t {
        auto found = g_avTestModules.allegiance.find(agent);
        return found == g_avTestModules.allegiance.end() ? 1 : found->second;
    };
    h.charAgentGetEquipProp = [](uint32_t agent, unsigned prop) -> uint32_t {
        auto found = g_avTestModules.equipment.find({agent, prop});
        return found == g_avTestModules.equipment.end() ? 0 : found->second;
    };
    h.charAgentIsDisplayed = [](uint32_t agent) -> uint32_t {
        return g_avTestModules.displayed.count(agent);
    };
    h.charPlayerGetAgent = [](uint32_t player) -> uint32_t {
        auto found = g_avTestModules.playerAgents.find(player);
        return found == g_avTestModules.playerAgents.end() ? 0 : found->second;
    };
    h.charAppearanceUnpack = [](unsigned slot, uint32_t appearance) -> uint32_t {
        return (appearance >> (4 * slot)) & 0xF;
    };
    h.missionGetMap = []() { return g_avTestModules.mapKind.value; };
    h.missionGetPlayerId = []() { return g_avTestModules.playerId; };
    h.missionIsObserver = []() { return g_avTestModules.observer; };
    h.partyFindPlayer = [](uint32_t player) -> uint32_t {
        return g_avTestModules.partyPlayers.count(player);
    };
    h.partyFindNpcMember = [](uint32_t agent) -> uint32_t { return g_avTestModules.partyNpcs.count(agent); };
    h.partyFindHero = [](uint32_t agent) -> uint32_t { return g_avTestModules.partyHeroes.count(agent); };
    h.cpsUpdatePending = []() { ++g_avTestModules.cpsUpdates; };
    h.itemGetType = [](uint32_t item) -> uint32_t {
        auto found = g_avTestModules.itemTypes.find(item);
        return found == g_avTestModules.itemTypes.end() ? 46 : found->second;
    };
    h.itemGetProperty = [](uint32_t item, unsigned prop) -> uint32_t {
        auto found = g_avTestModules.itemProps.find({item, prop});
        return found == g_avTestModules.itemProps.end() ? 0 : found->second;
    };
    h.missionGetFlags = []() { return g_avTestModules.missionFlags; };
    h.missionGetId = []() { return g_avTestModules.missionId; };
    h.cpsCreateMonster = [](uint32_t, uint32_t classId, const MathVec3* position, HModel* model,
                            float* scale) -> HHandle {
        auto found = g_avTestModules.classData.find(classId);
        if (!g_avTestModules.composites || found == g_avTestModules.classData.end()) return nullptr;
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(found->second[CHAR_DATA_MODEL], path);
        HModel made = ModelCreate(path, position, 0, nullptr);
        HHandle composite = HandleDuplicate(made);
        g_avTestModules.slots[composite] = {};
        if (model)
            *model = made;
        else
            HandleClose(made);
        if (scale) *scale = 1;
        return composite;
    };
    h.cpsSetSlotItem = [](HHandle composite, unsigned slot, uint32_t item) {
        if (slot < 9) g_avTestModules.slots[composite][slot] = item;
    };
    h.cpsGetSlotItem = [](HHandle composite, unsigned slot) -> uint32_t {
        return slot < 9 ? g_avTestModules.slots[composite][slot] : 0;
    };
    h.cpsGetItemClassFlags = [](HHandle, unsigned) -> uint32_t { return 0; };
    h.cpsGetModel = [](HHandle composite) -> HModel {
        return HandleCast<HModel>(HandleDuplicate(composite));
    };
    h.cpsCreatePlayer = [](uint32_t createFlags, uint32_t quality, uint32_t appearance,
                           const MathVec3* position, HModel* model, float* scale) -> HHandle {
        AvTestModuleState& m = g_avTestModules;
        if (!m.composites || !m.playerModelFile) return nullptr;
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(m.playerModelFile, path);
        HModel made = ModelCreate(path, position, 0, nullptr);
        HHandle composite = HandleDuplicate(made);
        m.slots[composite] = {};
        m.figures[composite] = {createFlags, quality, appearance, {}, {}};
        if (model)
            *model = made;
        else
            HandleClose(made);
        if (scale) *scale = m.playerScale;
        return composite;
    };
    h.cpsGetAgentParts = [](uint32_t agent, uint32_t* parts, uint32_t* seconds) -> uint32_t {
        AvTestModuleState& m = g_avTestModules;
        auto found = m.agentParts.find(agent);
        for (unsigned i = 0; found != m.agentParts.end() && i < AV_AGENT_PARTS; ++i) {
            parts[i] = found->second[i].first;
            seconds[i] = found->second[i].second;
        }
        auto record = m.charRecords.find(agent);
        return record == m.charRecords.end() ? 0 : record->second;
    };
    h.cpsSetItem = [](HHandle composite, uint32_t compositeId, uint32_t dyeColor, uint32_t dyeByte) {
        g_avTestModules.figures[composite].items.push_back({compositeId, dyeColor, dyeByte});
    };
    h.cpsGetItemGeometry = [](HHandle, uint32_t compositeId) -> uint32_t {
        auto found = g_avTestModules.itemGeometry.find(compositeId);
        return found == g_avTestModules.itemGeometry.end() ? 0 : found->second;
    };
    h.cpsSetControlled = [](HHandle composite) {
        g_avTestModules.controlled = composite;
        ++g_avTestModules.controlledCalls;
    };
    h.cpsSetEmblem = [](HHandle composite, const uint32_t* cape, uint32_t teamColor) {
        std::vector<uint32_t> words;
        if (cape) words.assign(cape, cape + AV_CAPE_WORDS);
        g_avTestModules.figures[composite].emblems.push_back({words, teamColor});
    };
    h.guildGetCape = [](uint32_t guild) -> const uint32_t* {
        auto found = g_avTestModules.capes.find(guild);
        return found == g_avTestModules.capes.end() ? nullptr : found->second.data();
    };
    h.missionGetType = []() { return g_avTestModules.missionType; };
    h.prefGetFlag = [](uint32_t pref) -> uint32_t { return g_avTestModules.prefFlags.count(pref); };
    h.itemGetData = [](uint32_t item, AvItemData* data) -> uint32_t {
        auto found = g_avTestModules.items.find(item);
        if (found == g_avTestModules.items.end()) return 0;
        *data = found->second;
        return 1;
    };
    h.itemGetName = [](uint32_t item, uint32_t style) -> const wchar* {
        g_avTestModules.itemNameStyle = style;
        auto found = g_avTestModules.itemNames.find(item);
        return found == g_avTestModules.itemNames.end() ? nullptr : found->second.c_str();
    };
    h.itemGetDescription = [](uint32_t item) -> const wchar* {
        auto found = g_avTestModules.itemLines.find(item);
        return found == g_avTestModules.itemLines.end() ? nullptr : found->second.c_str();
    };
    h.cpsCreateItemModel = [](uint32_t item, const MathVec3* position) -> HModel {
        auto found = g_avTestModules.itemModelFiles.find(item);
        if (found == g_avTestModules.itemModelFiles.end()) return nullptr;
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(found->second, path);
        return ModelCreate(path, position, 0, nullptr);
    };
    h.charAgentGetName = [](uint32_t agent) -> const wchar* {
        auto found = g_avTestModules.charNames.find(agent);
        return found == g_avTestModules.charNames.end() ? nullptr : found->second.c_str();
    };
    h.gadgetGetKind = [](uint32_t kind, AvGadgetKind* entry) -> uint32_t {
        auto found = g_avTestModules.gadgetKinds.find(kind);
        if (found == g_avTestModules.gadgetKinds.end()) return 0;
        *entry = found->second;
        return 1;
    };
    h.gadgetGetName = [](uint32_t agent) -> const wchar* {
        auto found = g_avTestModules.gadgetNames.find(agent);
        return found == g_avTestModules.gadgetNames.end() ? nullptr : found->second.c_str();
    };
    h.missionFindTeam = [](uint32_t token, unsigned index) -> uint32_t {
        auto found = g_avTestModules.teamParties.find(token);
        return index == 0 && found != g_avTestModules.teamParties.end() ? found->second : 0;
    };
    h.missionGetTeamValue = [](uint32_t party) -> uint32_t {
        auto found = g_avTestModules.teamValues.find(party);
        return found == g_avTestModules.teamValues.end() ? 0 : found->second;
    };
    h.missionGetTeamCape = [](uint32_t party) -> const uint32_t* {
        auto found = g_avTestModules.teamCapes.find(party);
        return found == g_avTestModules.teamCapes.end() ? nullptr : found->second.data();
    };
    h.cpsComposeEmblem = [](HGrTexture, const uint32_t* cape, uint32_t teamValue) {
        g_avTestModules.composedEmblems.push_back({std::vector<uint32_t>(cape, cape + AV_CAPE_WORDS), teamValue});
    };
    h.charSelectReport = [](uint32_t shown, uint32_t secondary) {
        g_avTestModules.selectReports.push_back({shown, secondary});
    };
    h.clientFeatureIsEnabled = [](unsigned feature) -> uint32_t {
        return g_avTestModules.clientFeatures.count(feature);
    };
    h.charGetMarker = [](uint32_t marker, MapPoint* point) -> uint32_t {
        auto found = g_avTestModules.markers.find(marker);
        if (found == g_avTestModules.markers.end()) return 0;
        *point = found->second;
        return 1;
    };
}

inline void AvTestModulesRemove() {
    g_avModuleHooks = {};
    g_avTestModules = {};
}
