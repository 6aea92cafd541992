// MissionCliTourn.cpp: the tournament schedule in two tables (the one the windows read and the one a batch
// builds), the notes that tie tournaments to the player, the stages with their matches, the stage request and
// the reminder of the next tournament that concerns the player.
#include "Vq/Mission/Cli/MissionCliTourn.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Mission/Cli/MissionCliLocal.h"
#include "Vq/Mission/Cli/MissionCliMatchLocal.h"
#include "Vq/Mission/Cli/MissionCliModules.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>

namespace {

// Set while a reminder has been broadcast and not yet withdrawn. It lets
// MissionTournUpdateReminder send the all-zero record once instead of at every update that finds
// no candidate.
constexpr uint32_t TOURN_REMINDER_FLAG_SHOWN = 0x2;
// The note kinds that may be reminded of: bit k for kind k (1, 4, 6, 7, 8, 9, 10, 11, 12).
constexpr uint32_t TOURN_REMINDER_NOTE_KINDS = 0x1fd2;
// With two tables the one not in use is (current + 1) % 2, which is how a batch picks the table it
// builds.
constexpr unsigned TOURN_TABLES = 2;

// Values of a record's mapRule. Each limits the reminder to one mission type; a rule equal to
// neither passes both tests in MissionTournUpdateReminder.
constexpr uint32_t TOURN_MAP_RULE_TYPE4 = 1;
constexpr uint32_t TOURN_MAP_RULE_TYPE15 = 0;
constexpr uint32_t TOURN_MISSION_TYPE_4 = 4;
constexpr uint32_t TOURN_MISSION_TYPE_15 = 15;

// Text ids of the reminder by the record's state. State 2 has three texts, chosen in
// MissionTournReminderText by the note's kind and the party's entry state.
constexpr unsigned TOURN_TEXT_STATE1 = 59884;
constexpr unsigned TOURN_TEXT_STATE2_KIND1 = 63053;
constexpr unsigned TOURN_TEXT_STATE2_ENTRY = 59885;
constexpr unsigned TOURN_TEXT_STATE2_ENTER = 61782;
constexpr unsigned TOURN_TEXT_STATE3 = 59901;

} // namespace

// Owns its matches. Only message 377's handler creates a stage, and it sets time and value in the
// same step, so later requests can be throttled and can return the server's value.
struct MissionTournStage {
    uint32_t time;  // ms of the last fill or request
    bool hasTime;   // time holds a tick (any tick, 0 among them: the clock wraps)
    uint32_t value; // the server's, returned with the next request
    TArray<MissionCliTournMatch*> matches;
};

// Owns its stages. A message that replaces the tournament puts a new entry in the slot, so the
// stages and matches received so far go with the old one.
struct MissionTournEntry {
    MissionCliTournRecord data;
    TArray<MissionTournStage*> stages; // by stage number, null where none
};

// The index in byId is the tournament's id, so a removed tournament leaves a null slot and the
// others keep their places. Whoever fills or empties a slot must keep count in step, because the
// reminder skips a table whose count is 0.
struct MissionTournTable {
    TArray<MissionTournEntry*> byId; // null where none
    uint32_t count;                  // entries not null
};

// Tied to a tournament by id alone. A note may arrive for an id that is not in the schedule, and
// several notes may share an id; lookups then take the first in the list.
struct MissionTournNote {
    uint32_t id;
    uint32_t value;
    uint32_t kind;
    wchar name[TOURN_NAME_CHARS];
};

// Owns all that its arrays point to. There is one list of notes and one of pending matches for
// both tables, so during a batch the getters see the old tournaments but the new notes. Both
// current and building stay below TOURN_TABLES.
struct MissionCliTournState {
    MissionTournTable tables[TOURN_TABLES];
    unsigned current;  // the table the getters read
    unsigned building; // the table the messages change; equal to current when not batching
    uint32_t reminderFlags;
    TArray<MissionTournNote*> notes;
    TArray<MissionCliTournMatch*> pending;
};

namespace {

// Null without a mission context. The getters and requests test for that; the message handlers use
// the result directly and so need a context to be current.
MissionCliTournState* MissionTournGetState() {
    MissionContext* context = MissionCliGetContext();
    return context ? context->tourn : nullptr;
}

bool MissionTournIsBatching(const MissionCliTournState* state) {
    return state->current != state->building;
}

// The array is emptied after the deletes, so the same function serves a stage about to be refilled
// and the pending list.
void MissionTournFreeMatches(TArray<MissionCliTournMatch*>* matches) {
    for (unsigned i = 0; i < matches->Count(); ++i) delete (*matches)[i];
    matches->Clear();
}

// Null slots are stage numbers that never arrived: if stage 3 comes first, slots 0 to 2 exist
// without a stage.
void MissionTournFreeStages(MissionTournEntry* entry) {
    for (unsigned i = 0; i < entry->stages.Count(); ++i) {
        MissionTournStage* stage = entry->stages[i];
        if (!stage) continue;
        MissionTournFreeMatches(&stage->matches);
        delete stage;
    }
    entry->stages.Clear();
}

// Null is accepted because MissionTournEmptyTable passes every slot, the unused ones included.
void MissionTournFreeEntry(MissionTournEntry* entry) {
    if (!entry) return;
    MissionTournFreeStages(entry);
    delete entry;
}

void MissionTournEmptyTable(MissionTournTable* table) {
    for (unsigned i = 0; i < table->byId.Count(); ++i) MissionTournFreeEntry(table->byId[i]);
    table->byId.Clear();
    table->count = 0;
}

// Null covers both an id past the end of the array and an unused slot inside it, so callers need
// no range test of their own.
MissionTournEntry* MissionTournFind(const MissionTournTable& table, uint32_t id) {
    return id < table.byId.Count() ? table.byId[id] : nullptr;
}

const MissionTournTable* MissionTournCurrent() {
    const MissionCliTournState* state = MissionTournGetState();
    return state ? &state->tables[state->current] : nullptr;
}

// The first note of tournament id, its index in *index (may be null); null when none.
MissionTournNote* MissionTournFindNote(const MissionCliTournState* state, uint32_t id, unsigned* index) {
    for (unsigned i = 0; i < state->notes.Count(); ++i) {
        if (state->notes[i]->id != id) continue;
        if (index) *index = i;
        return state->notes[i];
    }
    return nullptr;
}

// Frees the first note of id whose value matches (any with value 0); false when none did.
bool MissionTournRemoveNote(MissionCliTournState* state, uint32_t id, uint32_t value) {
    for (unsigned i = 0; i < state->notes.Count(); ++i) {
        MissionTournNote* note = state->notes[i];
        // With notes 5/10 and 5/20 (id/value), a removal of 5 with value 20 passes over the first
        // and frees the second, while value 0 frees the first.
        if (note->id != id || (value && note->value != value)) continue;
        delete note;
        // Why: the notes' order decides which is first, so the later ones move down rather than fill the
        // hole.
        for (unsigned j = i + 1; j < state->notes.Count(); ++j) state->notes[j - 1] = state->notes[j];
        // After the move the last pointer stands in the list twice, so the count must drop by one
        // or that note would be deleted twice later. With a single note the move does nothing and
        // the list becomes empty.
        state->notes.Trim(state->notes.Count() - 1);
        return true;
    }
    return false;
}

void MissionTournFreeNotes(MissionCliTournState* state) {
    for (unsigned i = 0; i < state->notes.Count(); ++i) delete state->notes[i];
    state->notes.Clear();
}

// The record travels as an integer. MissionTournUpdateReminder and MissionCliRecvTournStage pass a
// local of theirs, which is gone once they return.
void MissionTournBroadcast(unsigned uiMsg, const void* record) {
    FrameBroadcastMsg(uiMsg, (uintptr_t)record, nullptr);
}

// The table changed: the windows hear of it unless a batch hides the change from them.
void MissionTournTableChanged(const MissionCliTournState* state) {
    // A change inside a batch concerns the table the getters do not read yet.
    // MissionCliRecvTournBatchEnd sends the message for the whole batch.
    if (!MissionTournIsBatching(state)) MissionTournBroadcast(UI_MSG_TOURN_TABLE, nullptr);
}

// The building table's tournament id for a handler that needs one; null, with an Error line naming the
// handler, when it is not there.
MissionTournEntry* MissionTournRequire(const char* handler, MissionCliTournState* state, uint32_t id) {
    // Outside a batch the building table is the current one, so the same lookup serves single
    // changes and batched ones.
    MissionTournEntry* entry = MissionTournFind(state->tables[state->building], id);
    if (!entry) LogMsg(LOG_ERROR, "%s: tournament %u is not in the schedule; dropped", handler, id);
    return entry;
}

// ---- Reminder

// The current mission's type, or false without a current mission (its constant data would assert).
bool MissionTournMissionType(uint32_t* type) {
    // A mission number of MISSIONS or above stands for no current mission. The test must come
    // before the type is asked for.
    if (MissionCliGetMission() >= MISSIONS) return false;
    *type = MissionCliGetMissionType();
    return true;
}

// Shifts the mask right by kind and looks at the lowest bit. Kind 4 leaves 0x1fd, which is odd, so
// it reminds; kind 5 leaves 0xfe, which is even, so it does not. A shift by 32 or more is
// undefined for a 32-bit value, hence the bound first.
bool MissionTournNoteKindReminds(uint32_t kind) {
    // Why: the kind is the server's byte; only the bits of the mask's width may be tested.
    return kind < 32 && (TOURN_REMINDER_NOTE_KINDS >> kind & 1);
}

// The reminder's text and kind for a tournament and its note; the record must be in state 1, 2 or 3.
const wchar* MissionTournReminderText(const MissionCliTournRecord& r, const MissionTournNote& note,
                                      uint32_t* kind) {
    const wchar* name = TextGet(r.nameText);
    const wchar* kindText = ConstObserveFormatScore(r.score);
    switch (r.state) {
    case 1:
        *kind = TOURN_REMINDER_KIND_NOTICE;
        return TextFormat(TOURN_TEXT_STATE1, TEXT_PARAM_SEGMENT1, name);
    // The note's kind is asked before the party: a note of kind 1 gets its own text whatever the
    // party's state. Otherwise the party's entry state decides between the entry text and the one
    // that goes with the ENTER kind.
    case 2: {
        unsigned text;
        if (note.kind == 1) {
            text = TOURN_TEXT_STATE2_KIND1;
            *kind = TOURN_REMINDER_KIND_NOTICE;
        } else if (MissionCliModPartyTestEntryState()) {
            // The text is the same for the whole party; only the kind differs. A leader whose
            // party has an entry state gets LEADER, anyone else NOTICE.
            text = TOURN_TEXT_STATE2_ENTRY;
            *kind = MissionCliModPartyHasEntryState() && MissionCliModPartyIsLeader()
                        ? TOURN_REMINDER_KIND_LEADER
                        : TOURN_REMINDER_KIND_NOTICE;
        } else {
            text = TOURN_TEXT_STATE2_ENTER;
            *kind = TOURN_REMINDER_KIND_ENTER;
        }
        // The three texts of state 2 share one argument list. The note's name goes in as a literal
        // string, while the tournament's name and the formatted score are coded strings and go in
        // as segments.
        return TextFormat(text, TEXT_PARAM_NUM1, r.score.number1, TEXT_PARAM_NUM1 + 1, r.score.number2,
                          TEXT_PARAM_SEGMENT1, name, TEXT_PARAM_STR1 + 1, (const wchar*)note.name,
                          TEXT_PARAM_SEGMENT1 + 2, kindText);
    }
    default:
        // MissionTournUpdateReminder lets only states 1 to 3 through, so what arrives here is
        // state 3. A new state must be added both there and here.
        ASSERT(r.state == 3);
        *kind = TOURN_REMINDER_KIND_NOTICE;
        return TextFormat(TOURN_TEXT_STATE3, TEXT_PARAM_SEGMENT1, name, TEXT_PARAM_SEGMENT1 + 2, kindText,
                          TEXT_PARAM_NUM1, r.score.number1, TEXT_PARAM_NUM1 + 1, r.score.number2);
    }
}

// Scans the current table for the tournament with a suitable note, map rule and state that starts
// soonest, then broadcasts it. If none qualifies, a reminder shown before is withdrawn.
void MissionTournUpdateReminder(MissionCliTournState* state) {
    const MissionTournTable& table = state->tables[state->current];
    uint32_t type;
    // These exits broadcast nothing and leave the shown flag alone, so a reminder already on
    // screen stays. During a batch the notes belong to the new table, and matching them with the
    // old one would mix two schedules.
    if (MissionTournIsBatching(state) || !table.count || !MissionTournMissionType(&type) ||
        (type != TOURN_MISSION_TYPE_4 && type != TOURN_MISSION_TYPE_15))
        return;
    // Read once before the loop, so that every tournament is measured against the same moment.
    const uint32_t now = TimeGetSeconds();
    const MissionTournEntry* best = nullptr;
    const MissionTournNote* bestNote = nullptr;
    // A remaining time is at most INT32_MAX, so the first tournament that qualifies beats this
    // start value.
    uint32_t bestRemaining = UINT32_MAX;
    for (unsigned i = 0; i < table.byId.Count(); ++i) {
        const MissionTournEntry* entry = table.byId[i];
        if (!entry) continue;
        const MissionCliTournRecord& r = entry->data;
        // A tournament without a note does not concern the player. With several notes the first
        // one decides, and its kind and name are the ones used below.
        const MissionTournNote* note = MissionTournFindNote(state, r.id, nullptr);
        if (!note) continue;
        if ((r.mapRule == TOURN_MAP_RULE_TYPE4 && type != TOURN_MISSION_TYPE_4) ||
            (r.mapRule == TOURN_MAP_RULE_TYPE15 && type != TOURN_MISSION_TYPE_15))
            continue;
        // Why: the seconds wrap at 32 bits; a deadline behind now by the signed difference has passed.
        const int32_t left = (int32_t)(r.startOffset + r.baseTime - now);
        // A start already passed counts as 0 seconds and so comes before any future one. With
        // baseTime 1000 and startOffset 100, now 1040 leaves 60, and now 1150 gives -50, which
        // becomes 0.
        const uint32_t remaining = left > 0 ? (uint32_t)left : 0;
        // Equal times do not replace the best so far, so on a tie the lower id wins: with
        // tournaments 3 and 9 both 60 seconds away, 3 is reminded of.
        if (remaining >= bestRemaining || !MissionTournNoteKindReminds(note->kind)) continue;
        // The record's state is the server's word; other values must be skipped because
        // MissionTournReminderText asserts on them.
        if (r.state < 1 || r.state > 3) continue;
        best = entry;
        bestNote = note;
        bestRemaining = remaining;
    }
    if (best) {
        // Text and kind start empty and are filled by the next line, which needs the record to
        // exist because it writes the kind through a pointer.
        MissionUiTournReminder record = {nullptr, 0, best->data.id, bestRemaining};
        record.text = MissionTournReminderText(best->data, *bestNote, &record.kind);
        state->reminderFlags |= TOURN_REMINDER_FLAG_SHOWN;
        MissionTournBroadcast(UI_MSG_TOURN_REMINDER, &record);
    } else if (state->reminderFlags & TOURN_REMINDER_FLAG_SHOWN) {
        // The all-zero record tells the windows to remove the reminder. The flag is cleared with
        // it, so the next update without a candidate sends nothing.
        const MissionUiTournReminder record = {};
        state->reminderFlags &= ~TOURN_REMINDER_FLAG_SHOWN;
        MissionTournBroadcast(UI_MSG_TOURN_REMINDER, &record);
    }
}

// ---- Handlers

int MissionCliRecvTournBatchBegin(const void*, void*) {
    MissionCliTournState* state = MissionTournGetState();
    // A second begin would empty the table that is being built, so it is refused and the batch
    // under way goes on.
    if (MissionTournIsBatching(state)) {
        LogMsg(LOG_ERROR, "MissionCliRecvTournBatchBegin: a batch is under way already; dropped");
        return 1;
    }
    // Making building differ from current is what starts the batch. It must happen before the
    // emptying, or the table the windows read would be emptied.
    state->building = (state->current + 1) % TOURN_TABLES;
    MissionTournEmptyTable(&state->tables[state->building]);
    // The notes have no second list, so the old ones go now and the batch's note messages fill the
    // list anew. Until they arrive MissionCliTournGetNoteValue answers 0.
    MissionTournFreeNotes(state);
    return 1;
}

int MissionCliRecvTournBatchEnd(const void*, void*) {
    MissionCliTournState* state = MissionTournGetState();
    if (!MissionTournIsBatching(state)) {
        LogMsg(LOG_ERROR, "MissionCliRecvTournBatchEnd: no batch is under way; dropped");
        return 1;
    }
    // The old table is freed before the switch, so record and match pointers taken from the
    // getters end here.
    MissionTournEmptyTable(&state->tables[state->current]);
    // Makes current and building equal, which ends the batch. The broadcasts and the reminder must
    // come after it: windows that read the table in answer then see the new one, and the reminder
    // does nothing while a batch lasts.
    state->current = state->building;
    MissionTournBroadcast(UI_MSG_TOURN_NOTES, nullptr);
    MissionTournBroadcast(UI_MSG_TOURN_TABLE, nullptr);
    MissionTournUpdateReminder(state);
    return 1;
}

// 369 and 372: the record at index id of the building table, replacing the one there.
void MissionTournPut(MissionCliTournState* state, const void* msg, const uint32_t* cmds, unsigned cmdCount,
                     const char* handler, bool mustExist) {
    // The reader hands out the fields one after another, so the order of the Word calls below is
    // the message's field order and may not follow the struct's, where some fields stand in
    // another order.
    CMissionMsgFields f(msg, cmds, cmdCount);
    MissionCliTournRecord r;
    r.id = f.Word();
    r.mapRule = f.Word();
    r.nameText = f.Word();
    r.field4 = f.Word();
    const uint32_t field5 = f.Word();
    r.field6 = f.Word();
    r.field7 = f.Word();
    r.startOffset = f.Word();
    r.field9 = f.Word();
    r.field10 = f.Word();
    r.score.number1 = f.Word();
    r.score.kind = f.Word();
    r.score.number2 = f.Word();
    r.field14 = f.Word();
    r.field15 = f.Word();
    r.field16 = f.Word();
    r.field17 = f.Word();
    r.field18 = f.Word();
    r.field19 = f.Word();
    r.field20 = f.Word();
    r.field21 = f.Word();
    r.field22 = f.Word();
    r.state = f.Word();
    // Field 5 is turned into a fixed moment on this clock. With the clock at 1000 and field 5 at
    // 40, baseTime is 960, and a startOffset of 100 puts the start at 1060, 60 seconds from now.
    // The subtraction may wrap; the reminder's signed difference allows for that.
    r.baseTime = TimeGetSeconds() - field5;
    // Tested before the table grows, because the id becomes an array index.
    if (r.id >= TOURN_IDS) {
        LogMsg(LOG_ERROR, "%s: tournament id %u past %u; dropped", handler, r.id, TOURN_IDS - 1);
        return;
    }
    // Only a replace needs the tournament to be there. An add takes the slot whether it is empty
    // or filled.
    if (mustExist && !MissionTournRequire(handler, state, r.id)) return;
    MissionTournTable& table = state->tables[state->building];
    MissionMatchGrowTo(&table.byId, r.id);
    // A filled slot is freed with its stages and keeps its place in the count; only an empty one
    // adds to it.
    if (table.byId[r.id])
        MissionTournFreeEntry(table.byId[r.id]);
    else
        ++table.count;
    MissionTournEntry* entry = new MissionTournEntry{};
    entry->data = r;
    table.byId[r.id] = entry;
    MissionTournTableChanged(state);
    MissionTournUpdateReminder(state);
}

int MissionCliRecvTournAdd(const void* msg, void*) {
    MissionTournPut(MissionTournGetState(), msg, MISSION_SRV_TOURN_ADD_CMDS,
                    sizeof(MISSION_SRV_TOURN_ADD_CMDS) / sizeof(*MISSION_SRV_TOURN_ADD_CMDS),
                    "MissionCliRecvTournAdd", false);
    return 1;
}

int MissionCliRecvTournReplace(const void* msg, void*) {
    MissionTournPut(MissionTournGetState(), msg, MISSION_SRV_TOURN_REPLACE_CMDS,
                    sizeof(MISSION_SRV_TOURN_REPLACE_CMDS) / sizeof(*MISSION_SRV_TOURN_REPLACE_CMDS),
                    "MissionCliRecvTournReplace", true);
    return 1;
}

int MissionCliRecvTournRemove(const void* msg, void*) {
    const uint32_t id = CMissionMsgFields(msg, MISSION_SRV_TOURN_REMOVE_CMDS).Word();
    MissionCliTournState* state = MissionTournGetState();
    if (!MissionTournRequire("MissionCliRecvTournRemove", state, id)) return 1;
    // Value 0 matches any note, so the first note of the tournament goes, whatever its value.
    MissionTournRemoveNote(state, id, 0);
    MissionTournTable& table = state->tables[state->building];
    MissionTournFreeEntry(table.byId[id]);
    // The slot is nulled rather than closed up, because the later tournaments are found by their
    // index.
    table.byId[id] = nullptr;
    --table.count;
    MissionTournTableChanged(state);
    return 1;
}

int MissionCliRecvTournClearStages(const void* msg, void*) {
    const uint32_t id = CMissionMsgFields(msg, MISSION_SRV_TOURN_CLEAR_STAGES_CMDS).Word();
    MissionCliTournState* state = MissionTournGetState();
    MissionTournEntry* entry = MissionTournRequire("MissionCliRecvTournClearStages", state, id);
    if (!entry) return 1;
    // Only the stages go; the record stays in the schedule. The stages array becomes empty, so the
    // getters answer as for stages that never arrived.
    MissionTournFreeStages(entry);
    MissionTournRemoveNote(state, id, 0);
    MissionTournTableChanged(state);
    MissionTournUpdateReminder(state);
    return 1;
}

// 373 and 375's fields.
struct MissionTournNoteFields {
    uint32_t id;
    uint32_t value;
    uint32_t kind;
    const wchar* name;
};
// The fields are read in separate statements because their order is the message's, and the order
// in which call arguments are evaluated is not fixed. The name is a pointer until
// MissionTournSetNote copies it.
MissionTournNoteFields MissionTournReadNote(const void* msg, const uint32_t* cmds, unsigned count) {
    CMissionMsgFields f(msg, cmds, count);
    MissionTournNoteFields fields;
    fields.id = f.Word();
    fields.value = f.Word();
    fields.kind = f.Word();
    fields.name = f.Text();
    return fields;
}
void MissionTournSetNote(MissionTournNote* note, const MissionTournNoteFields& fields) {
    note->id = fields.id;
    note->value = fields.value;
    note->kind = fields.kind;
    // Why: the name is formatted into the reminder as a literal, which may not hold control characters.
    TextCopyLiteral(note->name, fields.name, TOURN_NAME_CHARS);
}

int MissionCliRecvTournNoteAdd(const void* msg, void*) {
    const MissionTournNoteFields fields = MissionTournReadNote(msg, MISSION_SRV_TOURN_NOTE_ADD_CMDS,
                                                               sizeof(MISSION_SRV_TOURN_NOTE_ADD_CMDS) /
                                                                   sizeof(*MISSION_SRV_TOURN_NOTE_ADD_CMDS));
    MissionCliTournState* state = MissionTournGetState();
    // Tested before the note is allocated, so a dropped note leaves nothing to free.
    if (state->notes.Count() >= TOURN_NOTES_MAX) {
        LogMsg(LOG_ERROR, "MissionCliRecvTournNoteAdd: %u notes kept already; note of tournament %u dropped",
               TOURN_NOTES_MAX, fields.id);
        return 1;
    }
    MissionTournNote* note = new MissionTournNote{};
    MissionTournSetNote(note, fields);
    // Added at the end without a search for the same id. An earlier note of that tournament stays
    // the first and remains the one the reminder and the getter use.
    state->notes.Add(note);
    MissionTournBroadcast(UI_MSG_TOURN_NOTES, nullptr);
    MissionTournUpdateReminder(state);
    return 1;
}

int MissionCliRecvTournNoteRemove(const void* msg, void*) {
    CMissionMsgFields f(msg, MISSION_SRV_TOURN_NOTE_REMOVE_CMDS);
    const uint32_t id = f.Word();
    const uint32_t value = f.Word();
    MissionCliTournState* state = MissionTournGetState();
    if (!MissionTournRemoveNote(state, id, value)) return 1;
    MissionTournBroadcast(UI_MSG_TOURN_NOTES, nullptr);
    MissionTournUpdateReminder(state);
    return 1;
}

int MissionCliRecvTournNoteUpdate(const void* msg, void*) {
    const MissionTournNoteFields fields = MissionTournReadNote(
        msg, MISSION_SRV_TOURN_NOTE_UPDATE_CMDS,
        sizeof(MISSION_SRV_TOURN_NOTE_UPDATE_CMDS) / sizeof(*MISSION_SRV_TOURN_NOTE_UPDATE_CMDS));
    MissionCliTournState* state = MissionTournGetState();
    // Only the first note of the tournament is overwritten, all of its fields at once; further
    // notes with the same id keep theirs.
    if (MissionTournNote* note = MissionTournFindNote(state, fields.id, nullptr))
        MissionTournSetNote(note, fields);
    MissionTournBroadcast(UI_MSG_TOURN_NOTES, nullptr);
    MissionTournUpdateReminder(state);
    return 1;
}

int MissionCliRecvTournMatch(const void* msg, void*) {
    CMissionMsgFields f(msg, MISSION_SRV_TOURN_MATCH_CMDS);
    MissionCliTournMatch m = {};
    m.field1 = f.Word();
    TextCopyLiteral(m.name, f.Text(), TOURN_NAME_CHARS);
    TextCopyLiteral(m.tag, f.Text(), TOURN_TAG_CHARS);
    const uint32_t field4 = f.Word();
    // The server's 16-bit "none" is widened to the 32-bit one: 0xffff becomes 0xffffffff, while
    // 0xfffe stays 65534.
    m.field4 = field4 == 0xffff ? UINT32_MAX : field4;
    m.field5 = f.Word();
    m.field6 = f.Word();
    m.field7 = f.Word();
    m.field8 = f.Word();
    m.field9 = f.Word();
    m.field10 = f.Word();
    m.field11 = f.Word();
    m.field12 = f.Word();
    m.field13 = f.Word();
    m.field14 = f.Word();
    m.field15 = f.Word();
    m.field16 = f.Word();
    m.field17 = f.Word();
    m.field18 = f.Word();
    m.field19 = f.Word();
    m.field20 = f.Word();
    MissionCliTournState* state = MissionTournGetState();
    if (state->pending.Count() >= TOURN_PENDING_MAX) {
        LogMsg(LOG_ERROR, "MissionCliRecvTournMatch: %u matches wait already; match dropped",
               TOURN_PENDING_MAX);
        return 1;
    }
    // The match waits here, owned by the pending list and with sequence 0, until the next stage
    // message takes or discards it.
    state->pending.Add(new MissionCliTournMatch(m));
    return 1;
}

int MissionCliRecvTournStage(const void* msg, void*) {
    CMissionMsgFields f(msg, MISSION_SRV_TOURN_STAGE_CMDS);
    const uint32_t id = f.Word();
    const uint32_t stageNumber = f.Word();
    const uint32_t value = f.Word();
    MissionCliTournState* state = MissionTournGetState();
    MissionTournEntry* entry = MissionTournFind(state->tables[state->building], id);
    if (!entry || stageNumber >= TOURN_STAGES) {
        if (entry)
            LogMsg(LOG_ERROR, "MissionCliRecvTournStage: stage %u past %u; its matches dropped", stageNumber,
                   TOURN_STAGES - 1);
        // The waiting matches were meant for this stage. If they stayed, the next stage message
        // would take them as its own.
        MissionTournFreeMatches(&state->pending);
        return 1;
    }
    MissionMatchGrowTo(&entry->stages, stageNumber);
    // A reference to the slot, so the new stage below is stored in the array itself. It is taken
    // after the growth, which may move the array's elements.
    MissionTournStage*& stage = entry->stages[stageNumber];
    if (!stage) stage = new MissionTournStage{};
    stage->time = TimeGetMs();
    stage->hasTime = true;
    stage->value = value;
    // A stage message replaces the whole list, so the matches of an earlier answer are freed
    // before the new ones are added.
    MissionTournFreeMatches(&stage->matches);
    for (unsigned i = 0; i < state->pending.Count(); ++i) {
        MissionCliTournMatch* match = state->pending[i];
        // Numbered from 1 in order of arrival: the match the getter returns for position 0 has
        // sequence 1.
        match->sequence = i + 1;
        stage->matches.Add(match);
    }
    // The stage owns the matches now, so the list is only emptied. MissionTournFreeMatches here
    // would delete what the stage has just received.
    state->pending.Clear();
    const MissionUiTournStage record = {id, stageNumber};
    MissionTournBroadcast(UI_MSG_TOURN_STAGE, &record);
    return 1;
}

// Reads the table the windows see, so a stage received during a batch is found only after the
// batch ends.
const MissionTournStage* MissionTournFindStage(uint32_t index, uint32_t stageNumber) {
    const MissionTournTable* table = MissionTournCurrent();
    const MissionTournEntry* entry = table ? MissionTournFind(*table, index) : nullptr;
    if (!entry || stageNumber >= entry->stages.Count()) return nullptr;
    return entry->stages[stageNumber];
}

} // namespace

const MissionRecvRow MISSION_RECV_TOURN[] = {
    {MISSION_SRV_TOURN_BATCH_BEGIN, MissionCliRecvTournBatchBegin},
    {MISSION_SRV_TOURN_BATCH_END, MissionCliRecvTournBatchEnd},
    {MISSION_SRV_TOURN_ADD, MissionCliRecvTournAdd},
    {MISSION_SRV_TOURN_REMOVE, MissionCliRecvTournRemove},
    {MISSION_SRV_TOURN_CLEAR_STAGES, MissionCliRecvTournClearStages},
    {MISSION_SRV_TOURN_REPLACE, MissionCliRecvTournReplace},
    {MISSION_SRV_TOURN_NOTE_ADD, MissionCliRecvTournNoteAdd},
    {MISSION_SRV_TOURN_NOTE_REMOVE, MissionCliRecvTournNoteRemove},
    {MISSION_SRV_TOURN_NOTE_UPDATE, MissionCliRecvTournNoteUpdate},
    {MISSION_SRV_TOURN_MATCH, MissionCliRecvTournMatch},
    {MISSION_SRV_TOURN_STAGE, MissionCliRecvTournStage},
};
// Computed next to the array because the header declares it without a size, and sizeof would not
// work on that declaration.
const unsigned MISSION_RECV_TOURN_COUNT = sizeof(MISSION_RECV_TOURN) / sizeof(*MISSION_RECV_TOURN);

// ---- Life

MissionCliTournState* MissionCliTournCreate() {
    // The braces zero the plain members, so current and building are both 0 and the state starts
    // outside a batch.
    return new MissionCliTournState{};
}

void MissionCliTournReset(MissionCliTournState* state) {
    ASSERT(state);
    for (MissionTournTable& table : state->tables) MissionTournEmptyTable(&table);
    // Equal indices also end a batch that was under way; an end message that comes later is
    // refused.
    state->current = state->building = 0;
    state->reminderFlags = 0;
    MissionTournFreeNotes(state);
    MissionTournFreeMatches(&state->pending);
}

void MissionCliTournDestroy(MissionCliTournState* state) {
    if (!state) return;
    // The arrays hold plain pointers, so deleting the state alone would leave the tournaments,
    // notes and matches allocated.
    MissionCliTournReset(state);
    delete state;
}

// ---- Getters

const MissionCliTournRecord* MissionCliTournGet(uint32_t index) {
    const MissionTournTable* table = MissionTournCurrent();
    const MissionTournEntry* entry = table ? MissionTournFind(*table, index) : nullptr;
    return entry ? &entry->data : nullptr;
}

const MissionCliTournRecord* MissionCliTournNext(uint32_t* cursor) {
    ASSERT(cursor);
    const MissionTournTable* table = MissionTournCurrent();
    if (!table) return nullptr;
    for (; *cursor < table->byId.Count(); ++*cursor) {
        if (const MissionTournEntry* entry = table->byId[*cursor]) {
            // The cursor moves past the hit before the return. With tournaments 2 and 5 and a
            // cursor of 0, the calls return 2 (cursor 3), 5 (cursor 6), then null.
            ++*cursor;
            return &entry->data;
        }
    }
    return nullptr;
}

uint32_t MissionCliTournGetCount() {
    const MissionTournTable* table = MissionTournCurrent();
    return table ? table->count : 0;
}

// A note whose value is 0 gives the same answer as no note at all.
uint32_t MissionCliTournGetNoteValue(uint32_t id) {
    const MissionCliTournState* state = MissionTournGetState();
    const MissionTournNote* note = state ? MissionTournFindNote(state, id, nullptr) : nullptr;
    return note ? note->value : 0;
}

const MissionCliTournMatch* MissionCliTournGetMatch(uint32_t index, uint32_t stage, uint32_t position) {
    const MissionTournStage* s = MissionTournFindStage(index, stage);
    return s && position < s->matches.Count() ? s->matches[position] : nullptr;
}

uint32_t MissionCliTournGetMatchCount(uint32_t index, uint32_t stage) {
    const MissionTournStage* s = MissionTournFindStage(index, stage);
    return s ? s->matches.Count() : 0;
}

uint32_t MissionCliTournGetStageValue(uint32_t index, uint32_t stage) {
    const MissionTournStage* s = MissionTournFindStage(index, stage);
    return s ? s->value : 0;
}

// ---- Requests

uint32_t MissionCliTournRequestStage(uint32_t index, uint32_t stageNumber) {
    MissionCliTournState* state = MissionTournGetState();
    if (!state) return 0;
    // Looks in the table the windows read, even during a batch, since the index comes from what
    // they show.
    MissionTournEntry* entry = MissionTournFind(state->tables[state->current], index);
    if (!entry) return 0;
    if (stageNumber >= TOURN_STAGES) {
        LogMsg(LOG_ERROR, "MissionCliTournRequestStage: stage %u past %u; nothing sent", stageNumber,
               TOURN_STAGES - 1);
        return 0;
    }
    MissionTournStage* stage = stageNumber < entry->stages.Count() ? entry->stages[stageNumber] : nullptr;
    uint32_t value = 0;
    // A stage that was never received has no time to compare with, so it is asked for with value 0
    // and without a throttle.
    if (stage && stage->hasTime) {
        const uint32_t now = TimeGetMs();
        // Why: ticks wrap at 32 bits; the unsigned difference is the time passed across the wrap too.
        const uint32_t elapsed = now - stage->time;
        if (elapsed < TOURN_STAGE_THROTTLE_MS) return elapsed;
        // After 1500 ms nothing is sent and 1500 is returned; after 2500 ms the stored value goes
        // out; after 61000 ms value 0 does. Exactly 60000 ms still sends the stored value.
        value = elapsed > TOURN_STAGE_STALE_MS ? 0 : stage->value;
        // Marks the request, so the throttle counts from the last question as well as from the
        // last answer.
        stage->time = now;
    }
    CMissionMsgRecord(MISSION_CLI_TOURN_REQUEST_CMDS)
        .Word(index)
        .Word(stageNumber)
        .Word(value)
        .Send("MissionCliTournRequestStage");
    return 0;
}

void MissionCliTournRefreshReminder() {
    if (MissionCliTournState* state = MissionTournGetState()) MissionTournUpdateReminder(state);
}
