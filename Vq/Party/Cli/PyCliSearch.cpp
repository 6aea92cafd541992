// PyCliSearch.cpp: the party-search board of the current map: the listings and the requests between them as
// the game server reports them (476 to 482), their accessors, and the own listing's requests (170 to 174).
#include "Vq/Party/Cli/PartyCliLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

namespace {

// Holds the listings in an array indexed by search id, next to the own listing's id and two bit
// sets of the ids it has sent requests to or received them from. Handlers decode a message, update
// that state and then broadcast a UI message; they return 1 even when they drop the message.
// Accessors read the same state. The outgoing requests change none of it: a request shows up in
// the bit sets only when the server reports it, and only if the own id is already known.
PartySearch* PartySearchState() {
    PartyCliContext* context = PartyCliGetContext();
    return context ? &context->search : nullptr;
}

PartySearchEntry* PartySearchFind(const PartySearch* search, uint32_t searchId) {
    // An id beyond the array and an empty slot both give null, so callers need a single check.
    return searchId < search->listings.Count() ? search->listings[searchId] : nullptr;
}

void PartySearchPost(unsigned uiMsg, uint32_t a, uint32_t b) {
    // The record lives on this stack frame, so listeners must copy what they want to keep.
    const PartyUiWords2 record = {a, b};
    PartyCliBroadcast(uiMsg, &record);
}

void PartySearchPostId(unsigned uiMsg, uint32_t id) {
    const PartyUiWord record = {id};
    PartyCliBroadcast(uiMsg, &record);
}

// The listing a change message names; null with an Error line when there is none.
PartySearchEntry* PartySearchNeed(PartySearch* search, uint32_t searchId, const char* handler) {
    PartySearchEntry* entry = PartySearchFind(search, searchId);
    if (!entry) LogMsg(LOG_ERROR, "%s: listing %u does not exist; dropped", handler, searchId);
    return entry;
}

// The leader's gate of 170 and 171: the own party must exist; a non-leader sends nothing.
bool PartySearchLeader(const char* sender) {
    PartyCliContext* context = PartyCliGetContext();
    if (!context) return false;
    if (!context->client.m_partyClient) {
        LogMsg(LOG_ERROR, "%s: no own party; nothing sent", sender);
        return false;
    }
    // A non-leader is refused without a log line; only the missing party above is logged.
    return context->client.flags & PARTY_FLAG_LEADER;
}

} // namespace

// ---- Accessors

const PartySearchEntry* PartyCliGetSearchEntry(uint32_t searchId) {
    // The returned entry stays at the same address through later updates and is deleted by
    // PartyCliRecvSearchRemove, so do not hold it across a removal.
    const PartySearch* search = PartySearchState();
    return search ? PartySearchFind(search, searchId) : nullptr;
}

const PartySearchEntry* PartyCliSearchNext(unsigned* cursor) {
    const PartySearch* search = PartySearchState();
    if (!search) return nullptr;
    const unsigned count = search->listings.Count();
    // Start with a cursor of 0 and call until null. With slots {null, A, null, B} the calls return
    // A (cursor 2), B (cursor 4), then null.
    for (unsigned i = *cursor; i < count; ++i) {
        if (!search->listings[i]) continue;
        *cursor = i + 1;
        return search->listings[i];
    }
    // Moves the cursor past trailing empty slots and never backwards. If the array grows
    // afterwards, the next call goes on with the new slots.
    if (*cursor < count) *cursor = count;
    return nullptr;
}

uint32_t PartyCliGetSearchId() {
    const PartySearch* search = PartySearchState();
    return search ? search->ownSearchId : 0;
}

bool PartyCliSearchTestSent(uint32_t searchId) {
    const PartySearch* search = PartySearchState();
    return search && search->sent.IsSet(searchId);
}

bool PartyCliSearchTestReceived(uint32_t searchId) {
    const PartySearch* search = PartySearchState();
    return search && search->received.IsSet(searchId);
}

// ---- Messages

int PartyCliRecvSearchRequestAdd(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_SEARCH_REQUEST_ADD_CMDS);
    const uint32_t from = f.Word();
    const uint32_t to = f.Word();
    PartySearch* search = PartySearchState();
    // Both ends must be known listings; otherwise the message is dropped without a log line. A
    // request between two other parties passes this check but matches neither branch below.
    if (!search || !PartySearchFind(search, from) || !PartySearchFind(search, to)) return 1;
    // Why: own id 0 means the own party has no listing; listing 0 of another party is not its own.
    const uint32_t own = search->ownSearchId;
    if (own && from == own) {
        search->sent.SetBit(to);
        // Carries the other listing's id in both words, while the received message carries from
        // and to.
        PartySearchPost(UI_MSG_PARTY_REQUEST_SENT, to, to);
    } else if (own && to == own) {
        search->received.SetBit(from);
        PartySearchPost(UI_MSG_PARTY_REQUEST_RECEIVED, from, to);
    }
    return 1;
}

int PartyCliRecvSearchRequestEnd(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_SEARCH_REQUEST_END_CMDS);
    const uint32_t from = f.Word();
    const uint32_t to = f.Word();
    PartySearch* search = PartySearchState();
    // An end that arrives after either listing is gone is ignored here; PartyCliRecvSearchRemove
    // has by then cleared the bits of the removed id.
    if (!search || !PartySearchFind(search, from) || !PartySearchFind(search, to)) return 1;
    const uint32_t own = search->ownSearchId;
    if (own && from == own) {
        search->sent.ClearBit(to);
        PartySearchPostId(UI_MSG_PARTY_REQUEST_ENDED, to);
    } else if (own && to == own) {
        search->received.ClearBit(from);
        PartySearchPostId(UI_MSG_PARTY_REQUEST_ENDED, from);
    }
    return 1;
}

int PartyCliRecvSearchListing(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_SEARCH_LISTING_CMDS);
    // Decoded into a zeroed local first, so the table is touched only once the whole message has
    // been read. The reads must keep the order of the message fields.
    PartySearchEntry fields = {};
    fields.searchId = f.Word();
    fields.district = f.Word();
    fields.byteC = f.Word();
    fields.size = f.Word();
    fields.byteD = f.Word();
    fields.category = f.Word();
    fields.stateB = f.Word();
    StrCopy(fields.description, f.Text(), PARTY_LISTING_TEXT_CHARS);
    StrCopy(fields.leaderName, f.Text(), PARTY_LISTING_NAME_CHARS);
    for (uint32_t& byte : fields.bytes) byte = f.Word();
    fields.number = f.Word();
    PartySearch* search = PartySearchState();
    if (!search) return 1;
    const uint32_t id = fields.searchId;
    const unsigned count = search->listings.Count();
    if (id >= count) {
        // Grows the array to reach the id and nulls each new slot, since a null slot is what marks
        // a listing as absent. With 3 slots and id 5 the count becomes 6 and slots 3, 4 and 5 are
        // nulled.
        search->listings.SetCount(id + 1);
        for (unsigned i = count; i <= id; ++i) search->listings[i] = nullptr;
    }
    // This reference must be taken after SetCount, because growing an array can move its storage.
    PartySearchEntry*& slot = search->listings[id];
    // Why: an existing listing is overwritten in place, so the pointer a window holds stays valid.
    const bool added = !slot;
    if (added) slot = new PartySearchEntry;
    *slot = fields;
    // The second word tells what changed: 1 for size and byteD, 2 for stateB, 4 for category. Here
    // it is 0, since the whole listing was replaced.
    const PartyUiListing record = {slot, 0};
    PartyCliBroadcast(added ? UI_MSG_PARTY_LISTING_ADDED : UI_MSG_PARTY_LISTING_CHANGED, &record);
    return 1;
}

int PartyCliRecvSearchOwn(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_SEARCH_OWN_CMDS);
    const uint32_t id = f.Word();
    PartySearch* search = PartySearchState();
    if (!search) return 1;
    search->ownSearchId = id;
    // Both sets are relative to the own listing, so requests of the previous one must not carry
    // over. They are emptied even when the same id comes again.
    search->sent.Clear();
    search->received.Clear();
    PartySearchPostId(UI_MSG_PARTY_SEARCH_ID, id);
    return 1;
}

int PartyCliRecvSearchRemove(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_SEARCH_REMOVE_CMDS);
    const uint32_t id = f.Word();
    PartySearch* search = PartySearchState();
    if (!search) return 1;
    PartySearchEntry* entry = PartySearchNeed(search, id, "PartyCliRecvSearchRemove");
    if (!entry) return 1;
    // Clears the bits so that a later listing under the same id does not inherit them. One ended
    // message is posted even if both bits were set, and the entry still exists while it is
    // broadcast.
    if (search->sent.IsSet(id) || search->received.IsSet(id)) {
        search->sent.ClearBit(id);
        search->received.ClearBit(id);
        PartySearchPostId(UI_MSG_PARTY_REQUEST_ENDED, id);
    }
    delete entry;
    // The slot is nulled before the broadcast, so a listener that looks the id up gets null
    // instead of the deleted entry.
    search->listings[id] = nullptr;
    PartySearchPostId(UI_MSG_PARTY_LISTING_REMOVED, id);
    return 1;
}

int PartyCliRecvSearchSize(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_SEARCH_SIZE_CMDS);
    const uint32_t id = f.Word();
    const uint32_t size = f.Word();
    const uint32_t byteD = f.Word();
    PartySearch* search = PartySearchState();
    if (!search) return 1;
    PartySearchEntry* entry = PartySearchNeed(search, id, "PartyCliRecvSearchSize");
    if (!entry) return 1;
    entry->size = size;
    entry->byteD = byteD;
    // Broadcast even when the values are the same as before, unlike in PartyCliRecvSearchState.
    const PartyUiListing record = {entry, 1};
    PartyCliBroadcast(UI_MSG_PARTY_LISTING_CHANGED, &record);
    return 1;
}

int PartyCliRecvSearchState(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_SEARCH_STATE_CMDS);
    const uint32_t id = f.Word();
    const uint32_t category = f.Word();
    const uint32_t stateB = f.Word();
    PartySearch* search = PartySearchState();
    if (!search) return 1;
    PartySearchEntry* entry = PartySearchNeed(search, id, "PartyCliRecvSearchState");
    if (!entry) return 1;
    uint32_t mask = 0;
    // Collects what really changed: a new category alone gives 4, both fields give 6, and no
    // change gives 0, which skips the broadcast.
    if (entry->category != category) entry->category = category, mask |= 4;
    if (entry->stateB != stateB) entry->stateB = stateB, mask |= 2;
    if (!mask) return 1;
    const PartyUiListing record = {entry, mask};
    PartyCliBroadcast(UI_MSG_PARTY_LISTING_CHANGED, &record);
    return 1;
}

// ---- Requests

void PartyCliPostSearch(uint32_t kind, const wchar* text, uint32_t searchId) {
    if (!PartySearchLeader("PartyCliPostSearch")) return;
    // Not tested for null because PartySearchLeader has just returned true, which it does only
    // with a context.
    const PartySearch* search = PartySearchState();
    wchar cut[PARTY_SEARCH_TEXT_CHARS];
    StrCopy(cut, text ? text : u"", PARTY_SEARCH_TEXT_CHARS);
    // An id without a listing is sent as 0 instead of stopping the post, and kind is cut to its
    // low byte.
    CPartyMsgRecord(PARTY_CLI_SEARCH_POST_CMDS)
        .Word(kind & 0xFF)
        .Text(cut)
        .Word(PartySearchFind(search, searchId) ? searchId : 0)
        .Send("PartyCliPostSearch");
}

void PartyCliSendSearch171() {
    if (!PartySearchLeader("PartyCliSendSearch171")) return;
    CPartyMsgRecord(PARTY_CLI_SEARCH_171_CMDS).Send("PartyCliSendSearch171");
}

void PartyCliSearchRequest(uint32_t searchId) {
    const PartySearch* search = PartySearchState();
    // No leader check here: only the listing must exist. The sent bit is left alone until
    // PartyCliRecvSearchRequestAdd reports the request.
    if (!search || !PartySearchFind(search, searchId)) return;
    CPartyMsgRecord(PARTY_CLI_SEARCH_REQUEST_CMDS).Word(searchId).Send("PartyCliSearchRequest");
}

void PartyCliSearchAnswer(uint32_t searchId) {
    const PartySearch* search = PartySearchState();
    // Tests that the listing exists, not that a request from it is marked as received.
    if (!search || !PartySearchFind(search, searchId)) return;
    CPartyMsgRecord(PARTY_CLI_SEARCH_ANSWER_CMDS).Word(searchId).Send("PartyCliSearchAnswer");
}

void PartyCliSearchSend174(uint32_t value) {
    const PartySearch* search = PartySearchState();
    // Needs an own listing, and id 0 means there is none. Without one the call ends silently.
    if (!search || !search->ownSearchId) return;
    CPartyMsgRecord(PARTY_CLI_SEARCH_174_CMDS).Word(value & 0xFF).Send("PartyCliSearchSend174");
}
