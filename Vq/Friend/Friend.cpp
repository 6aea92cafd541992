// Friend.cpp: the friend table (records by id, by friend name, by character name and by user id), the
// requests that go to the account server, and the account records that keep the table in step with it.
#include "Vq/Friend/Friend.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Account record types on event 36, and the bytes each must have.
constexpr uint32_t FRIEND_REC_UPDATE = 38;
constexpr uint32_t FRIEND_REC_RENAME = 39;
constexpr uint32_t FRIEND_REC_MAP = 40;
constexpr uint32_t FRIEND_REC_STATUS = 44;
// 4 + 4 + 16 + 40 + 40 = 104: two words, the user id and two names of 20 two-byte characters. The
// handlers' fixed offsets follow these layouts, so a size and its offsets must change together.
constexpr unsigned FRIEND_REC_UPDATE_BYTES = 104; // {result, category, user id, character name, friend name}
constexpr unsigned FRIEND_REC_RENAME_BYTES = 60;  // {result, user id, new name}
constexpr unsigned FRIEND_REC_MAP_BYTES = 56;     // {friend name, map, three words}
constexpr unsigned FRIEND_REC_STATUS_BYTES = 100; // {user id, friend name, character name, status}
// Given to records that FriendAdd creates here without asking the server.
constexpr uint32_t FRIEND_STATUS_LOCAL = 1;
// Given to a record created from a server update; it stays until a status record for that friend
// replaces it.
constexpr uint32_t FRIEND_STATUS_NOTICE = 4;
// One past the last real category, so it must not be stored or used as an index. It marks a server
// category with no meaning here.
constexpr uint32_t FRIEND_CATEGORY_OTHER = FRIEND_CATEGORIES;

const uint8_t FRIEND_ZERO_ID[FRIEND_ID_BYTES] = {};

// An all-zero user id means that none is known.
bool FriendIdIsZero(const uint8_t* userId) {
    return !memcmp(userId, FRIEND_ZERO_ID, FRIEND_ID_BYTES);
}

// Owns the friend records: Add allocates them, Remove destroys them. A live record sits in the id
// array and both name tables, and in the user id table only when its user id is not zero.
// Category, names and user id must be changed through the setters, because the counts and hash
// chains depend on them.
class FriendTable {
public:
    FriendTable() {
        // Slot 0 stays empty, so no record has id 0 and GetNext can take 0 as "from the start".
        m_array.Add(nullptr);
        // The links lie inside the record itself, one for each table, which lets a record be in
        // all three at once.
        m_friendTable.Initialize(offsetof(FriendRecord, friendLink), 16);
        m_characterTable.Initialize(offsetof(FriendRecord, characterLink), 16);
        m_friendUserGuidTable.Initialize(offsetof(FriendRecord, userIdLink), 16);
    }
    ~FriendTable() {
        Clear();
        if (m_friendTable.Head()) ASSERT_TEXT("!m_friendTable.Head()");
        if (m_characterTable.Head()) ASSERT_TEXT("!m_characterTable.Head()");
        if (m_friendUserGuidTable.Head()) ASSERT_TEXT("!m_friendUserGuidTable.Head()");
        for (uint32_t count : m_categoryCount)
            if (count) ASSERT_TEXT("!m_categoryCount[index]");
        // After Clear every slot but the reserved one must be on the free list. With three ids
        // ever given out, the array holds 4 entries and the free list 3.
        if (m_array.Count() != 1 + m_freeId.Count()) ASSERT_TEXT("m_array.Count() == (1 + m_freeId.Count())");
    }
    FriendTable(const FriendTable&) = delete;
    FriendTable& operator=(const FriendTable&) = delete;

    // A record with the same friend name is replaced, not updated, and no message is sent about
    // it. The old one is freed before the names are copied, so the arguments must not point into
    // it.
    FriendRecord* Add(uint32_t category, uint32_t status, const uint8_t* userId, const wchar* friendName,
                      const wchar* characterName) {
        ASSERT(category < FRIEND_CATEGORIES);
        if (FriendRecord* existing = FindByName(friendName)) Remove(existing);
        FriendRecord* record = new (MemAlloc(sizeof(FriendRecord), 0, __FILE__, __LINE__)) FriendRecord();
        record->category = category;
        record->status = status;
        memcpy(record->userId, userId ? userId : FRIEND_ZERO_ID, FRIEND_ID_BYTES);
        StrCopy(record->friendName, friendName, FRIEND_NAME_CHARS);
        // Without a character name the friend name takes its place, so the character name is empty
        // only if both are.
        StrCopy(record->characterName, characterName && *characterName ? characterName : friendName,
                FRIEND_NAME_CHARS);
        // The id freed last is used first: after removing 2 and then 5, the next records get 5 and
        // then 2. An id kept after its record was removed can therefore come to mean another
        // friend.
        if (m_freeId.Count()) {
            record->id = m_freeId[m_freeId.Count() - 1];
            m_freeId.Trim(m_freeId.Count() - 1);
            m_array[record->id] = record;
        } else {
            record->id = m_array.Add(record);
        }
        ++m_categoryCount[category];
        m_friendTable.Add(record, StrHash(record->friendName));
        m_characterTable.Add(record, StrHash(record->characterName));
        // Records without a user id stay out of this table; otherwise they would all share one key
        // and a search for zero would find an arbitrary one.
        if (!FriendIdIsZero(record->userId))
            m_friendUserGuidTable.Add(record, HashData(record->userId, FRIEND_ID_BYTES));
        return record;
    }

    // Frees the record, so pointers to it are invalid afterwards. No message is sent; callers that
    // must tell the interface use FriendRemoveAndBroadcast. The array keeps its length, which lets
    // Clear remove while it walks the ids.
    void Remove(FriendRecord* record) {
        m_freeId.Add(record->id);
        m_array[record->id] = nullptr;
        --m_categoryCount[record->category];
        m_friendTable.Unlink(record);
        m_characterTable.Unlink(record);
        m_friendUserGuidTable.Unlink(record);
        // The record was built with placement new in MemAlloc memory, so it is destroyed and freed
        // in two steps.
        record->~FriendRecord();
        MemFree(record);
    }

    void Clear() {
        for (unsigned id = 1; id < m_array.Count(); ++id)
            if (FriendRecord* record = m_array[id]) Remove(record);
        // FRIEND_STATUSES lies outside the valid range and means that no status has been set.
        m_status = FRIEND_STATUSES;
    }

    void SetCategory(FriendRecord* record, uint32_t category) {
        ASSERT(category < FRIEND_CATEGORIES);
        // Taking one off before adding one keeps the counts right even when the category does not
        // change.
        --m_categoryCount[record->category];
        record->category = category;
        ++m_categoryCount[category];
    }
    void SetFriendName(FriendRecord* record, const wchar* name) {
        if (!StrCmp(record->friendName, name, FRIEND_NAME_CHARS)) return;
        StrCopy(record->friendName, name, FRIEND_NAME_CHARS);
        // The hash comes from the name, so the record is added again under the new one; left in
        // its old chain, FindByName would miss it.
        m_friendTable.Add(record, StrHash(record->friendName));
    }
    void SetCharacterName(FriendRecord* record, const wchar* name) {
        // An empty name from the server means "not given" and leaves the known one in place.
        if (!*name || !StrCmp(record->characterName, name, FRIEND_NAME_CHARS)) return;
        StrCopy(record->characterName, name, FRIEND_NAME_CHARS);
        m_characterTable.Add(record, StrHash(record->characterName));
    }
    void SetUserId(FriendRecord* record, const uint8_t* userId) {
        // Callers test for zero first, since a zero id must never enter the user id table.
        if (FriendIdIsZero(userId)) ASSERT_TEXT("!guid.IsZero()");
        if (!memcmp(record->userId, userId, FRIEND_ID_BYTES)) return;
        memcpy(record->userId, userId, FRIEND_ID_BYTES);
        m_friendUserGuidTable.Add(record, HashData(record->userId, FRIEND_ID_BYTES));
    }

    // For ids that must be valid: one out of range, 0 or the id of a removed record fails an
    // assertion. The Find methods return null instead.
    FriendRecord* Get(uint32_t id) const {
        if (id >= m_array.Count()) ASSERT_TEXT("friendId < m_array.Count()");
        FriendRecord* data = m_array[id];
        if (!data) ASSERT_TEXT("data");
        return data;
    }
    // Returns the first record at or after *id and writes its id back. The caller must add one
    // before the next call or it gets the same record again. With 2 and 5 live, 0 gives 2, 3 gives
    // 5, and 6 gives null with *id left as it was.
    FriendRecord* GetNext(uint32_t* id) const {
        for (uint32_t at = *id ? *id : 1; at < m_array.Count(); ++at)
            if (m_array[at]) {
                *id = at;
                return m_array[at];
            }
        return nullptr;
    }
    FriendRecord* FindByName(const wchar* name) const {
        // Different names can share a hash, so each candidate is compared in full. Stored names
        // are cut to their field, and a longer name never matches.
        for (FriendRecord* r = m_friendTable.FindHash(StrHash(name)); r; r = m_friendTable.FindHashNext(r))
            if (!StrCmp(r->friendName, name)) return r;
        return nullptr;
    }
    // Character names need not be unique; this returns the first match in the chain, and
    // FriendIsIgnored walks all records for that reason.
    FriendRecord* FindByCharacterName(const wchar* name) const {
        for (FriendRecord* r = m_characterTable.FindHash(StrHash(name)); r;
             r = m_characterTable.FindHashNext(r))
            if (!StrCmp(r->characterName, name)) return r;
        return nullptr;
    }
    FriendRecord* FindByGuid(const uint8_t* userId) const {
        const uint32_t hash = HashData(userId, FRIEND_ID_BYTES);
        for (FriendRecord* r = m_friendUserGuidTable.FindHash(hash); r;
             r = m_friendUserGuidTable.FindHashNext(r))
            if (!memcmp(r->userId, userId, FRIEND_ID_BYTES)) return r;
        return nullptr;
    }
    uint32_t CategoryCount(uint32_t category) const {
        if (category >= FRIEND_CATEGORIES) ASSERT_TEXT("category < FRIEND_CATEGORIES");
        return m_categoryCount[category];
    }

    uint32_t m_status = FRIEND_STATUSES;

private:
    // Indexed by record id; a null slot is either the reserved 0 or an id waiting on the free
    // list.
    TArray<FriendRecord*> m_array;
    TArray<uint32_t> m_freeId;
    THashTable<FriendRecord> m_friendTable;
    THashTable<FriendRecord> m_characterTable;
    THashTable<FriendRecord> m_friendUserGuidTable;
    // Live records in each category, kept in step by Add, Remove and SetCategory.
    uint32_t m_categoryCount[FRIEND_CATEGORIES] = {};
};

// Why: built on first use rather than by a static initialiser, so it never depends on the order in which
// files are initialised; destroyed at exit, where it checks that everything was removed.
FriendTable& FriendTableGet() {
    static FriendTable s_friendTable;
    return s_friendTable;
}

// Replacements for the outgoing requests. Each entry is tested separately, so those left null
// still go to the real connection.
FriendGcCalls s_friendGcCalls;

void FriendSendUpdateByName(const wchar* characterName, const wchar* friendName, uint32_t category) {
    if (s_friendGcCalls.updateByName)
        return s_friendGcCalls.updateByName(characterName, friendName, category);
    GcFriendUpdateByName(characterName, friendName, category);
}
void FriendSendUpdateByGuid(const uint8_t* userId, const wchar* friendName, uint32_t category) {
    if (s_friendGcCalls.updateByGuid) return s_friendGcCalls.updateByGuid(userId, friendName, category);
    GcFriendUpdate(userId, friendName, category);
}
void FriendSendRename(const uint8_t* userId, const wchar* newName) {
    if (s_friendGcCalls.rename) return s_friendGcCalls.rename(userId, newName);
    GcFriendRename(userId, newName);
}
void FriendSendPlayerStatus(uint32_t status) {
    if (s_friendGcCalls.setPlayerStatus) return s_friendGcCalls.setPlayerStatus(status);
    GcSetPlayerStatus(status);
}

// The record passed here is a local of the caller, so a receiver must copy what it needs and not
// keep the pointer.
void FriendBroadcast(unsigned uiMsg, const void* record) {
    FrameBroadcastMsg(uiMsg, (uintptr_t)record, nullptr);
}
void FriendBroadcastAdded(const FriendRecord* record) {
    const FriendUiAdded ui = {record};
    FriendBroadcast(UI_MSG_FRIEND_ADDED, &ui);
}
// The message carries the old category and status beside the changed record, so handlers have to
// read both before they modify it.
void FriendBroadcastChanged(const FriendRecord* record, uint32_t categoryBefore, uint32_t statusBefore) {
    const FriendUiChanged ui = {record, categoryBefore, statusBefore};
    FriendBroadcast(UI_MSG_FRIEND_CHANGED, &ui);
}
void FriendRemoveAndBroadcast(FriendRecord* record) {
    // The id is copied out first because Remove frees the record. The message follows the removal,
    // so a receiver that looks the friend up no longer finds it.
    const FriendUiRemoved ui = {record->id};
    FriendTableGet().Remove(record);
    FriendBroadcast(UI_MSG_FRIEND_REMOVED, &ui);
}

// A name field of an account record: at most its 20 characters, the last always the terminator.
// Why: the record comes from the server; a name that fills its field must not run into the next one.
void FriendTakeName(wchar (&name)[FRIEND_NAME_CHARS], const uint8_t* field) {
    memcpy(name, field, sizeof(name));
    name[FRIEND_NAME_CHARS - 1] = 0;
}

uint32_t FriendWord(const uint8_t* data, unsigned offset) {
    uint32_t value;
    // Copied byte by byte, since nothing guarantees that the record body is aligned for a 32-bit
    // read.
    memcpy(&value, data + offset, 4);
    return value;
}

// Applies the server's answer to a request or a change it reports. A nonzero result only shows an
// error text. Otherwise the friend name selects the record, which is then added, changed or
// removed; this is where the server-side requests of FriendAdd, FriendRemove and FriendSetCategory
// take effect in the table.
void FriendOnUpdate(const uint8_t* data) {
    const uint32_t result = FriendWord(data, 0);
    const uint32_t serverCategory = FriendWord(data, 4);
    const uint8_t* userId = data + 8;
    wchar characterName[FRIEND_NAME_CHARS], friendName[FRIEND_NAME_CHARS];
    FriendTakeName(characterName, data + 24);
    FriendTakeName(friendName, data + 64);
    if (result) {
        // Why: a coded string's literal cannot hold the control words below STRING_CHAR_FIRST; a name with
        // them would make the line invalid, so they are left out.
        wchar literal[FRIEND_NAME_CHARS];
        TextCopyLiteral(literal, friendName, FRIEND_NAME_CHARS);
        CommCliDisplayCodedText(COMM_TYPE_UNLOGGED, TextFormat(CommCliGetResultTextId(result),
                                                               TEXT_PARAM_STR1, (const wchar*)literal));
        FriendBroadcast(UI_MSG_FRIEND_FAILED, nullptr);
        return;
    }
    // The friend name is the key for everything below, so an entry without one cannot be matched
    // or stored.
    if (!friendName[0]) {
        LogMsg(LOG_ERROR, "FriendOnAccountRecord: a friend entry without a friend name; dropped");
        return;
    }
    const uint32_t category =
        serverCategory <= FRIEND_CATEGORY_IGNORED ? serverCategory : FRIEND_CATEGORY_OTHER;
    FriendTable& table = FriendTableGet();
    FriendRecord* record = table.FindByName(friendName);
    if (!record) {
        // Only a friend or an ignored player makes a new record. A removal or an unknown category
        // for a name not in the table is dropped without a message.
        if (category == FRIEND_CATEGORY_FRIEND || category == FRIEND_CATEGORY_IGNORED)
            FriendBroadcastAdded(
                table.Add(category, FRIEND_STATUS_NOTICE, userId, friendName, characterName));
        return;
    }
    table.SetCharacterName(record, characterName);
    if (!FriendIdIsZero(userId)) table.SetUserId(record, userId);
    // The record is freed here, so nothing below may run for a removal.
    if (category == FRIEND_CATEGORY_REMOVE) return FriendRemoveAndBroadcast(record);
    const uint32_t categoryBefore = record->category, statusBefore = record->status;
    // An unknown category keeps the one already stored, but the change message still goes out
    // because the name or user id may be new.
    if (category != FRIEND_CATEGORY_OTHER) table.SetCategory(record, category);
    FriendBroadcastChanged(record, categoryBefore, statusBefore);
}

void FriendOnRename(const uint8_t* data) {
    const uint32_t result = FriendWord(data, 0);
    wchar newName[FRIEND_NAME_CHARS];
    FriendTakeName(newName, data + 20);
    // An empty name is refused only on success, as only then would it be stored; a failure is
    // still reported below.
    if (!result && !newName[0]) {
        LogMsg(LOG_ERROR, "FriendOnAccountRecord: a rename to an empty name; dropped");
        return;
    }
    if (!result) {
        FriendTable& table = FriendTableGet();
        // Looked up by user id, because the friend name is the very thing that changes.
        if (FriendRecord* record = table.FindByGuid(data + 4)) {
            const uint32_t categoryBefore = record->category, statusBefore = record->status;
            table.SetFriendName(record, newName);
            FriendBroadcastChanged(record, categoryBefore, statusBefore);
        }
    }
    // Sent for success and failure alike, even when no record has this user id, so whoever asked
    // for the rename always gets an answer. On success it follows the change message.
    const FriendUiNameResult ui = {newName, result};
    FriendBroadcast(UI_MSG_FRIEND_NAME_RESULT, &ui);
}

void FriendOnMap(const uint8_t* data) {
    wchar friendName[FRIEND_NAME_CHARS];
    FriendTakeName(friendName, data);
    FriendRecord* record = FriendTableGet().FindByName(friendName);
    if (!record) return;
    const uint32_t categoryBefore = record->category, statusBefore = record->status;
    // The map word comes right after the 40-byte name; the three words behind it are not read.
    record->map = FriendWord(data, 40);
    FriendBroadcastChanged(record, categoryBefore, statusBefore);
}

void FriendOnStatus(const uint8_t* data) {
    wchar friendName[FRIEND_NAME_CHARS], characterName[FRIEND_NAME_CHARS];
    FriendTakeName(friendName, data + 16);
    FriendTakeName(characterName, data + 56);
    FriendTable& table = FriendTableGet();
    FriendRecord* record = table.FindByName(friendName);
    // A status record never creates a friend; only an update record does.
    if (!record) return;
    const uint32_t categoryBefore = record->category, statusBefore = record->status;
    const uint32_t status = FriendWord(data, 96);
    // A status outside the known range is stored as FRIEND_STATUSES, so later code never meets a
    // larger value.
    record->status = status < FRIEND_STATUSES ? status : FRIEND_STATUSES;
    table.SetCharacterName(record, characterName);
    // The user id is at the very start of this record, so the body pointer serves as the id.
    if (!FriendIdIsZero(data)) table.SetUserId(record, data);
    FriendBroadcastChanged(record, categoryBefore, statusBefore);
}

} // namespace

// ---- Life

void FriendInit() {
    // The table is emptied before the handler is registered, so no record that arrives can be
    // wiped by it.
    FriendTableGet().Clear();
    EventRegisterHandler(EVENT_POSTED, FriendOnAccountRecord, 0);
}

void FriendShutdown() {
    FriendTable& table = FriendTableGet();
    table.m_status = 0;
    FriendSendPlayerStatus(0);
    // Unregistered before the table is cleared, so a late record cannot fill it again.
    EventUnregisterHandler(EVENT_POSTED, FriendOnAccountRecord);
    table.Clear();
}

void FriendClear() {
    // Removes every record without sending a removal message for any of them.
    FriendTableGet().Clear();
}

// Picks the handler and the bytes it needs by record type. The handlers read at fixed offsets with
// no checks of their own, so the length test here is their only guard.
void FriendOnAccountRecord(const EventHdr* hdr, const void* data) {
    EventPostHead head;
    const uint8_t* body;
    if (!EventPostRead(hdr, data, &head, &body)) return;
    const unsigned bytes = head.bytes;
    unsigned needed;
    void (*handler)(const uint8_t*);
    switch (head.type) {
    case FRIEND_REC_UPDATE:
        needed = FRIEND_REC_UPDATE_BYTES, handler = FriendOnUpdate;
        break;
    case FRIEND_REC_RENAME:
        needed = FRIEND_REC_RENAME_BYTES, handler = FriendOnRename;
        break;
    case FRIEND_REC_MAP:
        needed = FRIEND_REC_MAP_BYTES, handler = FriendOnMap;
        break;
    case FRIEND_REC_STATUS:
        needed = FRIEND_REC_STATUS_BYTES, handler = FriendOnStatus;
        break;
    default:
        // Other record types are passed over without a log line.
        return;
    }
    // Longer records are accepted and their extra bytes ignored; an update of 103 bytes is
    // dropped, one of 104 or more is handled.
    if (bytes < needed) {
        LogMsg(LOG_ERROR, "FriendOnAccountRecord: record %u has %u bytes, not %u; dropped", head.type, bytes,
               needed);
        return;
    }
    handler(body);
}

// ---- Requests

const FriendRecord* FriendAdd(const wchar* characterName, const wchar* friendName, uint32_t category) {
    if (!characterName || !*characterName) ASSERT_TEXT("characterName && *characterName");
    if (!friendName || !*friendName) ASSERT_TEXT("friendName && *friendName");
    if (category >= FRIEND_CATEGORIES) ASSERT_TEXT("category < FRIEND_CATEGORIES");
    // Friends and ignored players are kept by the server: the request is sent, null is returned,
    // and the record appears only when FriendOnUpdate receives the answer. The categories above
    // them are added here at once.
    if (category <= FRIEND_CATEGORY_IGNORED) {
        FriendSendUpdateByName(characterName, friendName, category);
        return nullptr;
    }
    FriendTable& table = FriendTableGet();
    // The table keeps names cut to their fields, so the lookup uses the name as it would be kept.
    wchar kept[FRIEND_NAME_CHARS];
    StrCopy(kept, friendName, FRIEND_NAME_CHARS);
    // An existing record is returned as it is, even if its category or character name differs from
    // what was asked.
    if (const FriendRecord* existing = table.FindByName(kept)) return existing;
    const FriendRecord* record = table.Add(category, FRIEND_STATUS_LOCAL, nullptr, kept, characterName);
    FriendBroadcastAdded(record);
    return record;
}

void FriendRemove(uint32_t id) {
    FriendRecord* record = FriendTableGet().Get(id);
    // Local records are unknown to the server and go at once. The others stay in the table until
    // the server answers with the REMOVE category.
    if (record->category >= FRIEND_CATEGORY_LOCAL) return FriendRemoveAndBroadcast(record);
    FriendSendUpdateByGuid(record->userId, record->friendName, FRIEND_CATEGORY_REMOVE);
}

void FriendRename(uint32_t id, const wchar* newName) {
    ASSERT(newName);
    FriendRecord* record = FriendTableGet().Get(id);
    // Does nothing for local categories. For the others the table keeps the old name until
    // FriendOnRename gets a successful result.
    if (record->category == FRIEND_CATEGORY_FRIEND || record->category == FRIEND_CATEGORY_IGNORED)
        FriendSendRename(record->userId, newName);
}

void FriendSetCategory(uint32_t id, uint32_t category) {
    FriendRecord* record = FriendTableGet().Get(id);
    // Cleared at once, without waiting for the server and without a change message.
    if (category == FRIEND_CATEGORY_IGNORED) record->map = 0;
    // The server is not told the local categories apart: each one above IGNORED is sent as LOCAL.
    const uint32_t sent = category > FRIEND_CATEGORY_IGNORED ? FRIEND_CATEGORY_LOCAL : category;
    if (record->category >= FRIEND_CATEGORY_LOCAL) {
        // A local record may have no user id, so the request goes by name. It must be sent before
        // the removal, which frees the names it passes. If the server accepts the entry as a
        // friend or ignored player, FriendOnUpdate adds a new record, possibly under another id.
        FriendSendUpdateByName(record->characterName, record->friendName, sent);
        return FriendRemoveAndBroadcast(record);
    }
    FriendSendUpdateByGuid(record->userId, record->friendName, sent);
}

void FriendSetPlayerStatus(uint32_t status) {
    if (status >= FRIEND_STATUSES) ASSERT_TEXT("status < FRIEND_STATUSES");
    // Stored without waiting for an answer, so FriendGetPlayerStatus returns the new status at
    // once.
    FriendTableGet().m_status = status;
    FriendSendPlayerStatus(status);
}

// ---- Queries

uint32_t FriendGetPlayerStatus() {
    return FriendTableGet().m_status;
}

const FriendRecord* FriendGet(uint32_t id) {
    return FriendTableGet().Get(id);
}

const FriendRecord* FriendGetNext(uint32_t* id) {
    ASSERT(id);
    return FriendTableGet().GetNext(id);
}

const FriendRecord* FriendFindByName(const wchar* friendName) {
    ASSERT(friendName);
    // The result points into the table and is valid only until that record is removed.
    return FriendTableGet().FindByName(friendName);
}

const FriendRecord* FriendFindByCharacterName(const wchar* characterName) {
    ASSERT(characterName);
    return FriendTableGet().FindByCharacterName(characterName);
}

const FriendRecord* FriendFindByGuid(const uint8_t userId[FRIEND_ID_BYTES]) {
    ASSERT(userId);
    // An all-zero id gives null, as records without a user id are not in that table.
    return FriendTableGet().FindByGuid(userId);
}

uint32_t FriendGetCategoryCount(uint32_t category) {
    return FriendTableGet().CategoryCount(category);
}

uint32_t FriendIsIgnored(const wchar* characterName) {
    ASSERT(characterName);
    const FriendTable& table = FriendTableGet();
    // Several records may share a character name; any of them in category 2 makes the player ignored.
    for (uint32_t id = 1;; ++id) {
        // GetNext moves id to the record it found, and the loop's increment steps past it; without
        // that step the same record would come back forever.
        const FriendRecord* record = table.GetNext(&id);
        if (!record) return 0;
        if (record->category == FRIEND_CATEGORY_IGNORED && !StrCmp(record->characterName, characterName))
            return 1;
    }
}

void FriendTestSetGcCalls(const FriendGcCalls* calls) {
    // The calls are copied, so the caller's struct need not outlive this call; null brings back
    // the real requests.
    s_friendGcCalls = calls ? *calls : FriendGcCalls{};
}
