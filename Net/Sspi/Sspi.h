// Sspi.h: one authentication exchange as client or server with a named security package, token by token,
// with results in the account-server client's error space (0, 11 logon denied, 48 failure, 51 no session
// key). The package is reached through SspiPackageApi: the platform has none, so the stand-in refuses
// every call (48); tests install a scripted package (SspiFake.h).
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

#include <cstdint>

// Package status codes the context tells apart.
constexpr int32_t SEC_E_OK = 0;
constexpr int32_t SEC_I_CONTINUE_NEEDED = 0x00090312;
constexpr int32_t SEC_E_LOGON_DENIED = (int32_t)0x8009030C;
constexpr int32_t SEC_E_SECPKG_NOT_FOUND = (int32_t)0x80090305;

constexpr unsigned SECPKG_CRED_INBOUND = 1;
constexpr unsigned SECPKG_CRED_OUTBOUND = 2;
constexpr unsigned SECPKG_ATTR_NAMES = 1;
constexpr unsigned SECPKG_ATTR_SESSION_KEY = 9;
constexpr uint32_t SSPI_CONTEXT_REQUIREMENTS = 0x110; // allocate memory, confidentiality
constexpr uint32_t SECURITY_NATIVE_DREP = 0x10;

// Results of SspiContext's operations.
enum : unsigned {
    SSPI_OK = 0,
    SSPI_LOGON_DENIED = 11,
    SSPI_FAILED = 48,
    SSPI_NO_SESSION_KEY = 51,
};

struct SspiHandle {
    uintptr_t lower;
    uintptr_t upper;
};
// A token: bytes of data (the package owns what it returns, freed with freeBuffer).
struct SspiBuffer {
    unsigned bytes;
    void* data;
};
// Narrow-string credentials; flags 1 (narrow strings).
struct SspiIdentity {
    const char* user;
    unsigned userChars;
    const char* domain;
    unsigned domainChars;
    const char* password;
    unsigned passwordChars;
    unsigned flags;
};

// The security package's calls, shaped as the context uses them. A null input is "no input description".
struct SspiPackageApi {
    int32_t (*acquireCredentials)(const char* package, unsigned use, const SspiIdentity* identity,
                                  SspiHandle* credentials);
    int32_t (*initializeContext)(SspiHandle* credentials, SspiHandle* context, uint32_t requirements,
                                 uint32_t dataRep, const SspiBuffer* input, SspiHandle* newContext,
                                 SspiBuffer* output, uint32_t* attributes);
    int32_t (*acceptContext)(SspiHandle* credentials, SspiHandle* context, const SspiBuffer* input,
                             uint32_t requirements, uint32_t dataRep, SspiHandle* newContext,
                             SspiBuffer* output, uint32_t* attributes);
    // names: output.data a terminated narrow user name; session key: its bytes. Owned by the package.
    int32_t (*queryAttributes)(SspiHandle* context, unsigned attribute, SspiBuffer* output);
    void (*freeBuffer)(void* data);
    void (*deleteContext)(SspiHandle* context);
    void (*freeCredentials)(SspiHandle* credentials);
};

// Installs the package for later contexts; null restores the stand-in. Only while no context exists.
void SspiSetPackageApi(const SspiPackageApi* api);

enum : unsigned { SSPI_KIND_CLIENT = 1, SSPI_KIND_SERVER = 2 };

// One exchange; owned by its creator and deleted with delete. Game thread.
class SspiContext {
public:
    SspiContext(const char* packageName, unsigned kind);
    virtual ~SspiContext();
    SspiContext(const SspiContext&) = delete;
    SspiContext& operator=(const SspiContext&) = delete;

    // 0, or 48 when the package refuses. All lengths 0: the logged-on user's credentials.
    virtual unsigned AcquireCredentials(const char* user, unsigned userChars, const char* domain,
                                        unsigned domainChars, const char* password, unsigned passwordChars);
    virtual unsigned AcquireDefaultCredentials();
    // Consumes the peer's token (empty on a client's first step) and makes the next one to send; done is set
    // when the exchange is complete. 0 (done or more steps needed), 11 logon denied, 48 other failures.
    virtual unsigned Step(const SspiBuffer& inputToken, TArray<uint8_t>* outputToken, bool* done);
    virtual unsigned QueryNames(TArray<char>* nameOut);        // 0, or 48
    virtual unsigned QuerySessionKey(TArray<uint8_t>* keyOut); // 0, or 51

private:
    char* m_packageName;
    unsigned m_kind;
    bool m_hasCredentials;
    bool m_firstStep;
    SspiHandle m_credentials;
    SspiHandle m_context;
};

// A new context (no credentials, first step pending); deleted with delete.
SspiContext* SspiCreate(const char* packageName, unsigned kind);
