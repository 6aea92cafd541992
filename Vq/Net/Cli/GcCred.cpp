// GcCred.cpp: the player's stored login in the system's credential store: read (record 210), written
// (211), deleted (212), and whether a store answers at all.
#include "Vq/Net/Cli/GcLocal.h"

#include "Base/Os/Win32/OsCred.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/EventSecret.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr uint32_t GC_ERROR_CRED_NONE = 254;
constexpr uint32_t GC_ERROR_CRED_WRITE = 255;
constexpr uint32_t GC_ERROR_CRED_DELETE = 256;

void OnRead(const OsCredRecord* stored, void* param) {
    GcCredentialsRecord* record = (GcCredentialsRecord*)param;
    if (!stored) return;
    const unsigned nameChars = StrLen(stored->userName), passwordChars = StrLen(stored->secret);
    // Why: a cut login would fail at the server as a wrong password; a stored one that does not fit is
    // reported as absent, and the player types it again.
    if (nameChars >= sizeof(record->loginName) / sizeof(wchar) ||
        passwordChars >= sizeof(record->password) / sizeof(wchar)) {
        LogMsg(LOG_ERROR, "GcCredentialsRead: the stored login does not fit its fields; treated as absent");
        return;
    }
    StrCopy(record->loginName, stored->userName, nameChars + 1);
    StrCopy(record->password, stored->secret, passwordChars + 1);
    record->error = 0;
}

void PostResult(uint32_t type, uint32_t error) {
    GcPost(type, &error, sizeof(error));
}

} // namespace

void GcCredentialsRegister() {
    EventSetSecretRange(GC_REC_CREDENTIALS, offsetof(GcCredentialsRecord, password),
                        sizeof(GcCredentialsRecord::password));
}

int GcCredentialsSupported() {
    return OsCredSupported() ? 1 : 0;
}

void GcCredentialsRead() {
    GcCredentialsRecord record = {};
    record.error = GC_ERROR_CRED_NONE;
    OsCredRead(OnRead, &record);
    GcPost(GC_REC_CREDENTIALS, &record, sizeof(record));
    MemZeroSecure(&record, sizeof(record));
}

void GcCredentialsWrite(const wchar* name, const wchar* password) {
    const GcCredentialsRecord* fields = nullptr;
    // Why: what is written must read back into record 210's fields whole.
    if (!name || !password || StrLen(name) >= sizeof(fields->loginName) / sizeof(wchar) ||
        StrLen(password) >= sizeof(fields->password) / sizeof(wchar)) {
        LogMsg(LOG_ERROR, "GcCredentialsWrite: a login name or password longer than its field; refused");
        return PostResult(GC_REC_CREDENTIALS_WRITTEN, GC_ERROR_CRED_WRITE);
    }
    const bool written = OsCredWrite(name, password, nullptr, nullptr);
    PostResult(GC_REC_CREDENTIALS_WRITTEN, written ? 0 : GC_ERROR_CRED_WRITE);
}

void GcCredentialsDelete() {
    PostResult(GC_REC_CREDENTIALS_DELETED, OsCredDelete(nullptr, nullptr) ? 0 : GC_ERROR_CRED_DELETE);
}
