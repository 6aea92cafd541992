// ChCliHero.cpp: the hero pool (sorted by hero id), the activated heroes and the pets (both sorted by agent
// id), each changed only by the server's character messages.
#include "Vq/Char/Cli/ChCliHero.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliModules.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"

#include <cmath>
#include <cstring>

// The pet as the store keeps it: the name owned.
struct ChHeroPet {
    uint32_t agent;
    uint32_t owner;
    // A copy made by CharCliTextDup, null for a null or empty text. It must be freed before the
    // entry is overwritten or cleared, since the struct has no destructor.
    wchar* name;
    uint32_t value1, value2;
    uint32_t aiMode;
    // Starts at 0 when the pet is added; CharCliPetSetValue99 sets it.
    uint32_t value;
};

// Pool and active refer to each other: an active record names its hero, and that hero's pool entry
// names the agent, or 0 when not activated. Activation and deactivation must change both sides
// together.
struct ChCliHeroState {
    TArray<CharCliHeroRecord> pool;   // sorted by hero id
    TArray<CharCliHeroActive> active; // sorted by agent id
    TArray<ChHeroPet> pets;           // sorted by agent id
};

namespace {

// Null when no context is current, which callers that may run before a game have to test.
ChCliHeroState* ChHeroGetState() {
    CharCliContext* context = CharCliGetContext();
    return context ? context->heroState : nullptr;
}

// Closes the gap by moving the later elements down bytewise, then drops the last one. With 5
// elements and index 1, three elements move and the count becomes 4. No element is destroyed
// first, so whatever it owns must be freed beforehand, and index must be below the count.
template <typename T> void ChHeroRemoveAt(TArray<T>* table, unsigned index) {
    T* data = table->Ptr();
    memmove(data + index, data + index + 1, (table->Count() - index - 1) * sizeof(T));
    table->Trim(table->Count() - 1);
}

// The lookups and enumerations find nothing while the module has no state (windows ask before a game).
CharCliHeroRecord* ChHeroPoolFind(uint32_t hero) {
    ChCliHeroState* state = ChHeroGetState();
    return state ? state->pool.FindSorted(hero, nullptr) : nullptr;
}

CharCliHeroActive* ChHeroActiveFind(uint32_t agent) {
    ChCliHeroState* state = ChHeroGetState();
    return state ? state->active.FindSorted(agent, nullptr) : nullptr;
}

// When the pet is missing, index receives the place where it would go, which CharCliPetAdd uses
// for its insert.
ChHeroPet* ChHeroPetFind(uint32_t agent, unsigned* index = nullptr) {
    return ChHeroGetState()->pets.FindSorted(agent, index);
}

void ChHeroPetsClear(TArray<ChHeroPet>* pets) {
    for (unsigned i = 0; i < pets->Count(); ++i) MemFree((*pets)[i].name);
    pets->Clear();
}

// Hands out the store's own name pointer, not a copy of the text, so the name in the record lasts
// only until the pet is renamed, removed or cleared.
CharCliPetRecord ChHeroPetRecord(const ChHeroPet& pet) {
    return {pet.agent, pet.owner, pet.name, pet.value1, pet.value2, pet.aiMode, pet.value};
}

// Takes the activated hero out: its pool entry loses the agent, the windows get a copy of its record.
void ChHeroDeactivate(uint32_t agent, bool logMissing) {
    ChCliHeroState* state = ChHeroGetState();
    unsigned index;
    const CharCliHeroActive* found = state->active.FindSorted(agent, &index);
    if (!found) {
        if (logMissing) LogMsg(LOG_ERROR, "HeroDeactivate (agent %d): Hero not activated", (int)agent);
        return;
    }
    // The copy is needed because the removal below shifts the table, after which found would point
    // at the next hero's record or past the end.
    const CharCliHeroActive copy = *found;
    // Why: activation requires a pool entry and the pool never loses one, so it is there.
    CharCliHeroRecord* data = ChHeroPoolFind(copy.hero);
    ASSERT(data);
    // Agent 0 marks the hero as not activated, so CharCliHeroActivate accepts it again.
    data->agent = 0;
    ChHeroRemoveAt(&state->active, index);
    // Sent after both tables are updated, so a listener that enumerates the heroes no longer meets
    // this one.
    CharCliBroadcast(CHAR_UI_HERO_DEACTIVATED, &copy);
}

// logMissing tells the two callers apart: a pet removal message for an unknown pet is an error,
// while an agent that leaves need not have been a pet.
void ChHeroPetRemove(uint32_t agent, bool logMissing) {
    unsigned index;
    ChHeroPet* pet = ChHeroPetFind(agent, &index);
    if (!pet) {
        if (logMissing) LogMsg(LOG_ERROR, "PetRemove (agent %d): Pet not added", (int)agent);
        return;
    }
    // Freed first, because the removal overwrites the entry and with it the only pointer to the
    // text.
    MemFree(pet->name);
    ChHeroRemoveAt(&ChHeroGetState()->pets, index);
    // The entry is gone by now, so listeners get only the agent id.
    CharCliBroadcast(CHAR_UI_PET_REMOVED, &agent);
}

} // namespace

// ---- Life

ChCliHeroState* ChCliHeroCreate() {
    // Construction in memory from MEM_ALLOC is why ChCliHeroDestroy calls the destructor itself
    // and then MemFree instead of using delete.
    return new (MEM_ALLOC(sizeof(ChCliHeroState))) ChCliHeroState();
}

// Empties the three tables but keeps the state usable. No UI message goes out for the entries
// dropped.
void ChCliHeroReset(ChCliHeroState* state) {
    state->pool.Clear();
    state->active.Clear();
    ChHeroPetsClear(&state->pets);
}

void ChCliHeroDestroy(ChCliHeroState* state) {
    if (!state) return;
    // The array's destructor would not free the pet names, so they go before it runs.
    ChHeroPetsClear(&state->pets);
    state->~ChCliHeroState();
    MemFree(state);
}

// ---- Queries

const CharCliHeroActive* CharCliHeroEnumActive(unsigned* index) {
    const ChCliHeroState* state = ChHeroGetState();
    // The iterator advances only when a record is returned, so a call at the end can be repeated.
    // The pointer leads into the table itself and must not be kept across an activation or
    // deactivation.
    return state && *index < state->active.Count() ? &state->active[(*index)++] : nullptr;
}

const CharCliHeroRecord* CharCliHeroEnumPool(unsigned* index) {
    const ChCliHeroState* state = ChHeroGetState();
    return state && *index < state->pool.Count() ? &state->pool[(*index)++] : nullptr;
}

const CharCliHeroRecord* CharCliHeroGetData(uint32_t hero) {
    return ChHeroPoolFind(hero);
}

const CharCliHeroActive* CharCliHeroGetActive(uint32_t agent) {
    return ChHeroActiveFind(agent);
}

uint32_t CharCliHeroIsDisabled(uint32_t hero) {
    const CharCliHeroRecord* data = ChHeroPoolFind(hero);
    // Returns the flag bit itself, so test for nonzero rather than for 1. A hero outside the pool
    // gives 0, just like an enabled one.
    return data ? data->flags & CHAR_HERO_FLAG_DISABLED : 0;
}

uint32_t CharCliPetGet(uint32_t agent, CharCliPetRecord* out) {
    const ChHeroPet* pet = ChHeroPetFind(agent);
    // On 0 the caller's record is left untouched.
    if (!pet) return 0;
    *out = ChHeroPetRecord(*pet);
    return 1;
}

bool CharCliPetEnum(unsigned* index, CharCliPetRecord* out) {
    const TArray<ChHeroPet>& pets = ChHeroGetState()->pets;
    if (*index >= pets.Count()) return false;
    *out = ChHeroPetRecord(pets[(*index)++]);
    return true;
}

uint32_t CharCliPetGetOwner(uint32_t agent) {
    const ChHeroPet* pet = ChHeroPetFind(agent);
    // Owner 0 stands for no pet; CharCliSkillTargetTest relies on this for target type 7.
    return pet ? pet->owner : 0;
}

namespace {

// The equipment slots of a hero's look, the costume's body and hat slots, and the display flags that show
// them.
constexpr uint32_t CH_HERO_FIRST_SLOT = 2;
constexpr uint32_t CH_HERO_BODY_SLOT = 7, CH_HERO_HAT_SLOT = 8;
constexpr uint32_t CH_HERO_SHOW_BODY = 0x10, CH_HERO_SHOW_HAT = 0x40;
// The look slots the costume body fills (2, 3, 5, 6) and the body set's parts they take.
constexpr uint32_t CH_HERO_BODY_SLOTS[] = {2, 3, 5, 6};
// Paired by position with CH_HERO_BODY_SLOTS: slot 2 takes part 3, slot 3 part 1, slot 5 part 0
// and slot 6 part 2. Both arrays must be changed together.
constexpr uint32_t CH_HERO_BODY_PARTS[] = {3, 1, 0, 2};
constexpr uint32_t CH_HERO_HAT_LOOK_SLOT = 4;

// The item equipped in the player's slot; null when none.
const ItemCliData* ChHeroEquipped(uint32_t inventory, uint32_t slot) {
    // Inventory 0 means there is none, and item 0 means the slot is empty; both end as null.
    const uint32_t item = inventory ? ItemCliGetEquipped(inventory, slot, nullptr) : 0;
    return item ? ItemCliGetData(item) : nullptr;
}

} // namespace

// Gives the hero the player's look in layers: the equipped items first, then the costume body and
// the costume hat over them, and the player's name last. The order matters because a costume
// replaces the entries written before it.
void CharCliHeroSetPlayerAppearance(uint32_t hero, uint32_t on) {
    CharCliHeroRecord* data = ChHeroPoolFind(hero);
    if (!data) {
        LogMsg(LOG_ERROR, "HeroEnable (hero %d): Hero not in hero pool", (int)hero);
        return;
    }
    data->appearanceSet = on;
    // Cleared in both cases: switching off leaves no look behind, and switching on must not keep
    // an old item where the player's slot is now empty.
    memset(data->appearanceItems, 0, sizeof(data->appearanceItems));
    memset(data->appearanceDyes, 0, sizeof(data->appearanceDyes));
    if (!on) return;
    // With inventory 0 every ChHeroEquipped call below returns null, so the look stays all zero.
    const uint32_t inventory = ItemCliHasInventory() ? ItemCliGetInventoryId() : 0;
    for (uint32_t i = 0; i < CHAR_HERO_RECORD_WORDS; ++i)
        if (const ItemCliData* item = ChHeroEquipped(inventory, CH_HERO_FIRST_SLOT + i)) {
            // Packs the dye byte above the low 16 bits and the file id into them: dye byte 3 with
            // file id 0x1234 gives 0x31234. The costume entries below use the same layout.
            data->appearanceItems[i] = (uint32_t)item->dyeByte << 16 | item->fileId;
            data->appearanceDyes[i] = item->dyeColor;
        }
    // Why: the costume tables hold professions 0 to 10; an agent without a primary profession (0 or none)
    // gives index 10, which finds no file, rather than an index below the table.
    const uint32_t primary = CharCliProfessionGetPrimary(CharCliAgentGetControlled());
    // The tables count from 0, so primary profession 1 gives index 0. Values above
    // CHAR_PROFESSION_NONE also end at index 10.
    const uint32_t profession = primary >= 1 && primary <= CHAR_PROFESSION_NONE ? primary - 1 : 10;
    const uint32_t shown = CharCliGetEquipDisplayFlags();
    const ItemCliData* body = ChHeroEquipped(inventory, CH_HERO_BODY_SLOT);
    const unsigned bodySet =
        body && (shown & CH_HERO_SHOW_BODY) ? ConstCostumeFindBodySet(body->fileId, 0) : 0;
    // A nonzero set implies that body is not null, which the loop depends on.
    if (bodySet)
        for (unsigned i = 0; i < 4; ++i) {
            // Look entries count from slot 2, so slot 5 is entry 3. The body fills entries 0, 1, 3
            // and 4.
            const uint32_t look = CH_HERO_BODY_SLOTS[i] - CH_HERO_FIRST_SLOT;
            data->appearanceItems[look] = (uint32_t)body->dyeByte << 16 |
                                          ConstCostumeGetBodyFile(bodySet, CH_HERO_BODY_PARTS[i], profession);
            data->appearanceDyes[look] = body->dyeColor;
        }
    const ItemCliData* hat = ChHeroEquipped(inventory, CH_HERO_HAT_SLOT);
    const unsigned hatSet = hat && (shown & CH_HERO_SHOW_HAT) ? ConstCostumeFindHatSet(hat->fileId, 0) : 0;
    if (hatSet) {
        // Slot 4 gives entry 2, the one the costume body leaves alone, so hat and body never
        // overwrite each other.
        const uint32_t look = CH_HERO_HAT_LOOK_SLOT - CH_HERO_FIRST_SLOT;
        data->appearanceItems[look] =
            (uint32_t)hat->dyeByte << 16 | ConstCostumeGetHatFile(hatSet, profession);
        data->appearanceDyes[look] = hat->dyeColor;
    }
    const uint32_t player = CharCliModMissionGetPlayerId();
    // Without a player id no lookup is made, and a missing name is replaced before the copy, so
    // StrCopy does not receive null.
    const wchar* name = player ? CharCliPlayerGetNameAlt(player) : nullptr;
    StrCopy(data->name, name ? name : u"", CHAR_HERO_NAME_CHARS);
}

// ---- Receivers: heroes

void CharCliHeroActivate(uint32_t hero, uint32_t agent, uint32_t inventoryId, uint32_t aiMode) {
    // Why: the pool entry's agent 0 means not activated; a hero activated as agent 0 could be activated
    // again.
    if (!agent) {
        LogMsg(LOG_ERROR, "HeroActivate (hero %d): agent 0; ignored", (int)hero);
        return;
    }
    ChCliHeroState* state = ChHeroGetState();
    // Set by the search below when the agent is not found. It stays the right place for the insert
    // because nothing changes the active table in between.
    unsigned index;
    const CharCliHeroRecord* pooled = ChHeroPoolFind(hero);
    // Why: a hero is one agent at a time; a second agent for it would leave the pool entry naming only one
    // of the two records, and the first deactivation would orphan the other.
    if (state->active.FindSorted(agent, &index) || (pooled && pooled->agent)) {
        LogMsg(LOG_ERROR,
               "HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero already activated",
               (int)hero, (int)agent, (int)inventoryId, (int)aiMode);
        return;
    }
    CharCliHeroRecord* data = ChHeroPoolFind(hero);
    if (!data) {
        LogMsg(LOG_ERROR, "HeroActivate (hero %d, agent %d): Hero not in hero pool; ignored", (int)hero,
               (int)agent);
        return;
    }
    // Set only after every check has passed, so a refused activation leaves the pool entry as it
    // was.
    data->agent = agent;
    // The infinite x and y mean that no point has been commanded yet; CharCliHeroMoveToPoint
    // replaces them.
    state->active.Insert({agent, hero, inventoryId, aiMode, HUGE_VALF, HUGE_VALF, 0, 0, 0}, index);
    // The record is taken from the table again, since the insert put it there by copy.
    CharCliBroadcast(CHAR_UI_HERO_ACTIVATED, &state->active[index]);
}

void CharCliHeroDataAdd(const CharCliHeroData& data) {
    ChCliHeroState* state = ChHeroGetState();
    unsigned index;
    // A second message for a known hero changes nothing; index is otherwise the place that keeps
    // the pool sorted.
    if (state->pool.FindSorted(data.hero, &index)) {
        LogMsg(LOG_ERROR, "HeroDataAdd (hero %d, level %d): Hero already added", (int)data.hero,
               (int)data.level);
        return;
    }
    // Guards the copy into the fixed list below. A list of exactly CHAR_HERO_LIST entries still
    // fits.
    if (data.listCount > CHAR_HERO_LIST) {
        LogMsg(LOG_ERROR, "HeroDataAdd (hero %d): a list of %u entries, the record holds %u; ignored",
               (int)data.hero, data.listCount, CHAR_HERO_LIST);
        return;
    }
    // Zeroing gives agent 0, meaning not activated, and leaves the unused list entries and an
    // absent name empty.
    CharCliHeroRecord record = {};
    record.hero = data.hero;
    record.level = data.level;
    record.values[0] = data.value1;
    record.values[1] = data.value2;
    record.values[2] = data.value3;
    record.values[3] = data.value4;
    record.trailing = data.trailing1;
    record.listCount = data.listCount;
    if (data.listCount) memcpy(record.list, data.list, data.listCount * sizeof(uint32_t));
    if (data.trailing2) record.flags |= CHAR_HERO_FLAG_DISABLED;
    record.appearanceSet = data.appearanceSet;
    // The name counts only together with a set appearance, whereas the items and dyes below are
    // copied in either case.
    if (data.appearanceSet && data.name) StrCopy(record.name, data.name, CHAR_HERO_NAME_CHARS);
    memcpy(record.appearanceItems, data.items, sizeof(record.appearanceItems));
    memcpy(record.appearanceDyes, data.dyes, sizeof(record.appearanceDyes));
    state->pool.Insert(record, index);
    CharCliBroadcast(CHAR_UI_HERO_ADDED, &state->pool[index]);
}

void CharCliHeroDeactivate(uint32_t agent) {
    ChHeroDeactivate(agent, true);
}

void CharCliHeroDisable(uint32_t hero) {
    CharCliHeroRecord* data = ChHeroPoolFind(hero);
    if (!data) {
        LogMsg(LOG_ERROR, "HeroDisable (hero %d): Hero not in hero pool", (int)hero);
        return;
    }
    // Disabling touches only the flag: an activated hero stays in the active table. A repeated
    // disable broadcasts again.
    data->flags |= CHAR_HERO_FLAG_DISABLED;
    CharCliBroadcast(CHAR_UI_HERO_DISABLED, data);
}

void CharCliHeroEnable(uint32_t hero) {
    CharCliHeroRecord* data = ChHeroPoolFind(hero);
    if (!data) {
        LogMsg(LOG_ERROR, "HeroEnable (hero %d): Hero not in hero pool", (int)hero);
        return;
    }
    data->flags &= ~CHAR_HERO_FLAG_DISABLED;
    CharCliBroadcast(CHAR_UI_HERO_ENABLED, data);
}

void CharCliHeroSetValue(uint32_t hero, uint32_t value) {
    CharCliHeroRecord* data = ChHeroPoolFind(hero);
    if (!data) {
        LogMsg(LOG_ERROR, "HeroEnable (hero %d): Hero not in hero pool", (int)hero);
        return;
    }
    // The same word that CharCliHeroDataAdd fills from value4.
    data->values[3] = value;
    CharCliBroadcast(CHAR_UI_HERO_VALUE, data);
}

void CharCliHeroSetLevel(uint32_t agent, uint32_t level) {
    const CharCliHeroActive* active = ChHeroActiveFind(agent);
    if (!active) return;
    // The message names an agent but the level lives in the pool, so the active record supplies
    // the hero id. An agent that is no activated hero is skipped silently, and no UI message is
    // sent.
    if (CharCliHeroRecord* data = ChHeroPoolFind(active->hero)) data->level = level;
}

void CharCliHeroSetAiMode(uint32_t agent, uint32_t value) {
    CharCliHeroActive* active = ChHeroActiveFind(agent);
    if (!active) return;
    active->aiMode = value;
    // Listeners get the live record, already holding the new mode.
    CharCliBroadcast(CHAR_UI_HERO_AI_MODE, active);
}

void CharCliHeroSetValue99(uint32_t agent, uint32_t value) {
    CharCliHeroActive* active = ChHeroActiveFind(agent);
    if (!active) return;
    active->value = value;
    CharCliBroadcast(CHAR_UI_HERO_AGENT_VALUE, active);
}

void CharCliHeroMoveToPoint(uint32_t agent, MathVec2 point, uint32_t plane) {
    CharCliHeroActive* active = ChHeroActiveFind(agent);
    if (!active) {
        LogMsg(LOG_ERROR, "CommandMoveToPoint (agent %d, point %f, %f): Hero not activated", (int)agent,
               (double)point.x, (double)point.y);
        return;
    }
    active->x = point.x;
    active->y = point.y;
    active->plane = plane;
    // Built from the stored record, so word4 goes along unchanged. It is a local, and a listener
    // must not keep the pointer.
    const CharUiHeroPosition record = {agent, active->x, active->y, active->plane, active->word4};
    CharCliBroadcast(CHAR_UI_HERO_POSITION, &record);
}

void CharCliHeroRemoveAgent(uint32_t agent) {
    // Not logged when missing, since an agent that leaves need not be a hero.
    ChHeroDeactivate(agent, false);
}

// ---- Receivers: pets

void CharCliPetAdd(uint32_t agent, uint32_t owner, const wchar* name, uint32_t value1, uint32_t value2,
                   uint32_t aiMode) {
    unsigned index;
    if (ChHeroPetFind(agent, &index)) {
        LogMsg(LOG_ERROR, "PetAdd (agent %d, aiMode %d): Pet already added", (int)agent, (int)aiMode);
        return;
    }
    // Index comes from the failed search above and keeps the table sorted. The store keeps its own
    // copy of the name, and the last field, value, starts at 0.
    ChHeroGetState()->pets.Insert({agent, owner, CharCliTextDup(name), value1, value2, aiMode, 0}, index);
    const CharUiPetWords record = {agent, aiMode};
    CharCliBroadcast(CHAR_UI_PET_ADDED, &record);
}

void CharCliPetRemove(uint32_t agent) {
    ChHeroPetRemove(agent, true);
}

void CharCliPetRename(uint32_t agent, const wchar* name) {
    ChHeroPet* pet = ChHeroPetFind(agent);
    if (!pet) {
        LogMsg(LOG_ERROR, "PetRename (agent %d): Pet data not reported", (int)agent);
        return;
    }
    // Frees the old name and stores a copy of the new one. The entry stays in place because the
    // table is sorted by agent, not by name.
    CharCliTextSet(&pet->name, name);
    CharCliBroadcast(CHAR_UI_PET_RENAMED, &agent);
}

void CharCliPetSetAiMode(uint32_t agent, uint32_t value) {
    ChHeroPet* pet = ChHeroPetFind(agent);
    // An agent that is no pet is ignored without a log entry, as in CharCliHeroSetAiMode for
    // heroes.
    if (!pet) return;
    pet->aiMode = value;
    const CharUiPetWords record = {agent, value};
    CharCliBroadcast(CHAR_UI_PET_AI_MODE, &record);
}

void CharCliPetSetValue99(uint32_t agent, uint32_t value) {
    ChHeroPet* pet = ChHeroPetFind(agent);
    if (!pet) return;
    pet->value = value;
    // The second word carries the value here, but the AI mode in the added and AI mode messages;
    // the message id tells which.
    const CharUiPetWords record = {agent, value};
    CharCliBroadcast(CHAR_UI_PET_VALUE, &record);
}

void CharCliPetRemoveAgent(uint32_t agent) {
    ChHeroPetRemove(agent, false);
}
