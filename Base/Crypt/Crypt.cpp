// Crypt.cpp: the algorithm switch over RC4 keys, RC4 key derivation and the two hashes.
#include "Base/Crypt/Crypt.h"

#include "Base/Crypt/CptRc4.h"
#include "Base/Crypt/CptSha.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

#include <new>

// A key object: its operations in slot order are destroy and process.
class CCryptKey {
public:
    virtual void Destroy() = 0;
    virtual void Process(unsigned bytes, const uint8_t* source, uint8_t* dest) = 0;

protected:
    ~CCryptKey() = default;
};

namespace {

class CRc4Key final : public CCryptKey {
public:
    CRc4Key(unsigned bytes, const uint8_t* key) { CptRc4Init(&m_state, bytes, key); }

    void Destroy() override {
        // Why: the permutation and indices are the key in running form.
        MemZeroSecure(&m_state, sizeof(m_state));
        this->~CRc4Key();
        MemFree(this);
    }
    void Process(unsigned bytes, const uint8_t* source, uint8_t* dest) override {
        CptRc4Process(&m_state, bytes, source, dest);
    }

private:
    CptRc4State m_state;
};

} // namespace

HCryptKey CryptKeyCreate(uint32_t algorithm, unsigned bytes, const void* data) {
    switch (algorithm) {
    case CRYPT_ALGORITHM_RC4: {
        ASSERT(bytes);
        ASSERT(data);
        void* memory = MemAlloc(sizeof(CRc4Key), 0, __FILE__, __LINE__);
        return new (memory) CRc4Key(bytes, (const uint8_t*)data);
    }
    default:
        ASSERT_NO_CASE(algorithm);
    }
}

void CryptKeyProcess(HCryptKey key, TArray<uint8_t>* outArray, unsigned bytes, const void* source) {
    ASSERT(key);
    ASSERT(outArray);
    ASSERT(source || !bytes);
    const uint8_t* from = (const uint8_t*)source;
    // Why: a source inside the array is valid only in place, and only while sizing the array cannot move it.
    const uint8_t* block = outArray->Ptr();
    ASSERT(!bytes || from + bytes <= block || block + outArray->Alloc() <= from ||
           (from == block && bytes <= outArray->Count()));
    outArray->SetCount(bytes);
    key->Process(bytes, from, outArray->Ptr());
}

void CryptKeyClose(HCryptKey key) {
    if (key) key->Destroy();
}

void CryptProcessOnce(uint32_t algorithm, uint32_t reserved, unsigned bytes, const void* data,
                      TArray<uint8_t>* outArray) {
    (void)reserved;
    switch (algorithm) {
    case CRYPT_ALGORITHM_RC4:
        ASSERT(bytes);
        ASSERT(data);
        ASSERT(outArray);
        outArray->SetCount(CRYPT_DERIVED_KEY_BYTES);
        CptRc4DeriveKey(bytes, (const uint8_t*)data, outArray->Ptr());
        break;
    default:
        ASSERT_NO_CASE(algorithm);
    }
}

void CryptHash(uint32_t algorithm, void* digest, unsigned bytes, const void* data) {
    ASSERT(digest);
    switch (algorithm) {
    case CRYPT_ALGORITHM_SHA1: {
        CptSha1Ctx shsInfo;
        CptSha1Init(&shsInfo);
        CptSha1Update(&shsInfo, data, bytes);
        CptSha1Final(&shsInfo, (uint8_t*)digest);
        break;
    }
    case CRYPT_ALGORITHM_SHA256: {
        CptSha256Ctx ctx;
        CptSha256Init(&ctx);
        CptSha256Update(&ctx, data, bytes);
        CptSha256Final(&ctx, (uint8_t*)digest);
        break;
    }
    default:
        ASSERT_NO_CASE(algorithm);
    }
}
