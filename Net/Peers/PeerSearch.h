// PeerSearch.h: the game peer's party search board: the listings its clients post (170), withdraw (171) and
// re-categorise (174), the requests between listings (172, cancelled or declined with 173, accepted by a
// request back), the party search messages (476-482) every client needs to keep its copy right, and the
// henchmen of the outpost and the heroes of each account its pages offer (113, 116). Test support only; the
// game peer calls it under its lock.
#pragma once

#include "Net/Peers/PeerParty.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A hero of an account: its id, level and two professions, and a name of its own (empty: the hero's standard
// name).
struct PeerSearchHero {
    uint32_t hero, level, primary, secondary;
    std::u16string name;
};

class CPeerSearch {
public:
    // The district every listing is posted in (instance and language as the clients' maps announce them).
    void SetDistrict(uint32_t instance, uint32_t language);
    // client (its character named name) may post; every listing on the board is sent to it (478). false when
    // the client joined already.
    bool Join(const void* client, const std::u16string& name, std::vector<PeerPartyOut>* out);
    // client's connection went: its listing leaves the board (480 to the others), its requests with it.
    void Drop(const void* client, std::vector<PeerPartyOut>* out);
    // A request of client (id and its decoded record, u32 slots; a text field at its full room): 170 to 174.
    // Anything from a client that did not join, a request the board's state does not allow (a request
    // without an own listing or to a listing that is gone, a withdrawal without a listing) or a record too
    // short is answered with nothing. With parties: a listing is posted only by a party's leader, with its
    // party's size; a request to a listing that has asked the own one accepts it: the asking party joins the
    // own (parties->Merge; 477 ends the request to both), after which Sync withdraws its listing. Without
    // parties (or when they refuse to merge) both requests stand.
    void Take(const void* client, uint32_t id, const std::string& record, std::vector<PeerPartyOut>* out,
              CPeerParties* parties = nullptr);
    // After any party change: a listing whose client no longer leads a party is withdrawn (480, 479 {0}); one
    // whose party's size changed is told to every client (481 {id, size, 0}).
    void Sync(CPeerParties& parties, std::vector<PeerPartyOut>* out);
    // An agent the outpost offers as a henchman: 113 {agent} to every client, and to each that joins later
    // (once per agent).
    void AddHenchman(uint32_t agent, std::vector<PeerPartyOut>* out);
    // A hero of the account whose character is named character (as Join names it): 116 {hero, level, primary,
    // secondary, ..., its name} to that client now when it joined, else when it does (once per hero id).
    void AddHero(const std::u16string& character, const PeerSearchHero& hero, std::vector<PeerPartyOut>* out);

private:
    struct Listing {
        const void* client;
        uint32_t searchId; // 0: not listed
        uint32_t category;
        uint32_t size; // the party's players and heroes as last told
        std::u16string description, name;
    };
    struct Request {
        uint32_t from, to; // search ids
    };
    Listing* Of(const void* client);
    Listing* ById(uint32_t searchId);
    std::string ListingRecord(const Listing& listing) const;
    void ToAll(const std::string& record, std::vector<PeerPartyOut>* out);
    void Post(Listing& listing, uint32_t category, const std::u16string& text, uint32_t target,
              std::vector<PeerPartyOut>* out, CPeerParties* parties);
    void Ask(Listing& from, uint32_t to, std::vector<PeerPartyOut>* out, CPeerParties* parties);
    void EndRequest(uint32_t from, uint32_t to, std::vector<PeerPartyOut>* out);
    void Withdraw(Listing& listing, std::vector<PeerPartyOut>* out);

    std::vector<Listing> m_clients;
    std::vector<Request> m_requests;
    std::vector<uint32_t> m_henchmen;
    std::vector<std::pair<std::u16string, PeerSearchHero>> m_heroes; // by character (cut as Join cuts it)
    uint32_t m_instance = 1, m_language = 0;
    uint32_t m_nextId = 1;
};
