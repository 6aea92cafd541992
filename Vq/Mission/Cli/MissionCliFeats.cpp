// MissionCliFeats.cpp: the feat lists the game server compiles: entries arrive one by one (402) until the
// list is complete (403); a completed list answers the feats window's requests for a minute before the
// server is asked again (141).
#include "Vq/Mission/Cli/MissionCliMatchLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Text/Text.h"
#include "Vq/Mission/Cli/MissionCliLocal.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstddef>

namespace {

static_assert(MissionMatchRepeatBytes(MISSION_SRV_FEAT_LIST_CMDS) == 2 * MISSION_NAME_CHARS, "402's names");
static_assert(MISSION_SRV_FEAT_LIST_CMDS[MissionMatchRepeatIndex(MISSION_SRV_FEAT_LIST_CMDS)] ==
                  MissionFieldRepeat(FEAT_NAMES),
              "402's name count");

uint32_t FeatsKey(uint32_t id, uint32_t subkey) {
    return id << 16 | subkey;
}

MissionFeatList* FeatsFind(const MissionCliMatchState* state, uint32_t id, uint32_t subkey) {
    return state->feats.FindKey32(FeatsKey(id, subkey));
}

void FeatsFreeEntries(MissionFeatList* list) {
    for (unsigned i = 0; i < list->entries.Count(); ++i) delete list->entries[i];
    list->entries.Clear();
}

// The list (id, subkey), made when new; null, with an Error line, when the table is full.
MissionFeatList* FeatsTake(MissionCliMatchState* state, uint32_t id, uint32_t subkey) {
    if (MissionFeatList* list = FeatsFind(state, id, subkey)) return list;
    if (state->featListCount >= FEAT_LISTS_MAX) {
        LogMsg(LOG_ERROR, "MissionRecvFeatEntry: %u feat lists are kept already; list %u/%u dropped",
               FEAT_LISTS_MAX, id, subkey);
        return nullptr;
    }
    MissionFeatList* list = new MissionFeatList{};
    list->key = FeatsKey(id, subkey);
    list->id = id;
    list->subkey = subkey;
    state->feats.Add(list, HashData(list->key));
    ++state->featListCount;
    return list;
}

// The entry with its texts in one buffer: the title as sent (a coded string), then each name as a literal.
MissionFeatEntry* FeatsMakeEntry(const MissionCliFeatEntry& fields, const wchar* title,
                                 const uint8_t* names) {
    MissionFeatEntry* entry = new MissionFeatEntry{};
    entry->data = fields;
    entry->text.Add(title, StrLen(title) + 1);
    unsigned nameStart[FEAT_NAMES];
    for (unsigned i = 0; i < fields.nameCount; ++i) {
        wchar name[MISSION_NAME_CHARS];
        TextCopyLiteral(name, (const wchar*)(names + i * 2 * MISSION_NAME_CHARS), MISSION_NAME_CHARS);
        nameStart[i] = entry->text.Count();
        entry->text.Add(name, StrLen(name) + 1);
    }
    // Why: set once the buffer is complete; it moves while it grows.
    entry->data.title = entry->text.Ptr();
    for (unsigned i = 0; i < fields.nameCount; ++i) entry->data.names[i] = entry->text.Ptr() + nameStart[i];
    return entry;
}

} // namespace

// ---- Life

void MissionFeatsInit(MissionCliMatchState* state) {
    state->feats.Initialize(offsetof(MissionFeatList, link), MATCH_TABLE_SLOTS);
}

// The lists' links leave the table as the lists go.
void MissionFeatsReset(MissionCliMatchState* state) {
    while (MissionFeatList* list = state->feats.Head()) {
        FeatsFreeEntries(list);
        delete list;
    }
    state->featListCount = 0;
}

// ---- Messages

int MissionRecvFeatEntry(const void* msg, void*) {
    CMissionMsgFields f(msg, MISSION_SRV_FEAT_LIST_CMDS);
    MissionCliFeatEntry fields = {};
    fields.id = f.Word();
    fields.kind = f.Word();
    fields.subkey = f.Word();
    fields.position = f.Word();
    fields.value = f.Word();
    const wchar* title = f.Text();
    fields.nameCount = f.Repeat();
    MissionFeatList* list = FeatsTake(MissionMatchGet(), fields.id, fields.subkey);
    if (!list) return 1;
    // The first entry after completion starts the list afresh.
    if (list->complete) {
        FeatsFreeEntries(list);
        list->complete = false;
    }
    MissionFeatEntry* entry =
        FeatsMakeEntry(fields, title, MissionMatchRepeatElements(msg, MISSION_SRV_FEAT_LIST_CMDS));
    MissionMatchGrowTo(&list->entries, fields.position);
    delete list->entries[fields.position];
    list->entries[fields.position] = entry;
    return 1;
}

int MissionRecvFeatDone(const void* msg, void*) {
    CMissionMsgFields f(msg, MISSION_SRV_FEAT_LIST_END_CMDS);
    const uint32_t id = f.Word();
    const uint32_t subkey = f.Word();
    MissionFeatList* list = FeatsFind(MissionMatchGet(), id, subkey);
    if (!list) return 1;
    if (list->complete) FeatsFreeEntries(list);
    list->complete = true;
    list->completionMs = TimeGetMs();
    list->hasCompletionTime = true;
    const MissionUiFeatList record = {id, subkey};
    MissionMatchBroadcast(UI_MSG_FEAT_LIST, &record);
    return 1;
}

// ---- Requests and queries

void MissionCliFeatRequest(uint32_t id, uint32_t subkey) {
    const MissionFeatList* list = FeatsFind(MissionMatchGet(), id, subkey);
    // Why: ticks wrap at 32 bits; the unsigned difference is the time since across the wrap too.
    if (list && list->hasCompletionTime && TimeGetMs() - list->completionMs < FEAT_REFRESH_MS) {
        const MissionUiFeatList record = {id, subkey};
        MissionMatchBroadcast(UI_MSG_FEAT_LIST, &record);
        return;
    }
    CMissionMsgRecord(MISSION_CLI_FEAT_REQUEST_CMDS).Word(id).Word(subkey).Send("MissionCliFeatRequest");
}

const MissionCliFeatEntry* MissionCliFeatGet(uint32_t id, uint32_t subkey, unsigned position) {
    const MissionFeatList* list = FeatsFind(MissionMatchGet(), id, subkey);
    if (!list || position >= list->entries.Count() || !list->entries[position]) return nullptr;
    return &list->entries[position]->data;
}
