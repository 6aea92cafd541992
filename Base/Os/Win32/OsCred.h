// OsCred.h: the player's stored login: one credential named after the product, its user name the login
// name and its blob the secret text (UTF-16, little-endian, no terminator).
#pragma once

#include "Base/Rtl/Types.h"

class CPlatCredStore;

// What a read finds. Both texts live only for the callback's run; the secret is wiped right after it.
struct OsCredRecord {
    const wchar* userName;
    const wchar* secret;
};
// record is null when no login is stored (or the stored one is malformed: an empty or odd-sized blob).
typedef void (*FOsCredRead)(const OsCredRecord* record, void* param);
typedef void (*FOsCredResult)(bool success, void* param);

// Every call runs on the caller's thread, may block while the system's store answers, and never logs a
// secret or a login name.

// Whether a store answers (logins can be kept at all).
bool OsCredSupported();
// Reads the login and hands it to callback (which may be null).
void OsCredRead(FOsCredRead callback, void* param);
// Stores the login, replacing any other: success, also given to callback when there is one. Fails when no
// store answers or the secret is longer than 1,280 characters.
bool OsCredWrite(const wchar* userName, const wchar* secret, FOsCredResult callback, void* param);
// Removes the login: success (true only when one was removed), also given to callback.
bool OsCredDelete(FOsCredResult callback, void* param);
