// PeerBattle.cpp: the game peer's battle offers, their withdrawal, and its answers to joining and leaving.
#include "Net/Peers/PeerBattle.h"

#include "Base/Rtl/Log.h"
#include "Net/Peers/PeerGame.h"
#include "Vq/Party/Cli/PartyCliMsg.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps, for each client pointer, whether its party has entered and which battles it is offered,
// and turns offers, withdrawals and requests into records appended to the caller's out list. Offer
// checks the whole list before it touches any state, then stores it; Withdraw and Take work on
// what Offer stored, so a client without an offer gets a refusal or nothing. Leaving keeps the
// client's entry but clears it, and Drop removes it. There is no locking here, so calls must not
// overlap.
constexpr uint32_t PEER_BATTLE_IDS = 20, PEER_BATTLE_TYPES = 11, PEER_BATTLE_NAME_CHARS = 32;
constexpr uint32_t PEER_BATTLE_TEXT_CHARS = 64; // 164's text room
constexpr uint32_t PEER_BATTLE_REFUSED = 43, PEER_BATTLE_WAITING = 1, PEER_BATTLE_TYPE_UNANNOUNCED = 6;

// Gives 0 when the record ends before slot i, so a short record cannot be read past its end; slot
// 1 needs 8 bytes.
uint32_t BattleSlot(const std::string& record, unsigned i) {
    uint32_t value = 0;
    if (record.size() >= 4 * (i + 1)) memcpy(&value, record.data() + 4 * i, 4);
    return value;
}

std::string BattleWords(uint32_t id, std::initializer_list<uint32_t> words) {
    PeerCharRecord record(id);
    for (uint32_t word : words) record.Word(word);
    return record.Step(0).record;
}

// 437 and 435 carry the same fields in the same order, so only the id tells them apart.
std::string BattleRecord(const PeerBattleOffer& battle, uint32_t id) {
    PeerCharRecord record(id);
    record.Word(battle.battleId).Word(battle.type).Text(battle.name).Word(battle.value).Word(battle.number);
    return record.Word(battle.tournamentId).Step(0).record;
}

// An empty list passes, which lets Offer clear a client's battles. Since ids are unique and run
// from 1 to 19, a valid list has at most 19 entries.
bool BattleValid(const std::vector<PeerBattleOffer>& battles) {
    for (size_t i = 0; i < battles.size(); ++i) {
        const PeerBattleOffer& b = battles[i];
        bool twice = false;
        // Compares with the earlier entries only: for ids 3, 5, 3 the third entry finds the first
        // and the list is refused.
        for (size_t j = 0; j < i; ++j) twice = twice || battles[j].battleId == b.battleId;
        if (!b.battleId || b.battleId >= PEER_BATTLE_IDS || twice || b.type >= PEER_BATTLE_TYPES ||
            b.number > 0xFF || b.name.size() >= PEER_BATTLE_NAME_CHARS) {
            LogMsg(LOG_ERROR,
                   "CPeerBattles::Offer: battle %u (type %u, number %u) cannot go out; nothing offered",
                   b.battleId, b.type, b.number);
            return false;
        }
    }
    return true;
}

} // namespace

// The pointer goes into m_parties, so it holds only until Make adds an entry or Drop erases one.
CPeerBattles::Party* CPeerBattles::Of(const void* client) {
    for (Party& party : m_parties)
        if (party.client == client) return &party;
    return nullptr;
}

CPeerBattles::Party& CPeerBattles::Make(const void* client) {
    if (Party* party = Of(client)) return *party;
    m_parties.push_back({client, false, {}});
    return m_parties.back();
}

bool CPeerBattles::Offer(const void* client, const std::vector<PeerBattleOffer>& battles,
                         std::vector<PeerPartyOut>* out) {
    // Checked before Make, so a refused list creates no entry and leaves the earlier offer
    // standing.
    if (!BattleValid(battles)) return false;
    Party& party = Make(client);
    // Sent once per entry: after a leave has cleared the flag, the next offer sends 441 again. A
    // first offer of three battles gives 441, 436, 437, 437, 435.
    if (!party.entered) out->push_back({client, BattleWords(PARTY_SRV_ENTERED, {})});
    party.entered = true;
    party.offers = battles;
    out->push_back({client, BattleWords(PARTY_SRV_BATTLES_CLEAR, {})});
    // Why 437 before the last: the client rebuilds its lists on each announcement; one after the last does.
    for (size_t i = 0; i < battles.size(); ++i)
        out->push_back({client, BattleRecord(battles[i], i + 1 < battles.size() ? PARTY_SRV_BATTLE_SET
                                                                                : PARTY_SRV_BATTLE_ADD)});
    // 435 announces no battle of type 6.
    if (!battles.empty() && battles.back().type == PEER_BATTLE_TYPE_UNANNOUNCED)
        out->push_back({client, BattleWords(PARTY_SRV_BATTLES_CHANGED, {})});
    return true;
}

bool CPeerBattles::Withdraw(const void* client, uint32_t tournamentId, std::vector<PeerPartyOut>* out) {
    Party* party = Of(client);
    if (!party) return false;
    std::vector<PeerBattleOffer>& offers = party->offers;
    // A stable partition keeps the remaining battles in their offered order and the withdrawn ones
    // intact behind them; remove_if would leave that tail unspecified, and the loop below reads
    // its ids.
    const auto gone =
        std::stable_partition(offers.begin(), offers.end(), [tournamentId](const PeerBattleOffer& b) {
            return b.tournamentId != tournamentId;
        });
    // The party stays entered even when its last battle is withdrawn; it then just has nothing it
    // can join.
    if (gone == offers.end()) return false;
    for (auto it = gone; it != offers.end(); ++it)
        out->push_back({client, BattleWords(PARTY_SRV_BATTLE_REMOVE, {it->battleId})});
    offers.erase(gone, offers.end());
    return true;
}

void CPeerBattles::Take(const void* client, uint32_t id, const std::string& record,
                        std::vector<PeerPartyOut>* out) {
    if (id == PARTY_CLI_JOIN_BATTLE) {
        // 136 bytes: slot 0, the battle id, and 64 UTF-16 units of text. The text must be there
        // but is not read.
        if (record.size() < 8 + 2 * PEER_BATTLE_TEXT_CHARS) return;
        Party* party = Of(client);
        const uint32_t battleId = BattleSlot(record, 1);
        // Battle id 0, which BattleSlot also gives for a missing slot, never matches, because
        // Offer refuses it.
        const bool offered =
            party && party->entered &&
            std::any_of(party->offers.begin(), party->offers.end(),
                        [battleId](const PeerBattleOffer& b) { return b.battleId == battleId; });
        if (!offered) {
            out->push_back({client, BattleWords(PARTY_SRV_REQUEST_CODE, {PEER_BATTLE_REFUSED})});
            return;
        }
        // Nothing is stored for the wait, so joining again, or joining another offered battle,
        // gets the same answer.
        PeerCharRecord waiting(PARTY_SRV_ENTRY_STATE);
        out->push_back({client, waiting.Word(PEER_BATTLE_WAITING).Word(0).Text(u"").Step(0).record});
        return;
    }
    if (id == PARTY_CLI_LEAVE_ENTRY) {
        Party* party = Of(client);
        if (!party || !party->entered) {
            out->push_back({client, BattleWords(PARTY_SRV_ENTER_CODE, {PEER_BATTLE_REFUSED})});
            return;
        }
        // Both are reset together: the cleared flag makes a later join or leave refused until the
        // next Offer enters the party again.
        party->entered = false;
        party->offers.clear();
        out->push_back({client, BattleWords(PARTY_SRV_LEFT, {})});
    }
}

// Entries are found by pointer value alone, so one left behind would make a later client at the
// same address look entered. An unknown client changes nothing.
void CPeerBattles::Drop(const void* client) {
    m_parties.erase(std::remove_if(m_parties.begin(), m_parties.end(),
                                   [client](const Party& party) { return party.client == client; }),
                    m_parties.end());
}
