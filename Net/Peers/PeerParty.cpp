// PeerParty.cpp: the game peer's parties: joining, invitations (160, 161) and their ends (156, 157, 158),
// leaving and removing (162, 169), the mode and the ready option (155, 175), heroes (30, 31) and henchmen
// (159, 168), each answered with the party messages every client needs to keep its copy right.
#include "Net/Peers/PeerParty.h"

#include "Net/Peers/PeerGame.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Party/Cli/PartyCliMsg.h"

#include <algorithm>
#include <cstring>

namespace {

// The u32 slot i (0 the id) of a decoded record; 0 past its end.
uint32_t Slot(const std::string& record, unsigned i) {
    // Stays 0 when the record ends before the slot: slot 1 needs 8 bytes, so a record holding just
    // its id reads as 0 there.
    uint32_t value = 0;
    if (record.size() >= 4 * (i + 1)) memcpy(&value, record.data() + 4 * i, 4);
    return value;
}

std::string Record(uint32_t id, std::initializer_list<uint32_t> words) {
    PeerCharRecord record(id);
    for (uint32_t word : words) record.Word(word);
    return record.Step(0).record;
}

} // namespace

// Each player number starts a block of 64 agents: player 1 with hero 5 gives 0x1000 + 64 + 5 =
// 0x1045. The same inputs give the same agent again, which is how a later kick finds the hero
// without a stored table.
uint32_t CPeerParties::HeroAgent(uint32_t player, uint32_t hero) {
    return (0x1000 + 64 * player + hero) & 0xFFFF;
}

// The result points into m_players, so it holds only until a player is added or erased.
CPeerParties::Player* CPeerParties::PlayerOf(const void* client) {
    for (Player& player : m_players)
        if (player.client == client) return &player;
    return nullptr;
}

CPeerParties::Player* CPeerParties::PlayerById(uint32_t id) {
    for (Player& player : m_players)
        if (player.id == id) return &player;
    return nullptr;
}

// The first match is enough because a player belongs to one party between calls: Join creates it,
// and Accept and Leave take the player out of the old one before they return. The pointer is into
// m_parties and goes stale when a party is added or forgotten.
CPeerParties::Party* CPeerParties::PartyOf(uint32_t player) {
    for (Party& party : m_parties)
        if (std::find(party.players.begin(), party.players.end(), player) != party.players.end())
            return &party;
    return nullptr;
}

CPeerParties::Party* CPeerParties::PartyById(uint32_t id) {
    for (Party& party : m_parties)
        if (party.id == id) return &party;
    return nullptr;
}

// Leadership is not stored as a flag: it is being first in the players list. Erasing the leader
// therefore makes the next player leader without further work.
bool CPeerParties::Leads(const Player& player) {
    const Party* party = PartyOf(player.id);
    return party && party->players.front() == player.id;
}

uint32_t CPeerParties::LeaderPartySize(const void* client) {
    const Player* player = PlayerOf(client);
    if (!player || !Leads(*player)) return 0;
    const Party* party = PartyOf(player->id);
    // Henchmen are left out: two players with one hero and three henchmen count as 3.
    return (uint32_t)(party->players.size() + party->heroes.size());
}

bool CPeerParties::Merge(const void* into, const void* from, std::vector<PeerPartyOut>* out) {
    const Player* leader = PlayerOf(into);
    const Player* joining = PlayerOf(from);
    // Two different players who both lead must be in different parties, so Accept gets two
    // distinct ones. No invitation between them is required here.
    if (!leader || !joining || leader == joining || !Leads(*leader) || !Leads(*joining)) return false;
    Accept(*PartyOf(leader->id), *PartyOf(joining->id), out);
    return true;
}

// Reaches the joined clients, whatever their party, because each keeps a copy of all parties and
// not just its own.
void CPeerParties::ToAll(const std::string& record, std::vector<PeerPartyOut>* out) {
    if (record.empty()) return;
    for (const Player& player : m_players) out->push_back({player.client, record});
}

void CPeerParties::ToParty(const Party& party, const std::string& record, std::vector<PeerPartyOut>* out) {
    if (record.empty()) return;
    // An id without a player is passed over, so a party list that is ahead of m_players does no
    // harm here.
    for (uint32_t id : party.players)
        if (const Player* player = PlayerById(id)) out->push_back({player->client, record});
}

// The party as a build (466, its players 459 with their ready bit, heroes 450, henchmen 447, then 467).
void CPeerParties::Build(const void* client, const Party& party, std::vector<PeerPartyOut>* out) {
    // The begin and end records bracket the members, and the party id is repeated in each record
    // between them.
    out->push_back({client, Record(PARTY_SRV_BUILD_BEGIN, {party.id})});
    for (uint32_t id : party.players) {
        const Player* player = PlayerById(id);
        // Ready travels as 2 in this record, while the answer to the ready option sends it as 1.
        out->push_back(
            {client, Record(PARTY_SRV_PLAYER_ADD, {party.id, id, player && player->ready ? 2u : 0u})});
    }
    for (const Hero& hero : party.heroes)
        out->push_back(
            {client, Record(PARTY_SRV_OWNED_ADD, {party.id, hero.owner, hero.agent, hero.hero, 0})});
    for (const Npc& npc : party.npcs)
        out->push_back({client, PeerCharRecord(PARTY_SRV_NPC_ADD)
                                    .Word(party.id)
                                    .Word(npc.agent)
                                    .Text(npc.name)
                                    .Word(0)
                                    .Word(0)
                                    .Step(0)
                                    .record});
    out->push_back({client, Record(PARTY_SRV_BUILD_END, {party.id})});
}

bool CPeerParties::Join(const void* client, uint32_t player, const std::u16string& name,
                        std::vector<PeerPartyOut>* out) {
    // Both keys must be new: a client plays one player and a player id has one client. The 16-bit
    // limit is checked before anything is sent or stored.
    if (!player || player > 0xFFFF || PlayerOf(client) || PlayerById(player)) return false;
    // The earlier parties are sent before the new one exists, and the new one then goes to
    // everybody including client. That way client gets each party exactly once.
    for (const Party& party : m_parties) Build(client, party, out);
    m_players.push_back({client, player, name, false});
    m_parties.push_back({m_nextParty++, {player}, {}, {}});
    for (const Player& each : m_players) Build(each.client, m_parties.back(), out);
    // Sent after the build, so the client already knows the party it is told is its own. The
    // second word is 1 where the player leads and 0 where Accept moves it into another's party.
    out->push_back({client, Record(PARTY_SRV_OWN, {m_parties.back().id, 1})});
    return true;
}

void CPeerParties::Drop(const void* client, std::vector<PeerPartyOut>* out) {
    Player* player = PlayerOf(client);
    if (!player) return;
    // Copied because remove_if moves players over one another, and a comparison through the
    // pointer could then read a different player's id.
    const uint32_t id = player->id;
    // The player is still in m_players here, so Leave addresses messages to its client too; the
    // erase at the end of this method takes them out again.
    Leave(*player, false, out);
    m_players.erase(
        std::remove_if(m_players.begin(), m_players.end(), [id](const Player& p) { return p.id == id; }),
        m_players.end());
    // Drops what is addressed to the closed connection, including anything for it that the caller
    // had in out before this call.
    out->erase(std::remove_if(out->begin(), out->end(),
                              [client](const PeerPartyOut& o) { return o.client == client; }),
               out->end());
}

void CPeerParties::SetHenchman(uint32_t agent, const std::u16string& name) {
    // Why cut: the name's field holds 19 characters and its terminator.
    const std::u16string kept = name.substr(0, PARTY_NAME_CHARS - 1);
    // A known agent is renamed in this list alone. Parties hold copies of the entry, so a henchman
    // already brought along keeps the name it joined with.
    for (Npc& npc : m_henchmen)
        if (npc.agent == agent) {
            npc.name = kept;
            return;
        }
    m_henchmen.push_back({agent, kept});
}

// The leader's party invites target's: 452 to the inviters, 453 to the invited; none to the own party, none
// twice, none where the other party invited this one already.
void CPeerParties::Invite(Player& leader, Player* target, std::vector<PeerPartyOut>* out) {
    // An unknown target arrives as null and ends here with nothing sent, which lets Take pass on
    // its lookups unchecked.
    Party* from = PartyOf(leader.id);
    Party* to = target ? PartyOf(target->id) : nullptr;
    if (!from || !to || from == to || !Leads(leader)) return;
    // A pair of parties has at most one open invitation, in either direction. If party 1 has
    // invited party 2, a request from 2 to invite 1 is ignored and 2 has to accept or decline
    // instead.
    for (const Invitation& invite : m_invites)
        if ((invite.from == from->id && invite.to == to->id) ||
            (invite.from == to->id && invite.to == from->id))
            return;
    m_invites.push_back({from->id, to->id});
    ToParty(*from, Record(PARTY_SRV_INVITE_SENT, {to->id}), out);
    ToParty(*to, Record(PARTY_SRV_INVITE_RECEIVED, {from->id}), out);
}

void CPeerParties::EndInvite(uint32_t from, uint32_t to, uint32_t sentEnd, uint32_t receivedEnd,
                             std::vector<PeerPartyOut>* out) {
    // The direction counts: from must be the inviter. A pair without such an invitation sends
    // nothing, so callers may try without checking first.
    auto found = std::find_if(m_invites.begin(), m_invites.end(),
                              [from, to](const Invitation& i) { return i.from == from && i.to == to; });
    if (found == m_invites.end()) return;
    m_invites.erase(found);
    // Each side is told the other's party id. Both parties must still be in m_parties for this, so
    // invitations are ended before a party is forgotten.
    if (const Party* party = PartyById(from)) ToParty(*party, Record(sentEnd, {to}), out);
    if (const Party* party = PartyById(to)) ToParty(*party, Record(receivedEnd, {from}), out);
}

// Every invitation party sent or received ends, as declined (454 to the inviters, 456 to the invited).
void CPeerParties::EndInvitesOf(uint32_t party, std::vector<PeerPartyOut>* out) {
    // A copy is walked because EndInvite erases from m_invites, which would invalidate the loop's
    // iterators.
    const std::vector<Invitation> invites = m_invites;
    for (const Invitation& invite : invites)
        if (invite.from == party || invite.to == party)
            EndInvite(invite.from, invite.to, PARTY_SRV_INVITE_SENT_END_1, PARTY_SRV_INVITE_RECEIVED_END_2,
                      out);
}

// from's players and their heroes join into (459, 450, each told 434 {into, 0}); from is left empty (464,
// 451, its henchmen 449) and forgotten.
void CPeerParties::Accept(Party& into, Party& from, std::vector<PeerPartyOut>* out) {
    // The accepted invitation is ended first with its own pair of messages; otherwise the next
    // line would report it as declined. After Merge there may be none, and this does nothing.
    // Invitations between into and third parties stay open.
    EndInvite(into.id, from.id, PARTY_SRV_INVITE_SENT_END_3, PARTY_SRV_INVITE_RECEIVED_END_0, out);
    EndInvitesOf(from.id, out);
    // Players are added at the back, so into keeps its leader. The ready state belongs to the
    // player and moves along unchanged.
    for (uint32_t id : from.players) {
        const Player* player = PlayerById(id);
        ToAll(Record(PARTY_SRV_PLAYER_ADD, {into.id, id, player && player->ready ? 2u : 0u}), out);
        into.players.push_back(id);
    }
    for (const Hero& hero : from.heroes) {
        ToAll(Record(PARTY_SRV_OWNED_ADD, {into.id, hero.owner, hero.agent, hero.hero, 0}), out);
        into.heroes.push_back(hero);
    }
    // The joining clients are pointed at into once its new members are known and before from is
    // emptied, so their own party is never the one being taken apart.
    for (uint32_t id : from.players)
        if (const Player* player = PlayerById(id))
            out->push_back({player->client, Record(PARTY_SRV_OWN, {into.id, 0})});
    for (const Hero& hero : from.heroes)
        ToAll(Record(PARTY_SRV_OWNED_REMOVE, {from.id, hero.owner, hero.agent}), out);
    for (uint32_t id : from.players) ToAll(Record(PARTY_SRV_PLAYER_REMOVE, {from.id, id}), out);
    // The henchmen do not move to into; they go with from, which frees their agents for a new
    // invitation.
    if (!from.npcs.empty()) ToAll(Record(PARTY_SRV_NPCS_CLEAR, {from.id}), out);
    // Has to come last: erasing from m_parties shifts the later entries, so neither into nor from
    // may be used after it.
    Forget(from.id);
}

// The player and its heroes leave its party (451, 464 to all; a new leader told by 458); with stays it leads
// a party of its own then, as at its join. A party left empty is forgotten, its invitations ended.
void CPeerParties::Leave(Player& player, bool stays, std::vector<PeerPartyOut>* out) {
    Party* party = PartyOf(player.id);
    if (!party) return;
    // Read before the player is removed, because afterwards the front is already the next leader.
    const bool led = party->players.front() == player.id;
    // Copied before they are erased from the party: the copy drives the removal messages and is
    // handed to the player's new party. The henchmen stay behind with the old one.
    std::vector<Hero> heroes;
    for (const Hero& hero : party->heroes)
        if (hero.owner == player.id) heroes.push_back(hero);
    for (const Hero& hero : heroes)
        ToAll(Record(PARTY_SRV_OWNED_REMOVE, {party->id, hero.owner, hero.agent}), out);
    party->heroes.erase(std::remove_if(party->heroes.begin(), party->heroes.end(),
                                       [&player](const Hero& hero) { return hero.owner == player.id; }),
                        party->heroes.end());
    RemovePlayer(*party, player.id, out);
    // From Forget on, party no longer points at this party, so nothing after this block uses it.
    if (party->players.empty()) {
        EndInvitesOf(party->id, out);
        Forget(party->id);
    } else if (led) {
        // Why: the invitations were the old leader's to answer; the new leader starts without them.
        EndInvitesOf(party->id, out);
        if (const Player* leader = PlayerById(party->players.front()))
            out->push_back({leader->client, Record(PARTY_SRV_LEADER, {1})});
    }
    // Drop stops here, as its player is about to be erased; leaving and being kicked go on to a
    // new party.
    if (!stays) return;
    // The new party gets a fresh id and the same heroes with the same agents. Growing m_parties
    // may move it, but player refers into m_players and stays valid.
    m_parties.push_back({m_nextParty++, {player.id}, heroes, {}});
    for (const Player& each : m_players) Build(each.client, m_parties.back(), out);
    out->push_back({player.client, Record(PARTY_SRV_OWN, {m_parties.back().id, 1})});
}

void CPeerParties::RemovePlayer(Party& party, uint32_t player, std::vector<PeerPartyOut>* out) {
    party.players.erase(std::remove(party.players.begin(), party.players.end(), player), party.players.end());
    ToAll(Record(PARTY_SRV_PLAYER_REMOVE, {party.id, player}), out);
}

// The parties behind the erased one move down, so pointers and references into m_parties held by
// callers must not be used afterwards.
void CPeerParties::Forget(uint32_t party) {
    m_parties.erase(
        std::remove_if(m_parties.begin(), m_parties.end(), [party](const Party& p) { return p.id == party; }),
        m_parties.end());
}

void CPeerParties::Take(const void* client, uint32_t id, const std::string& record,
                        std::vector<PeerPartyOut>* out) {
    Player* player = PlayerOf(client);
    if (!player || record.size() < 4) return;
    Party* party = PartyOf(player->id);
    if (!party) return;
    // Most requests carry one value in slot 1, whose meaning depends on the case: a flag, a
    // player, a party, an agent or a hero. It reads as 0 when the record ends after the id.
    const uint32_t value = Slot(record, 1);
    switch (id) {
    case PARTY_CLI_SET_MODE:
        // The mode is passed on to the own party and not stored, so a later build does not repeat
        // it. A value such as 7 is sent as 1.
        if (Leads(*player)) ToParty(*party, Record(PARTY_SRV_MODE, {value ? 1u : 0u}), out);
        break;
    case PARTY_CLI_PLAYER_OPTION:
        // Stored as well as sent, since later builds and merges repeat it. No leadership is
        // needed: a player sets its own option.
        player->ready = value != 0;
        ToAll(Record(PARTY_SRV_PLAYER_OPTION, {party->id, player->id, player->ready ? 1u : 0u}), out);
        break;
    case PARTY_CLI_INVITE_PLAYER:
        Invite(*player, PlayerById(value), out);
        break;
    case PARTY_CLI_INVITE_NAME: {
        // The whole fixed-size name field has to be present, because the copy below reads all of
        // it.
        if (record.size() < 4 + 2 * PARTY_NAME_CHARS) return;
        std::u16string name(PARTY_NAME_CHARS, u'\0');
        memcpy(name.data(), record.data() + 4, 2 * PARTY_NAME_CHARS);
        // Cuts at the first zero. A field filled to its last character ends at the string's own
        // terminator, so the length is never read past the buffer.
        name.resize(std::char_traits<char16_t>::length(name.c_str()));
        Player* target = nullptr;
        // The match is exact, and the last joined of several players with the same name is taken.
        // No match leaves target null, which Invite ignores.
        for (Player& each : m_players)
            if (each.name == name) target = &each;
        Invite(*player, target, out);
        break;
    }
    case PARTY_CLI_ACCEPT_INVITE: {
        Party* into = PartyById(value);
        // The invited party's leader answers for it; value is the id of the party that sent the
        // invitation.
        if (!into || !Leads(*player)) return;
        for (const Invitation& invite : m_invites)
            if (invite.from == into->id && invite.to == party->id) {
                // Accept erases from m_invites, so the loop must be left at once. Its iterator and
                // invite are no longer valid afterwards.
                Accept(*into, *party, out);
                return;
            }
        break;
    }
    case PARTY_CLI_DECLINE_INVITE:
        // In a decline the requester's party is the invited one and value the inviter. A cancel
        // passes the two the other way round.
        if (Leads(*player))
            EndInvite(value, party->id, PARTY_SRV_INVITE_SENT_END_1, PARTY_SRV_INVITE_RECEIVED_END_2, out);
        break;
    case PARTY_CLI_CANCEL_INVITE:
        if (Leads(*player))
            EndInvite(party->id, value, PARTY_SRV_INVITE_SENT_END_1, PARTY_SRV_INVITE_RECEIVED_END_2, out);
        break;
    case PARTY_CLI_LEAVE:
        // A player alone already leads a party of its own, so there is nothing to leave.
        if (party->players.size() >= 2) Leave(*player, true, out);
        break;
    case PARTY_CLI_KICK_PLAYER: {
        Player* kicked = PlayerById(value);
        // The leader can remove neither itself nor a member of another party. The removed player
        // goes on leading a new party with its heroes.
        if (Leads(*player) && kicked && kicked != player && PartyOf(kicked->id) == party)
            Leave(*kicked, true, out);
        break;
    }
    case PARTY_CLI_INVITE_AGENT: {
        if (!Leads(*player)) return;
        const auto henchman = std::find_if(m_henchmen.begin(), m_henchmen.end(),
                                           [value](const Npc& npc) { return npc.agent == value; });
        if (henchman == m_henchmen.end()) return;
        // A henchman can be in one party at a time, so the parties of all players are searched and
        // not just this one.
        for (const Party& each : m_parties)
            for (const Npc& npc : each.npcs)
                if (npc.agent == value) return;
        party->npcs.push_back(*henchman);
        ToAll(PeerCharRecord(PARTY_SRV_NPC_ADD)
                  .Word(party->id)
                  .Word(value)
                  .Text(henchman->name)
                  .Word(0)
                  .Word(0)
                  .Step(0)
                  .record,
              out);
        break;
    }
    case PARTY_CLI_KICK_AGENT: {
        if (!Leads(*player)) return;
        const auto npc = std::find_if(party->npcs.begin(), party->npcs.end(),
                                      [value](const Npc& n) { return n.agent == value; });
        if (npc != party->npcs.end()) {
            // Henchmen are tried before heroes, so an agent number found among both removes the
            // henchman.
            party->npcs.erase(npc);
            ToAll(Record(PARTY_SRV_NPC_REMOVE, {party->id, value}), out);
            return;
        }
        const auto hero = std::find_if(party->heroes.begin(), party->heroes.end(),
                                       [value](const Hero& h) { return h.agent == value; });
        if (hero == party->heroes.end()) return;
        // Copied because the erase invalidates the iterator, and the message still needs the
        // owner. The leader may remove a hero that belongs to another member.
        const Hero gone = *hero;
        party->heroes.erase(hero);
        ToAll(Record(PARTY_SRV_OWNED_REMOVE, {party->id, gone.owner, gone.agent}), out);
        break;
    }
    case CHAR_CLI_HERO_ADD: {
        // The agent comes from the requester's own id, so a member adds heroes for itself without
        // leading the party. Player 2 asking for hero 5 gets 0x1000 + 128 + 5 = 0x1085, and asking
        // again changes nothing.
        const uint32_t agent = HeroAgent(player->id, value);
        for (const Hero& hero : party->heroes)
            if (hero.agent == agent) return;
        party->heroes.push_back({player->id, agent, value & 0xFF});
        ToAll(Record(PARTY_SRV_OWNED_ADD, {party->id, player->id, agent, value & 0xFF, 0}), out);
        break;
    }
    case CHAR_CLI_HERO_KICK: {
        // Computed as for the add, so the hero found is the requester's own; removing another
        // member's takes the leader's agent kick.
        const uint32_t agent = HeroAgent(player->id, value);
        const auto hero = std::find_if(party->heroes.begin(), party->heroes.end(),
                                       [agent](const Hero& h) { return h.agent == agent; });
        if (hero == party->heroes.end()) return;
        party->heroes.erase(hero);
        ToAll(Record(PARTY_SRV_OWNED_REMOVE, {party->id, player->id, agent}), out);
        break;
    }
    default:
        break;
    }
}
