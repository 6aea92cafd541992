// PeerSearch.cpp: the game peer's party search board: listings posted, re-categorised, resized and withdrawn,
// the requests between them and their acceptance, and the outpost's henchmen, each answered with the messages
// the clients need.
#include "Net/Peers/PeerSearch.h"

#include "Net/Peers/PeerGame.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Party/Cli/PartyCliMsg.h"

#include <algorithm>
#include <cstring>

namespace {

// The description may fill all 32 characters, while the name's 20 include its terminator, so
// SearchName keeps 19.
constexpr unsigned PEER_SEARCH_TEXT_CHARS = 32, PEER_SEARCH_NAME_CHARS = 20;
constexpr uint32_t PEER_SEARCH_CATEGORIES = 5;
// The id and the category take 4 bytes each and the text 64, which puts the target at byte 72,
// slot 18.
constexpr size_t PEER_SEARCH_POST_TARGET_AT = 8 + 2 * PEER_SEARCH_TEXT_CHARS;

// Reads u32 slot i, or 0 when the record ends before it; a caller that must tell a missing slot
// from a sent 0 checks the size itself.
uint32_t SearchSlot(const std::string& record, unsigned i) {
    uint32_t value = 0;
    if (record.size() >= 4 * (i + 1)) memcpy(&value, record.data() + 4 * i, 4);
    return value;
}

std::string SearchRecord(uint32_t id, std::initializer_list<uint32_t> words) {
    PeerCharRecord record(id);
    for (uint32_t word : words) record.Word(word);
    return record.Step(0).record;
}

// 116 {hero, level, primary, secondary, two values, two bytes, appearance set, ten appearance words, name}:
// the appearance marked set only to carry a name of its own.
std::string HeroRecord(const PeerSearchHero& hero) {
    PeerCharRecord record(CHAR_SRV_HERO_INFO_FULL);
    record.Word(hero.hero)
        .Word(hero.level)
        .Word(hero.primary)
        .Word(hero.secondary)
        .Word(0)
        .Word(0)
        .Word(0)
        .Word(0);
    record.Word(hero.name.empty() ? 0 : 1);
    for (unsigned i = 0; i < 10; ++i) record.Word(0);
    return record.Text(hero.name).Step(0).record;
}

// Join and AddHero both cut names here, so a long name still compares equal between m_clients and
// m_heroes.
std::u16string SearchName(const std::u16string& name) {
    return name.substr(0, PEER_SEARCH_NAME_CHARS - 1);
}

} // namespace

// Affects only the listing records built from now on; listings already sent are not sent again.
void CPeerSearch::SetDistrict(uint32_t instance, uint32_t language) {
    m_instance = instance, m_language = language;
}

// The pointer leads into m_clients, so it must not be used after an entry is added or erased.
CPeerSearch::Listing* CPeerSearch::Of(const void* client) {
    for (Listing& listing : m_clients)
        if (listing.client == client) return &listing;
    return nullptr;
}

// 0 is refused first because each client without a listing holds searchId 0 and would match it.
CPeerSearch::Listing* CPeerSearch::ById(uint32_t searchId) {
    if (!searchId) return nullptr;
    for (Listing& listing : m_clients)
        if (listing.searchId == searchId) return &listing;
    return nullptr;
}

// 478 {id, district, language, size, second count, category, flags, description, leader, three bytes, order}.
std::string CPeerSearch::ListingRecord(const Listing& listing) const {
    PeerCharRecord record(PARTY_SRV_SEARCH_LISTING);
    // The district and language are cut to their fields' width: instance 0x12345 goes out as
    // 0x2345.
    record.Word(listing.searchId)
        .Word(m_instance & 0xFFFF)
        .Word(m_language & 0xFF)
        .Word(listing.size & 0xFF)
        .Word(0);
    record.Word(listing.category).Word(0).Text(listing.description).Text(listing.name);
    record.Word(0).Word(0).Word(0).Word(listing.searchId);
    return record.Step(0).record;
}

// Everyone who joined gets the record, including the client whose request caused it.
void CPeerSearch::ToAll(const std::string& record, std::vector<PeerPartyOut>* out) {
    if (record.empty()) return;
    for (const Listing& listing : m_clients) out->push_back({listing.client, record});
}

// Queues the board as it stands for the newcomer alone: listings, henchmen, then the heroes kept
// under its name.
bool CPeerSearch::Join(const void* client, const std::u16string& name, std::vector<PeerPartyOut>* out) {
    if (Of(client)) return false;
    for (const Listing& listing : m_clients)
        if (listing.searchId) out->push_back({client, ListingRecord(listing)});
    for (uint32_t agent : m_henchmen)
        out->push_back({client, SearchRecord(CHAR_SRV_LISTED_AGENT_ADD, {agent})});
    for (const auto& [character, hero] : m_heroes)
        if (character == SearchName(name)) out->push_back({client, HeroRecord(hero)});
    // The client starts unlisted (searchId 0) with a party size of 1, which stays in use when Post
    // is called without parties.
    m_clients.push_back({client, 0, 0, 1, u"", SearchName(name)});
    return true;
}

void CPeerSearch::Drop(const void* client, std::vector<PeerPartyOut>* out) {
    Listing* listing = Of(client);
    if (!listing) return;
    // Must run before the erase, which leaves the listing pointer invalid.
    Withdraw(*listing, out);
    m_clients.erase(std::remove_if(m_clients.begin(), m_clients.end(),
                                   [client](const Listing& each) { return each.client == client; }),
                    m_clients.end());
    // Withdraw also queued messages to the leaving client. They are removed here, along with
    // whatever out already held for it, since its connection is gone.
    out->erase(std::remove_if(out->begin(), out->end(), [client](const PeerPartyOut& o) { return o.client == client; }),
               out->end());
}

// Posts a new listing or edits the one already up. An edit keeps the search id, so requests that
// name it stay valid, and everyone gets the full listing again.
void CPeerSearch::Post(Listing& listing, uint32_t category, const std::u16string& text, uint32_t target,
                       std::vector<PeerPartyOut>* out, CPeerParties* parties) {
    if (category >= PEER_SEARCH_CATEGORIES) return;
    if (parties) {
        const uint32_t size = parties->LeaderPartySize(listing.client);
        // Size 0 means that the client does not lead a party, and nothing has been changed yet.
        if (!size) return;
        listing.size = size;
    }
    const bool added = !listing.searchId;
    if (added) listing.searchId = m_nextId++ & 0xFFFF;
    listing.category = category;
    listing.description = text;
    // The listing goes out before the message that tells the client which id is its own, so that
    // id is already known when it arrives.
    ToAll(ListingRecord(listing), out);
    if (added) out->push_back({listing.client, SearchRecord(PARTY_SRV_SEARCH_OWN, {listing.searchId})});
    // Comes last because Ask needs the own listing to have its id.
    if (target && target != listing.searchId) Ask(listing, target, out, parties);
}

// A request from a listing to another: 476 {from, to} to both clients; asked twice, nothing more. A request
// back to a listing that asked the own one accepts it: that party joins the own.
void CPeerSearch::Ask(Listing& from, uint32_t to, std::vector<PeerPartyOut>* out, CPeerParties* parties) {
    Listing* target = ById(to);
    if (!from.searchId || !target || target == &from) return;
    bool asked = false;
    // The scan goes on after finding the opposite request, since a later entry may still be the
    // exact duplicate that ends the call.
    for (const Request& request : m_requests) {
        if (request.from == from.searchId && request.to == to) return;
        asked |= request.from == to && request.to == from.searchId;
    }
    // Unless both clients lead a party, the opposite request is not accepted and this one is
    // stored beside it.
    if (asked && parties && parties->LeaderPartySize(from.client) &&
        parties->LeaderPartySize(target->client)) {
        // The request that ends is the other listing's. If 5 asked 3 and 3 now asks 5, then from
        // is 3 and to is 5: request {5, 3} ends and the party of 5 joins that of 3. The listing of
        // 5 stays up until Sync.
        EndRequest(to, from.searchId, out);
        parties->Merge(from.client, target->client, out);
        return;
    }
    m_requests.push_back({from.searchId, to});
    const std::string record = SearchRecord(PARTY_SRV_SEARCH_REQUEST_ADD, {from.searchId, to});
    out->push_back({from.client, record});
    out->push_back({target->client, record});
}

// The direction matters: {3, 5} does not end {5, 3}. A pair that is not stored sends nothing, so
// callers may try both directions.
void CPeerSearch::EndRequest(uint32_t from, uint32_t to, std::vector<PeerPartyOut>* out) {
    auto it = std::find_if(m_requests.begin(), m_requests.end(),
                           [from, to](const Request& request) { return request.from == from && request.to == to; });
    if (it == m_requests.end()) return;
    m_requests.erase(it);
    const std::string record = SearchRecord(PARTY_SRV_SEARCH_REQUEST_END, {from, to});
    for (uint32_t id : {from, to})
        if (Listing* listing = ById(id)) out->push_back({listing->client, record});
}

void CPeerSearch::Withdraw(Listing& listing, std::vector<PeerPartyOut>* out) {
    if (!listing.searchId) return;
    // Kept in a copy because the listing's id is reset below while the messages still need the old
    // one.
    const uint32_t id = listing.searchId;
    // The clients clear the request bits of a removed listing themselves (480).
    m_requests.erase(std::remove_if(m_requests.begin(), m_requests.end(),
                                    [id](const Request& request) { return request.from == id || request.to == id; }),
                     m_requests.end());
    ToAll(SearchRecord(PARTY_SRV_SEARCH_REMOVE, {id}), out);
    out->push_back({listing.client, SearchRecord(PARTY_SRV_SEARCH_OWN, {0})});
    // Only the listing ends; the client stays in m_clients, gets later broadcasts and may post
    // again under a new id.
    listing.searchId = 0;
    listing.description.clear();
}

void CPeerSearch::Take(const void* client, uint32_t id, const std::string& record,
                       std::vector<PeerPartyOut>* out, CPeerParties* parties) {
    Listing* listing = Of(client);
    if (!listing || record.size() < 4) return;
    switch (id) {
    case PARTY_CLI_SEARCH_POST: {
        // The target is the last field, so a full request has at least 72 + 4 = 76 bytes.
        if (record.size() < PEER_SEARCH_POST_TARGET_AT + 4) return;
        std::u16string text(PEER_SEARCH_TEXT_CHARS, u'\0');
        memcpy(text.data(), record.data() + 8, 2 * PEER_SEARCH_TEXT_CHARS);
        // Cuts the text at its first zero. Text that fills all 32 characters stops at the string's
        // own terminator, so the count stays within the buffer.
        text.resize(std::char_traits<char16_t>::length(text.c_str()));
        Post(*listing, SearchSlot(record, 1), text, SearchSlot(record, PEER_SEARCH_POST_TARGET_AT / 4), out,
             parties);
        break;
    }
    case PARTY_CLI_SEARCH_171:
        Withdraw(*listing, out);
        break;
    case PARTY_CLI_SEARCH_REQUEST:
        if (record.size() >= 8) Ask(*listing, SearchSlot(record, 1), out, parties);
        break;
    case PARTY_CLI_SEARCH_ANSWER: {
        // Withdraws the own request to that listing, or declines its request to the own listing.
        if (record.size() < 8 || !listing->searchId) return;
        const uint32_t other = SearchSlot(record, 1);
        // Both directions are tried because the answer names only the other listing, not who
        // asked.
        EndRequest(listing->searchId, other, out);
        EndRequest(other, listing->searchId, out);
        break;
    }
    case PARTY_CLI_SEARCH_174: {
        const uint32_t category = SearchSlot(record, 1);
        // Reading the slot before the size check is harmless, as SearchSlot gives 0 for a missing
        // one. An unchanged category is not broadcast.
        if (record.size() < 8 || !listing->searchId || category >= PEER_SEARCH_CATEGORIES || category == listing->category)
            return;
        listing->category = category;
        ToAll(SearchRecord(PARTY_SRV_SEARCH_STATE, {listing->searchId, category, 0}), out);
        break;
    }
    default: break;
    }
}

// Listings without a leader go first, so that a merged party's listing grows after the joined one is gone.
void CPeerSearch::Sync(CPeerParties& parties, std::vector<PeerPartyOut>* out) {
    for (Listing& listing : m_clients)
        if (listing.searchId && !parties.LeaderPartySize(listing.client)) Withdraw(listing, out);
    for (Listing& listing : m_clients) {
        if (!listing.searchId) continue;
        const uint32_t size = parties.LeaderPartySize(listing.client);
        // listing.size is the size last told, so calling Sync again without a party change sends
        // nothing.
        if (size != listing.size) {
            listing.size = size;
            ToAll(SearchRecord(PARTY_SRV_SEARCH_SIZE, {listing.searchId, size & 0xFF, 0}), out);
        }
    }
}

void CPeerSearch::AddHenchman(uint32_t agent, std::vector<PeerPartyOut>* out) {
    // Agent 0 and agents already offered are ignored, so Join sends each henchman once.
    if (!agent || std::find(m_henchmen.begin(), m_henchmen.end(), agent) != m_henchmen.end()) return;
    m_henchmen.push_back(agent);
    ToAll(SearchRecord(CHAR_SRV_LISTED_AGENT_ADD, {agent}), out);
}

// A hero is known by its owner and hero id: adding the same id again with another level or name
// changes nothing. An owner who has not joined gets the record from Join.
void CPeerSearch::AddHero(const std::u16string& character, const PeerSearchHero& hero,
                          std::vector<PeerPartyOut>* out) {
    const std::u16string name = SearchName(character);
    for (const auto& [owner, known] : m_heroes)
        if (owner == name && known.hero == hero.hero) return;
    m_heroes.push_back({name, hero});
    for (const Listing& listing : m_clients)
        if (listing.name == name) out->push_back({listing.client, HeroRecord(hero)});
}
