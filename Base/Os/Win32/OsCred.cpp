// OsCred.cpp: the stored login: the secret as UTF-16 little-endian bytes in the store, every copy of it
// wiped after use.
#include "Base/Os/Win32/OsCred.h"

#include "Base/Os/Win32/OsCredLocal.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Platform/Cred/PlatCred.h"

namespace {

CPlatCredStore* s_store = nullptr;

// Looked up anew on each call, so a store set through OsCredSetStore counts from the next call on.
CPlatCredStore* Store() {
    return s_store ? s_store : PlatCredSystemStore();
}

} // namespace

bool OsCredSupported() {
    return Store()->Available();
}

void OsCredRead(FOsCredRead callback, void* param) {
    uint8_t blob[PLAT_CRED_MAX_BLOB];
    wchar user[PLAT_CRED_USER_CHARS];
    unsigned bytes = 0;
    bool found = Store()->Read(ProductName(), user, arrsize(user), blob, sizeof(blob), &bytes);
    if (found && bytes && !(bytes & 1)) {
        // One unit more than a full blob holds, which leaves room for the terminator that the
        // stored form lacks.
        wchar secret[PLAT_CRED_MAX_BLOB / 2 + 1];
        unsigned chars = bytes / 2;
        // The low byte comes first whatever the machine's own byte order: the bytes 0x41 0x00 give
        // 0x0041.
        for (unsigned i = 0; i < chars; ++i) secret[i] = (wchar)(blob[2 * i] | blob[2 * i + 1] << 8);
        secret[chars] = 0;
        // The record only points at these stack buffers, so a callback that needs either text
        // later has to copy it.
        OsCredRecord record = {user, secret};
        if (callback) callback(&record, param);
        MemZeroSecure(secret, sizeof(secret));
    } else if (callback) {
        callback(nullptr, param);
    }
    // Wiped on both paths, because a blob rejected for its size may still hold part of a secret.
    MemZeroSecure(blob, sizeof(blob));
    MemZeroSecure(user, sizeof(user));
}

bool OsCredWrite(const wchar* userName, const wchar* secret, FOsCredResult callback, void* param) {
    ASSERT(userName);
    ASSERT(secret);
    unsigned chars = StrLen(secret);
    bool success = false;
    // Checked before the copy, since each character takes two bytes of the blob. A secret that is
    // too long skips the store and leaves success false, and the callback still hears of it.
    if (chars <= PLAT_CRED_MAX_BLOB / 2) {
        uint8_t blob[PLAT_CRED_MAX_BLOB];
        for (unsigned i = 0; i < chars; ++i) {
            blob[2 * i] = (uint8_t)(secret[i] & 0xFF);
            blob[2 * i + 1] = (uint8_t)(secret[i] >> 8);
        }
        CPlatCredStore* store = Store();
        // Why: with no store answering, the login is not kept anywhere else; the player is asked again.
        success = store->Available() && store->Write(ProductName(), userName, blob, chars * 2);
        MemZeroSecure(blob, sizeof(blob));
    }
    if (callback) callback(success, param);
    return success;
}

bool OsCredDelete(FOsCredResult callback, void* param) {
    bool success = Store()->Delete(ProductName());
    if (callback) callback(success, param);
    return success;
}

void OsCredSetStore(CPlatCredStore* store) {
    s_store = store;
}
