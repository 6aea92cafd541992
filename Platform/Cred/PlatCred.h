// PlatCred.h: the credential store: one login (a user name and a secret blob) per target name, kept by
// the desktop's secret service; never in a file of the program's own and never in the log.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

// Largest blob the store keeps, in bytes.
constexpr unsigned PLAT_CRED_MAX_BLOB = 2560;
// Longest user name in characters, terminator included.
constexpr unsigned PLAT_CRED_USER_CHARS = 514;

class CPlatCredStore {
public:
    // Whether a store answers at all; when not, writes are refused and reads find nothing.
    virtual bool Available() = 0;
    // The login of target: true with the user name (terminated, cut to userChars - 1) and the blob
    // (*blobBytes of them, at most blobMax; a longer one reads as absent). false when absent.
    virtual bool Read(const wchar* target, wchar* user, unsigned userChars, uint8_t* blob, unsigned blobMax,
                      unsigned* blobBytes) = 0;
    // Replaces the login of target; true when stored.
    virtual bool Write(const wchar* target, const wchar* user, const uint8_t* blob, unsigned blobBytes) = 0;
    // Removes the login of target; true when one was removed.
    virtual bool Delete(const wchar* target) = 0;

protected:
    ~CPlatCredStore() = default;
};

// The desktop's secret service (through the session bus). Unavailable without a session bus. Any thread;
// the calls block while the service answers.
CPlatCredStore* PlatCredSystemStore();
