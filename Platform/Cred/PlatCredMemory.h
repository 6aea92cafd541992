// PlatCredMemory.h: a credential store in memory for tests: scripted availability, raw blobs that can be
// planted, and a record of the calls.
#pragma once

#include "Platform/Cred/PlatCred.h"

class CPlatCredMemoryStore final : public CPlatCredStore {
public:
    ~CPlatCredMemoryStore(); // wipes what it holds

    bool available = true; // false: refuses writes, reads find nothing
    unsigned reads = 0, writes = 0, deletes = 0;

    bool Available() override { return available; }
    bool Read(const wchar* target, wchar* user, unsigned userChars, uint8_t* blob, unsigned blobMax,
              unsigned* blobBytes) override;
    bool Write(const wchar* target, const wchar* user, const uint8_t* blob, unsigned blobBytes) override;
    bool Delete(const wchar* target) override;

    // Plants a login as the store would return it, bypassing every check (any blob size up to the limit).
    void Plant(const wchar* target, const wchar* user, const uint8_t* blob, unsigned blobBytes);

private:
    void Clear();

    bool m_held = false;
    wchar m_target[64] = {};
    wchar m_user[PLAT_CRED_USER_CHARS] = {};
    uint8_t m_blob[PLAT_CRED_MAX_BLOB] = {};
    unsigned m_blobBytes = 0;
};
