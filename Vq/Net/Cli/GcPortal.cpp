// GcPortal.cpp: the web portal's operations, their request documents and the reading of their replies.
#include "Vq/Net/Cli/GcPortal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Base64.h"
#include "Net/Sspi/Sspi.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Runs one portal operation at a time as a chain of web requests and ends it with one record to
// the notify callback. StartOperation marks the operation active and stamps a PortalCall with the
// current serial, BeginRequest sends it, and OnReply picks the handler for the answer. A login
// takes several rounds: create a session, send the credentials, and for NTLM answer a challenge.
// s_portal is shared under its lock, and the callback runs outside it. GcPortalAbort raises the
// serial, so replies to older calls free their call and report nothing.
constexpr unsigned PASSWORD_UTF8_MAX = 202;
// Room for the Base64 text of the longest password and its terminator: 202 bytes make 68 groups of
// 3, so 272 characters, in a buffer of 276.
constexpr unsigned PASSWORD_TEXT_CHARS = 4 * ((PASSWORD_UTF8_MAX + 2) / 3) + 4;
constexpr const char* REQUEST_GAME_CODE = "vq1";

struct LoginRequest {
    uint32_t serial;
    // Set only while an NTLM exchange is open; OnLogin takes a non-null value to mean that the
    // reply is the server's challenge.
    SspiContext* sspi;
    unsigned flags; // bit 0 no create, bit 1 no sync
    char provider[64];
    char loginName[128];
    char password[PASSWORD_TEXT_CHARS];
    unsigned passwordChars;
};

// One request on its way: the operation it belongs to, and the login attempt when it is one.
struct PortalCall {
    uint32_t type;
    uint32_t serial;
    // Owned by the call and freed with it in EndCall; null for operations other than a login.
    LoginRequest* login;
    bool loginSent; // a login's session was created and its login document sent
};

struct PortalState {
    std::mutex lock;
    // The running operation's type, with PORTAL_NOTIFIES standing for idle.
    uint32_t active = PORTAL_NOTIFIES;
    // Raised by GcPortalAbort alone. A call whose serial differs belongs to an aborted operation
    // and may neither report nor change this state.
    uint32_t serial = 0;
    char session[128] = {};
    bool hasSession = false;
    FGcPortalNotify notify = nullptr;
    void* user = nullptr;
    char webGate[128] = {};
    unsigned spawnedPortSetting = 0;
    char host[128] = {};
    bool spawned = false;
    unsigned port = 0;
    uint8_t userId[16] = {};
    std::vector<std::u16string> aliasTexts;
    // Pointers into aliasTexts, handed to the callback as they are; they die when that list is
    // replaced or freed.
    std::vector<const wchar*> aliases;
};

PortalState s_portal;

const struct {
    const char* name;
    uint32_t value;
} s_authTypes[] = {{"None", 0}, {"SMS", 1}, {"Smartphone", 2}, {"Vasco", 3}, {"Email", 4}, {"Totp", 5}};

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool NameEnds(char c) {
    return IsSpace(c) || c == '>' || c == '/';
}

// At p: does the text hold name followed by a character that ends a tag name?
bool NameAt(const char* p, const char* end, const char* name, unsigned chars) {
    // The length test is strict because the character after the name is read too; that character
    // keeps "Rows" from passing as "Row".
    return (unsigned)(end - p) > chars && !memcmp(p, name, chars) && NameEnds(p[chars]);
}

void DeleteLogin(LoginRequest* login) {
    if (!login) return;
    // The context is deleted before the wipe, which would zero the pointer to it. The wipe then
    // removes the password or ticket text before the memory is given back.
    delete login->sspi;
    MemZeroSecure(login, sizeof(*login));
    delete login;
}

// The record of type with detail and nothing else to say (zero fields after it).
void NotifyDetail(FGcPortalNotify notify, void* user, uint32_t type, const GcPortalDetail& detail) {
    // Each type has its own record layout, and a handler reads the whole of it, so errors too are
    // sent at the full size for their type and not as a bare detail.
    if (type == PORTAL_NOTIFY_SECOND_STEP) {
        const GcPortalSecondStep record = {detail, 0};
        notify(type, sizeof(record), &record, user);
    } else if (type == PORTAL_NOTIFY_TOKEN) {
        const GcPortalToken record = {detail, {}};
        notify(type, sizeof(record), &record, user);
    } else if (type == PORTAL_NOTIFY_GAME_ACCOUNTS) {
        const GcPortalAccounts record = {detail, nullptr, 0};
        notify(type, sizeof(record), &record, user);
    } else {
        notify(type, sizeof(detail), &detail, user);
    }
}

// Ends the operation when call is still current; the callback runs outside the lock, so it may start the
// next operation.
bool TakeNotify(PortalCall* call, FGcPortalNotify* notify, void** user) {
    std::lock_guard<std::mutex> guard(s_portal.lock);
    // A stale call must leave the active type alone, as it may already belong to the next
    // operation.
    if (call->serial != s_portal.serial) return false;
    s_portal.active = PORTAL_NOTIFIES;
    *notify = s_portal.notify;
    *user = s_portal.user;
    // Without a callback the operation still ends; there is just nobody to tell.
    return *notify != nullptr;
}

void Report(PortalCall* call, uint32_t type, unsigned bytes, const void* record) {
    FGcPortalNotify notify;
    void* user;
    if (TakeNotify(call, &notify, &user)) notify(type, bytes, record, user);
}

void ReportDetail(PortalCall* call, uint32_t type, const GcPortalDetail& detail) {
    FGcPortalNotify notify;
    void* user;
    if (TakeNotify(call, &notify, &user)) NotifyDetail(notify, user, type, detail);
}

void ReportError(PortalCall* call, uint32_t type, uint16_t error) {
    ReportDetail(call, type, GcPortalDetail{error, 0, 0, 0});
}

void EndCall(PortalCall* call) {
    DeleteLogin(call->login);
    delete call;
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures. It uses up its argument list, hence the copy, and the original
    // is left for the pass that writes.
    const int chars = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(chars > 0 ? chars : 0, '\0');
    // The extra byte is the terminator, which lands on the one std::string already keeps behind
    // its characters.
    if (chars > 0) vsnprintf(text.data(), chars + 1, format, args);
    va_end(args);
    return text;
}

std::string Utf8(const wchar* text) {
    // Null counts as empty text, so a null alias or code gives an empty element in the request.
    if (!text) return {};
    std::string utf8(StrUtf8Bytes(text), '\0');
    utf8.resize(StrToUtf8(utf8.data(), text, (unsigned)utf8.size()));
    return utf8;
}

// XML's five named references and the characters they stand for.
const struct {
    const char* name;
    char c;
} s_xmlReferences[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};

// text made fit to stand between the tags of a request document.
// Why: the alias comes from the portal and the one-time code from the player; unescaped, either could add
// elements to the request.
std::string XmlText(const char* text) {
    std::string escaped;
    // Works on the source text one character at a time, so the ampersand of an inserted reference
    // is not escaped again. "R&D" grows from 3 to 7 characters.
    for (const char* p = text ? text : ""; *p; ++p) {
        const char* reference = nullptr;
        for (const auto& entry : s_xmlReferences)
            if (entry.c == *p) reference = entry.name;
        if (reference)
            escaped += reference;
        else
            escaped += *p;
    }
    return escaped;
}

std::string XmlText(const wchar* text) {
    return XmlText(Utf8(text).c_str());
}

// The content of a reply's element as text: the five named references become their characters; anything else
// stays as it stands.
std::string XmlContent(const char* content, unsigned chars) {
    std::string text;
    for (unsigned i = 0; i < chars;) {
        bool replaced = false;
        for (const auto& entry : s_xmlReferences) {
            const unsigned length = (unsigned)strlen(entry.name);
            // The remaining length is checked before the compare, as content is a slice of the
            // reply with no terminator of its own. Replaced text is not scanned again, so an
            // escaped ampersand followed by "lt;" stays the text of a reference.
            if (content[i] == '&' && chars - i >= length && !memcmp(content + i, entry.name, length)) {
                text += entry.c;
                i += length;
                replaced = true;
                break;
            }
        }
        if (!replaced) text += content[i++];
    }
    return text;
}

void OnReply(unsigned result, const GcWebResponse* response, void* user);

// Sends one request of call; the document (when any) is wiped with the request as it may carry secrets.
void BeginRequest(PortalCall* call, const char* path, std::string* document) {
    char host[128];
    char session[160];
    char fullPath[256];
    bool spawned;
    unsigned port;
    {
        // Copies what the request needs in one go, so an abort or a new initialize cannot change
        // it halfway. A request without a document is the session request and carries the
        // placeholder session.
        std::lock_guard<std::mutex> guard(s_portal.lock);
        memcpy(host, s_portal.host, sizeof(host));
        spawned = s_portal.spawned;
        port = s_portal.port;
        snprintf(session, sizeof(session), "%s", document ? s_portal.session : "Corva 0");
    }
    // For the spawned portal, "/session/create.xml" becomes "/Spawned/WebGate/session/create.xml";
    // otherwise the path is used as given.
    snprintf(fullPath, sizeof(fullPath), spawned ? "/Spawned/WebGate%s" : "%s", path);
    LogMsg(LOG_PERF, "%s host %s target %s", "BeginRequest", host, fullPath);
    // Why: the spawned portal's port is the loopback test portal; any other host keeps TLS with its checks.
    const bool secure = !spawned || !GcWebIsLoopbackHost(host);
    const char* headers[2] = {"Authorization", session};
    void* body = nullptr;
    unsigned bytes = 0;
    if (document) {
        bytes = (unsigned)document->size();
        // At least one byte is asked for, so an empty document does not depend on what malloc(0)
        // returns.
        body = malloc(bytes ? bytes : 1);
        memcpy(body, document->data(), bytes);
        MemZeroSecure(document->data(), bytes);
    }
    // The call travels as the user pointer and comes back in OnReply, which ends it or sends its
    // next request. Nothing here may touch it after this. Port 0 is passed when the portal is not
    // spawned.
    GcWebRequest(host, secure, document ? GC_WEB_POST : GC_WEB_GET, spawned ? port : 0, fullPath, 1, headers,
                 bytes, body, OnReply, call);
    MemZeroSecure(session, sizeof(session));
}

// Starts an operation: asserts idleness (callers wait for the report), remembers the serial.
PortalCall* StartOperation(uint32_t type, LoginRequest* login, bool needsSession) {
    auto* call = new PortalCall{type, 0, login, false};
    bool hasSession;
    {
        std::lock_guard<std::mutex> guard(s_portal.lock);
        if (s_portal.active != PORTAL_NOTIFIES) ASSERT_TEXT("s_activeOperation == PORTAL_NOTIFIES");
        hasSession = s_portal.hasSession;
        call->serial = s_portal.serial;
        // The session test, the serial and the active type are settled under one lock, so an abort
        // falls either before or after the whole start. Without a needed session the operation
        // never becomes active.
        if (!needsSession || hasSession) s_portal.active = type;
    }
    if (needsSession && !hasSession) {
        // Error 1 is also what an abort reports. The caller gets null and must stop, since the
        // call is already freed.
        ReportError(call, type, 1);
        EndCall(call);
        return nullptr;
    }
    if (login) login->serial = call->serial;
    return call;
}

void ReportUserId(PortalCall* call, const char* userIdText, uint32_t failureType) {
    Guid guid;
    // Parsed before the lock is taken; a text that is not a GUID fails the step it came from with
    // error 243.
    if (!GuidFromString(&guid, userIdText)) {
        LogMsg(LOG_ERROR, "Portal reply: the user id is not a GUID");
        ReportError(call, failureType, 243);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(s_portal.lock);
        // An aborted login must not replace the stored user id.
        if (call->serial == s_portal.serial) memcpy(s_portal.userId, &guid, 16);
    }
    // Success is a login record with error 0 even when the id came from a second step; only the
    // failure uses the caller's type.
    ReportError(call, PORTAL_NOTIFY_LOGIN, 0);
}

void SendLogin(PortalCall* call) {
    // Three kinds of credentials: a named provider with its ticket, an NTLM exchange when there is
    // no password and the name holds a backslash, and otherwise a portal password.
    LoginRequest* login = call->login;
    std::string document = Format("<Request>\n\t<GameCode>%s</GameCode>\n\t<LoginName>%s</LoginName>\n",
                                  REQUEST_GAME_CODE, XmlText(login->loginName).c_str());
    // The password goes in unescaped because it is Base64 text, whose characters have no meaning
    // in XML; the names come from outside and are escaped.
    if (login->provider[0]) {
        document += Format("\t<Provider>%s</Provider>\n\t<Password>%s</Password>\n",
                           XmlText(login->provider).c_str(), login->password);
    } else if (!login->passwordChars && strchr(login->loginName, '\\')) {
        const char* backslash = strchr(login->loginName, '\\');
        const char* user = backslash + 1;
        const char* userEnd = strchr(user, ';');
        if (!userEnd) userEnd = user + strlen(user);
        login->sspi = SspiCreate("NTLM", SSPI_KIND_CLIENT);
        unsigned error = login->sspi->AcquireCredentials(user, (unsigned)(userEnd - user), login->loginName,
                                                         (unsigned)(backslash - login->loginName), nullptr, 0);
        TArray<uint8_t> token;
        bool done = false;
        // The opening step has no input and yields the first token. The context stays in login for
        // the challenge that comes back.
        if (!error) error = login->sspi->Step(SspiBuffer{0, nullptr}, &token, &done);
        if (error) {
            LogMsg(LOG_ERROR, "Portal login: the NTLM exchange failed with %u", error);
            ReportError(call, PORTAL_NOTIFY_LOGIN, (uint16_t)error);
            // Nothing has been sent at this point, so no reply will come to free the call.
            EndCall(call);
            return;
        }
        std::string keyData(Base64EncodeSize(token.Count()), '\0');
        Base64Encode(token.Ptr(), token.Count(), keyData.data(), (unsigned)keyData.size());
        document += Format("\t<Provider>Ad</Provider>\n\t<KeyData>%s</KeyData>\n", keyData.c_str());
    } else {
        document += Format("\t<Provider>Portal</Provider>\n\t<Password>%s</Password>\n", login->password);
    }
    if (login->flags & 1) document += "\t<NoCreate />\n";
    if (login->flags & 2) document += "\t<NoSync />\n";
    document += "</Request>\n";
    // Set before the request leaves, because OnReply uses it to tell a login reply from a session
    // reply.
    call->loginSent = true;
    BeginRequest(call, "/users/login.xml", &document);
}

void OnSession(PortalCall* call, const GcWebResponse* response) {
    char session[128];
    if (!GcPortalReplyField((const char*)response->body, response->bytes, "Session", session, sizeof(session))) {
        LogMsg(LOG_ERROR, "Portal reply: no session");
        ReportError(call, PORTAL_NOTIFY_LOGIN, 243);
        EndCall(call);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(s_portal.lock);
        if (call->serial != s_portal.serial) {
            // No report is due, as the abort has already sent one. EndCall takes no lock, so it
            // may run under the guard.
            EndCall(call);
            return;
        }
        // The header value is cut to 127 characters.
        snprintf(s_portal.session, sizeof(s_portal.session), "Corva %.121s", session);
        // Stored before the login document goes out, since BeginRequest puts this session in the
        // header of any request with a document.
        s_portal.hasSession = true;
    }
    // Runs after the guard is released: BeginRequest and the error reports take the same lock,
    // which is not recursive.
    SendLogin(call);
}

void OnSspiReply(PortalCall* call, const GcWebResponse* response) {
    const char* body = (const char*)response->body;
    char session[128];
    // As large as the whole reply, so the key data can never be cut by the copy; the session has a
    // fixed 128 bytes.
    std::string keyData(response->bytes + 1, '\0');
    if (!GcPortalReplyField(body, response->bytes, "Session", session, sizeof(session)) ||
        !GcPortalReplyField(body, response->bytes, "KeyData", keyData.data(), (unsigned)keyData.size())) {
        LogMsg(LOG_ERROR, "Portal reply: no session or key data");
        ReportError(call, PORTAL_NOTIFY_LOGIN, 243);
        EndCall(call);
        return;
    }
    // Measured again, because the buffer is sized for the reply and not for the text in it.
    const unsigned chars = (unsigned)strlen(keyData.c_str());
    std::vector<uint8_t> input(Base64DecodeSize(chars));
    const unsigned bytes = Base64Decode(keyData.c_str(), chars, input.data(), (unsigned)input.size());
    TArray<uint8_t> token;
    bool done = false;
    const unsigned error = call->login->sspi->Step(SspiBuffer{bytes, input.data()}, &token, &done);
    if (error || done || !token.Count()) {
        ReportError(call, PORTAL_NOTIFY_LOGIN, (uint16_t)error);
        EndCall(call);
        return;
    }
    // The exchange is over for this side. With the context gone, the next login reply is read for
    // a user id and not as another challenge.
    delete call->login->sspi;
    call->login->sspi = nullptr;
    std::string tokenText(Base64EncodeSize(token.Count()), '\0');
    Base64Encode(token.Ptr(), token.Count(), tokenText.data(), (unsigned)tokenText.size());
    // The session is decoded and then escaped again, because the reply field is copied raw;
    // escaping it directly would double its references.
    std::string document =
        Format("<Request>\n\t<Session>%s</Session>\n\t<KeyData>%s</KeyData>\n</Request>\n",
               XmlText(XmlContent(session, (unsigned)strlen(session)).c_str()).c_str(), tokenText.c_str());
    BeginRequest(call, "/my_account/upgrade_login.xml", &document);
}

void OnLogin(PortalCall* call, const GcWebResponse* response) {
    // The challenge is still a login reply with loginSent true, so it arrives here and is sorted
    // out by the open context.
    if (call->login->sspi) return OnSspiReply(call, response);
    const char* body = (const char*)response->body;
    char authType[32];
    char userId[64];
    // Looked for first, so a reply that holds both fields asks for the second step and its user id
    // is not used.
    if (GcPortalReplyField(body, response->bytes, "AuthType", authType, sizeof(authType))) {
        for (const auto& entry : s_authTypes)
            if (!strcmp(entry.name, authType)) {
                const GcPortalSecondStep record = {{0, 0, 0, 0}, entry.value};
                // Ends the operation but keeps the session, which GcPortalSubmitOtp needs. EndCall
                // then wipes the credentials, as the second step does not use them.
                Report(call, PORTAL_NOTIFY_SECOND_STEP, sizeof(record), &record);
                EndCall(call);
                return;
            }
        LogMsg(LOG_ERROR, "Portal reply: unknown authentication type");
        ReportError(call, PORTAL_NOTIFY_LOGIN, 243);
    } else if (GcPortalReplyField(body, response->bytes, "UserId", userId, sizeof(userId))) {
        ReportUserId(call, userId, PORTAL_NOTIFY_LOGIN);
    } else {
        LogMsg(LOG_ERROR, "Portal reply: no user id");
        ReportError(call, PORTAL_NOTIFY_LOGIN, 243);
    }
    EndCall(call);
}

void OnSecondStep(PortalCall* call, const GcWebResponse* response) {
    char userId[64];
    if (GcPortalReplyField((const char*)response->body, response->bytes, "UserId", userId, sizeof(userId))) {
        ReportUserId(call, userId, PORTAL_NOTIFY_SECOND_STEP);
    } else {
        LogMsg(LOG_ERROR, "Portal reply: no user id");
        ReportError(call, PORTAL_NOTIFY_SECOND_STEP, 243);
    }
    EndCall(call);
}

void OnGameAccounts(PortalCall* call, const GcWebResponse* response) {
    const char* cursor = (const char*)response->body;
    const char* end = cursor + response->bytes;
    GcPortalElement root;
    // The root may have any name here; only its direct Row children and their direct Alias
    // children count, and other elements are stepped over.
    if (!GcPortalReadElement(&cursor, end, &root)) {
        LogMsg(LOG_ERROR, "Portal reply: no root element");
        ReportError(call, PORTAL_NOTIFY_GAME_ACCOUNTS, 243);
        EndCall(call);
        return;
    }
    std::vector<std::u16string> texts;
    const char* rows = root.content;
    GcPortalElement row;
    while (GcPortalReadElement(&rows, root.content + root.contentChars, &row)) {
        if (row.nameChars != 3 || StrCmpI(row.name, "Row", 3)) continue;
        const char* fields = row.content;
        GcPortalElement alias;
        while (GcPortalReadElement(&fields, row.content + row.contentChars, &alias)) {
            if (alias.nameChars != 5 || StrCmpI(alias.name, "Alias", 5)) continue;
            const std::string content = XmlContent(alias.content, alias.contentChars);
            // UTF-16 never needs more units than UTF-8 needs bytes: 3 bytes make at most 3 units,
            // and a 4-byte character makes 2. The size plus a terminator is therefore enough.
            std::u16string text(content.size() + 1, u'\0');
            const int chars =
                StrFromUtf8(text.data(), content.data(), (unsigned)text.size(), (unsigned)content.size());
            // One bad alias is dropped and the rest of the list is still delivered.
            if (chars < 0) {
                LogMsg(LOG_ERROR, "Portal reply: an alias is not UTF-8; left out");
                continue;
            }
            text.resize(chars);
            texts.push_back(std::move(text));
        }
    }
    GcPortalAccounts record = {{0, 0, 0, 0}, nullptr, 0};
    {
        std::lock_guard<std::mutex> guard(s_portal.lock);
        // A stale reply leaves the stored list alone, as a newer operation's record may still
        // point into it. The null record built above is then discarded by Report.
        if (call->serial == s_portal.serial) {
            s_portal.aliasTexts = std::move(texts);
            s_portal.aliases.clear();
            // Taken only when the list has its final size, since growing the vector would move the
            // strings and leave these pointers dangling.
            for (const std::u16string& text : s_portal.aliasTexts) s_portal.aliases.push_back(text.c_str());
            record.aliases = s_portal.aliases.data();
            record.count = (uint32_t)s_portal.aliases.size();
        }
    }
    Report(call, PORTAL_NOTIFY_GAME_ACCOUNTS, sizeof(record), &record);
    EndCall(call);
}

void OnToken(PortalCall* call, const GcWebResponse* response) {
    char text[64];
    Guid guid;
    if (!GcPortalReplyField((const char*)response->body, response->bytes, "Token", text, sizeof(text)) ||
        !GuidFromString(&guid, text)) {
        LogMsg(LOG_ERROR, "Portal reply: no token or a malformed one");
        ReportError(call, PORTAL_NOTIFY_TOKEN, 243);
    } else {
        GcPortalToken record = {{0, 0, 0, 0}, {}};
        // The token is passed on as the 16 bytes of the parsed GUID, not as its text.
        memcpy(record.token, &guid, 16);
        Report(call, PORTAL_NOTIFY_TOKEN, sizeof(record), &record);
        // The callback has returned by now, so a handler that needs the token must have copied it.
        MemZeroSecure(&record, sizeof(record));
    }
    EndCall(call);
}

void OnReply(unsigned result, const GcWebResponse* response, void* user) {
    auto* call = (PortalCall*)user;
    GcPortalDetail detail;
    GcPortalResultToDetail(result, response, &detail);
    // Transport and status errors end any operation here, under the type it was started with, so
    // the handlers below only see replies with a 2xx status.
    if (detail.error) {
        ReportDetail(call, call->type, detail);
        EndCall(call);
        return;
    }
    switch (call->type) {
    case PORTAL_NOTIFY_LOGIN:
        // Both rounds of a login share one type; loginSent tells which of them this reply answers.
        return call->loginSent ? OnLogin(call, response) : OnSession(call, response);
    case PORTAL_NOTIFY_SECOND_STEP:
        return OnSecondStep(call, response);
    case PORTAL_NOTIFY_GAME_ACCOUNTS:
        return OnGameAccounts(call, response);
    case PORTAL_NOTIFY_TOKEN:
        return OnToken(call, response);
    default:
        ASSERT_NO_CASE(call->type);
    }
}

// A C number (base 0) that fills the whole value; otherwise the field keeps what it had.
void ReadNumber(const char* value, unsigned chars, bool isSigned, uint16_t* field) {
    char text[32];
    // The value must fit 31 characters and a terminator, as strtoll needs terminated text and the
    // attribute is a slice of the reply.
    if (!chars || chars >= sizeof(text)) return;
    memcpy(text, value, chars);
    text[chars] = 0;
    char* end = nullptr;
    const long long number = isSigned ? strtoll(text, &end, 0) : (long long)strtoull(text, &end, 0);
    // Base 0 reads "0x10" as 16 and "010" as 8. Trailing characters, as in "12ab", reject the
    // value. The store below keeps the low 16 bits, so "-1" becomes 65535.
    if (end != text + chars) return;
    *field = (uint16_t)number;
}

void ReadErrorAttributes(const GcPortalElement& element, GcPortalDetail* detail) {
    const char* p = element.attributes;
    const char* end = p + element.attributeChars;
    while (p < end) {
        while (p < end && IsSpace(*p)) ++p;
        const char* name = p;
        while (p < end && *p != '=' && !IsSpace(*p)) ++p;
        const unsigned nameChars = (unsigned)(p - name);
        while (p < end && IsSpace(*p)) ++p;
        if (p >= end || *p != '=') {
            if (p < end) ++p;
            continue;
        }
        ++p;
        while (p < end && IsSpace(*p)) ++p;
        const char* value = p;
        // A value ends at the quote mark it began with, so it may hold spaces or the other mark;
        // without quotes it ends at the next space.
        if (p < end && (*p == '"' || *p == '\'')) {
            const char quote = *p++;
            value = p;
            while (p < end && *p != quote) ++p;
        } else {
            while (p < end && !IsSpace(*p)) ++p;
        }
        const unsigned valueChars = (unsigned)(p - value);
        if (p < end && (*p == '"' || *p == '\'')) ++p;
        const std::string key(name, nameChars);
        // Names are matched exactly, and an unknown one is ignored. A field that is missing or not
        // a number keeps its earlier value, which for the error is the 243 set by the caller.
        if (key == "code") ReadNumber(value, valueChars, true, &detail->error);
        else if (key == "line") ReadNumber(value, valueChars, true, &detail->line);
        else if (key == "server") ReadNumber(value, valueChars, false, &detail->server);
        else if (key == "module") ReadNumber(value, valueChars, false, &detail->module);
    }
}

} // namespace

bool GcPortalReadElement(const char** cursor, const char* end, GcPortalElement* element) {
    const char* p = *cursor;
    while (p < end && IsSpace(*p)) ++p;
    // Text, a closing tag or the end of the input all mean there is no further element, which is
    // how the loops over children stop.
    if (p >= end || *p != '<' || p + 1 >= end || p[1] == '/') return false;
    const char* name = ++p;
    while (p < end && !NameEnds(*p)) ++p;
    const unsigned nameChars = (unsigned)(p - name);
    const char* close = (const char*)memchr(p, '>', end - p);
    // On this and every other failure the cursor stays where it was.
    if (!nameChars || !close) return false;
    const bool selfClosing = close[-1] == '/';
    element->name = name;
    element->nameChars = nameChars;
    element->attributes = p;
    // The slash of a self-closing tag is not part of the attributes: when " x=1/" follows the
    // name, 4 characters count and not 5.
    element->attributeChars = (unsigned)(close - p) - (selfClosing && close - 1 >= p ? 1 : 0);
    element->content = close + 1;
    element->contentChars = 0;
    if (selfClosing) {
        *cursor = close + 1;
        return true;
    }
    // Counts only open elements of the same name, which is enough to find the matching end. A Row
    // inside a Row takes it from 1 to 2, the inner end back to 1, and the outer end to 0.
    unsigned depth = 1;
    // Why memchr: only a '<' can start a tag, and the content between tags is most of a reply.
    for (p = close + 1; (p = (const char*)memchr(p, '<', end - p)) != nullptr; ++p) {
        if (p + 1 < end && p[1] == '/' && NameAt(p + 2, end, name, nameChars)) {
            if (--depth) continue;
            const char* tagEnd = (const char*)memchr(p, '>', end - p);
            if (!tagEnd) return false;
            // Content runs up to the start of the closing tag and the cursor moves past its end,
            // so the next call reads the following sibling.
            element->contentChars = (unsigned)(p - element->content);
            *cursor = tagEnd + 1;
            return true;
        }
        if (NameAt(p + 1, end, name, nameChars)) {
            const char* tagEnd = (const char*)memchr(p, '>', end - p);
            if (!tagEnd) return false;
            // A nested self-closing tag has no closing tag to match, so it must not deepen the
            // count.
            if (tagEnd[-1] != '/') ++depth;
            p = tagEnd;
        }
    }
    // The element was never closed. Its name and attributes are already filled in by now, so a
    // caller may use the element only after true.
    return false;
}

bool GcPortalReplyField(const char* body, unsigned bytes, const char* field, char* value, unsigned valueChars) {
    if (!body) return false;
    const char* cursor = body;
    GcPortalElement root;
    // The root must be named Reply in any letter case, while the field names below are matched
    // exactly.
    if (!GcPortalReadElement(&cursor, body + bytes, &root) || root.nameChars != 5 ||
        StrCmpI(root.name, "Reply", 5))
        return false;
    const char* children = root.content;
    const char* end = root.content + root.contentChars;
    const unsigned fieldChars = (unsigned)strlen(field);
    GcPortalElement child;
    while (GcPortalReadElement(&children, end, &child)) {
        if (child.nameChars != fieldChars || memcmp(child.name, field, fieldChars)) continue;
        // Longer content is cut to fit: a 32-byte buffer keeps 31 characters. valueChars must be
        // at least 1, or the subtraction wraps.
        const unsigned chars = child.contentChars < valueChars - 1 ? child.contentChars : valueChars - 1;
        // Copied raw, with any references still in it; a caller that needs plain text passes it
        // through XmlContent.
        memcpy(value, child.content, chars);
        value[chars] = 0;
        return true;
    }
    return false;
}

void GcPortalResultToDetail(unsigned result, const GcWebResponse* response, GcPortalDetail* detail) {
    *detail = {0, 0, 0, 0};
    // No usable answer came back, so there is no status to read, and one error stands for every
    // such failure.
    if (result || !response) {
        detail->error = 58;
        return;
    }
    const uint32_t status = response->status;
    if (status >= 200 && status < 300) return;
    // Tested before the 4xx range that contains it, so a 404 does not have its body read.
    if (status == 404) {
        detail->error = 52;
    } else if (status >= 400 && status < 500) {
        // Stands unless the body's root is an Error element with a readable code, which then
        // replaces it.
        detail->error = 243;
        const char* cursor = (const char*)response->body;
        GcPortalElement element;
        if (cursor && GcPortalReadElement(&cursor, cursor + response->bytes, &element) && element.nameChars == 5 &&
            !StrCmpI(element.name, "Error", 5))
            ReadErrorAttributes(element, detail);
    } else if (status >= 500 && status < 600) {
        detail->error = 48;
    } else {
        detail->error = 243;
    }
    LogMsg(LOG_ERROR, "Portal reply: HTTP status %u, error %u", status, detail->error);
}

void GcPortalSetWebGate(const char* host, unsigned spawnedPort) {
    std::lock_guard<std::mutex> guard(s_portal.lock);
    // Only remembered here; GcPortalInitialize copies the host and port into use, so a later
    // change waits for the next initialize.
    snprintf(s_portal.webGate, sizeof(s_portal.webGate), "%s", host ? host : "");
    s_portal.spawnedPortSetting = spawnedPort;
}

int GcPortalInitialize(const wchar* hostOption, uint32_t* error) {
    GcWebInitialize();
    std::lock_guard<std::mutex> guard(s_portal.lock);
    // A host option selects the spawned portal, with its own path prefix and port; without one the
    // web gate set earlier is used.
    s_portal.spawned = hostOption && *hostOption;
    if (s_portal.spawned) StrToUtf8(s_portal.host, hostOption, sizeof(s_portal.host));
    else memcpy(s_portal.host, s_portal.webGate, sizeof(s_portal.host));
    // The port matters only for a spawned portal, as BeginRequest passes 0 otherwise.
    s_portal.port = s_portal.spawnedPortSetting ? s_portal.spawnedPortSetting : 6601;
    *error = 0;
    return 1;
}

void GcPortalSetNotify(FGcPortalNotify callback, void* user) {
    std::lock_guard<std::mutex> guard(s_portal.lock);
    s_portal.notify = callback;
    s_portal.user = user;
}

void GcPortalLoginProvider(const wchar* provider, const wchar* accountIdText, const char* ticket, bool allowCreate,
                           const wchar* loginName) {
    auto* login = new LoginRequest{};
    // Bit 1 is set for every provider login, and bit 0 when no account may be created: 2 with
    // allowCreate, 3 without.
    login->flags = 2 | (allowCreate ? 0 : 1);
    StrToUtf8(login->provider, provider, sizeof(login->provider));
    // An empty login name falls back to the account id, so the two are never sent together.
    StrToUtf8(login->loginName, loginName && *loginName ? loginName : accountIdText, sizeof(login->loginName));
    const unsigned ticketBytes = ticket ? (unsigned)strnlen(ticket, PASSWORD_UTF8_MAX) : 0;
    login->passwordChars = Base64Encode(ticket ? ticket : "", ticketBytes, login->password, sizeof(login->password)) - 1;
    // The login goes to StartOperation and then belongs to the call. The first request has no
    // document and only creates the session; OnSession sends the credentials.
    if (PortalCall* call = StartOperation(PORTAL_NOTIFY_LOGIN, login, false))
        BeginRequest(call, "/session/create.xml", nullptr);
}

void GcPortalLogin(const wchar* loginName, const wchar* password) {
    auto* login = new LoginRequest{};
    StrToUtf8(login->loginName, loginName, sizeof(login->loginName));
    char utf8[PASSWORD_UTF8_MAX + 1];
    const unsigned bytes = StrToUtf8(utf8, password ? password : u"", sizeof(utf8));
    // Zero bytes leave passwordChars at 0, which SendLogin needs to see before it tries NTLM for a
    // name with a backslash.
    login->passwordChars = bytes ? Base64Encode(utf8, bytes, login->password, sizeof(login->password)) - 1 : 0;
    // The clear password must not stay on the stack once its encoded form is in the login.
    MemZeroSecure(utf8, sizeof(utf8));
    if (PortalCall* call = StartOperation(PORTAL_NOTIFY_LOGIN, login, false))
        BeginRequest(call, "/session/create.xml", nullptr);
}

void GcPortalSubmitOtp(const wchar* code, bool allowlist) {
    // Works on the session left by the login that asked for the second step; without one this
    // reports error 1 and sends nothing.
    PortalCall* call = StartOperation(PORTAL_NOTIFY_SECOND_STEP, nullptr, true);
    if (!call) return;
    std::string document = Format("<Request>\n\t<Otp>%s</Otp>\n\t%s\n</Request>\n", XmlText(code).c_str(),
                                  allowlist ? "<AllowlistIp/>" : "");
    BeginRequest(call, "/my_account/upgrade_login.xml", &document);
}

void GcPortalGetGameAccounts(const wchar* gameCode) {
    PortalCall* call = StartOperation(PORTAL_NOTIFY_GAME_ACCOUNTS, nullptr, true);
    if (!call) return;
    std::string document =
        Format("<Request>\n\t<GameCode>%s</GameCode>\n</Request>\n", XmlText(gameCode).c_str());
    BeginRequest(call, "/my_account/game_accounts.xml", &document);
}

void GcPortalGetToken(const wchar* gameCode, const wchar* alias) {
    PortalCall* call = StartOperation(PORTAL_NOTIFY_TOKEN, nullptr, true);
    if (!call) return;
    std::string document =
        Format("<Request>\n\t<GameCode>%s</GameCode>\n\t<AccountAlias>%s</AccountAlias>\n</Request>\n",
               XmlText(gameCode).c_str(), XmlText(alias).c_str());
    BeginRequest(call, "/my_account/token.xml", &document);
}

void GcPortalAbort() {
    uint32_t type;
    FGcPortalNotify notify;
    void* user;
    {
        std::lock_guard<std::mutex> guard(s_portal.lock);
        // Makes every call in flight stale. Its request is not cancelled here: the reply still
        // arrives and frees the call without a report.
        ++s_portal.serial;
        s_portal.hasSession = false;
        MemZeroSecure(s_portal.session, sizeof(s_portal.session));
        type = s_portal.active;
        // Idle at once, so a new operation may start while an old request is still under way.
        s_portal.active = PORTAL_NOTIFIES;
        notify = s_portal.notify;
        user = s_portal.user;
    }
    // Sent outside the lock, so the callback may start the next operation. When nothing was
    // running there is no record.
    if (type != PORTAL_NOTIFIES && notify) NotifyDetail(notify, user, type, GcPortalDetail{1, 0, 0, 0});
}

void GcPortalFreeAliases() {
    std::lock_guard<std::mutex> guard(s_portal.lock);
    // Ends the pointers delivered with the last game accounts record, so a receiver must be done
    // with them first.
    s_portal.aliases.clear();
    s_portal.aliasTexts.clear();
}

void GcGetPortalUserId(uint8_t userId[16]) {
    std::lock_guard<std::mutex> guard(s_portal.lock);
    // All zeros until a first login succeeds; an abort does not clear it.
    memcpy(userId, s_portal.userId, 16);
}
