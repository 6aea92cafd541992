// GmPerson.cpp: the person-notification context: the list of pending notifications, the notices that find
// or create one per type and character, and the timers that dispatch them.
#include "Vq/Ui/Game/GmPerson.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Vq/Ui/Game/GmContextParts.h"

#include <memory>
#include <vector>

namespace {

// Collects notices about characters and lets each expire after a short delay. A notice is checked
// for its names, then joined to the pending entry of the same type and character or given a new
// one; the per-frame update counts every entry down, dispatches those that have run out and
// removes them. All state hangs off one context pointer, which must be created before notices or
// updates arrive, while the queries, reset and destruction also accept its absence.
struct GmPersonNotification {
    uint32_t type;
    float secondsUntilDispatch;
    std::u16string characterName, friendName, guildMemberName;
};

// Entries are held by pointer, so the address GmPersonFindOrAdd returns does not move when the
// vector grows. The dispatch count outlives a reset but not the context.
struct GmPersonContext {
    std::vector<std::unique_ptr<GmPersonNotification>> list; // in order of creation
    unsigned dispatched = 0;
};

std::unique_ptr<GmPersonContext> s_gmPerson;

// Why not an assertion: the names come from the friend and guild modules, which take them from the
// servers; a notice without one is dropped.
bool GmPersonNamesPresent(const char* caller, const wchar* name, const wchar* characterName) {
    if (name && *name && characterName && *characterName) return true;
    LogMsg(LOG_ERROR, "%s: a notice without its %s name is dropped", caller,
           characterName && *characterName ? "friend or guild member" : "character");
    return false;
}

// A match keeps its running timer: a notice 1.5 seconds after the first joins that entry and
// leaves with it at 2 seconds. The search is linear and ignores letter case.
GmPersonNotification* GmPersonFindOrAdd(uint32_t type, const wchar* characterName) {
    ASSERT(s_gmPerson);
    for (const std::unique_ptr<GmPersonNotification>& n : s_gmPerson->list)
        if (n->type == type && StrCmpI(n->characterName.c_str(), characterName) == 0) return n.get();
    s_gmPerson->list.push_back(std::make_unique<GmPersonNotification>(
        GmPersonNotification{type, GM_PERSON_DISPATCH_SECONDS, characterName, {}, {}}));
    return s_gmPerson->list.back().get();
}

// What a dispatched notification shows is nothing: the notice returns before it composes a text.
void GmPersonDispatch(const GmPersonNotification& n) {
    ASSERT(n.type < GM_PERSON_NOTIFICATION_TYPES);
    ASSERT(n.secondsUntilDispatch <= 0);
    ASSERT(!n.characterName.empty());
    ++s_gmPerson->dispatched;
}

void GmPersonNote(const char* caller, uint32_t type, bool friendName, const wchar* name,
                  const wchar* characterName) {
    ASSERT(s_gmPerson);
    // Checked before the search, so a dropped notice leaves no empty entry behind.
    if (!GmPersonNamesPresent(caller, name, characterName)) return;
    // Friend and guild names have separate fields, so one entry can carry both; a second notice of
    // the same kind overwrites the name from the first.
    GmPersonNotification* n = GmPersonFindOrAdd(type, characterName);
    (friendName ? n->friendName : n->guildMemberName) = name;
}

} // namespace

void GmPersonCreate() {
    ASSERT(!s_gmPerson);
    s_gmPerson = std::make_unique<GmPersonContext>();
}

void GmPersonDestroy() {
    s_gmPerson.reset();
}

void GmPersonReset() {
    if (s_gmPerson) s_gmPerson->list.clear();
}

bool GmPersonExists() {
    return s_gmPerson != nullptr;
}

void GmPersonNoteFriendType0(const wchar* friendName, const wchar* characterName) {
    GmPersonNote(__func__, 0, true, friendName, characterName);
}

void GmPersonNoteFriendType1(const wchar* friendName, const wchar* characterName) {
    GmPersonNote(__func__, 1, true, friendName, characterName);
}

void GmPersonNoteGuildMemberType0(const wchar* guildMemberName, const wchar* characterName) {
    GmPersonNote(__func__, 0, false, guildMemberName, characterName);
}

void GmPersonNoteGuildMemberType1(const wchar* guildMemberName, const wchar* characterName) {
    GmPersonNote(__func__, 1, false, guildMemberName, characterName);
}

void GmPersonUpdate(float seconds) {
    ASSERT(s_gmPerson);
    std::vector<std::unique_ptr<GmPersonNotification>>& list = s_gmPerson->list;
    // The index moves on only past an entry that stays. Erasing entry 1 of 3 shifts entry 2 into
    // its place, and the next pass handles it there, so each entry is counted down exactly once
    // per update.
    for (size_t i = 0; i < list.size();) {
        list[i]->secondsUntilDispatch -= seconds;
        // Reaching exactly 0 counts as expired: 0.5 left and an update of 0.5 seconds dispatch the
        // entry.
        if (list[i]->secondsUntilDispatch > 0) {
            ++i;
            continue;
        }
        GmPersonDispatch(*list[i]);
        list.erase(list.begin() + (long)i);
    }
}

unsigned GmPersonCount() {
    return s_gmPerson ? (unsigned)s_gmPerson->list.size() : 0;
}

bool GmPersonGet(unsigned index, GmPersonInfo* info) {
    // On failure the caller's info is left untouched; on success it receives copies of the names,
    // which stay valid after the entry is gone.
    if (!s_gmPerson || index >= s_gmPerson->list.size()) return false;
    const GmPersonNotification& n = *s_gmPerson->list[index];
    *info = {n.type, n.secondsUntilDispatch, n.characterName, n.friendName, n.guildMemberName};
    return true;
}

unsigned GmPersonDispatched() {
    return s_gmPerson ? s_gmPerson->dispatched : 0;
}

// The game UI context's calls.
void GmPersonContextCreate() {
    GmPersonCreate();
}

void GmPersonContextDestroy() {
    GmPersonDestroy();
}

void GmPersonContextReset() {
    GmPersonReset();
}
