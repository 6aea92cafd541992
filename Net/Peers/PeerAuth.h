// PeerAuth.h: the account server as a test peer: takes the client's 16-byte hello, runs the server end of
// the encrypted connection and speaks the account protocol both ways from an account the test describes.
// Test support only: never linked into the client.
#pragma once

#include "Base/Os/Win32/Exe/NetAddr.h"
#include "Net/Peers/Peers.h"

#include <cstdint>
#include <string>
#include <vector>

struct PeerAuthCharacter {
    std::u16string name;
    uint8_t id[16];
    uint32_t value;
    std::vector<uint8_t> summary; // at most 64 bytes
};

// An entry of the account's friend list as the server keeps it.
struct PeerAuthFriend {
    std::u16string friendName;
    std::u16string characterName;
    uint8_t id[16];
    uint32_t category; // 1 friend, 2 ignored
};

struct PeerAuthAccount {
    uint8_t userId[16];
    uint8_t token[16];
    std::u16string loginName;
    std::u16string password;
    uint32_t territory, value17, accountType, byte17, paidRenames, value20;
    uint64_t rights, rightsEx;
    uint8_t sessionKey[16];
    std::vector<PeerAuthCharacter> characters; // sent in this order
    std::u16string currentCharacter;           // its id goes in message 17; empty: none
    std::vector<uint32_t> features;            // {u16 id, u16 count}
    std::vector<uint8_t> prefBlock;
    NetAddr gameServer; // in messages 8 and 9
    // The friend list: friend updates by name (message 26) and by id (12) and renames (27) change it and
    // are answered with message 10 and the result (message 3); an id or name the list lacks gets error 2.
    std::vector<PeerAuthFriend> friends;
};

// What the peer does beyond the ordinary replies.
enum EPeerAuthSwitch : unsigned {
    PEER_AUTH_NORMAL = 0,
    PEER_AUTH_BAD_ID = 1,   // answers a login with an id the client never registered
    PEER_AUTH_OVERSIZE = 2, // answers a login with message 4 whose text has 2,048 characters
    PEER_AUTH_CUT = 3,      // answers a login with half of message 17, then closes
    PEER_AUTH_ONE_BYTE = 4, // every encrypted byte in a write of its own
    PEER_AUTH_TEST_REPLIES =
        5, // requests other than login, selection, play and changes get no answer: the test sends it
};

// The players the peer counts in each language's districts (0 to 10) of a mission and territory.
struct PeerAuthDistrictCounts {
    uint32_t mission, territory;
    uint8_t counts[11]; // the wire carries each count in a byte
};

// One priced product of the store's catalogue: its shop item code and its price in each currency slot.
struct PeerAuthShopItem {
    uint32_t code;
    float prices[4];
};
enum EPeerAuthShop : unsigned {
    PEER_AUTH_SHOP_INIT = 0,
    PEER_AUTH_SHOP_CATALOG = 1,
    PEER_AUTH_SHOP_PROMOTION = 2,
    PEER_AUTH_SHOP_CHECKOUT = 3,
    PEER_AUTH_SHOP_END = 4,
    PEER_AUTH_SHOP_TRANSACTIONS = 5,
};

// The play request for the character-creation server: message 41 with this game word and both values and the
// last word 0 (a character's play names its mission, district or language there).
constexpr uint32_t PEER_AUTH_CREATION_GAME = 11;
// The first reply value that answers such a request: the client puts it in its game hello's first value, and
// the game peer opens a creation session by it. Why a ticket and not the hello's character id: the client
// keeps the character it last played current, so a creation hello may carry any of the account's ids.
constexpr uint32_t PEER_AUTH_CREATION_TICKET = 0xC4EA7E00;

struct PeerAuthOptions {
    uint32_t challenge;
    uint32_t helloValue;
    EPeerAuthSwitch mode;
    uint32_t loginError;  // nonzero: the login ends with it, through message 27 ...
    bool errorByMessage3; // ... or message 3
    uint32_t banMinutes, banReason;
    uint32_t playValues[3]; // reply values of message 9 (but PEER_AUTH_CREATION_TICKET first for a creation)
    // Answers to district-count queries (message 11): a key not listed counts nobody. A nonzero
    // districtError ends every such query with that error (message 3) instead.
    std::vector<PeerAuthDistrictCounts> districtCounts;
    uint32_t districtError;
    // The results of the play requests (travel, operation 15) in order: a nonzero one ends that request with
    // it (message 3, e.g. 1 cancelled, 20 retry elsewhere); 0, or a request past the list, is answered with
    // the game server (message 9).
    std::vector<uint32_t> playErrors;
    // Character renames (42, and 55 the paid one): a nonzero renameError ends each with that error (message
    // 3). Otherwise the character takes the new name (an old name the account lacks is answered 0 and
    // changes nothing; a new name it already has gets error 3), and a paid rename counts one more used (the
    // login's paid renames) while fewer were used than the account's unlock 89 (features) bought, else ends
    // with PEER_AUTH_ERROR_NO_PAID_RENAME.
    uint32_t renameError;
    // The in-game store. Shop start (4) is answered with the account's rights and unlocks (message 24: the
    // account's rights, rightsEx and features), then its result; the catalogue (39) with message 35 per item,
    // then 29 with shopCurrency; the promotion bits (53) with 38, then the result; a checkout (44) with its
    // status (28, shopCheckoutStatus), then the result; shop end (45) with its result. A nonzero
    // shopErrors[transaction] ends that transaction with the error (message 3) alone.
    std::vector<PeerAuthShopItem> shopCatalog;
    uint32_t shopCurrency;
    uint32_t shopPromotionBits;
    uint32_t shopErrors[PEER_AUTH_SHOP_TRANSACTIONS];
    // The status number a checkout's answer (28) carries before its result.
    uint32_t shopCheckoutStatus;
    // The requests, by account message id (56 the login, 7 a deletion, ...), that are taken and kept like any
    // other and get no answer at all; the connection stays up.
    std::vector<uint32_t> silentRequests;
};
constexpr uint32_t PEER_AUTH_ERROR_NO_PAID_RENAME = 232;

struct PeerAuth;
PeerAuth* PeerAuthCreate(const PeerKeyMaterial* material, const PeerAuthAccount* account,
                         const PeerAuthOptions* options);
// Serves account too (copied): logins are told apart by user id and token, and each connection speaks for
// the account whose login held on it (the first account until then). Any thread.
void PeerAuthAddAccount(PeerAuth* peer, const PeerAuthAccount* account);
// Adds character (copied) to the account whose session key is sessionKey, after its characters, so that a
// selection or play of its name holds; false, with nothing added, when no account has that key or the account
// already holds a character of that name. Any thread (the game peer calls it under its own lock).
bool PeerAuthAddCharacter(PeerAuth* peer, const uint8_t sessionKey[16], const PeerAuthCharacter* character);
void PeerAuthDestroy(PeerAuth* peer); // after its listener
// The entry that serves one accepted connection (for a listener, or the one that routes by service).
PeerEntry PeerAuthEntry(PeerAuth* peer);

// What it received, in order: the message ids, and per id the last message's fields as they came (the
// decoded form is the peer's own description: u32 fields, strings as UTF-16, blobs as bytes).
std::vector<uint32_t> PeerAuthReceived(PeerAuth* peer);
std::string PeerAuthLast(PeerAuth* peer, uint32_t id);
// The first account's friend list as it stands.
std::vector<PeerAuthFriend> PeerAuthFriends(PeerAuth* peer);
// The first account's characters as they stand (a deletion, message 7, removes one; a rename renames one).
std::vector<PeerAuthCharacter> PeerAuthCharacters(PeerAuth* peer);
unsigned PeerAuthHellos(PeerAuth* peer);   // 16-byte hellos taken
unsigned PeerAuthProofsOk(PeerAuth* peer); // name and password changes whose proof held
// Sends on the newest encrypted connection: words as the message layer's array form; or plaintext bytes
// encrypted as they stand. false when there is none.
bool PeerAuthSendArray(PeerAuth* peer, const std::vector<unsigned_ptr>& words);
bool PeerAuthSendRaw(PeerAuth* peer, const std::string& plain);
// A whisper of sender's to the character recipient: account message 12 {0, sender (cut to 19 characters),
// text (cut to 255)} on the newest connection whose login holds for an account with that character. false
// when no such connection is up. Any thread (the game peer calls it under its own lock).
bool PeerAuthDeliverWhisper(PeerAuth* peer, const std::u16string& sender, const std::u16string& recipient,
                            const std::u16string& text);
// Sends file as the account server's server file (content file 10): account message 23 in chunks of at most
// 4096 bytes of {u32 size, u32 checksum, the file stored plainly}, then the empty chunk that ends it. false
// when there is no connection.
bool PeerAuthSendServerFile(PeerAuth* peer, const std::string& file);
