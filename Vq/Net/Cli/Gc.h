// Gc.h: the account-server client: its start and stop, the transactions whose result records reach the
// client context, and the state of the account connection. Everything runs on the client's game thread
// unless a line says otherwise.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

#include <cstdint>

struct MsgConn;

// Starts the account-server client with the file client's port (for account servers looked up by name and
// game addresses that name no port); 1 on success. Registers the account and
// game channels, the connection layer and the handler of posted records on the active context.
uint32_t GcInitialize(uint32_t clientPort);
// Deletes every transaction without completing it, closes both connections and waits for their sockets.
void GcShutdown();
// The account server's address from the command line: a dotted IPv4 address with an optional ":port"
// (6112 by default). Anything else (a host name) is ignored, and the server is looked up by name.
void GcSetAuthServer(const wchar* address);
// Sends the account's preference block: 1 when sent (or equal to the last one sent), 0 when the account
// connection is not ready.
uint32_t GcStorePrefBlock(unsigned bytes, const void* data);
// The queue's flush interval (ms, every frame); flushes the queued messages when due.
void GcSetFlushInterval(unsigned ms);
// The account's home territory; 0 before login.
uint32_t GcGetAccountTerritory();

// ---- Transactions ----

// Runs the transaction list: only its head runs, and later ones wait until it has posted its result.
void GcProcessTransactions();
// Every transaction whose operation code is mask's low 16 bits, or whose operation word shares a bit with
// mask's high 16 bits, ends with error 1 at its next run; bit 0x20000000 also closes the game connection.
void GcCancelMatching(uint32_t mask);
// GcCancelMatching of the operation code alone, then runs the list.
void GcCancel(uint32_t operation);
// A reply for the transaction waiting with that id: done with error. 1 when error is 0; 0 otherwise or when
// no such transaction waits.
int GcTransComplete(uint32_t transId, uint32_t error);
// Record 43 {1 when a character is current and the account connection is logged in, else 0}.
void GcPostLoginState();

// ---- The account connection ----

// The 16-byte identity of this installation (made once, kept in the archive).
void GcGetClientGuid(uint8_t guid[16]);
int GcIsLoggedIn();
// 0 with the latest server hello value when the account connection is up; else -1 in *value and the
// connection's status (-1 connecting, 26 no address known, 58 every address failed).
int GcGetAuthServerStatus(uint32_t* value);
// 1 when the account server's hello value says it reports its context's figures (CPU and tick rate), else 0.
uint32_t GcServerPerfAvailable();
// Requests the account connection of a server set (0, or 1 to keep the current one); a changed set stops
// using the present account connection.
void GcAuthReset(uint32_t set);

// ---- Login and the account's login data ----

// One character of the account (132 bytes; callers copy whole entries).
struct GcCharacterEntry {
    uint32_t status;       // 0 existing; 3600 after a successful delete
    uint32_t summaryBytes; // at most 64
    uint8_t id[16];
    wchar name[20];
    uint8_t summary[64];
    uint32_t value; // 0 playable
};
static_assert(sizeof(GcCharacterEntry) == 132, "a character entry is 132 bytes");

// The login result record 14 (352 bytes).
struct GcLoginRecord {
    uint32_t error;
    wchar provider[32];
    wchar loginName[64];
    wchar character[20];
    uint8_t serverAddr[24];
    uint32_t territory;
    uint16_t portalDetail[4]; // {code, server, module, line}; zero for the account server's errors
    uint32_t value20;
    uint32_t value17;
    uint32_t accountType;
    uint8_t sessionKey[16];
    uint8_t characterId[16];
    uint32_t zero;
    uint64_t rights;
    uint64_t rightsEx;
    uint32_t byte17;
    uint32_t paidRenames;
    uint32_t banMinutes;
    uint32_t banReason;
};
static_assert(sizeof(GcLoginRecord) == 352, "record 14 is 352 bytes");

// What the web portal hands over (any thread): type 0 login answered, 1 second step, 2 token, 4 game
// accounts, as the portal's records (GcPortal.h), each starting with {u16 error, u16 server, u16 module,
// u16 line}. With the token and the portal's user id the client context creates the login transaction.
void GcOnPortalNotify(uint32_t type, unsigned bytes, const void* record);
// Cancels everything pending, keeps the login's names (character null: the current character) and starts
// the portal's session; the password is never stored. Without a name or password it asks the live portal
// session for a new token for the stored game account instead. A login name over 63 characters or a
// character over 19 posts record 14 with error 30, changes nothing and returns 0; else 1.
int GcLoginPortal(const wchar* loginName, const wchar* password, const wchar* character);
// The player's choice among several game accounts: asks the portal for that account's token.
void GcLoginWithAlias(const wchar* alias);
// Copies the game accounts of the portal's last answer that named several (record 14 error 245), at most
// maxNames, in the portal's order; returns how many were copied. Any thread.
unsigned GcGetAccountAliases(wchar (*names)[64], unsigned maxNames);
// The portal login with the game platform's ticket (asserted "authToken": one must have been received,
// record 213): mode 0 an existing game account of the platform account, 1 create one, named displayName
// when given (null or empty: the platform's account id). Answers as GcLoginPortal: record 14, with error 11
// when the platform account has no game account, 3061 when a creation needs a display name. A display name
// over 63 characters posts record 14 with error 30 and changes nothing.
void GcLoginPlatform(uint32_t mode, const wchar* displayName);
// Linking the platform account to the logged-in game account is not offered by this system's servers:
// record 209 {u32 253, 24 zero bytes} is posted at once.
void GcPlatformLinkAccount();
// Sends account message 38 {choice} when the account connection is up; returns that connection's status
// (0 when sent).
int GcSendPlatformLinkChoice(uint8_t choice);
// Account creation (operation 0, record 13 {u32 error}). The account server offers no creation message, so
// the request ends at once with error 84 (the account is to be made on the account web site), logged.
void GcCreateAccount(const wchar* email, const wchar* password);
// Cancels everything and closes the game connection, sends the logout, clears the login data, posts 43.
void GcLogout();
// 1 to 10; others and the value already set are ignored. Sent now when connected, and after each handshake.
void GcSetLanguage(uint32_t language);
uint32_t GcGetLoginType(); // 0 none, 1 the portal, 2 another provider
void GcGetLoginName(wchar* buffer, unsigned chars);
uint32_t GcGetAccountType();
// Copies entry index: 1, or 0 with a zeroed entry when out of range.
int GcGetCharacterByIndex(unsigned index, GcCharacterEntry* entry);
// The entry of that name (null: the current character); zeroes when absent.
void GcGetCharacterByName(const wchar* name, GcCharacterEntry* entry);
uint64_t GcGetAccountRights(int effective);
uint64_t GcGetAccountRightsEx(int effective);
uint32_t GcGetCurrentTerritory();
void GcSetCurrentTerritory(uint32_t territory); // -3 is ignored
uint32_t GcGetFeatureCount(uint32_t featureId);
int GcIsCharacterOnline();
// The current character's name (20 characters with the terminator) and id.
void GcGetCurrentCharacter(wchar name[20], uint8_t id[16]);

// ---- Stored credentials ----
// The player's login kept in the system's credential store (never in a file of the program's own).

// 1 when a credential store answers.
int GcCredentialsSupported();
// Record 210 {u32 error (0, or 254 when none is stored), login name 64 characters, password 101
// characters, 2 zero bytes}. Recordings of the session hold zeros for the password.
void GcCredentialsRead();
// Record 211 {0, or 255 when not stored (no store, or a name or password longer than its field)}.
void GcCredentialsWrite(const wchar* name, const wchar* password);
// Record 212 {0, or 256 when none was removed}.
void GcCredentialsDelete();

// ---- Account edits, character commands, the preference block ----
// Each posts its record when it ends; a name or text longer than its field posts the record with error 30
// and sends nothing.

void GcAccountChangeName(const wchar* newName, const wchar* password);            // record 16
void GcAccountChangePassword(const wchar* oldPassword, const wchar* newPassword); // record 19
void GcAccountResendEmail();                                                      // record 17
void GcAccountResetPassword(const wchar* email);                                  // record 18
void GcCharacterDelete(const wchar* name);                                        // record 33
void GcCharacterRename(const wchar* oldName, const wchar* newName);               // record 37
void GcCharacterPaidRename(const wchar* oldName, const wchar* newName);           // record 203
void GcCharacterSelect(const wchar* name);                                        // record 35
// A summary over 64 bytes is dropped with an Error line: nothing is sent and no record is posted.
void GcCharacterSetSummary(const wchar* name, const uint8_t id[16], unsigned summaryBytes,
                           const void* summary);
uint32_t GcGetPaidRenamesUsed();
void GcAddPaidRenameUsed();
// -1 until the login's block arrived, 0 once known, else the error of the last store.
int32_t GcGetPrefBlockStatus();
// The account's preference block as the account server keeps it (copied into block); 1. Only once the
// login's block arrived (GcGetPrefBlockStatus not -1, asserted).
int GcGetPrefBlock(TArray<uint8_t>* block);

// ---- The game connection ----

// The play request (record 29): territory -3 is the current one; the character becomes current. Game type
// 2 (the game word's low 5 bits) with a non-negative word sends id, any other sends value. Cancels the
// game-travel group first. A character name longer than 19 characters posts record 29 with error 30.
void GcRequestGameServer(uint32_t gameWord, uint32_t value1, uint32_t value2, uint32_t territory,
                         const wchar* characterName, const uint8_t characterId[16], const uint8_t id[16],
                         uint32_t value);
// Game word 11, zero values and ids, the current territory; the current character stays.
void GcRequestGameServerDefault();

// The game connection: cancels the game-travel group and closes the game connection in order, then (once
// the previous connection has closed) dials the play request's game server (at the port its address names;
// the client's port when it names none) with the login's session key and current character. Record 30 {error, value1, value2, address, value3, value4, value5} when the
// handshake completed or the connection failed.
void GcConnectGameServer(uint32_t value1, uint32_t value2, const uint8_t address[24], uint32_t value3,
                         uint32_t value4, uint32_t value5);
// A game connection is being made or is up.
int GcIsGameConnecting();
// The game connection every game module sends on; null when none.
MsgConn* GcGetGameConn();
// The newest latency (ms) and the mean of the newest values (at most ten); 0 when none.
void GcGetPing(uint32_t* last, uint32_t* average);
// The server-reported pair the interface's network graph shows.
void GcSetNetStats(float fraction, uint32_t count);
void GcGetNetStats(float* fraction, uint32_t* count);
// 0 none, 1 closed by the client, 5 connect failed, 7 lost, or the server's reason; the first error counts.
uint32_t GcGetGameConnError();
// Closes the game connection: reason 0 in order (goodbye message, socket closed 4 s later), else at once.
void GcCloseGameConn(uint32_t reason);

// ---- Friends, notices and account messages ----

// Friend updates post record 38 (state 0 removes; 1 and 2 are the friend module's list kinds). A name
// longer than 19 characters posts the record with error 30 and sends nothing.
void GcFriendUpdateByName(const wchar* characterName, const wchar* friendName, uint32_t state);
void GcFriendUpdate(const uint8_t friendId[16], const wchar* friendName, uint32_t state);
void GcFriendRename(const uint8_t friendId[16], const wchar* name); // record 39 (error 30: name too long)
// Record 27 {error, the three values, total, count[11]}.
void GcQueryDistrictCounts(uint32_t value1, uint32_t value2, uint32_t value3);
void GcSetPlayerStatus(uint32_t status); // sent only while the account connection is up
// 0 when sent; 30 (nothing sent) for a null text or one longer than 255 characters; else the account
// connection's status.
int GcSendChatText(const wchar* text);

// A message the server keeps for the account (624 bytes).
struct GcAccountMessage {
    uint8_t id[16];
    uint32_t first;
    wchar name1[20];
    wchar name2[20];
    uint64_t time; // file time
    wchar text[256];
};
static_assert(sizeof(GcAccountMessage) == 624, "an account message is 624 bytes");
// Copies the stored message with that id: 1, or 0 when none.
int GcGetAccountMessage(const uint8_t id[16], GcAccountMessage* entry);
int GcCheckAuthConnection();
// -1 until the first server-file transfer ended, then 0.
int GcGetServerFileState();

// ---- The in-game store ----
// Each posts its record: 55 session started, 56 catalogue, 59 checkout, 62 session ended, 193 promotion bits.

void GcShopInit();
void GcShopGetCatalog();
// count at most 128 (more asserts); the arrays are copied. Without a platform account (none on this system)
// record 59 comes with error 250 and nothing is sent.
void GcShopCheckout(unsigned count, const uint32_t* values1, const uint32_t* values2, uint32_t value);
void GcShopEnd();
void GcShopGetPromotionBits();
