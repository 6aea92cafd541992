// PeerParty.h: the game peer's parties: the players a test names, each leading a party of its own at first,
// the invitations between parties, their heroes and henchmen, and the party messages each request makes for
// every client. Test support only; the game peer calls it under its lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One message for one client: client is the caller's key of a connection, record a party or character server
// message's record at its description's full size.
struct PeerPartyOut {
    const void* client;
    std::string record;
};

class CPeerParties {
public:
    // client plays as player (its character named name) and leads a party of its own, told to every client
    // (466, 459, 467), with every party before it told to client and 434 {its party, 1} to client. false,
    // with nothing sent, when the client or the player id is taken or the id is 0 or wider than 16 bits.
    bool Join(const void* client, uint32_t player, const std::u16string& name,
              std::vector<PeerPartyOut>* out);
    // client's connection went: its player leaves its party (464, its heroes 451), its invitations end.
    void Drop(const void* client, std::vector<PeerPartyOut>* out);
    // A request of client (id and its decoded record, u32 slots): the party requests 155 to 162, 168, 169,
    // 175 and the hero requests 30 and 31. Anything from a client that did not join, a request its party's
    // state does not allow, or a record too short is answered with nothing.
    void Take(const void* client, uint32_t id, const std::string& record, std::vector<PeerPartyOut>* out);
    // An agent 159 may bring into a party as a henchman named name (replaces an earlier name).
    void SetHenchman(uint32_t agent, const std::u16string& name);
    // The size client's party is listed with on the party search board (its players and heroes) while client
    // leads it; 0 when it does not.
    uint32_t LeaderPartySize(const void* client);
    // The party led by from's client joins the one led by into's, as an accepted invitation merges them (459,
    // 450, 434 {party, 0}, 464, 451, the old party's henchmen cleared by 449 and its invitations ended).
    // false, with nothing sent, when either client does not lead a party or both are the same.
    bool Merge(const void* into, const void* from, std::vector<PeerPartyOut>* out);
    // The agent of player's hero: 0x1000 + 64 player + hero, cut to 16 bits.
    static uint32_t HeroAgent(uint32_t player, uint32_t hero);

private:
    struct Player {
        const void* client;
        uint32_t id;
        std::u16string name;
        bool ready;
    };
    struct Hero {
        uint32_t owner, agent, hero;
    };
    struct Npc {
        uint32_t agent;
        std::u16string name;
    };
    struct Party {
        uint32_t id;
        std::vector<uint32_t> players; // the leader first
        std::vector<Hero> heroes;
        std::vector<Npc> npcs;
    };
    struct Invitation {
        uint32_t from, to; // party ids
    };

    Player* PlayerOf(const void* client);
    Player* PlayerById(uint32_t id);
    Party* PartyOf(uint32_t player);
    Party* PartyById(uint32_t id);
    bool Leads(const Player& player);
    void ToAll(const std::string& record, std::vector<PeerPartyOut>* out);
    void ToParty(const Party& party, const std::string& record, std::vector<PeerPartyOut>* out);
    void Build(const void* client, const Party& party, std::vector<PeerPartyOut>* out);
    void Invite(Player& leader, Player* target, std::vector<PeerPartyOut>* out);
    void EndInvite(uint32_t from, uint32_t to, uint32_t sentEnd, uint32_t receivedEnd,
                   std::vector<PeerPartyOut>* out);
    void EndInvitesOf(uint32_t party, std::vector<PeerPartyOut>* out);
    void Accept(Party& into, Party& from, std::vector<PeerPartyOut>* out);
    void Leave(Player& player, bool stays, std::vector<PeerPartyOut>* out);
    void RemovePlayer(Party& party, uint32_t player, std::vector<PeerPartyOut>* out);
    void Forget(uint32_t party);

    std::vector<Player> m_players;
    std::vector<Party> m_parties;
    std::vector<Invitation> m_invites;
    std::vector<Npc> m_henchmen;
    uint32_t m_nextParty = 1;
};
