// PlatCredMemory.cpp: the tests' credential store: one login, wiped when replaced or removed.
#include "Platform/Cred/PlatCredMemory.h"

#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

CPlatCredMemoryStore::~CPlatCredMemoryStore() {
    Clear();
}

void CPlatCredMemoryStore::Clear() {
    // Both arrays are wiped whole, not just the bytes in use. The target name stays, but with
    // m_held false neither Read nor Delete compares it.
    MemZeroSecure(m_blob, sizeof(m_blob));
    MemZeroSecure(m_user, sizeof(m_user));
    m_blobBytes = 0;
    m_held = false;
}

bool CPlatCredMemoryStore::Read(const wchar* target, wchar* user, unsigned userChars, uint8_t* blob,
                                unsigned blobMax, unsigned* blobBytes) {
    // Counted before the checks, so refused and fruitless calls count too.
    ++reads;
    *blobBytes = 0;
    // A blob larger than the caller's buffer reads as absent, with *blobBytes left at 0 and user
    // untouched; nothing is cut short.
    if (!available || !m_held || StrCmp(target, m_target) || m_blobBytes > blobMax) return false;
    StrCopy(user, m_user, userChars);
    if (m_blobBytes) MemCopy(blob, m_blob, m_blobBytes);
    *blobBytes = m_blobBytes;
    return true;
}

bool CPlatCredMemoryStore::Write(const wchar* target, const wchar* user, const uint8_t* blob,
                                 unsigned blobBytes) {
    ++writes;
    if (!available || blobBytes > PLAT_CRED_MAX_BLOB) return false;
    Plant(target, user, blob, blobBytes);
    return true;
}

bool CPlatCredMemoryStore::Delete(const wchar* target) {
    ++deletes;
    if (!available || !m_held || StrCmp(target, m_target)) return false;
    Clear();
    return true;
}

void CPlatCredMemoryStore::Plant(const wchar* target, const wchar* user, const uint8_t* blob,
                                 unsigned blobBytes) {
    // The old login is wiped first, so a shorter blob leaves no tail of the longer one behind it.
    Clear();
    if (blobBytes > PLAT_CRED_MAX_BLOB) blobBytes = PLAT_CRED_MAX_BLOB;
    StrCopy(m_target, target, arrsize(m_target));
    StrCopy(m_user, user, arrsize(m_user));
    if (blobBytes) MemCopy(m_blob, blob, blobBytes);
    m_blobBytes = blobBytes;
    m_held = true;
}
