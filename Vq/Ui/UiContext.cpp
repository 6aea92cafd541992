// UiContext.cpp: the interface's per-player values and the district-count cache beside them.
#include "Vq/Ui/UiContext.h"
#include "Vq/Ui/UiContextLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Ui/Game/GmContext.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace DistrictCounts {

// Keeps the interface's values for the current player and a list of district counts, one record
// per mission and territory pair. A request creates the record if needed and sends a query unless
// one is outstanding or the last answer is still fresh. The answer returns as a posted event, is
// copied into its record and is announced to the frames by a broadcast, after which they can read
// the counts. Setting a different player empties the list and restarts the play clocks. Creation
// must come before the other calls, because they work on the two shared pointers.
struct QueryRecord {
    TLink<QueryRecord> link;
    uint32_t mission;
    uint32_t territory;
    // Zeros until the first answer; afterwards the old counts stay readable while a newer query is
    // outstanding.
    uint32_t districtCounts[DISTRICT_COUNT_LANGUAGES];
    uint32_t received;   // 1 once an answer arrived
    uint32_t pending;    // 1 while a query is outstanding
    uint32_t answerTime; // TimeGetMs of the answer; -1 before the first
};

TList<QueryRecord>* s_context;

} // namespace DistrictCounts

namespace {

using DistrictCounts::QueryRecord;

constexpr uint32_t UI_CONTEXT_REC_DISTRICT_COUNTS = 27;
// Compared with "less than": an answer 30999 ms old is still fresh, one 31000 ms old is not.
constexpr uint32_t UI_CONTEXT_STATUS_FRESH_MS = 31000;
constexpr uint32_t UI_CONTEXT_EXPIRE_MS = 300999;

// Record 27 as the account client posts it after the posted record's head.
struct UiContextCountsRecord {
    // Nonzero makes the handler drop the answer without touching the record.
    uint32_t result;
    uint32_t gameType;
    uint32_t mission;
    uint32_t territory;
    uint32_t total;
    uint32_t counts[DISTRICT_COUNT_LANGUAGES];
};
// Five words before the counts take 20 bytes, which leaves 44 bytes for 11 languages; changing the
// language count breaks the match with the posted layout.
static_assert(sizeof(UiContextCountsRecord) == 64, "record 27 is 64 bytes");

// Not the s_context of the DistrictCounts namespace: this one holds the player's values, the other
// the list of records, hence the full qualification wherever the list is meant.
UiContext* s_context;
FDistrictCountsQuery s_queryHook;

// Returns null when the pair was not requested or its record was removed; both values must match.
QueryRecord* UiContextFindRecord(uint32_t mission, uint32_t territory) {
    ASSERT(DistrictCounts::s_context);
    TList<QueryRecord>& list = *DistrictCounts::s_context;
    for (QueryRecord* record = list.Head(); record; record = list.Next(record))
        if (record->mission == mission && record->territory == territory) return record;
    return nullptr;
}

} // namespace

// ---- The UI context

void UiContextCreate() {
    if (s_context) ASSERT_TEXT("!s_context");
    s_context = (UiContext*)MemAlloc(sizeof(UiContext), 0, __FILE__, __LINE__);
    memset(s_context, 0, sizeof(*s_context));
    // Both clocks start at the same minute, so time since the last reminder is first counted from
    // the start of play.
    s_context->playStart = s_context->lastReminder = TimeGetMinutes();
    DistrictCountsCreate();
    GmContextCreate();
}

void UiContextDestroy() {
    // Destroying a context that does not exist is allowed, unlike the other calls here, which
    // assert.
    if (!s_context) return;
    DistrictCountsDestroy();
    GmContextDestroy();
    MemFree(s_context);
    s_context = nullptr;
}

void UiContextSetLocation(const uint32_t playerId[UI_PLAYER_ID_WORDS]) {
    if (!s_context) ASSERT_TEXT("s_context");
    // Setting the same player again must change nothing: the cached counts survive and the play
    // clocks run on.
    if (!memcmp(s_context->playerId, playerId, sizeof(s_context->playerId))) return;
    DistrictCountsClear();
    GmContextReset();
    memcpy(s_context->playerId, playerId, sizeof(s_context->playerId));
    s_context->playStart = s_context->lastReminder = TimeGetMinutes();
}

UiContext* UiContextGet() {
    if (!s_context) ASSERT_TEXT("s_context");
    return s_context;
}

// ---- District counts

void DistrictCountsCreate() {
    if (DistrictCounts::s_context) ASSERT_TEXT("!DistrictCounts::s_context");
    void* memory = MemAlloc(sizeof(TList<QueryRecord>), 0, __FILE__, __LINE__);
    // Built in place in raw memory, which is why DistrictCountsDestroy runs the destructor by hand
    // before freeing it. The offset tells the list where the link sits in a record.
    DistrictCounts::s_context = new (memory) TList<QueryRecord>(offsetof(QueryRecord, link));
    EventRegisterHandler(EVENT_POSTED, DistrictCountsOnRecord, 0);
}

void DistrictCountsDestroy() {
    // Unregistered before the list goes, so that no posted record is handled while it is being
    // taken down.
    EventUnregisterHandler(EVENT_POSTED, DistrictCountsOnRecord);
    if (!DistrictCounts::s_context) ASSERT_TEXT("DistrictCounts::s_context");
    DistrictCounts::s_context->DeleteAll();
    DistrictCounts::s_context->~TList<QueryRecord>();
    MemFree(DistrictCounts::s_context);
    DistrictCounts::s_context = nullptr;
}

void DistrictCountsClear() {
    if (!DistrictCounts::s_context) ASSERT_TEXT("DistrictCounts::s_context");
    DistrictCounts::s_context->DeleteAll();
}

void DistrictCountsExpire() {
    if (!DistrictCounts::s_context) ASSERT_TEXT("DistrictCounts::s_context");
    TList<QueryRecord>& list = *DistrictCounts::s_context;
    const uint32_t now = TimeGetMs();
    QueryRecord* next;
    for (QueryRecord* record = list.Head(); record; record = next) {
        // Fetched before the delete, since a removed record can no longer lead to its neighbour.
        next = list.Next(record);
        // Why unsigned: a record never answered holds -1 and goes with the others once the tick allows.
        if (now - record->answerTime > UI_CONTEXT_EXPIRE_MS) list.Delete(record);
    }
}

void DistrictCountsRequest(uint32_t mission, uint32_t territory) {
    // Why: the game type comes from the mission table, which has no row past the last mission.
    if (mission >= MISSIONS) {
        LogMsg(LOG_ERROR, "DistrictCountsRequest: mission %u is out of range; nothing asked", mission);
        return;
    }
    QueryRecord* record = UiContextFindRecord(mission, territory);
    if (!record) {
        // The record is made before the query goes out, because the answer handler only fills
        // records that already exist.
        record = new (MemAlloc(sizeof(QueryRecord), 0, __FILE__, __LINE__)) QueryRecord;
        record->mission = mission;
        record->territory = territory;
        memset(record->districtCounts, 0, sizeof(record->districtCounts));
        record->received = 0;
        record->pending = 0;
        record->answerTime = (uint32_t)-1;
        DistrictCounts::s_context->LinkHead(record);
    }
    // One query at a time for a pair: screens may ask repeatedly without sending more.
    if (record->pending) return;
    if (record->received && TimeGetMs() - record->answerTime < UI_CONTEXT_STATUS_FRESH_MS) return;
    const uint32_t gameType = MissionCliGetGameType(mission, 0);
    // A hook replaces the portal login as well as the query, and receives the same three values.
    if (s_queryHook) {
        s_queryHook(gameType, mission, territory);
    } else {
        if (!GcIsLoggedIn()) GcLoginPortal(nullptr, nullptr, nullptr);
        GcQueryDistrictCounts(gameType, mission, territory);
    }
    record->pending = 1;
}

// 0 means the pair has no record, 1 that a query is outstanding or the answer is younger than 31
// seconds, 2 that a new request would send a query.
uint32_t DistrictCountsGetStatus(uint32_t mission, uint32_t territory) {
    const QueryRecord* record = UiContextFindRecord(mission, territory);
    if (!record) return 0;
    if (record->pending) return 1;
    if (record->received && TimeGetMs() - record->answerTime < UI_CONTEXT_STATUS_FRESH_MS) return 1;
    return 2;
}

// Needs an existing record, so ask for the status first: 0 there means this call asserts. Age is
// not checked, and stale counts are returned as they are.
uint32_t DistrictCountsGet(uint32_t mission, uint32_t territory, uint32_t language) {
    const QueryRecord* record = UiContextFindRecord(mission, territory);
    if (!record) ASSERT_TEXT("queryRecord");
    if (language >= DISTRICT_COUNT_LANGUAGES)
        ASSERT_TEXT("language < marrsize(DistrictCounts::QueryRecord, districtCounts)");
    return record->districtCounts[language];
}

void DistrictCountsSetQueryHook(FDistrictCountsQuery hook) {
    s_queryHook = hook;
}

void DistrictCountsOnRecord(const EventHdr* hdr, const void* data) {
    EventPostHead head;
    // This check also keeps the subtraction of the head size below from wrapping around.
    if (!data || hdr->bytes < sizeof(head)) return;
    memcpy(&head, data, sizeof(head));
    if (head.type != UI_CONTEXT_REC_DISTRICT_COUNTS) return;
    UiContextCountsRecord answer;
    // Why: the head's byte count and the event's size both come with the record; trust neither alone.
    if (head.bytes < sizeof(answer) || hdr->bytes - sizeof(head) < sizeof(answer)) {
        LogMsg(LOG_ERROR, "DistrictCountsOnRecord: a district-count record of %u bytes; dropped", head.bytes);
        return;
    }
    memcpy(&answer, (const uint8_t*)data + sizeof(head), sizeof(answer));
    // The list is tested here because UiContextFindRecord asserts on a missing one.
    if (answer.result || !DistrictCounts::s_context) return;
    QueryRecord* record = UiContextFindRecord(answer.mission, answer.territory);
    // An answer may arrive after its record was cleared, for example by a change of player; it is
    // dropped without a broadcast.
    if (!record) return;
    memcpy(record->districtCounts, answer.counts, sizeof(record->districtCounts));
    record->received = 1;
    record->pending = 0;
    record->answerTime = TimeGetMs();
    UiMsgDistrictCounts msg = {answer.mission, answer.territory};
    // Sent last, so a frame that reads the counts while handling the message gets the new ones.
    FrameBroadcastMsg(UI_MSG_DISTRICT_COUNTS, (uintptr_t)&msg, nullptr);
}
