// CpsApi.cpp: the composite module's calls: handles over the composite objects, the controlled player's
// composite, the pending list run once a frame, the data queries and manifests, the UI pictures, and the
// module's start and stop.
#include "Vq/Composite/CpsApi.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Composite/CpsCache.h"
#include "Vq/Composite/CpsLocal.h"
#include "Vq/Composite/CpsTex.h"
#include "Vq/Composite/CpsUiTexture.h"
#include "Vq/Composite/Data/CpsData.h"
#include "Vq/Item/Cli/ItCliModules.h"
#include "Vq/Mission/Cli/MissionCliModules.h"

#include <cstring>

namespace {

// Callers hold handles, and each call here turns a handle back into its composite object and
// forwards the work to it, to the composite data or to the texture code. One shared pointer, the
// controlled player's composite, stands in for a null handle in some calls and holds a counted
// reference. CpsStartup has to succeed first, because it loads the data and fills the function
// tables through which the agent view, item and mission modules call in. Composites with
// unfinished work wait in a list that CpsUpdatePending walks.
constexpr uint32_t CPS_UI_TEXTURE_DYED_FLAG = 0x20000000;
// One past the highest record type, 19, so CpsGetKind can return it without clashing with a real
// type.
constexpr unsigned CPS_KIND_NONE = 20;
// Tested against word 4 of an agent's class data in CpsSetAgentGeometry.
constexpr uint32_t CPS_CLASS_FLAG_COMPOSITE_IDS = 0x4;
// File slots whose files are textures: a full manifest takes their reduced copies (the next file id).
constexpr uint8_t s_cpsFileFlags[COMPOSITE_FILES] = {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0};

// Owns one reference while set, and only CpsSetControlled changes it. It is a plain CIComposite,
// since any handle may be named as controlled, so code that needs a player goes through AsPlayer
// and copes with null.
CIComposite* s_controlledPlayer = nullptr;

// The cast holds because CpsMakeHandle registers the object as a CIComposite pointer under the
// same key, whether it is a player or a creature.
CIComposite* CpsObject(HComposite composite) {
    return static_cast<CIComposite*>(HandleGetObject(composite, CPS_HANDLE_KEY));
}

// The object of composite, or the controlled player's for a null composite.
CIComposite* CpsObjectOrControlled(HComposite composite) {
    return composite ? CpsObject(composite) : s_controlledPlayer;
}

// The player behind composite (null: the controlled player when orControlled); null with an Error line when
// the handle holds a creature.
CICompositePlayer* CpsPlayer(HComposite composite, bool orControlled, const char* caller) {
    // Two kinds of null come back: no object at all, which passes without a log line, and a
    // creature, which is logged under the caller's name. Callers skip their work in both cases.
    CIComposite* object = orControlled ? CpsObjectOrControlled(composite) : CpsObject(composite);
    if (!object) return nullptr;
    CICompositePlayer* player = object->AsPlayer();
    if (!player) LogMsg(LOG_ERROR, "%s: the composite is not a player's; nothing is done", caller);
    return player;
}

// The parameter is a CIComposite pointer so that a player is converted to its base before it is
// stored; CpsObject casts back to exactly that type. H only sets the handle type the caller
// receives.
template <class H> H CpsMakeHandle(CIComposite* object, const char* typeName) {
    return HandleCast<H>(HandleCreate(object, typeName, CPS_HANDLE_KEY, nullptr, nullptr));
}

// Gives the caller a model handle of its own to close, while the composite keeps the one in
// m_model. A null model stays null.
HModel CpsDuplicateModel(HModel model) {
    return model ? HandleCast<HModel>(HandleDuplicate(model)) : nullptr;
}

// Appends without looking for duplicates, so a file shared by two composites is listed twice.
void CpsAddManifestFile(TArray<uint32_t>* files, uint32_t fileId) {
    if (fileId & FILE_ID_RESERVED_BIT) ASSERT_TEXT("!(id & FILE_ID_RESERVED_BIT)");
    files->Add(fileId);
}

} // namespace

// ---- Creation
// -----------------------------------------------------------------------------------------------

HCompositePlayer CpsCreatePlayer(uint32_t createFlags, uint32_t resolution, uint32_t appearance,
                                 const MathVec3* position, HModel* model, float* scale) {
    // The resolution is checked before the constructor gets it. The scale pointer goes to the
    // constructor as well, so nothing here writes *scale.
    ASSERT(resolution < CPS_TEX_RESOLUTIONS);
    CICompositePlayer* player = new CICompositePlayer(createFlags, resolution, appearance, position, scale);
    if (model) *model = CpsDuplicateModel(player->m_model);
    return CpsMakeHandle<HCompositePlayer>(player, "HCompositePlayer");
}

HComposite CpsCreateMonster(uint32_t agentId, uint32_t classId, const MathVec3* position, HModel* model,
                            float* scale) {
    CICompositeMonster* monster = new CICompositeMonster;
    monster->m_model = CpsCacheGetMonsterModel(agentId, classId, position);
    if (!monster->m_model) {
        // Why: the creature goes on as the empty model rather than ending the client.
        LogMsg(LOG_ERROR, "CpsCreateMonster: no model; the empty model stands in");
        monster->m_model = ModelCreateSimple(u"", position);
    }
    // The top byte of the adjustment word is a percentage: 0x96000000 >> 24 is 150, which gives a
    // figure scale of 1.5. At 100 the factor is 1.0 and the model is left alone.
    const uint32_t percent = CharCliAgentGetModelAdjust(agentId) >> 24;
    const float figureScale = (float)percent * 0.01f;
    // Why: a scale of 0 from the servers would be refused by the model engine; the model keeps its own.
    if (percent != 100 && percent) ModelSetScale(monster->m_model, figureScale);
    if (scale) *scale = figureScale;
    if (model) *model = CpsDuplicateModel(monster->m_model);
    return CpsMakeHandle<HComposite>(monster, "HComposite");
}

HComposite CpsCreateCreature(uint32_t modelFileId, uint32_t geometryFileId, const MathVec3* position,
                             HModel* model, float* scale) {
    // Uses the same class as CpsCreateMonster, but there is no agent to ask for an adjustment, so
    // the reported scale is fixed and ModelSetScale is not called.
    CICompositeMonster* monster = new CICompositeMonster;
    monster->m_model = CpsCreateCreatureModel(modelFileId, geometryFileId, position);
    if (!monster->m_model) {
        // Why: the creature goes on as the empty model rather than ending the client.
        LogMsg(LOG_ERROR, "CpsCreateCreature: no model; the empty model stands in");
        monster->m_model = ModelCreateSimple(u"", position);
    }
    if (scale) *scale = 1.0f;
    if (model) *model = CpsDuplicateModel(monster->m_model);
    return CpsMakeHandle<HComposite>(monster, "HComposite");
}

// ---- Figures
// ------------------------------------------------------------------------------------------------

void CpsSetControlled(HComposite composite) {
    // A null composite is not looked up; it means that no one is controlled any more, and the old
    // reference is simply given back.
    CIComposite* object = composite ? CpsObject(composite) : nullptr;
    // The new reference is taken before the old one goes, so naming the same composite again keeps it.
    if (object) object->IncRef();
    // The shared pointer already names the new composite when DecRef runs, so if that call deletes
    // the old one, nothing reached from its destruction can find it through s_controlledPlayer.
    CIComposite* previous = s_controlledPlayer;
    s_controlledPlayer = object;
    if (previous) previous->DecRef();
}

// A result of 0 has several causes: no composite, a creature behind the handle, or a change the
// player cannot take in place. Only the last is answered by building a new composite.
uint32_t CpsUpdateAppearance(HComposite composite, uint32_t appearance, float* scale) {
    if (!composite && !s_controlledPlayer) {
        ASSERT_TEXT("composite || s_controlledPlayer");
        return 0;
    }
    CICompositePlayer* player = CpsPlayer(composite, true, "CpsUpdateAppearance");
    return player ? player->UpdateAppearance(appearance, scale) : 0;
}

// The dyed flag follows dyeByte alone: byte 5 sets it, byte 0 leaves the flags at 0. The colour
// word is handed on either way, so a colour with byte 0 arrives without the flag.
void CpsSetItem(HComposite composite, uint32_t compositeId, uint32_t dyeColor, uint32_t dyeByte) {
    ASSERT(compositeId);
    if (CICompositePlayer* player = CpsPlayer(composite, true, "CpsSetItem"))
        player->SetItem(compositeId, dyeColor, dyeByte ? CPS_ITEM_FLAG_DYED : 0, dyeByte);
}

// Goes to the object through the base class rather than through CpsPlayer, so creatures take slot
// items too. There is no fallback to the controlled player here.
void CpsSetSlotItem(HComposite composite, unsigned slot, uint32_t itemId, uint32_t dye) {
    ASSERT(composite);
    CpsObject(composite)->SetSlotItem(slot, itemId, dye);
}

uint32_t CpsGetSlotItem(HComposite composite, unsigned slot) {
    if (!composite) {
        ASSERT_TEXT("composite");
        return 0;
    }
    return CpsObject(composite)->GetSlotItem(slot);
}

// The result of GetLinkModel is returned as it is; unlike CpsGetModel, no duplicate is made at
// this level.
HModel CpsGetLinkModel(HComposite composite, unsigned slot, uint32_t second) {
    ASSERT(composite);
    if (slot >= CPS_EQUIP_SLOTS) ASSERT_TEXT("equipSlot < ITEM_EQUIP_SLOTS");
    return CpsObject(composite)->GetLinkModel(slot, second);
}

uint32_t CpsGetItemClassFlags(HComposite composite, unsigned slot) {
    ASSERT(composite);
    if (slot >= CPS_EQUIP_SLOTS) ASSERT_TEXT("equipSlot < ITEM_EQUIP_SLOTS");
    return CpsObject(composite)->GetItemClassFlags(slot);
}

// With a null composite and no controlled player this does nothing and logs nothing.
void CpsClearItems(HComposite composite) {
    if (CICompositePlayer* player = CpsPlayer(composite, true, "CpsClearItems")) player->ClearItems();
}

// Needs an explicit composite: orControlled is false, so a null handle is never redirected to the
// controlled player.
void CpsSetVisibility(HComposite composite, uint32_t showBase, uint32_t hideBase, uint32_t showItem,
                      uint32_t hideItem) {
    ASSERT(composite);
    if (CICompositePlayer* player = CpsPlayer(composite, false, "CpsSetVisibility"))
        player->SetVisibility(showBase, hideBase, showItem, hideItem);
}

// SetEmblem takes the team colour first and the tabard second, the reverse of the order here.
// CpsSetTeamColor uses the same method with a null tabard, so both calls end in one place.
void CpsSetTabard(HComposite composite, const CompositeTabard* tabard, uint32_t teamColorId) {
    ASSERT(composite);
    if (!tabard && !teamColorId) ASSERT_TEXT("teamColorId || tabard");
    if (CICompositePlayer* player = CpsPlayer(composite, false, "CpsSetTabard"))
        player->SetEmblem(teamColorId, tabard);
}

void CpsSetTeamColor(HComposite composite, uint32_t teamColorId) {
    ASSERT(teamColorId);
    ASSERT(composite);
    if (CICompositePlayer* player = CpsPlayer(composite, false, "CpsSetTeamColor"))
        player->SetEmblem(teamColorId, nullptr);
}

void CpsClearEmblem(HComposite composite) {
    ASSERT(composite);
    if (CICompositePlayer* player = CpsPlayer(composite, false, "CpsClearEmblem")) player->ClearEmblem();
}

uint32_t CpsGetSummary(HComposite composite, CpsSummary* summary) {
    if (!summary) {
        ASSERT_TEXT("summary");
        return 0;
    }
    // Cleared before the player is looked up, so a caller that ignores a result of 0 reads a count
    // of 0 rather than old entries.
    MemZero(summary, sizeof(*summary));
    CICompositePlayer* player = CpsPlayer(composite, true, "CpsGetSummary");
    if (!player) return 0;
    player->GetSummary(summary);
    return 1;
}

// Works for players and creatures alike, since m_model is read through the base class.
HModel CpsGetModel(HComposite composite) {
    ASSERT(composite);
    return CpsDuplicateModel(CpsObject(composite)->m_model);
}

void CpsSetAgentGeometry(HComposite composite, uint32_t agentId) {
    ASSERT(composite);
    ASSERT(agentId);
    const uint32_t* classData = CharCliAgentGetClassData(agentId);
    // Without class data or without the flag the model keeps the geometry it has; this is a normal
    // outcome and is not logged.
    if (!classData || !(classData[4] & CPS_CLASS_FLAG_COMPOSITE_IDS)) return;
    // CpsEnumAgentComposites must deliver at most eight ids, the room there is here. Its count is
    // what tells ModelSetGeometryIds how many are filled.
    uint32_t ids[8];
    const unsigned count = CpsEnumAgentComposites(agentId, ids);
    ModelSetGeometryIds(CpsObject(composite)->m_model, count, ids, nullptr);
}

void CpsOnItemDataChanged(uint32_t itemId) {
    CIComposite::OnItemDataChanged(itemId);
}

// ---- Data queries
// -------------------------------------------------------------------------------------------

uint32_t CpsIsItem(uint32_t compositeId) {
    // The order of the two tests matters: the record is fetched only once the id is known to have
    // one. Types are ordered, with every value from COMPOSITE_TYPE_ITEM upwards counting as an
    // item.
    return CpsDataHasRecord(compositeId) &&
           CpsRecordType(CpsDataGetRecord(compositeId)) >= COMPOSITE_TYPE_ITEM;
}

uint32_t CpsGetKind(uint32_t compositeId) {
    return CpsDataHasRecord(compositeId) ? CpsRecordType(CpsDataGetRecord(compositeId)) : CPS_KIND_NONE;
}

uint32_t CpsItemMatches(uint32_t compositeId, uint32_t profession, uint32_t type) {
    // An id without a record matches nothing, even if the caller asks for profession 0 and type 0.
    if (!CpsDataHasRecord(compositeId)) return 0;
    const CompositeRecord& record = CpsDataGetRecord(compositeId);
    return CpsRecordProfession(record) == profession && CpsRecordType(record) == type;
}

const uint16_t* CpsGetBaseComposites(uint32_t type, uint32_t race, uint32_t profession, unsigned* count) {
    return CpsDataGetBaseList(type, race, profession, count);
}

uint32_t CpsGetCompositeGeometry(uint32_t compositeId) {
    // The player argument is null both when no one is controlled and when the controlled composite
    // is a creature, so GetCompositeGeometry has to accept null.
    return CICompositePlayer::GetCompositeGeometry(
        compositeId, s_controlledPlayer ? s_controlledPlayer->AsPlayer() : nullptr);
}

HModel CpsCreateItemModel(uint32_t itemId, const MathVec3* position) {
    // As in CpsGetCompositeGeometry, the player may be null; the preview then has no controlled
    // player to go by.
    return CICompositePlayer::CreateItemModel(s_controlledPlayer ? s_controlledPlayer->AsPlayer() : nullptr,
                                              itemId, position);
}

// Adds to whatever *files already holds and takes the file ids just as the records give them, with
// no switch to reduced textures; CpsGetAllManifestFiles makes that switch.
void CpsGetManifestFiles(unsigned count, const uint32_t* ids, TArray<uint32_t>* files) {
    if (count && !ids) ASSERT_TEXT("!idCount || ids");
    if (!files) ASSERT_TEXT("files");
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t id = ids[i];
        // Why: the ids come from item data the servers send; one past the data file adds nothing.
        if (!CpsDataHasRecord(id)) {
            LogMsg(LOG_ERROR, "CpsGetManifestFiles: composite %u is not in the composite data", id);
            continue;
        }
        const CompositeRecord& record = CpsDataGetRecord(id);
        // Only a log line: the files of a non-item composite are still added below.
        if (CpsRecordType(record) < COMPOSITE_TYPE_ITEM)
            LogMsg(LOG_PERF, "Non-item composite %u requested for manifest", id);
        // DEV is a bit within the type word, so it is tested on the raw word and not on the value
        // CpsRecordType gives.
        if (record.type & COMPOSITE_TYPE_DEV) continue;
        for (const uint32_t file : record.file)
            if (file) CpsAddManifestFile(files, file);
    }
}

void CpsGetAllManifestFiles(TArray<uint32_t>* files) {
    if (!files) ASSERT_TEXT("files");
    const unsigned count = CpsDataGetRecordCount();
    // Starts at 1 because id 0 means no composite and has no usable record.
    for (uint32_t id = 1; id < count; ++id) {
        const CompositeRecord& record = CpsDataGetRecord(id);
        if (record.type & COMPOSITE_TYPE_DEV) continue;
        // The slot's flag is added to the file id: file 5000 in slot 1 (flag 1) is listed as 5001,
        // in slot 0 (flag 0) as 5000. Empty slots are dropped before the addition; otherwise an
        // empty texture slot would be listed as file 1.
        for (unsigned slot = 0; slot < COMPOSITE_FILES; ++slot)
            if (const uint32_t file = record.file[slot])
                CpsAddManifestFile(files, file + (s_cpsFileFlags[slot] & 1));
    }
}

// ---- Pictures for the user interface
// ------------------------------------------------------------------------

HGrTexture CpsLoadItemUiTexture(uint32_t itemId) {
    ASSERT(itemId);
    // Takes picture id, flags and dye from the item's own data, and passes the flags on unchanged;
    // the three loaders below add CPS_UI_TEXTURE_DYED_FLAG themselves.
    const ItemCliData& data = *ItemCliGetData(itemId);
    return LoadUiTexture(data.fileId, data.flags, data.dyeColor, data.dyeByte);
}

HGrTexture CpsLoadUiTexture(uint32_t id, uint32_t itemFlags) {
    // An id of 0 is accepted only for an item without the composite flag.
    if (!id && (itemFlags & ITEM_FLAG_COMPOSITE)) ASSERT_TEXT("fileId || !(itemFlags & ITEM_FLAG_COMPOSITE)");
    // The flag is set although colour and byte are both 0, so this gives the same as
    // CpsLoadUiTextureDyed called with no dye.
    return LoadUiTexture(id, itemFlags | CPS_UI_TEXTURE_DYED_FLAG, 0, 0);
}

HGrTexture CpsLoadUiTextureDyed(uint32_t id, uint32_t itemFlags, uint32_t dyeColor, uint32_t dyeByte) {
    if (!id && (itemFlags & ITEM_FLAG_COMPOSITE)) ASSERT_TEXT("fileId || !(itemFlags & ITEM_FLAG_COMPOSITE)");
    return LoadUiTexture(id, itemFlags | CPS_UI_TEXTURE_DYED_FLAG, dyeColor, dyeByte);
}

// For a bare file with no item behind it, hence no item flags from the caller and no dye.
HGrTexture CpsLoadUiTextureFile(uint32_t fileId) {
    ASSERT(fileId);
    return LoadUiTexture(fileId, CPS_UI_TEXTURE_DYED_FLAG, 0, 0);
}

HGrTexture CpsCreateEmblemTexture(uint32_t resolution) {
    // Modification is enabled because the texture starts empty and is painted afterwards by
    // CpsTexComposeEmblem.
    return CpsTexCreateBlitTexture(CPS_TEX_BLIT_EMBLEM, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
}

// ---- The module
// ---------------------------------------------------------------------------------------------

namespace {

// Empties the module's entries in the tables of the agent view, the item module and the mission module when
// the module's tables go at the program's end. Why not at CpsShutdown: the character creation window runs it
// too, and the game's figures must still be finished afterwards.
// The agent view's entries for the character views' composites (it holds them as plain handles).
HHandle CpsAvCreateMonster(uint32_t agent, uint32_t classId, const MathVec3* position, HModel* model,
                           float* scale) {
    return CpsCreateMonster(agent, classId, position, model, scale);
}
// The agent view passes no dye, so the item is shown in its own colour (dye 0).
void CpsAvSetSlotItem(HHandle composite, unsigned slot, uint32_t itemId) {
    CpsSetSlotItem(HandleCast<HComposite>(composite), slot, itemId, 0);
}
uint32_t CpsAvGetSlotItem(HHandle composite, unsigned slot) {
    return CpsGetSlotItem(HandleCast<HComposite>(composite), slot);
}
uint32_t CpsAvGetItemClassFlags(HHandle composite, unsigned slot) {
    return CpsGetItemClassFlags(HandleCast<HComposite>(composite), slot);
}
HModel CpsAvGetModel(HHandle composite) {
    return CpsGetModel(HandleCast<HComposite>(composite));
}
void CpsAvSetAgentGeometry(HHandle composite, uint32_t agent) {
    CpsSetAgentGeometry(HandleCast<HComposite>(composite), agent);
}
HModel CpsAvGetLinkModel(HHandle composite, unsigned slot, uint32_t second) {
    return CpsGetLinkModel(HandleCast<HComposite>(composite), slot, second);
}
// The quality value is used directly as the texture resolution and so must be below
// CPS_TEX_RESOLUTIONS.
HHandle CpsAvCreatePlayer(uint32_t createFlags, uint32_t quality, uint32_t appearance,
                          const MathVec3* position, HModel* model, float* scale) {
    return CpsCreatePlayer(createFlags, quality, appearance, position, model, scale);
}
// The figure of a player's character comes from the character module's record of the agent.
uint32_t CpsAvGetAgentParts(uint32_t agent, uint32_t* parts, uint32_t* seconds) {
    // The loop below fills the view's arrays by AV_AGENT_PARTS while reading the character
    // module's values by the same index; the build stops if the two counts ever differ.
    static_assert(AV_AGENT_PARTS == CHAR_AGENT_VALUES);
    const uint32_t appearance = CharCliAgentGetCharRecord(agent);
    // On 0 neither array has been written, so the caller must check the result before reading
    // them.
    if (!appearance) return 0;
    for (unsigned i = 0; i < AV_AGENT_PARTS; ++i) {
        parts[i] = CharCliAgentGetValueA(agent, i);
        seconds[i] = CharCliAgentGetValueB(agent, i);
    }
    return appearance;
}
void CpsAvSetItem(HHandle composite, uint32_t compositeId, uint32_t dyeColor, uint32_t dyeByte) {
    CpsSetItem(HandleCast<HComposite>(composite), compositeId, dyeColor, dyeByte);
}
// Measures against the composite given, where CpsGetCompositeGeometry uses the controlled player.
// Without an object, or with a creature, the player argument is null.
uint32_t CpsAvGetItemGeometry(HHandle composite, uint32_t compositeId) {
    CIComposite* object = CpsObject(HandleCast<HComposite>(composite));
    return CICompositePlayer::GetCompositeGeometry(compositeId, object ? object->AsPlayer() : nullptr);
}
void CpsAvSetControlled(HHandle composite) {
    CpsSetControlled(HandleCast<HComposite>(composite));
}
void CpsAvSetEmblem(HHandle composite, const uint32_t* cape, uint32_t teamColor) {
    const HComposite figure = HandleCast<HComposite>(composite);
    // The old emblem goes first, so a call with neither cape nor colour leaves the figure bare and
    // never reaches CpsSetTabard, which insists on one of the two.
    CpsClearEmblem(figure);
    if (cape) {
        // The copy below reads sizeof(CompositeTabard), 28 bytes or seven words, from the view's
        // cape array. This check keeps both sides at the same length, for CpsAvComposeEmblem as
        // well.
        static_assert(AV_CAPE_WORDS == CPS_TABARD_CAPE_WORDS);
        CompositeTabard tabard;
        memcpy(&tabard, cape, sizeof(tabard));
        CpsSetTabard(figure, &tabard, teamColor);
    } else if (teamColor) {
        CpsSetTeamColor(figure, teamColor);
    }
}

// A gadget's team emblem: the match team's cape (AV_CAPE_WORDS words) with its colour, at full resolution.
void CpsAvComposeEmblem(HGrTexture texture, const uint32_t* cape, uint32_t teamValue) {
    // The cape is required here, unlike in CpsAvSetEmblem, where null means none.
    CompositeTabard tabard;
    memcpy(&tabard, cape, sizeof(tabard));
    CpsTexComposeEmblem(texture, 0, &tabard, teamValue);
}

// Has no data; it exists for its destructor, which clears each entry that CpsStartup fills. An
// entry added there needs its line here too, or the other module keeps a pointer into this one
// while the program ends.
struct CpsModuleEntries {
    ~CpsModuleEntries() {
        g_avModuleHooks.cpsUpdatePending = nullptr;
        g_avModuleHooks.cpsCreateMonster = nullptr;
        g_avModuleHooks.cpsSetSlotItem = nullptr;
        g_avModuleHooks.cpsGetSlotItem = nullptr;
        g_avModuleHooks.cpsGetItemClassFlags = nullptr;
        g_avModuleHooks.cpsGetModel = nullptr;
        g_avModuleHooks.cpsSetAgentGeometry = nullptr;
        g_avModuleHooks.cpsGetLinkModel = nullptr;
        g_avModuleHooks.cpsCreatePlayer = nullptr;
        g_avModuleHooks.cpsGetAgentParts = nullptr;
        g_avModuleHooks.cpsSetItem = nullptr;
        g_avModuleHooks.cpsGetItemGeometry = nullptr;
        g_avModuleHooks.cpsSetControlled = nullptr;
        g_avModuleHooks.cpsSetEmblem = nullptr;
        g_avModuleHooks.cpsCreateItemModel = nullptr;
        g_avModuleHooks.cpsComposeEmblem = nullptr;
        g_avModuleHooks.cpsGetManifestFiles = nullptr;
        g_itemCliModuleHooks.cpsOnItemDataChanged = nullptr;
        g_itemCliModuleHooks.cpsGetManifestFiles = nullptr;
        g_missionCliModuleHooks.cpsGetManifestFiles = nullptr;
        g_missionCliModuleHooks.cpsGetAllManifestFiles = nullptr;
    }
};

} // namespace

bool CpsStartup() {
    // Loading comes first, so after a failure no table entry has been touched and no module can
    // call in without data.
    if (!CpsDataLoad(CPS_DATA_FILE_ID)) return false;
    // Built on the first pass that gets this far, and only once however often the start runs.
    // Statics are destroyed in reverse order of construction, so one first built inside
    // CpsDataLoad is still there when this destructor runs.
    static CpsModuleEntries s_emptiedAtExit;
    (void)s_emptiedAtExit;
    // Entries whose signatures already fit point straight at the public call; the CpsAv functions
    // convert plain handles or reshape arguments for the rest. Running the start again writes the
    // same values.
    g_avModuleHooks.cpsUpdatePending = CpsUpdatePending;
    g_avModuleHooks.cpsCreateMonster = CpsAvCreateMonster;
    g_avModuleHooks.cpsSetSlotItem = CpsAvSetSlotItem;
    g_avModuleHooks.cpsGetSlotItem = CpsAvGetSlotItem;
    g_avModuleHooks.cpsGetItemClassFlags = CpsAvGetItemClassFlags;
    g_avModuleHooks.cpsGetModel = CpsAvGetModel;
    g_avModuleHooks.cpsSetAgentGeometry = CpsAvSetAgentGeometry;
    g_avModuleHooks.cpsGetLinkModel = CpsAvGetLinkModel;
    g_avModuleHooks.cpsCreatePlayer = CpsAvCreatePlayer;
    g_avModuleHooks.cpsGetAgentParts = CpsAvGetAgentParts;
    g_avModuleHooks.cpsSetItem = CpsAvSetItem;
    g_avModuleHooks.cpsGetItemGeometry = CpsAvGetItemGeometry;
    g_avModuleHooks.cpsSetControlled = CpsAvSetControlled;
    g_avModuleHooks.cpsSetEmblem = CpsAvSetEmblem;
    g_avModuleHooks.cpsCreateItemModel = CpsCreateItemModel;
    g_avModuleHooks.cpsComposeEmblem = CpsAvComposeEmblem;
    g_avModuleHooks.cpsGetManifestFiles = CpsGetManifestFiles;
    g_itemCliModuleHooks.cpsOnItemDataChanged = CpsOnItemDataChanged;
    g_itemCliModuleHooks.cpsGetManifestFiles = CpsGetManifestFiles;
    g_missionCliModuleHooks.cpsGetManifestFiles = CpsGetManifestFiles;
    g_missionCliModuleHooks.cpsGetAllManifestFiles = CpsGetAllManifestFiles;
    return true;
}

// Gives up only the caches and the controlled reference. Composites that callers still hold
// through handles live on, and the table entries keep working.
void CpsShutdown() {
    CpsCacheFlush();
    CpsSetControlled(nullptr);
}

void CpsUpdatePending() {
    CpsPendingList& pending = CpsGetPendingList();
    for (CpsLinks* links = pending.Head(); links;) {
        // The next one first: a composite that completes leaves the list.
        CpsLinks* next = pending.Next(links);
        // A nonzero result from Update means the composite has nothing left to wait for. On 0 it
        // stays linked and is tried again at the next call.
        if (links->owner->Update()) pending.Unlink(links);
        links = next;
    }
}
