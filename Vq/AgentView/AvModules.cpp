// AvModules.cpp: the game modules' entries as the agent view reads them, "none" where a module has not
// filled its entry.
#include "Vq/AgentView/AvModules.h"

// Passes the agent view's questions to the game modules through one table of function pointers,
// g_avModuleHooks. Each wrapper tests its entry at the moment of the call, so a module may fill or
// empty its entries at any time between calls, and an empty entry gives a neutral answer instead
// of a call through null. Several wrappers also stop a 0 item or a null handle before it reaches
// the module, and those with output parameters mostly clear them first. Nothing is cached here.
AvModuleHooks g_avModuleHooks = {};

// Never returns null: a missing entry and a class the module does not know both give the same
// static block of CHAR_DATA_WORDS zeros, so callers can index the result without a test.
const uint32_t* AvModCharClassGetData(uint32_t classId) {
    static const uint32_t s_none[CHAR_DATA_WORDS] = {};
    const uint32_t* data =
        g_avModuleHooks.charClassGetData ? g_avModuleHooks.charClassGetData(classId) : nullptr;
    return data ? data : s_none;
}

// The module's values are 1..6, so 0 is distinct from every real allegiance.
uint32_t AvModCharAgentGetAllegiance(uint32_t agent) {
    return g_avModuleHooks.charAgentGetAllegiance ? g_avModuleHooks.charAgentGetAllegiance(agent) : 0;
}

uint32_t AvModCharAgentGetEquipProp(uint32_t agent, unsigned prop) {
    return g_avModuleHooks.charAgentGetEquipProp ? g_avModuleHooks.charAgentGetEquipProp(agent, prop) : 0;
}

uint32_t AvModCharAgentIsDisplayed(uint32_t agent) {
    return g_avModuleHooks.charAgentIsDisplayed ? g_avModuleHooks.charAgentIsDisplayed(agent) : 0;
}

// 0 stands for no agent; AvManagerSetFocusAgent compares the new focus with this answer.
uint32_t AvModCharPlayerGetAgent(uint32_t player) {
    return g_avModuleHooks.charPlayerGetAgent ? g_avModuleHooks.charPlayerGetAgent(player) : 0;
}

uint32_t AvModCharAppearanceUnpack(unsigned slot, uint32_t appearance) {
    return g_avModuleHooks.charAppearanceUnpack ? g_avModuleHooks.charAppearanceUnpack(slot, appearance) : 0;
}

// The fallback has to be named, because 0 is a real kind, MISSION_MAP_OUTPOST.
uint32_t AvModMissionGetMap() {
    return g_avModuleHooks.missionGetMap ? g_avModuleHooks.missionGetMap() : MISSION_MAP_NONE;
}

uint32_t AvModMissionGetPlayerId() {
    return g_avModuleHooks.missionGetPlayerId ? g_avModuleHooks.missionGetPlayerId() : 0;
}

uint32_t AvModMissionIsObserver() {
    return g_avModuleHooks.missionIsObserver ? g_avModuleHooks.missionIsObserver() : 0;
}

uint32_t AvModPartyFindPlayer(uint32_t player) {
    return g_avModuleHooks.partyFindPlayer ? g_avModuleHooks.partyFindPlayer(player) : 0;
}

uint32_t AvModPartyFindNpcMember(uint32_t agent) {
    return g_avModuleHooks.partyFindNpcMember ? g_avModuleHooks.partyFindNpcMember(agent) : 0;
}

uint32_t AvModPartyFindHero(uint32_t agent) {
    return g_avModuleHooks.partyFindHero ? g_avModuleHooks.partyFindHero(agent) : 0;
}

void AvModCpsUpdatePending() {
    if (g_avModuleHooks.cpsUpdatePending) g_avModuleHooks.cpsUpdatePending();
}

uint32_t AvModItemGetType(uint32_t item) {
    // The && binds before the ?:, so item 0 and an empty entry both lead to 46, and the module is
    // never asked about item 0.
    return item && g_avModuleHooks.itemGetType ? g_avModuleHooks.itemGetType(item) : 46;
}

uint32_t AvModItemGetProperty(uint32_t item, unsigned prop) {
    // A result of 0 does not tell a property that is 0 from an item or module that is absent.
    return item && g_avModuleHooks.itemGetProperty ? g_avModuleHooks.itemGetProperty(item, prop) : 0;
}

HHandle AvModCpsCreateMonster(uint32_t agent, uint32_t classId, const MathVec3* position, HModel* model,
                              float* scale) {
    // Cleared before the entry is tested, so the caller's handle is null and not stale when
    // nothing is created. The scale is not written on that path; the caller gives it a start
    // value.
    if (model) *model = nullptr;
    if (!g_avModuleHooks.cpsCreateMonster) return nullptr;
    return g_avModuleHooks.cpsCreateMonster(agent, classId, position, model, scale);
}

void AvModCpsSetSlotItem(HHandle composite, unsigned slot, uint32_t item) {
    if (composite && g_avModuleHooks.cpsSetSlotItem) g_avModuleHooks.cpsSetSlotItem(composite, slot, item);
}

uint32_t AvModCpsGetSlotItem(HHandle composite, unsigned slot) {
    // For a null composite the answer is 0, the same as for a missing module.
    return composite && g_avModuleHooks.cpsGetSlotItem ? g_avModuleHooks.cpsGetSlotItem(composite, slot) : 0;
}

uint32_t AvModCpsGetItemClassFlags(HHandle composite, unsigned slot) {
    return composite && g_avModuleHooks.cpsGetItemClassFlags
               ? g_avModuleHooks.cpsGetItemClassFlags(composite, slot)
               : 0;
}

uint32_t AvModMissionGetFlags() {
    return g_avModuleHooks.missionGetFlags ? g_avModuleHooks.missionGetFlags() : 0;
}

HModel AvModCpsGetModel(HHandle composite) {
    return composite && g_avModuleHooks.cpsGetModel ? g_avModuleHooks.cpsGetModel(composite) : nullptr;
}

uint32_t AvModMissionGetId() {
    return g_avModuleHooks.missionGetId ? g_avModuleHooks.missionGetId() : 0;
}

// Follows AvModCpsCreateMonster: *model is nulled first and *scale is left alone without the
// module, which is why AvMannequinSet starts its scale at 1.
HHandle AvModCpsCreatePlayer(uint32_t createFlags, uint32_t quality, uint32_t appearance,
                             const MathVec3* position, HModel* model, float* scale) {
    if (model) *model = nullptr;
    if (!g_avModuleHooks.cpsCreatePlayer) return nullptr;
    return g_avModuleHooks.cpsCreatePlayer(createFlags, quality, appearance, position, model, scale);
}

uint32_t AvModCpsGetAgentParts(uint32_t agent, uint32_t* parts, uint32_t* seconds) {
    // Both arrays must hold AV_AGENT_PARTS (5) entries and neither may be null. They read as zeros
    // when the module is absent.
    for (unsigned i = 0; i < AV_AGENT_PARTS; ++i) parts[i] = seconds[i] = 0;
    return g_avModuleHooks.cpsGetAgentParts ? g_avModuleHooks.cpsGetAgentParts(agent, parts, seconds) : 0;
}

void AvModCpsSetItem(HHandle composite, uint32_t compositeId, uint32_t dyeColor, uint32_t dyeByte) {
    if (composite && g_avModuleHooks.cpsSetItem)
        g_avModuleHooks.cpsSetItem(composite, compositeId, dyeColor, dyeByte);
}

uint32_t AvModCpsGetItemGeometry(HHandle composite, uint32_t compositeId) {
    return composite && g_avModuleHooks.cpsGetItemGeometry
               ? g_avModuleHooks.cpsGetItemGeometry(composite, compositeId)
               : 0;
}

void AvModCpsSetControlled(HHandle composite) {
    // Null is passed on, unlike in the other composite calls, because it tells the module that no
    // figure is controlled.
    if (g_avModuleHooks.cpsSetControlled) g_avModuleHooks.cpsSetControlled(composite);
}

void AvModCpsSetEmblem(HHandle composite, const uint32_t* cape, uint32_t teamColor) {
    // Only the composite is tested; a null cape is a valid request for an emblem without a tabard.
    if (composite && g_avModuleHooks.cpsSetEmblem) g_avModuleHooks.cpsSetEmblem(composite, cape, teamColor);
}

const uint32_t* AvModGuildGetCape(uint32_t guild) {
    // Null covers both a missing module and a guild without a cape, so the result can go straight
    // to AvModCpsSetEmblem.
    return g_avModuleHooks.guildGetCape ? g_avModuleHooks.guildGetCape(guild) : nullptr;
}

uint32_t AvModMissionGetType() {
    return g_avModuleHooks.missionGetType ? g_avModuleHooks.missionGetType() : 0;
}

uint32_t AvModPrefGetFlag(uint32_t pref) {
    return g_avModuleHooks.prefGetFlag ? g_avModuleHooks.prefGetFlag(pref) : 0;
}

uint32_t AvModItemGetData(uint32_t item, AvItemData* data) {
    *data = {};
    // The data was zeroed above, so item 0 or an absent module leaves no old fields behind; data
    // itself must not be null.
    return item && g_avModuleHooks.itemGetData ? g_avModuleHooks.itemGetData(item, data) : 0;
}

const wchar* AvModItemGetName(uint32_t item, uint32_t style) {
    // Item 0 is not filtered here, unlike in AvModItemGetData; it reaches the module as given.
    return g_avModuleHooks.itemGetName ? g_avModuleHooks.itemGetName(item, style) : nullptr;
}

const wchar* AvModItemGetDescription(uint32_t item) {
    return g_avModuleHooks.itemGetDescription ? g_avModuleHooks.itemGetDescription(item) : nullptr;
}

HModel AvModCpsCreateItemModel(uint32_t item, const MathVec3* position) {
    // A model that is returned belongs to the caller, who closes it.
    return g_avModuleHooks.cpsCreateItemModel ? g_avModuleHooks.cpsCreateItemModel(item, position) : nullptr;
}

const wchar* AvModCharAgentGetName(uint32_t agent) {
    return g_avModuleHooks.charAgentGetName ? g_avModuleHooks.charAgentGetName(agent) : nullptr;
}

uint32_t AvModGadgetGetKind(uint32_t kind, AvGadgetKind* entry) {
    *entry = {};
    // Without the module the entry stays zeroed, so its percent is 0 and not the neutral 100. Test
    // the result before scaling by it.
    return g_avModuleHooks.gadgetGetKind ? g_avModuleHooks.gadgetGetKind(kind, entry) : 0;
}

const wchar* AvModGadgetGetName(uint32_t agent) {
    return g_avModuleHooks.gadgetGetName ? g_avModuleHooks.gadgetGetName(agent) : nullptr;
}

uint32_t AvModMissionFindTeam(uint32_t teamToken, unsigned index) {
    return g_avModuleHooks.missionFindTeam ? g_avModuleHooks.missionFindTeam(teamToken, index) : 0;
}

uint32_t AvModMissionGetTeamValue(uint32_t party) {
    return g_avModuleHooks.missionGetTeamValue ? g_avModuleHooks.missionGetTeamValue(party) : 0;
}

const uint32_t* AvModMissionGetTeamCape(uint32_t party) {
    return g_avModuleHooks.missionGetTeamCape ? g_avModuleHooks.missionGetTeamCape(party) : nullptr;
}

void AvModCpsComposeEmblem(HGrTexture texture, const uint32_t* cape, uint32_t teamValue) {
    // Needs a texture to compose into; the cape may be null and is passed on.
    if (texture && g_avModuleHooks.cpsComposeEmblem) g_avModuleHooks.cpsComposeEmblem(texture, cape, teamValue);
}

void AvModCpsGetManifestFiles(unsigned count, const uint32_t* ids, TArray<uint32_t>* files) {
    // The module appends to files and nothing here empties the array, so entries already in it
    // stay. A count of 0 makes no call.
    if (count && g_avModuleHooks.cpsGetManifestFiles) g_avModuleHooks.cpsGetManifestFiles(count, ids, files);
}

void AvModCharSelectReport(uint32_t shown, uint32_t secondary) {
    // Without the module the report is dropped, not kept for later.
    if (g_avModuleHooks.charSelectReport) g_avModuleHooks.charSelectReport(shown, secondary);
}

uint32_t AvModClientFeatureIsEnabled(unsigned feature) {
    // A feature counts as switched off while the module is absent.
    return g_avModuleHooks.clientFeatureIsEnabled ? g_avModuleHooks.clientFeatureIsEnabled(feature) : 0;
}

const wchar* AvModCharGetPlayerNameOverride() {
    return g_avModuleHooks.charGetPlayerNameOverride ? g_avModuleHooks.charGetPlayerNameOverride() : nullptr;
}

uint32_t AvModCharPlayerGetGroupSize(uint32_t player) {
    return g_avModuleHooks.charPlayerGetGroupSize ? g_avModuleHooks.charPlayerGetGroupSize(player) : 0;
}

uint32_t AvModCharPlayerGetValue(uint32_t player) {
    return g_avModuleHooks.charPlayerGetValue ? g_avModuleHooks.charPlayerGetValue(player) : 0;
}

const wchar* AvModCharPlayerValueText(uint32_t value, uint32_t sex) {
    // Null means no second line, whether the module is absent or has no text for the value.
    return g_avModuleHooks.charPlayerValueText ? g_avModuleHooks.charPlayerValueText(value, sex) : nullptr;
}

const wchar* AvModGuildGetTag(uint32_t guild) {
    return g_avModuleHooks.guildGetTag ? g_avModuleHooks.guildGetTag(guild) : nullptr;
}

uint32_t AvModGuildGetOwnIndex() {
    return g_avModuleHooks.guildGetOwnIndex ? g_avModuleHooks.guildGetOwnIndex() : 0;
}

uint32_t AvModGuildIsInAlliance(uint32_t guild) {
    return g_avModuleHooks.guildIsInAlliance ? g_avModuleHooks.guildIsInAlliance(guild) : 0;
}

uint32_t AvModGuildGetAllianceRank(uint32_t guild) {
    return g_avModuleHooks.guildGetAllianceRank ? g_avModuleHooks.guildGetAllianceRank(guild) : 0;
}

uint32_t AvModMissionGetGameMapValue() {
    // Why: the mission module asserts its map kind; the agent view asks only on game maps, but a hook filled
    // before the map's kind is known must not be reached off one.
    if (AvModMissionGetMap() != MISSION_MAP_GAME) return 0;
    // An empty missionGetMap reads as MISSION_MAP_NONE, so this entry is not reached then even if
    // it is filled.
    return g_avModuleHooks.missionGetGameMapValue ? g_avModuleHooks.missionGetGameMapValue() : 0;
}

uint32_t AvModCharGetMarker(uint32_t marker, MapPoint* point) {
    *point = {};
    // The point is reset first, so a failed lookup leaves no old position in it.
    // AvManagerSetMarker relies on the 0 to keep the present focus.
    return g_avModuleHooks.charGetMarker ? g_avModuleHooks.charGetMarker(marker, point) : 0;
}
