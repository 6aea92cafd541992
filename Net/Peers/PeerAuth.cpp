// PeerAuth.cpp: the account-server test peer: its channel-3 tables (the client's directions swapped), the
// replies to each request, and the switches that send what a faulty server would.
#include "Net/Peers/PeerAuth.h"

#include "Base/Os/Win32/Exe/Exe.h"
#include "Base/Rtl/Crc.h"
#include "Net/Msg/MsgLocal.h"
#include "Platform/System/PlatSystem.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

// Plays the account server for tests. Open attaches a connection, Recv takes its 16-byte hello and
// passes later bytes to PeerServer, and decoded messages reach Take, which records them, runs the
// handler named in the receive table and flushes the replies. Handlers read words at fixed
// offsets, work on the account the connection speaks for and queue answers with Send. The peer's
// mutex guards accounts, connections and counters; Open, Recv, Close and the public accessors take
// it, so handlers and helpers already run under it and must not lock again.
struct PeerAuth {
    // Borrowed: only the pointer is kept, and Open uses it for each new connection, so the caller
    // must keep it alive.
    const PeerKeyMaterial* material;
    // Told apart at login by user id and token; a connection speaks for the first until its login holds.
    std::vector<PeerAuthAccount> accounts;
    // Copied at creation, so later changes to the caller's options have no effect here.
    PeerAuthOptions options;
    std::mutex lock;
    // Message ids in order of arrival, repeats included.
    std::vector<uint32_t> received;
    // The latest decoded message of each id; a repeat replaces the earlier one.
    std::map<uint32_t, std::string> last;
    unsigned hellos = 0;
    unsigned proofsOk = 0;
    unsigned playsAnswered = 0; // play requests (travel, operation 15) answered so far
    // Target of the raw and array sends. Null once that connection closes, even if older ones
    // remain open.
    struct PeerAuthConn* newest = nullptr;
    std::vector<struct PeerAuthConn*> conns; // every connection, oldest first
};

// One accepted socket, created by Open and deleted by Close.
struct PeerAuthConn {
    PeerAuth* peer;
    NtSocket* socket;
    // Stays at 16 once the hello is complete, which makes Recv skip the hello loop from then on.
    unsigned helloBytes;
    uint8_t hello[16];
    PeerServer* server;
    // Size announced by message 33; the chunks of message 32 collect in pref until it is reached.
    uint32_t prefTotal;
    std::string pref;
    size_t account = 0;   // the index of the account it speaks for
    bool loggedIn = false; // a login of that account held on it
};

namespace {

// Shorthands for the message tables below. S(20) matches the char16_t[20] buffers of the handlers,
// terminator included, and in the tables each C is followed by the VAR whose length it gives.
constexpr uint32_t U32 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 4);
constexpr uint32_t U16 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 2);
constexpr uint32_t U8 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 1);
constexpr uint32_t VAR = MsgFieldMake(MSG_FIELD_TYPE_VAR_BLOB, 0, 0);
constexpr uint32_t B(uint32_t n) {
    return MsgFieldMake(MSG_FIELD_TYPE_BLOB, 0, n);
}
constexpr uint32_t B9(uint32_t n) {
    return MsgFieldMake(MSG_FIELD_TYPE_BLOB_B, 0, n);
}
constexpr uint32_t S(uint32_t n) {
    return MsgFieldMake(MSG_FIELD_TYPE_WSTRING, 1, n);
}
constexpr uint32_t C(uint32_t n, uint32_t shift = 0) {
    return MsgFieldMake(MSG_FIELD_TYPE_VAR_COUNT, shift, n);
}
constexpr uint32_t A(uint32_t n) {
    return MsgFieldMake(MSG_FIELD_TYPE_STRUCT, 0, n);
}

// Only the address matters: registration and PeerServerCreate must pass the same one for a
// connection to find these tables.
const int s_owner = 0;

// The reference points into a vector that PeerAuthAddAccount can reallocate, so it must not be
// kept after the lock is released.
PeerAuthAccount& Account(PeerAuthConn* served) {
    return served->peer->accounts[served->account];
}

// Null both without a newest connection and when its server has no MsgConn to give.
MsgConn* NewestConn(PeerAuth* peer) {
    return peer->newest ? PeerServerConn(peer->newest->server) : nullptr;
}

void Flush(PeerAuthConn* served);

// Under the peer's lock.
bool SendRaw(PeerAuth* peer, const std::string& plain) {
    // Writes bytes that are already in wire form, past the send descriptors, which is what lets a
    // test send a malformed message.
    MsgConn* conn = NewestConn(peer);
    if (!conn) return false;
    MsgConnWrite(conn, (unsigned)plain.size(), plain.data());
    Flush(peer->newest);
    return true;
}

// ---- Replies ----

void Flush(PeerAuthConn* served) {
    MsgConn* conn = PeerServerConn(served->server);
    if (!conn || !conn->sendBytes) return;
    if (served->peer->options.mode != PEER_AUTH_ONE_BYTE) return MsgConnFlush(conn);
    // One-byte mode encrypts the pending bytes in one go and then sends them singly, so the client
    // has to reassemble messages split at every byte.
    uint8_t cipher[MSG_SEND_BUFFER_BYTES];
    MsgRc4Crypt(&conn->sendCipher, conn->sendBytes, conn->sendBuffer, cipher);
    for (unsigned i = 0; i < conn->sendBytes; ++i) MsgSocketSend(served->socket, cipher + i, 1);
    // This path bypasses MsgConnFlush and must empty the buffer itself; otherwise the next flush
    // would encrypt and send the same bytes again.
    conn->sendBytes = 0;
}

// The first word is the message id, followed by one word per field; blocks and strings are passed
// as pointers through P. Handlers need no flush of their own, since Take flushes after each one.
void Send(PeerAuthConn* served, std::initializer_list<unsigned_ptr> words) {
    MsgConnSendArray(PeerServerConn(served->server), words.begin(), (unsigned)words.size());
}

unsigned_ptr P(const void* pointer) {
    return (unsigned_ptr)pointer;
}

// Index 0 is the message id and index 1 usually the transaction id; index 3 reads bytes 12 to 15.
// Copying avoids alignment and aliasing trouble.
uint32_t Word(const void* msg, unsigned index) {
    uint32_t value;
    memcpy(&value, (const uint8_t*)msg + 4 * index, 4);
    return value;
}

// The match is exact, including case. The pointer goes into the character vector, so adding or
// erasing a character invalidates it.
const PeerAuthCharacter* FindCharacter(const PeerAuthAccount& account, const char16_t* name) {
    for (const PeerAuthCharacter& character : account.characters)
        if (character.name == name) return &character;
    return nullptr;
}

// Shared by login and character selection, which differ only in the character id. The feature
// list's length is given in bytes: three features make 12.
void SendLoginData(PeerAuthConn* served, uint32_t transId, const uint8_t characterId[16]) {
    const PeerAuthAccount& account = Account(served);
    const uint32_t featureBytes = (uint32_t)(4 * account.features.size());
    Send(served, {17, transId, account.territory, account.value17, P(&account.rights), P(&account.rightsEx),
                  P(account.sessionKey), P(characterId), account.accountType, featureBytes,
                  P(account.features.data()), account.byte17, account.paidRenames});
}

// Runs in stages: faulty modes answer and leave first, then the account is identified, an error
// ends the request, and a good login sends one message 7 per character followed by 17, 22, 20 and
// 8.
void OnLogin(PeerAuthConn* served, const void* msg) {
    PeerAuth* peer = served->peer;
    const uint32_t transId = Word(msg, 1);
    const uint8_t* fields = (const uint8_t*)msg + 8;
    switch (peer->options.mode) {
    case PEER_AUTH_BAD_ID:
        // Id 99 as two little-endian bytes; neither message table has an entry for it.
        return (void)SendRaw(peer, std::string("\x63\x00", 2));
    case PEER_AUTH_OVERSIZE: {
        // Message 4 with a text length of 0x0800, or 2048 units, followed by 4096 bytes that fill
        // them all. The field's capacity is 2048, so no room remains for a terminator.
        std::string plain("\x04\x00", 2);
        plain.append((const char*)&transId, 4);
        plain.append("\x00\x08", 2);
        plain.append(4096, 'a');
        return (void)SendRaw(peer, plain);
    }
    default:
        break;
    }
    bool known = false;
    for (size_t i = 0; i < peer->accounts.size() && !known; ++i) {
        // The user id is at byte 8 of the message and the token at byte 24; both must match the
        // same account. Without a match the connection keeps the account it had.
        known = !memcmp(fields, peer->accounts[i].userId, 16) && !memcmp(fields + 16, peer->accounts[i].token, 16);
        if (known) served->account = i;
    }
    const PeerAuthAccount& account = Account(served);
    // An unknown user gets 5 whatever loginError says; the configured error applies only to
    // accounts that matched.
    const uint32_t error = known ? peer->options.loginError : 5;
    // A failed login also clears the flag set by an earlier good one, so whispers no longer reach
    // this connection.
    served->loggedIn = known && !error;
    if (error) {
        if (peer->options.errorByMessage3)
            Send(served, {3, transId, error});
        else
            Send(served, {27, transId, peer->options.banMinutes, peer->options.banReason, error});
        return;
    }
    for (const PeerAuthCharacter& character : account.characters)
        Send(served, {7, transId, P(character.id), character.value, P(character.name.c_str()),
                      character.summary.size(), P(character.summary.data())});
    // Null when no listed character has the account's current name; sixteen zero bytes then go out
    // as the id.
    const PeerAuthCharacter* current = FindCharacter(account, account.currentCharacter.c_str());
    static const uint8_t s_noId[16] = {};
    // Sends only the id of message 17 and its transaction, 6 bytes, and closes, leaving the client
    // in the middle of a message. SendRaw flushes, so the bytes are handed over before the close.
    if (peer->options.mode == PEER_AUTH_CUT) {
        std::string plain("\x11\x00", 2);
        plain.append((const char*)&transId, 4);
        SendRaw(peer, plain);
        IoSocketClose(served->socket);
        return;
    }
    SendLoginData(served, transId, current ? current->id : s_noId);
    Send(served, {22, transId, account.prefBlock.size(), P(account.prefBlock.data())});
    Send(served, {20, transId, account.value20});
    Send(served, {8, transId, account.territory, P(&account.gameServer), 0});
}

// Answers with the same messages 17 and 8 that end a login, now for the chosen character. The
// account's currentCharacter is not touched, and 8 carries 7 where login sends the account's
// territory.
void OnSelect(PeerAuthConn* served, const void* msg) {
    const uint32_t transId = Word(msg, 1);
    const PeerAuthCharacter* character =
        FindCharacter(Account(served), (const char16_t*)((const uint8_t*)msg + 8));
    if (!character) return Send(served, {3, transId, 2});
    SendLoginData(served, transId, character->id);
    Send(served, {8, transId, 7, P(&Account(served).gameServer), 0});
}

// {7, transId, name}: the character leaves the account (and stops being its current one); a name the
// account lacks gets error 2.
void OnDelete(PeerAuthConn* served, const void* msg) {
    PeerAuth* peer = served->peer;
    // In this mode the handler stays quiet and the test supplies the answer, for example through
    // PeerAuthSendArray. Take has already recorded the request.
    if (peer->options.mode == PEER_AUTH_TEST_REPLIES) return;
    const uint32_t transId = Word(msg, 1);
    char16_t name[20];
    memcpy(name, (const uint8_t*)msg + 8, sizeof(name));
    name[19] = 0;
    PeerAuthAccount& account = Account(served);
    std::vector<PeerAuthCharacter>& characters = account.characters;
    const PeerAuthCharacter* character = FindCharacter(account, name);
    if (!character) return Send(served, {3, transId, 2});
    // Cleared so that the next login does not look for a character that is gone.
    if (account.currentCharacter == name) account.currentCharacter.clear();
    // The pointer is turned into an index before the erase shifts the later elements.
    characters.erase(characters.begin() + (character - characters.data()));
    Send(served, {3, transId, 0});
}

// {42 or 55, transId, old name, new name}: the character takes the new name; a paid rename (55) spends one
// of the renames unlock 89 bought.
void OnRename(PeerAuthConn* served, const void* msg) {
    PeerAuth* peer = served->peer;
    if (peer->options.mode == PEER_AUTH_TEST_REPLIES) return;
    const uint32_t transId = Word(msg, 1);
    // Checked before anything is looked up or changed, so a forced error leaves the account as it
    // was.
    if (peer->options.renameError) return Send(served, {3, transId, peer->options.renameError});
    char16_t oldName[20], newName[20];
    memcpy(oldName, (const uint8_t*)msg + 8, sizeof(oldName));
    // The old name fills 40 bytes from offset 8, so the new one starts at 48.
    memcpy(newName, (const uint8_t*)msg + 8 + sizeof(oldName), sizeof(newName));
    oldName[19] = newName[19] = 0;
    PeerAuthAccount& account = Account(served);
    // Casting const away is sound because the account itself is not const; the rename writes
    // through this pointer below.
    PeerAuthCharacter* character = (PeerAuthCharacter*)FindCharacter(account, oldName);
    // A name the account lacks is accepted and changes nothing, as before renames were kept: the account
    // client's own tests rename characters the peer does not list.
    if (!character) return Send(served, {3, transId, 0});
    // Renaming a character to its present name also ends here, since it finds itself.
    if (FindCharacter(account, newName)) return Send(served, {3, transId, 3});
    if (Word(msg, 0) == 55) {
        uint32_t bought = 0;
        // A feature word holds the id in its low 16 bits and a count in the high 16: 0x00020059 is
        // unlock 89 bought twice. Without that unlock bought stays 0 and each paid rename is
        // refused.
        for (uint32_t feature : account.features)
            if ((feature & 0xFFFF) == 89) bought = feature >> 16;
        if (account.paidRenames >= bought) return Send(served, {3, transId, PEER_AUTH_ERROR_NO_PAID_RENAME});
        // Spent only after all checks have passed, so a refused rename costs nothing.
        ++account.paidRenames;
    }
    // The current character is stored by name and has to follow the rename, or the next login
    // would not find it.
    if (account.currentCharacter == oldName) account.currentCharacter = newName;
    character->name = newName;
    character->value = 0;
    Send(served, {3, transId, 0});
}

void OnPlay(PeerAuthConn* served, const void* msg) {
    PeerAuth* peer = served->peer;
    // Counts refused requests too, over all connections of the peer. With playErrors {0, 5} the
    // first request succeeds, the second gets error 5 and later ones succeed.
    const unsigned index = peer->playsAnswered++;
    const std::vector<uint32_t>& errors = peer->options.playErrors;
    if (index < errors.size() && errors[index]) return Send(served, {3, Word(msg, 1), errors[index]});
    const uint32_t* values = peer->options.playValues;
    // The id is tested first, so the other words are compared only for message 41. Word 5 is not
    // looked at; a match swaps the first reply value for the creation ticket.
    const bool creation = Word(msg, 0) == 41 && Word(msg, 2) == PEER_AUTH_CREATION_GAME && !Word(msg, 3) &&
                          !Word(msg, 4) && !Word(msg, 6);
    const uint32_t first = creation ? PEER_AUTH_CREATION_TICKET : values[0];
    Send(served, {9, Word(msg, 1), first, values[1], P(&Account(served).gameServer), values[2]});
}

// SHA-1 as the protocol carries it: each of the five digest words little-endian.
void Sha1Words(const uint8_t* data, size_t bytes, uint8_t digest[20]) {
    uint8_t plain[20];
    SHA1(data, bytes, plain);
    // Reverses the bytes within each group of four: output 0 to 3 takes plain 3, 2, 1, 0, and
    // output 5 takes plain 6. The separate buffer keeps a byte from being overwritten before it is
    // read.
    for (unsigned i = 0; i < 20; ++i) digest[i] = plain[(i & ~3u) + 3 - (i & 3)];
}

// Over the password's UTF-16 units, then the lower-cased name's: the server's stored hash.
void CredentialHash(const std::u16string& name, const std::u16string& password, uint8_t hash[20]) {
    std::u16string input = password;
    // Only A to Z are folded; other letters are hashed as given. Password "x" with name "Ab"
    // hashes the units x, a, b, which is 6 bytes.
    for (char16_t ch : name) input += ch >= u'A' && ch <= u'Z' ? (char16_t)(ch + 32) : ch;
    Sha1Words((const uint8_t*)input.data(), 2 * input.size(), hash);
}

// The proof of a name or password change: SHA-1 {salt, challenge, the stored hash}.
bool ProofHolds(PeerAuthConn* served, const void* msg) {
    PeerAuth* peer = served->peer;
    uint8_t input[28];
    memcpy(input, (const uint8_t*)msg + 8, 4);
    memcpy(input + 4, &peer->options.challenge, 4);
    CredentialHash(Account(served).loginName, Account(served).password, input + 8);
    uint8_t proof[20];
    Sha1Words(input, sizeof(input), proof);
    return !memcmp(proof, (const uint8_t*)msg + 12, 20);
}

// Only checks and counts the proof: the stored login name and password stay the same, so later
// proofs are still computed from them.
void OnChange(PeerAuthConn* served, const void* msg) {
    const bool holds = ProofHolds(served, msg);
    // Why: the hash ran on an I/O worker, whose thread-local hashing state would outlive the test.
    OPENSSL_thread_stop();
    served->peer->proofsOk += holds;
    Send(served, {3, Word(msg, 1), holds ? 0u : 3u});
}

// Begins a new upload and drops what an unfinished one had collected. The total must arrive before
// the chunks, since OnPrefChunk compares against it.
void OnPrefTotal(PeerAuthConn* served, const void* msg) {
    served->prefTotal = Word(msg, 2);
    served->pref.clear();
}

void OnPrefChunk(PeerAuthConn* served, const void* msg) {
    const uint32_t bytes = Word(msg, 2);
    served->pref.append((const char*)msg + 12, bytes);
    // Only the chunk that reaches the total is answered. For 1200 bytes in chunks of 512, 512 and
    // 176, the first two get no reply and the third gets result 0.
    if (served->pref.size() >= served->prefTotal) Send(served, {3, Word(msg, 1), 0});
}

// Accepts the request with result 0 and changes no account data.
void OnRequest(PeerAuthConn* served, const void* msg) {
    if (served->peer->options.mode == PEER_AUTH_TEST_REPLIES) return;
    Send(served, {3, Word(msg, 1), 0});
}

// ---- The in-game store ----

// A store transaction's switch: true when the test answers it by hand or the transaction ended with its
// error.
bool ShopAnsweredOtherwise(PeerAuthConn* served, const void* msg, EPeerAuthShop transaction) {
    const PeerAuthOptions& options = served->peer->options;
    if (options.mode == PEER_AUTH_TEST_REPLIES) return true;
    // Indexed by transaction; 0 means no forced error, and the caller goes on to its normal
    // answer.
    if (!options.shopErrors[transaction]) return false;
    Send(served, {3, Word(msg, 1), options.shopErrors[transaction]});
    return true;
}

void OnShopInit(PeerAuthConn* served, const void* msg) {
    if (ShopAnsweredOtherwise(served, msg, PEER_AUTH_SHOP_INIT)) return;
    const PeerAuthAccount& account = Account(served);
    // Message 24 is sent with transaction 0, so it is the message 3 after it that answers the
    // client's request.
    Send(served, {24, 0, P(&account.rights), P(&account.rightsEx), 4 * account.features.size(),
                  P(account.features.data())});
    Send(served, {3, Word(msg, 1), 0});
}

void OnShopCatalog(PeerAuthConn* served, const void* msg) {
    if (ShopAnsweredOtherwise(served, msg, PEER_AUTH_SHOP_CATALOG)) return;
    const uint32_t transId = Word(msg, 1);
    // One message 35 per item, then a single 29 that closes the list. An empty catalogue sends
    // just the 29.
    for (const PeerAuthShopItem& item : served->peer->options.shopCatalog) {
        // Why: the wire carries the prices as the 16 bytes of four single-precision values.
        uint8_t block[16];
        memcpy(block, item.prices, sizeof(block));
        Send(served, {35, transId, item.code, P(block)});
    }
    Send(served, {29, transId, served->peer->options.shopCurrency, 0});
}

void OnShopPromotion(PeerAuthConn* served, const void* msg) {
    if (ShopAnsweredOtherwise(served, msg, PEER_AUTH_SHOP_PROMOTION)) return;
    // The data message goes first and result 0 last, both under the request's transaction id; the
    // checkout answer has the same order.
    Send(served, {38, Word(msg, 1), served->peer->options.shopPromotionBits});
    Send(served, {3, Word(msg, 1), 0});
}

void OnShopCheckout(PeerAuthConn* served, const void* msg) {
    if (ShopAnsweredOtherwise(served, msg, PEER_AUTH_SHOP_CHECKOUT)) return;
    Send(served, {28, Word(msg, 1), served->peer->options.shopCheckoutStatus});
    Send(served, {3, Word(msg, 1), 0});
}

void OnShopEnd(PeerAuthConn* served, const void* msg) {
    if (ShopAnsweredOtherwise(served, msg, PEER_AUTH_SHOP_END)) return;
    Send(served, {3, Word(msg, 1), 0});
}

// ---- The friend list ----

std::u16string FriendText(const void* msg, unsigned offset) {
    char16_t text[20];
    memcpy(text, (const uint8_t*)msg + offset, sizeof(text));
    text[19] = 0;
    return text;
}

// Searches by name when name is given and by id otherwise, so one of the two must be non-null. The
// pointer is good until the friend list grows or shrinks.
PeerAuthFriend* FindFriend(PeerAuthConn* served, const std::u16string* name, const uint8_t* id) {
    for (PeerAuthFriend& entry : Account(served).friends)
        if (name ? entry.friendName == *name : !memcmp(entry.id, id, 16)) return &entry;
    return nullptr;
}

// Message 10 with the entry's new state, then the transaction's result.
void SendFriendState(PeerAuthConn* served, uint32_t transId, uint32_t state, const uint8_t id[16],
                     const std::u16string& name) {
    Send(served, {10, transId, state, P(id), P(name.c_str())});
    Send(served, {3, transId, 0});
}

// {26, transId, state, character, friend name}: states 1 and 2 add or move the entry, 0 removes it; the
// client-only states above 2 change nothing here.
void OnFriendByName(PeerAuthConn* served, const void* msg) {
    PeerAuth* peer = served->peer;
    if (peer->options.mode == PEER_AUTH_TEST_REPLIES) return;
    const uint32_t transId = Word(msg, 1), state = Word(msg, 2);
    // The character field takes 40 bytes from offset 12, which puts the friend name at 52.
    const std::u16string character = FriendText(msg, 12), name = FriendText(msg, 52);
    PeerAuthFriend* entry = FindFriend(served, &name, nullptr);
    static const uint8_t s_noId[16] = {};
    if (state == 0) {
        uint8_t id[16] = {};
        if (entry) {
            // The id is copied before the erase because entry points into the list. Removing an
            // unknown name still succeeds and reports a zeroed id.
            memcpy(id, entry->id, 16);
            Account(served).friends.erase(Account(served).friends.begin() +
                                        (entry - Account(served).friends.data()));
        }
        return SendFriendState(served, transId, 0, id, name);
    }
    if (state > 2) return Send(served, {3, transId, 0});
    if (!entry) {
        // An entry added without a character name uses the friend name for it. The id is built
        // from the list's length: the first friend on an empty list gets F0 01, zeros, and 0F at
        // the end.
        PeerAuthFriend added = {name, character.empty() ? name : character, {}, state};
        added.id[0] = 0xF0;
        added.id[1] = (uint8_t)(Account(served).friends.size() + 1);
        added.id[15] = 0x0F;
        Account(served).friends.push_back(added);
        // The pointer is taken after push_back, which may have moved the entries.
        entry = &Account(served).friends.back();
    }
    entry->category = state;
    SendFriendState(served, transId, state, entry ? entry->id : s_noId, name);
}

// {12, transId, state, friend id}.
void OnFriendById(PeerAuthConn* served, const void* msg) {
    PeerAuth* peer = served->peer;
    if (peer->options.mode == PEER_AUTH_TEST_REPLIES) return;
    const uint32_t transId = Word(msg, 1), state = Word(msg, 2);
    const uint8_t* id = (const uint8_t*)msg + 12;
    PeerAuthFriend* entry = FindFriend(served, nullptr, id);
    if (!entry) return Send(served, {3, transId, 2});
    // Copied because the erase below would leave entry pointing at a removed or different friend,
    // while the reply still needs the name. The id points into the message and stays valid.
    const std::u16string name = entry->friendName;
    if (state == 0)
        Account(served).friends.erase(Account(served).friends.begin() + (entry - Account(served).friends.data()));
    else if (state <= 2)
        entry->category = state;
    SendFriendState(served, transId, state, id, name);
}

// {27, transId, friend id, new name}.
void OnFriendRename(PeerAuthConn* served, const void* msg) {
    PeerAuth* peer = served->peer;
    if (peer->options.mode == PEER_AUTH_TEST_REPLIES) return;
    const uint32_t transId = Word(msg, 1);
    PeerAuthFriend* entry = FindFriend(served, nullptr, (const uint8_t*)msg + 8);
    if (!entry) return Send(served, {3, transId, 2});
    // The id takes 16 bytes from offset 8, so the new name starts at 24.
    entry->friendName = FriendText(msg, 24);
    Send(served, {3, transId, 0});
}

// The query's words: {11, transId, game type, territory, mission}.
void OnDistrictCounts(PeerAuthConn* served, const void* msg) {
    const PeerAuthOptions& options = served->peer->options;
    if (options.mode == PEER_AUTH_TEST_REPLIES) return;
    const uint32_t transId = Word(msg, 1);
    if (options.districtError) return Send(served, {3, transId, options.districtError});
    // The third word counts the pairs that follow. Counts of 4 for language 0 and 7 for language 2
    // give 26, transId, 2, 0, 4, 2, 7.
    std::vector<unsigned_ptr> words = {26, transId, 0};
    for (const PeerAuthDistrictCounts& row : options.districtCounts) {
        // Territory and mission select the row; the game type is not compared. The first matching
        // row ends the search, and without one the answer goes out with no pairs.
        if (row.mission != Word(msg, 4) || row.territory != Word(msg, 3)) continue;
        for (unsigned language = 0; language < 11; ++language) {
            // Languages with a count of zero are left out, so each pair has to name its language.
            if (!row.counts[language]) continue;
            words.push_back(language);
            words.push_back(row.counts[language]);
            ++words[2];
        }
        break;
    }
    MsgConnSendArray(PeerServerConn(served->server), words.data(), (unsigned)words.size());
}

// Gives the client the challenge that ProofHolds later mixes into its own hash.
void OnClientHello(PeerAuthConn* served, const void*) {
    Send(served, {1, served->peer->options.challenge, served->peer->options.helloValue});
}

// For messages that need no reply; Take still records them.
void OnNothing(PeerAuthConn*, const void*) {}

typedef void (*FReply)(PeerAuthConn* served, const void* msg);

// Each received message is kept, then answered unless its request is one the test silenced.
template <const uint32_t* CMDS, unsigned COUNT, FReply REPLY> int Take(const void* msg, void* param) {
    PeerAuthConn* served = (PeerAuthConn*)param;
    PeerAuth* peer = served->peer;
    const uint32_t id = Word(msg, 0);
    peer->received.push_back(id);
    // Stored before the silence check, so a test can still see a request that it left unanswered.
    peer->last[id] = std::string((const char*)msg, MsgChannelCalcMaxBytes(CMDS, COUNT, 4096));
    const std::vector<uint32_t>& silent = peer->options.silentRequests;
    if (std::find(silent.begin(), silent.end(), id) != silent.end()) return 1;
    REPLY(served, msg);
    Flush(served);
    return 1;
}

// The message id comes first, then one word per field. The arrays have names at namespace scope
// because Take needs them as template arguments.
#define PEER_MSG(name, ...) const uint32_t name[] = {__VA_ARGS__};
// Ties the descriptor to its handler; a new message needs both a PEER_MSG array and an entry in
// s_recv or s_send.
#define PEER_RECV(name, reply)                                                                               \
    { name, sizeof(name) / sizeof(*name), Take<name, sizeof(name) / sizeof(*name), reply> }
#define PEER_SEND(name)                                                                                      \
    { name, sizeof(name) / sizeof(*name) }

// What the client sends, as the server reads it.
PEER_MSG(r0, 0, U32)
PEER_MSG(r1, 1, S(32), S(32))
PEER_MSG(r2, 2, U32, B(16))
PEER_MSG(r4, 4, U32)
PEER_MSG(r5, 5, U32, U32, B9(20), B9(20), S(64))
PEER_MSG(r7, 7, U32, S(20))
PEER_MSG(r9, 9, U32, S(20), C(64), VAR)
PEER_MSG(r10, 10, U32, S(20))
PEER_MSG(r11, 11, U32, U32, U32, U32)
PEER_MSG(r12, 12, U32, U32, B(16))
PEER_MSG(r13, 13, U32)
PEER_MSG(r14, 14, U32)
PEER_MSG(r17, 17, S(256))
PEER_MSG(r22, 22, U32)
PEER_MSG(r23, 23, U32)
PEER_MSG(r24, 24, U32, S(64))
PEER_MSG(r25, 25, U32, U32, B9(20), B9(20))
PEER_MSG(r26, 26, U32, U32, S(20), S(20))
PEER_MSG(r27, 27, U32, B(16), S(20))
PEER_MSG(r32, 32, U32, C(512), VAR)
PEER_MSG(r33, 33, U32, U32)
PEER_MSG(r35, 35, U32)
PEER_MSG(r37, 37, U32, U32, U32, U32, U32, B(16))
PEER_MSG(r38, 38, U8)
PEER_MSG(r39, 39, U32)
PEER_MSG(r41, 41, U32, U32, U32, U32, U32, U32)
PEER_MSG(r42, 42, U32, S(20), S(20))
PEER_MSG(r44, 44, U32, B(8), U32, C(128, 2), VAR, C(128, 2), VAR)
PEER_MSG(r45, 45, U32)
PEER_MSG(r53, 53, U32)
PEER_MSG(r55, 55, U32, S(20), S(20))
PEER_MSG(r56, 56, U32, B(16), B(16), S(20), S(32))

const MsgRecvDesc s_recv[] = {
    PEER_RECV(r0, OnNothing),       PEER_RECV(r1, OnClientHello), PEER_RECV(r2, OnNothing),
    PEER_RECV(r4, OnShopInit),       PEER_RECV(r5, OnChange),      PEER_RECV(r7, OnDelete),
    PEER_RECV(r9, OnRequest),       PEER_RECV(r10, OnSelect),     PEER_RECV(r11, OnDistrictCounts),
    PEER_RECV(r12, OnFriendById),   PEER_RECV(r13, OnNothing),    PEER_RECV(r14, OnNothing),
    PEER_RECV(r17, OnNothing),      PEER_RECV(r22, OnNothing),    PEER_RECV(r23, OnRequest),
    PEER_RECV(r24, OnRequest),      PEER_RECV(r25, OnChange),     PEER_RECV(r26, OnFriendByName),
    PEER_RECV(r27, OnFriendRename), PEER_RECV(r32, OnPrefChunk),  PEER_RECV(r33, OnPrefTotal),
    PEER_RECV(r35, OnNothing),      PEER_RECV(r37, OnPlay),       PEER_RECV(r38, OnNothing),
    PEER_RECV(r39, OnShopCatalog),      PEER_RECV(r41, OnPlay),       PEER_RECV(r42, OnRename),
    PEER_RECV(r44, OnShopCheckout),      PEER_RECV(r45, OnShopEnd),    PEER_RECV(r53, OnShopPromotion),
    PEER_RECV(r55, OnRename),       PEER_RECV(r56, OnLogin),
};

// What the server sends.
PEER_MSG(t0, 0, U32)
PEER_MSG(t1, 1, U32, U32)
PEER_MSG(t2, 2, U32, U32)
PEER_MSG(t3, 3, U32, U32)
PEER_MSG(t4, 4, U32, S(2048))
PEER_MSG(t7, 7, U32, B(16), U32, S(20), C(64), VAR)
PEER_MSG(t8, 8, U32, U32, B(24), U32)
PEER_MSG(t9, 9, U32, U32, U32, B(24), U32)
PEER_MSG(t10, 10, U32, U32, B(16), S(20))
PEER_MSG(t11, 11, U32, B(16), S(20), S(20))
PEER_MSG(t12, 12, U32, S(20), S(256))
PEER_MSG(t13, 13, U32, U32, S(256), S(256))
PEER_MSG(t16, 16, U32, U32, B(16), S(20), S(20), S(256))
PEER_MSG(t17, 17, U32, U32, U32, B(8), B(8), B(16), B(16), U32, C(200), VAR, U8, U32)
PEER_MSG(t18, 18, U32, U32, B(16), S(20), S(20), S(256))
PEER_MSG(t19, 19, U32)
PEER_MSG(t20, 20, U32, U32)
PEER_MSG(t22, 22, U32, C(2048), VAR)
PEER_MSG(t23, 23, C(4096), VAR)
PEER_MSG(t24, 24, U32, B(8), B(8), C(200), VAR)
PEER_MSG(t26, 26, U32, A(11), U8, U8)
PEER_MSG(t27, 27, U32, U32, U32, U32)
PEER_MSG(t28, 28, U32, U32)
PEER_MSG(t29, 29, U32, U32, U32)
PEER_MSG(t32, 32, U32, U16, U8, U8, S(20))
PEER_MSG(t33, 33, U32, U16, U8, U8, S(20))
PEER_MSG(t35, 35, U32, U32, B(16))
PEER_MSG(t38, 38, U32, U32)

const MsgSendDesc s_send[] = {
    PEER_SEND(t0),  PEER_SEND(t1),  PEER_SEND(t2),  PEER_SEND(t3),  PEER_SEND(t4),  PEER_SEND(t7),
    PEER_SEND(t8),  PEER_SEND(t9),  PEER_SEND(t10), PEER_SEND(t11), PEER_SEND(t12), PEER_SEND(t13),
    PEER_SEND(t16), PEER_SEND(t17), PEER_SEND(t18), PEER_SEND(t19), PEER_SEND(t20), PEER_SEND(t22),
    PEER_SEND(t23), PEER_SEND(t24), PEER_SEND(t26), PEER_SEND(t27), PEER_SEND(t28), PEER_SEND(t29),
    PEER_SEND(t32), PEER_SEND(t33), PEER_SEND(t35), PEER_SEND(t38),
};

#undef PEER_MSG
#undef PEER_RECV
#undef PEER_SEND

// Each PeerAuthCreate calls this, but the tables are static and shared, so they are registered
// once per process.
void RegisterOnce() {
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        MsgChannelRegister(MSG_CHANNEL_AUTH, &s_owner, s_send, sizeof(s_send) / sizeof(*s_send), s_recv,
                           sizeof(s_recv) / sizeof(*s_recv));
    });
}

// ---- The entry ----

void* Open(void* param, NtSocket* socket) {
    PeerAuth* peer = (PeerAuth*)param;
    std::lock_guard<std::mutex> guard(peer->lock);
    const PeerServerOptions options = {};
    PeerServer* server = PeerServerCreate(peer->material, MSG_CHANNEL_AUTH, &s_owner, socket, &options);
    // On failure nothing has been stored in the peer yet, so there is nothing to undo.
    if (!server) return nullptr;
    // Why: a server answers at once; without this a reply's last partial segment waits for an ACK.
    IoSocketSetDelay(socket, 0);
    // The members left out start at their defaults: first account, not logged in.
    PeerAuthConn* served = new PeerAuthConn{peer, socket, 0, {}, server, 0, {}};
    peer->newest = served;
    peer->conns.push_back(served);
    return served;
}

int Recv(void* param, const void* data, unsigned bytes) {
    PeerAuthConn* served = (PeerAuthConn*)param;
    std::lock_guard<std::mutex> guard(served->peer->lock);
    const uint8_t* input = (const uint8_t*)data;
    // The hello may arrive in pieces. With reads of 10 and 30 bytes, the first is stored whole,
    // the second completes the hello with 6, and the other 24 go on to the server.
    while (served->helloBytes < sizeof(served->hello) && bytes) {
        served->hello[served->helloBytes++] = *input++;
        --bytes;
        if (served->helloBytes < sizeof(served->hello)) continue;
        static const uint8_t s_service[4] = {0x00, 0x04, 0x0C, 0x00};
        // Only the first four bytes are compared, and only once all 16 are in; a mismatch returns
        // 0 and is not counted in hellos.
        if (memcmp(served->hello, s_service, 4)) return 0;
        ++served->peer->hellos;
    }
    // If the hello used up the whole read, the server is not called and the result is success.
    return !bytes || PeerServerRecv(served->server, input, bytes, served);
}

void Close(void* param) {
    PeerAuthConn* served = (PeerAuthConn*)param;
    std::lock_guard<std::mutex> guard(served->peer->lock);
    // No older connection takes its place, so sends to the newest fail until another one opens.
    if (served->peer->newest == served) served->peer->newest = nullptr;
    std::vector<PeerAuthConn*>& conns = served->peer->conns;
    // The pointer has to leave the list before the delete, because PeerAuthDeliverWhisper walks
    // the list.
    conns.erase(std::remove(conns.begin(), conns.end(), served), conns.end());
    PeerServerDestroy(served->server);
    delete served;
}

} // namespace

// Account and options are copied, the key material is not. The tables are registered here so that
// they exist before Open creates a server for the channel.
PeerAuth* PeerAuthCreate(const PeerKeyMaterial* material, const PeerAuthAccount* account,
                         const PeerAuthOptions* options) {
    RegisterOnce();
    PeerAuth* peer = new PeerAuth;
    peer->material = material;
    peer->accounts = {*account};
    peer->options = *options;
    return peer;
}

// Appending keeps existing positions, and connections store an index rather than a pointer, so
// open ones still refer to the right account.
void PeerAuthAddAccount(PeerAuth* peer, const PeerAuthAccount* account) {
    std::lock_guard<std::mutex> guard(peer->lock);
    peer->accounts.push_back(*account);
}

// Fails when no account has the session key or when that account already holds the name. Other
// accounts are not searched, and a connected client gets the character list only from its next
// login.
bool PeerAuthAddCharacter(PeerAuth* peer, const uint8_t sessionKey[16], const PeerAuthCharacter* character) {
    std::lock_guard<std::mutex> guard(peer->lock);
    for (PeerAuthAccount& account : peer->accounts) {
        if (memcmp(account.sessionKey, sessionKey, 16)) continue;
        for (const PeerAuthCharacter& held : account.characters)
            if (held.name == character->name) return false;
        account.characters.push_back(*character);
        return true;
    }
    return false;
}

// Connections point to the peer and Close locks its mutex, so all of them must be closed before
// this call.
void PeerAuthDestroy(PeerAuth* peer) {
    delete peer;
}

// Open receives the peer as its parameter; Recv and Close receive the connection that Open
// returned.
PeerEntry PeerAuthEntry(PeerAuth* peer) {
    return PeerEntry{Open, Recv, Close, peer};
}

// Returns a copy made under the lock, since handlers may append while the caller reads.
std::vector<uint32_t> PeerAuthReceived(PeerAuth* peer) {
    std::lock_guard<std::mutex> guard(peer->lock);
    return peer->received;
}

// Empty if the id was never received; otherwise the decoded record, beginning with its id word.
std::string PeerAuthLast(PeerAuth* peer, uint32_t id) {
    std::lock_guard<std::mutex> guard(peer->lock);
    auto found = peer->last.find(id);
    return found == peer->last.end() ? std::string() : found->second;
}

// Reads the first account only, whatever account the connections are logged in to.
std::vector<PeerAuthFriend> PeerAuthFriends(PeerAuth* peer) {
    std::lock_guard<std::mutex> guard(peer->lock);
    return peer->accounts[0].friends;
}

// First account only, with deletions and renames made so far.
std::vector<PeerAuthCharacter> PeerAuthCharacters(PeerAuth* peer) {
    std::lock_guard<std::mutex> guard(peer->lock);
    return peer->accounts[0].characters;
}

bool PeerAuthDeliverWhisper(PeerAuth* peer, const std::u16string& sender, const std::u16string& recipient,
                            const std::u16string& text) {
    std::lock_guard<std::mutex> guard(peer->lock);
    // Why cut: the message's fields hold 19 and 255 characters with their terminators.
    const std::u16string name = sender.substr(0, 19), line = text.substr(0, 255);
    PeerAuthConn* target = nullptr;
    // The loop does not stop at a match; the list runs from oldest to newest, so the last match
    // wins.
    for (PeerAuthConn* served : peer->conns)
        if (served->loggedIn && PeerServerConn(served->server) && FindCharacter(Account(served), recipient.c_str()))
            target = served; // the newest of that account
    if (!target) return false;
    // Transaction 0, since no request of the recipient's asked for this.
    Send(target, {12, 0, P(name.c_str()), P(line.c_str())});
    Flush(target);
    return true;
}

unsigned PeerAuthHellos(PeerAuth* peer) {
    std::lock_guard<std::mutex> guard(peer->lock);
    return peer->hellos;
}

unsigned PeerAuthProofsOk(PeerAuth* peer) {
    std::lock_guard<std::mutex> guard(peer->lock);
    return peer->proofsOk;
}

// The words are laid out as in Send and go to the newest connection, flushed at once. Returns
// false if there is none.
bool PeerAuthSendArray(PeerAuth* peer, const std::vector<unsigned_ptr>& words) {
    std::lock_guard<std::mutex> guard(peer->lock);
    MsgConn* conn = NewestConn(peer);
    if (!conn) return false;
    MsgConnSendArray(conn, words.data(), (unsigned)words.size());
    Flush(peer->newest);
    return true;
}

bool PeerAuthSendRaw(PeerAuth* peer, const std::string& plain) {
    std::lock_guard<std::mutex> guard(peer->lock);
    return SendRaw(peer, plain);
}

bool PeerAuthSendServerFile(PeerAuth* peer, const std::string& file) {
    const uint32_t size = (uint32_t)file.size();
    const uint32_t checksum = CrcCompute(0, file.data(), size);
    // Eight bytes precede the file: its size, then its checksum, which does not cover this header.
    std::string whole(8, '\0');
    memcpy(whole.data(), &size, 4);
    memcpy(whole.data() + 4, &checksum, 4);
    whole += file;
    constexpr size_t CHUNK = 4096;
    // A 5000-byte file makes 5008 bytes, sent as chunks of 4096 and 912. The lock is taken anew
    // for each chunk, so other messages can go out between them, and a connection lost midway ends
    // the transfer with false.
    for (size_t at = 0; at < whole.size(); at += CHUNK) {
        const std::string part = whole.substr(at, CHUNK);
        if (!PeerAuthSendArray(peer, {23, (unsigned_ptr)part.size(), (unsigned_ptr)part.data()})) return false;
    }
    // A zero-length chunk follows in all cases, even when the last one was full: 4088 file bytes
    // fill exactly one chunk, and length alone would not show the end.
    return PeerAuthSendArray(peer, {23, 0, (unsigned_ptr)""});
}
