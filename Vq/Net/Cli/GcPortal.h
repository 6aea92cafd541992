// GcPortal.h: the web portal's operations (login, second step, game accounts, token) over the HTTP client,
// the scanner that reads their XML replies, and the reduction of an HTTP answer to an error detail. One
// operation at a time; each reports through the notify callback on the HTTP worker thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vq/Net/Cli/GcHttp.h"

#include <cstdint>

constexpr uint32_t PORTAL_NOTIFIES = 17; // the idle operation

enum : uint32_t {
    PORTAL_NOTIFY_LOGIN = 0,
    PORTAL_NOTIFY_SECOND_STEP = 1,
    PORTAL_NOTIFY_TOKEN = 2,
    PORTAL_NOTIFY_GAME_ACCOUNTS = 4,
};

// Every record starts with the error detail; error 0 is success.
struct GcPortalDetail {
    uint16_t error, server, module, line;
};
struct GcPortalSecondStep {
    GcPortalDetail detail;
    uint32_t authType; // "None" 0, "SMS" 1, "Smartphone" 2, "Vasco" 3, "Email" 4, "Totp" 5
};
struct GcPortalToken {
    GcPortalDetail detail;
    uint8_t token[16];
};
struct GcPortalAccounts {
    GcPortalDetail detail;
    const wchar* const* aliases; // valid until the next game-account answer or GcPortalFreeAliases
    uint32_t count;
};

typedef void (*FGcPortalNotify)(uint32_t type, unsigned bytes, const void* record, void* user);

// The deployment's web gate (from Vq.ini): its host for HTTPS, and the port of a spawned portal (0: 6601).
void GcPortalSetWebGate(const char* host, unsigned spawnedPort);
// Starts the HTTP session. A non-empty hostOption is a spawned portal on that host: paths under
// "/Spawned/WebGate" on the spawned port, plain HTTP only when the host is loopback. Error 0, returns 1.
int GcPortalInitialize(const wchar* hostOption, uint32_t* error);
void GcPortalSetNotify(FGcPortalNotify callback, void* user);
void GcPortalLogin(const wchar* loginName, const wchar* password);
void GcPortalLoginProvider(const wchar* provider, const wchar* accountIdText, const char* ticket, bool allowCreate,
                           const wchar* loginName);
void GcPortalSubmitOtp(const wchar* code, bool allowlist);
void GcPortalGetGameAccounts(const wchar* gameCode);
void GcPortalGetToken(const wchar* gameCode, const wchar* alias);
// Drops the session; an active operation reports its type with error 1, a reply that comes later nothing.
void GcPortalAbort();
void GcPortalFreeAliases();
void GcGetPortalUserId(uint8_t userId[16]);

// ---- Reading replies (exposed for tests and fuzzing) ----

struct GcPortalElement {
    const char* name;
    unsigned nameChars;
    const char* attributes; // the opening tag's text after the name
    unsigned attributeChars;
    const char* content;
    unsigned contentChars;
};
// Reads one element at *cursor (white space first); false at anything but an opening tag, or when the tag or
// its matching closing tag is missing. On success *cursor is past the element.
bool GcPortalReadElement(const char** cursor, const char* end, GcPortalElement* element);
// The content of the direct child field (name compared exactly) of a root "Reply" (any case) as terminated
// text cut to valueChars - 1; false when the root or the field is missing.
bool GcPortalReplyField(const char* body, unsigned bytes, const char* field, char* value, unsigned valueChars);
// result and response as the HTTP client gave them, reduced to the detail: 2xx 0, 404 52, other 4xx 243 or
// the attributes of a first element "Error", 5xx 48, others 243, no answer 58.
void GcPortalResultToDetail(unsigned result, const GcWebResponse* response, GcPortalDetail* detail);
