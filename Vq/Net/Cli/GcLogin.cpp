// GcLogin.cpp: the login road from the portal's token to record 14, the account's login data and its
// getters, the character list, logout and the language setting.
#include "Vq/Net/Cli/GcLocal.h"
#include "Vq/Net/Cli/GcPlatform.h"
#include "Vq/Net/Cli/GcPortal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Event.h"
#include "Net/Msg/MsgRules.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Bounds only what GcLoginOnCharacter appends; an update to a character already listed goes
// through even when the list is full.
constexpr unsigned CHARACTERS_MAX = 256;
// 50 pairs of 4 bytes fill the 200-byte features field of GcLoginData exactly; a larger value here
// would let OnData read past that field.
constexpr unsigned FEATURES_MAX = 50;
// GC_OP_AUTH plus the operation number 1 in the low word. WaitingLogin compares only the low word,
// because Send adds a flag to the high one.
constexpr uint32_t OP_LOGIN = 0x80000001;

// What the getters answer from. The login calls write the name, provider and wanted character
// before the portal is asked; a successful CLoginTrans fills in the account's data at its end;
// GcClearLoginState, GcLogout and GcLoginShutdown each empty a different part of it.
struct GcLoginState {
    uint32_t loginType;
    wchar loginName[64];
    wchar provider[32];
    wchar loginCharacter[20];
    // Set when the caller named no character, which a platform login never does; after a
    // successful login it makes TakeState send player status 1.
    bool noCharacterGiven;
    // An empty name means that there is no current character; GcLoginHasCharacter tests nothing
    // else.
    wchar currentName[20];
    uint8_t currentId[16];
    uint32_t accountTerritory;
    uint32_t currentTerritory;
    uint32_t accountType;
    uint64_t rights, rightsEx;                   // raw
    uint64_t effectiveRights, effectiveRightsEx; // after the account type
    TArray<uint32_t> features;                   // {u16 id, u16 count}, ascending by id
    uint8_t sessionKey[16];
    uint32_t paidRenames;
    uint32_t value20;
};

GcLoginState s_login;
// The game account the portal's token is asked for: written by the portal's thread (a single game account)
// and by the game thread (the player's choice), read by both.
std::mutex s_aliasLock;
wchar s_alias[64];
// The game accounts of the last portal answer that named several, for the player's choice (same lock).
constexpr unsigned ALIASES_KEPT = 64;
wchar s_aliasList[ALIASES_KEPT][64];
// Rows of s_aliasList that count; rows past it may hold names of an earlier answer.
unsigned s_aliasCount;
TArray<GcCharacterEntry> s_characters;

// The id is the low half of the pair and the count the high half: 0x00030007 is feature 7 with
// count 3.
uint16_t FeatureId(uint32_t pair) {
    return (uint16_t)pair;
}

// One login request, from the portal's token to record 14. While it waits, the GcLoginOn...
// functions find it by its transaction id and gather the server's messages in m_event; OnPostEvent
// moves them into s_login only when the login succeeded, so a failed one leaves no half-filled
// account data there.
class CLoginTrans : public Gc::GcTrans {
public:
    // Provider and character are copied now, so a later change of s_login does not alter this
    // request or its result record. The base class gets no time-out argument, so the default of
    // 30,000 ms applies.
    CLoginTrans(const uint8_t userId[16], const uint8_t token[16]) : GcTrans(OP_LOGIN, GC_PROTOCOL_AUTH) {
        memset(&m_event, 0, sizeof(m_event));
        StrCopy(m_event.provider, s_login.provider, 32);
        StrCopy(m_event.character, s_login.loginCharacter, 20);
        m_noCharacterGiven = s_login.noCharacterGiven;
        memcpy(m_userId, userId, 16);
        memcpy(m_token, token, 16);
    }
    // Send already wipes the token, but a transaction that is cancelled or fails before Send still
    // holds it here.
    ~CLoginTrans() override {
        MemZeroSecure(m_token, sizeof(m_token));
        MemZeroSecure(m_event.sessionKey, sizeof(m_event.sessionKey));
    }
    int Begin() override {
        GcAuthReset(0);
        return 1;
    }
    void Send() override {
        StrCopy(m_event.loginName, s_login.loginName, 64);
        GcAuthCmdSendLogin(GcAuthGetConn()->conn, m_transId, m_userId, m_token, m_event.character,
                           m_event.provider);
        // Why: the token is good for one login; no copy of it outlives the request.
        MemZeroSecure(m_token, sizeof(m_token));
        // Clears the previous login's character, features and type. The character asked for
        // survives in m_event, from which TakeState sets the current name again; the login name is
        // not among the things cleared.
        GcClearLoginState();
        // Added only once the request is out, so a login that ends before Send does not announce a
        // changed login state with record 43.
        m_operation |= GC_OP_LOGIN_STATE;
    }
    void SetRecord(const NetAddr* addr, uint32_t value) override {
        memcpy(m_event.serverAddr, addr, sizeof(m_event.serverAddr));
        // OnData writes the same field, so whichever of the two comes last decides the territory.
        m_event.territory = value;
    }
    // The shared state is settled before record 14 is posted, so whoever handles the record and
    // calls the getters sees the new account, or the emptied character list after a failure.
    void OnPostEvent() override {
        m_event.error = m_error;
        if (m_error == 1) GcConnClose(GC_PROTOCOL_AUTH);
        if (!m_error)
            TakeState();
        else
            DropCharacters();
        GcPost(GC_REC_LOGIN, &m_event, sizeof(m_event));
    }

    void OnData(const GcLoginData* data) {
        m_event.territory = data->territory;
        m_event.value17 = data->value17;
        m_event.accountType = data->accountType;
        memcpy(m_event.sessionKey, data->sessionKey, 16);
        memcpy(m_event.characterId, data->characterId, 16);
        m_event.rights = data->rights;
        m_event.rightsEx = data->rightsEx;
        m_event.byte17 = data->byte17 & 0xFF;
        m_event.paidRenames = data->paidRenames;
        // Whole pairs only, and no more than the array holds: 10 bytes give 2 pairs and drop the
        // last 2 bytes, while 400 bytes would give 100 and are held to 50.
        m_featureCount = std::min<uint32_t>(data->featureBytes / 4, FEATURES_MAX);
        memcpy(m_features, data->features, 4 * m_featureCount);
    }

    GcLoginRecord m_event;
    bool m_noCharacterGiven;
    uint8_t m_userId[16];
    uint8_t m_token[16];
    uint32_t m_featureCount = 0;
    uint32_t m_features[FEATURES_MAX] = {};

private:
    // The server's characters enter s_characters while the login still waits, so a login that then
    // fails has to take them out again.
    void DropCharacters() {
        s_characters.Clear();
        s_login.currentName[0] = 0;
        memset(s_login.currentId, 0, sizeof(s_login.currentId));
    }
    void TakeState() {
        // 1 for the portal and 2 for every other provider; 0, set by GcClearLoginState, stands for
        // no login.
        s_login.loginType = !StrCmp(m_event.provider, u"Portal") ? 1 : 2;
        s_login.accountTerritory = s_login.currentTerritory = m_event.territory;
        memcpy(s_login.sessionKey, m_event.sessionKey, 16);
        memcpy(s_login.currentId, m_event.characterId, 16);
        s_login.accountType = m_event.accountType;
        s_login.paidRenames = m_event.paidRenames;
        // Must come after accountType is set, since the effective masks are worked out from
        // s_login.accountType; earlier, they would follow the previous account's type.
        GcLoginOnRightsUpdate(m_event.rights, m_event.rightsEx, m_features, m_featureCount);
        StrCopy(s_login.loginName, m_event.loginName, 64);
        StrCopy(s_login.currentName, m_event.character, 20);
        // With no character asked for, the first one listed becomes current. An account without
        // characters keeps the empty name.
        if (!s_login.currentName[0] && s_characters.Count())
            StrCopy(s_login.currentName, s_characters[0].name, 20);
        if (m_noCharacterGiven && GcAuthGetConn()) GcAuthCmdSendPlayerStatus(GcAuthGetConn()->conn, 1);
    }
};

// The waiting login with that id, or null for an unknown id or another kind of transaction. After
// Send the word is 0x90000001, and its low word is still 1. The cast holds only while no other
// transaction class uses operation number 1.
CLoginTrans* WaitingLogin(uint32_t transId) {
    Gc::GcTrans* trans = Gc::GcTransFindWaiting(transId);
    return trans && (trans->m_operation & 0xFFFF) == (OP_LOGIN & 0xFFFF) ? (CLoginTrans*)trans : nullptr;
}

// A portal failure: record 14 with the error and the detail only (and the login name for 244 and 249).
void PostPortalFailure(uint32_t error, const uint16_t detail[4], bool withName) {
    GcLoginRecord record = {};
    record.error = error;
    memcpy(record.portalDetail, detail, sizeof(record.portalDetail));
    if (withName) StrCopy(record.loginName, s_login.loginName, 64);
    GcPost(GC_REC_LOGIN, &record, sizeof(record));
}

const char* NotifyName(uint32_t type) {
    static const char* const s_names[] = {
        "PORTAL_NOTIFY_MIGRATE_ACCOUNT",
        "PORTAL_NOTIFY_UNKNOWN_CODE",
        "PORTAL_NOTIFY_AUTH_ASSOCIATE_DEVICE",
        "PORTAL_NOTIFY_AUTH_DISASSOCIATE_DEVICE",
        "PORTAL_NOTIFY_AUTH_PORTAL_ID",
        "PORTAL_NOTIFY_REGISTER_PHONE",
        "PORTAL_NOTIFY_AUTHZ_REQUEST",
        "PORTAL_NOTIFY_GRANT_AUTHZ",
        "PORTAL_NOTIFY_DENY_AUTHZ",
        "PORTAL_NOTIFY_WHITELIST_IP",
        "PORTAL_NOTIFY_PRESENCE_WHISPER",
        "PORTAL_NOTIFY_PRESENCE_CHANNEL_TALK",
    };
    if (type == 5) return s_names[0];
    // Types 7 to 16 map to entries 2 to 11, the last of the table; a name added to the table needs
    // this range widened with it.
    if (type >= 7 && type <= 16) return s_names[type - 5];
    return s_names[1];
}

const wchar GAME_CODE[] = u"vq1";

// The alias is copied under the lock and the portal is called after the lock is released, so a
// notification that needs the lock during the call is not blocked by it.
void AskToken() {
    wchar alias[64];
    {
        std::lock_guard<std::mutex> guard(s_aliasLock);
        StrCopy(alias, s_alias, 64);
    }
    GcPortalGetToken(GAME_CODE, alias);
}

// Decides by the number of game accounts: none ends the login, one goes straight on to the token,
// and several are kept for the player's choice, after which GcLoginWithAlias resumes the login.
void OnPortalGameAccounts(unsigned bytes, const void* record, const uint16_t detail[4]) {
    if (bytes < sizeof(GcPortalAccounts)) {
        LogMsg(LOG_ERROR, "GcOnPortalNotify: a game-account answer of %u bytes; login failed", bytes);
        PostPortalFailure(243, detail, false);
        return;
    }
    const GcPortalAccounts* accounts = (const GcPortalAccounts*)record;
    // The first detail word is the portal's error. An answer with an error counts as having no
    // accounts, and the code then tells the two apart: 249 for an error, 244 for a truly empty
    // list.
    const uint32_t count = detail[0] ? 0 : accounts->count;
    if (!count) {
        LogMsg(LOG_ERROR, "No Vq1 account associated with this portal account");
        PostPortalFailure(detail[0] ? 249 : 244, detail, true);
    } else if (count > 1) {
        LogMsg(LOG_ERROR, "Too many Vq1 accounts associated with this portal account (n=%u)", count);
        {
            std::lock_guard<std::mutex> guard(s_aliasLock);
            // An answer of 70 accounts keeps the first 64 names, though the log line gives the
            // full 70.
            s_aliasCount = std::min<unsigned>(count, ALIASES_KEPT);
            for (unsigned i = 0; i < s_aliasCount; ++i)
                StrCopy(s_aliasList[i], accounts->aliases[i] ? accounts->aliases[i] : u"", 64);
        }
        PostPortalFailure(245, detail, false);
    } else {
        {
            std::lock_guard<std::mutex> guard(s_aliasLock);
            StrCopy(s_alias, accounts->aliases[0], 64);
        }
        AskToken();
    }
}

void OnPortalNotify(uint32_t type, unsigned bytes, const void* record, void*) {
    GcOnPortalNotify(type, bytes, record);
}

} // namespace

// The portal's answers drive the login forward one step at a time: a good login answer asks for
// the game accounts, a single account asks for the token, and the token is posted to the client
// context. Each failure on the way posts record 14 instead, so the caller waits for that one
// record whichever step failed.
void GcOnPortalNotify(uint32_t type, unsigned bytes, const void* record) {
    // The first 8 bytes of each record are four 16-bit words, the error first. Zeroed here, so a
    // failure for a missing or short record carries an all-zero detail.
    uint16_t head[4] = {};
    if (!record || bytes < sizeof(head)) {
        LogMsg(LOG_ERROR, "GcOnPortalNotify: a record of %u bytes; login failed", bytes);
        PostPortalFailure(243, head, false);
        return;
    }
    memcpy(head, record, sizeof(head));
    const uint32_t error = head[0];
    const uint16_t* detail = head;
    switch (type) {
    case PORTAL_NOTIFY_LOGIN:
        // Error 42 is reported as 242; other errors pass through unchanged.
        if (error) PostPortalFailure(error == 42 ? 242 : error, detail, false);
        else GcPortalGetGameAccounts(GAME_CODE);
        return;
    case PORTAL_NOTIFY_SECOND_STEP:
        if (error) {
            PostPortalFailure(error, detail, false);
        } else if (bytes < sizeof(GcPortalSecondStep)) {
            LogMsg(LOG_ERROR, "GcOnPortalNotify: a second-step answer of %u bytes; login failed", bytes);
            PostPortalFailure(243, detail, false);
        } else {
            const uint32_t authType = ((const GcPortalSecondStep*)record)->authType;
            GcPost(GC_REC_SECOND_STEP, &authType, sizeof(authType));
        }
        return;
    case PORTAL_NOTIFY_TOKEN: {
        if (error) {
            LogMsg(LOG_PERF, "Portal login failure");
            PostPortalFailure(error, detail, false);
            return;
        }
        if (bytes < sizeof(GcPortalToken)) {
            LogMsg(LOG_ERROR, "GcOnPortalNotify: a token answer of %u bytes; login failed", bytes);
            PostPortalFailure(243, detail, false);
            return;
        }
        // Bytes 0 to 15 hold the user id and bytes 16 to 31 the token, the two values
        // GcLoginOnToken takes.
        uint8_t userAndToken[32];
        GcGetPortalUserId(userAndToken);
        memcpy(userAndToken + 16, ((const GcPortalToken*)record)->token, 16);
        // Why: this runs on the portal's threads; the transaction list belongs to the game thread.
        GcPost(GC_REC_PORTAL_TOKEN, userAndToken, sizeof(userAndToken));
        MemZeroSecure(userAndToken, sizeof(userAndToken));
        return;
    }
    case PORTAL_NOTIFY_GAME_ACCOUNTS:
        OnPortalGameAccounts(bytes, record, detail);
        return;
    // Accepted without any effect. Without this case it would fall to the default and post a login
    // failure.
    case 6:
        return;
    // Every type without a case of its own ends in record 14 with error 243, so a new notification
    // that should not fail a login needs its own case.
    default:
        LogMsg(LOG_ERROR, "Unknown PortalNotify code = %s", NotifyName(type));
        PostPortalFailure(243, detail, false);
        return;
    }
}

void GcLoginOnToken(const uint8_t userId[16], const uint8_t token[16]) {
    // The base constructor puts the transaction in the list, which is why the pointer is not kept
    // here.
    new CLoginTrans(userId, token);
    GcProcessTransactions();
}

// Returns 0 only when a text is too long; 1 means that the login was started, and its outcome
// comes later as record 14. With a name and a password it logs in to the portal; with either
// missing it only asks for a new token.
int GcLoginPortal(const wchar* loginName, const wchar* password, const wchar* character) {
    // Why: both are typed by the player; a cut name would log in as someone else's, so it is refused before
    // anything pending is cancelled.
    if ((character && !GcTextFits(character, 20)) || (loginName && !GcTextFits(loginName, 64))) {
        GcLoginRecord record = {};
        GcPostTooLong("GcLoginPortal", GC_REC_LOGIN, &record, sizeof(record));
        return 0;
    }
    // Every flag but GC_OP_CLOSE_GAME (0x20000000), so a pending login or request is cancelled
    // while the game connection stays open. GcLogout passes the full mask.
    GcCancelMatching(0xDFFFFFFF);
    s_login.noCharacterGiven = !character;
    // Without a character the current one is asked for again. It has to be saved here, since
    // CLoginTrans::Send empties currentName later.
    StrCopy(s_login.loginCharacter, character ? character : s_login.currentName, 20);
    // This path leaves provider, login name and the notification handler as an earlier full login
    // set them.
    if (!loginName || !password) {
        // Why: the password is never kept; a new token comes from the live portal session instead.
        AskToken();
        return 1;
    }
    StrCopy(s_login.provider, u"Portal", 32);
    StrCopy(s_login.loginName, loginName, 64);
    StrCopy(s_login.currentName, s_login.loginCharacter, 20);
    // Set before the login call, so that its answer finds the handler in place.
    GcPortalSetNotify(OnPortalNotify, nullptr);
    GcPortalLogin(loginName, password);
    return 1;
}

// Starts the same chain as GcLoginPortal, with the platform's ticket in place of a password and
// without a character of the caller's choice.
void GcLoginPlatform(uint32_t mode, const wchar* displayName) {
    const char* ticket = GcPlatformGetTicket();
    if (!ticket) ASSERT_TEXT("authToken");
    // Why: the display name is the player's text; one that does not fit is refused before anything starts.
    if (displayName && !GcTextFits(displayName, 64)) {
        GcLoginRecord record = {};
        GcPostTooLong("GcLoginPlatform", GC_REC_LOGIN, &record, sizeof(record));
        return;
    }
    GcCancelMatching(0xDFFFFFFF);
    s_login.noCharacterGiven = true;
    // An empty name is sent, so TakeState makes the first listed character the current one.
    s_login.loginCharacter[0] = 0;
    wchar provider[32], accountId[64];
    StrFromUtf8(provider, GcPlatformGetName(), 32);
    StrFromUtf8(accountId, GcPlatformGetAccountIdText(), 64);
    StrCopy(s_login.provider, provider, 32);
    // A missing or empty display name falls back to the platform's account id, so that the login
    // name shown later is not blank.
    StrCopy(s_login.loginName, displayName && *displayName ? displayName : accountId, 64);
    GcPortalSetNotify(OnPortalNotify, nullptr);
    GcPortalLoginProvider(provider, accountId, ticket, mode == 1, displayName);
}

// Copies the names kept from the last answer that listed several accounts, and returns how many
// were written: with 5 kept and room for 3 it returns 3.
unsigned GcGetAccountAliases(wchar (*names)[64], unsigned maxNames) {
    std::lock_guard<std::mutex> guard(s_aliasLock);
    const unsigned count = std::min(s_aliasCount, maxNames);
    for (unsigned i = 0; i < count; ++i) StrCopy(names[i], s_aliasList[i], 64);
    return count;
}

// Continues a login that ended with error 245. Provider and character are still those of the login
// call before it, and the alias stays set for later token requests.
void GcLoginWithAlias(const wchar* alias) {
    {
        std::lock_guard<std::mutex> guard(s_aliasLock);
        StrCopy(s_alias, alias ? alias : u"", 64);
    }
    AskToken();
}

// Takes characters only while a login waits for its reply. A name already listed is replaced in
// place, so the index of each character stays the same.
void GcLoginOnCharacter(uint32_t transId, const GcCharacterEntry* entry) {
    if (!WaitingLogin(transId)) return;
    GcCharacterEntry copy = *entry;
    // Caps the byte count taken from the message at 64.
    copy.summaryBytes = std::min<uint32_t>(copy.summaryBytes, 64);
    for (GcCharacterEntry* existing = s_characters.Ptr(); existing != s_characters.Term(); ++existing)
        if (!StrCmp(existing->name, copy.name)) {
            *existing = copy;
            return;
        }
    if (s_characters.Count() >= CHARACTERS_MAX) {
        LogMsg(LOG_ERROR, "GcLoginOnCharacter: more than %u characters; the rest are dropped",
               CHARACTERS_MAX);
        return;
    }
    s_characters.Add(copy);
}

// The same message answers a login and a character selection, so the id is offered to both. For a
// login the data stays in the transaction until it ends well.
void GcLoginOnData(uint32_t transId, const GcLoginData* data) {
    if (CLoginTrans* login = WaitingLogin(transId)) login->OnData(data);
    GcCharacterSelectOnData(transId, data->characterId);
}

// Unlike the other login data, this value is stored and posted at once, ahead of the login's
// result.
void GcLoginOnValue(uint32_t transId, uint32_t value) {
    CLoginTrans* login = WaitingLogin(transId);
    if (!login) return;
    login->m_event.value20 = value;
    s_login.value20 = value;
    GcPost(GC_REC_LOGIN_VALUE, &value, sizeof(value));
}

// Passed on at once; the block was set back to pending when the request was sent.
void GcLoginOnPrefBlock(uint32_t transId, uint32_t bytes, const uint8_t* data) {
    if (WaitingLogin(transId)) GcPrefBlockReceived(bytes, data);
}

// Kept only in the transaction's record, so the ban's details reach the caller with record 14 and
// nowhere else.
void GcLoginOnBan(uint32_t transId, uint32_t minutes, uint32_t reason) {
    CLoginTrans* login = WaitingLogin(transId);
    if (!login) return;
    login->m_event.banMinutes = minutes;
    login->m_event.banReason = reason;
}

// Shared by a new login, as its request goes out, and by logout. It leaves the login name, the
// rights and the character list alone; GcLogout clears the last two itself.
void GcClearLoginState() {
    s_login.currentName[0] = 0;
    memset(s_login.currentId, 0, sizeof(s_login.currentId));
    s_login.features.Clear();
    s_login.loginType = 0;
    GcPrefBlockReset();
    GcFriendClearMessages();
}

void GcLoginOnRightsUpdate(uint64_t rights, uint64_t rightsEx, const uint32_t* features, unsigned count) {
    s_login.rights = rights;
    s_login.rightsEx = rightsEx;
    s_login.features.Assign(features, count);
    // GcGetFeatureCount finds its pair by binary search, which works only on a list ascending by
    // id.
    std::sort(s_login.features.Ptr(), s_login.features.Ptr() + count,
              [](uint32_t a, uint32_t b) { return FeatureId(a) < FeatureId(b); });
    // Started afresh from the raw masks each time, so that the account type's changes do not pile
    // up over several updates.
    s_login.effectiveRights = rights;
    s_login.effectiveRightsEx = rightsEx;
    GmAccountRightsApply(&s_login.effectiveRights, &s_login.effectiveRightsEx, s_login.accountType);
}

// Cancels and settles pending transactions first, so that none of them writes login data after the
// state below is cleared.
void GcLogout() {
    GcCancelMatching(0xFFFFFFFF);
    GcProcessTransactions();
    uint32_t id;
    // Only status 0 means that there is a usable connection, so the connection object is touched
    // only then; without one, logout is purely local.
    const int status = Gc::GcAuthCmdQueryServerError(&id);
    if (!status) {
        GcAuthCmdSendLogout(GcAuthGetConn()->conn);
        GcAuthGetConn()->flags &= ~GC_AUTH_FLAG_LOGGED_IN;
    }
    GcClearLoginState();
    GcPostLoginState();
    s_characters.Clear();
    s_login.rights = s_login.rightsEx = s_login.effectiveRights = s_login.effectiveRightsEx = 0;
}

// Languages 0 to 10 are taken, and an unchanged one sends nothing. Without a connection the choice
// is only stored.
void GcSetLanguage(uint32_t language) {
    if (language > 10 || language == GcAuthGetLanguage()) return;
    GcAuthSetLanguage(language);
    if (GcAuthConn* auth = GcAuthGetConn()) GcAuthCmdSendLanguage(auth->conn, language);
}

int GcLoginHasCharacter() {
    return s_login.currentName[0] != 0;
}

uint32_t GcGetLoginType() {
    return s_login.loginType;
}

void GcGetLoginName(wchar* buffer, unsigned chars) {
    if (!buffer) ASSERT_TEXT("buffer");
    StrCopy(buffer, s_login.loginName, chars);
}

void GcSetLoginName(const wchar* name) {
    StrCopy(s_login.loginName, name, 64);
}

uint32_t GcGetLoginValue() {
    return s_login.value20;
}

uint32_t GcGetAccountType() {
    return s_login.accountType;
}

// An index past the end returns 0 and zeroes the entry, so the caller never sees old contents.
int GcGetCharacterByIndex(unsigned index, GcCharacterEntry* entry) {
    if (index >= s_characters.Count()) {
        memset(entry, 0, sizeof(*entry));
        return 0;
    }
    *entry = s_characters[index];
    return 1;
}

// A null name asks for the current character. There is no return value: a name not in the list
// shows as an entry of zeros.
void GcGetCharacterByName(const wchar* name, GcCharacterEntry* entry) {
    if (!name) name = s_login.currentName;
    for (const GcCharacterEntry* existing = s_characters.Ptr(); existing != s_characters.Term(); ++existing)
        if (!StrCmp(existing->name, name)) {
            *entry = *existing;
            return;
        }
    memset(entry, 0, sizeof(*entry));
}

// The pointer leads into the list itself, so it must not be kept over a change of the list, such
// as the clearing at logout.
GcCharacterEntry* GcCharacterFindOrAdd(const wchar* name) {
    for (GcCharacterEntry* existing = s_characters.Ptr(); existing != s_characters.Term(); ++existing)
        if (!StrCmp(existing->name, name)) return existing;
    GcCharacterEntry* entry = s_characters.New();
    memset(entry, 0, sizeof(*entry));
    StrCopy(entry->name, name, 20);
    return entry;
}

uint64_t GcGetAccountRights(int effective) {
    return effective ? s_login.effectiveRights : s_login.rights;
}

uint64_t GcGetAccountRightsEx(int effective) {
    return effective ? s_login.effectiveRightsEx : s_login.rightsEx;
}

uint32_t GcGetCurrentTerritory() {
    return s_login.currentTerritory;
}

uint32_t GcGetAccountTerritory() {
    return s_login.accountTerritory;
}

// The value -3 leaves the territory as it is. The account's own territory is not touched, and the
// next successful login sets both again.
void GcSetCurrentTerritory(uint32_t territory) {
    if ((int32_t)territory != -3) s_login.currentTerritory = territory;
}

uint32_t GcGetFeatureCount(uint32_t featureId) {
    const uint32_t* begin = s_login.features.Ptr();
    const uint32_t* end = begin + s_login.features.Count();
    // With the pairs 0x00020003 and 0x00050007, id 7 finds the second and returns 5. Id 5 also
    // lands on the second, the first pair not below it, but the ids differ and the result is 0.
    const uint32_t* found = std::lower_bound(begin, end, featureId,
                                             [](uint32_t pair, uint32_t id) { return FeatureId(pair) < id; });
    return found != end && FeatureId(*found) == featureId ? *found >> 16 : 0;
}

int GcIsCharacterOnline() {
    return GcLoginHasCharacter() && GcIsLoggedIn();
}

void GcGetCurrentCharacter(wchar name[20], uint8_t id[16]) {
    StrCopy(name, s_login.currentName, 20);
    memcpy(id, s_login.currentId, 16);
}

// A null argument leaves its half unchanged, so name and id can be set separately.
void GcLoginSetCurrent(const wchar* name, const uint8_t id[16]) {
    if (name) StrCopy(s_login.currentName, name, 20);
    if (id) memcpy(s_login.currentId, id, 16);
}

void GcGetSessionKey(uint8_t key[16]) {
    memcpy(key, s_login.sessionKey, 16);
}

uint32_t GcGetPaidRenamesUsed() {
    return s_login.paidRenames;
}

// Counts locally between logins; the next successful login replaces it with the server's number.
void GcAddPaidRenameUsed() {
    ++s_login.paidRenames;
}

void GcLoginShutdown() {
    MemZeroSecure(s_login.sessionKey, sizeof(s_login.sessionKey));
    s_login.features.Clear();
    s_characters.Clear();
    s_login.loginType = 0;
    s_login.loginName[0] = s_login.provider[0] = s_login.loginCharacter[0] = 0;
    s_login.currentName[0] = 0;
    memset(s_login.currentId, 0, 16);
    s_login.accountTerritory = s_login.currentTerritory = s_login.accountType = 0;
    s_login.rights = s_login.rightsEx = s_login.effectiveRights = s_login.effectiveRightsEx = 0;
    s_login.paidRenames = s_login.value20 = 0;
    s_login.noCharacterGiven = false;
    // Taken only for the alias fields, which the portal's threads may use at the same time.
    // Setting the count to 0 is enough to hide the stored names from GcGetAccountAliases.
    std::lock_guard<std::mutex> guard(s_aliasLock);
    s_alias[0] = 0;
    s_aliasCount = 0;
}
