// Sspi.cpp: the security context over the package interface, and the stand-in package of a platform that
// has none.
#include "Net/Sspi/Sspi.h"

#include "Base/Rtl/Str.h"

#include <cstring>
#include <new>

namespace {

// Runs one authentication exchange through the function table s_api points to, and reduces package
// status codes to the few results callers see. Credentials are acquired first, then Step is
// repeated, passing each peer token in and copying each reply out, until done is set; names and
// session key are then read from the same context handle. Two flags record which handles the
// destructor must give back.
int32_t RefuseAcquire(const char*, unsigned, const SspiIdentity*, SspiHandle*) {
    return SEC_E_SECPKG_NOT_FOUND;
}
int32_t RefuseInitialize(SspiHandle*, SspiHandle*, uint32_t, uint32_t, const SspiBuffer*, SspiHandle*,
                         SspiBuffer*, uint32_t*) {
    return SEC_E_SECPKG_NOT_FOUND;
}
int32_t RefuseAccept(SspiHandle*, SspiHandle*, const SspiBuffer*, uint32_t, uint32_t, SspiHandle*,
                     SspiBuffer*, uint32_t*) {
    return SEC_E_SECPKG_NOT_FOUND;
}
int32_t RefuseQuery(SspiHandle*, unsigned, SspiBuffer*) {
    return SEC_E_SECPKG_NOT_FOUND;
}
// The refusing calls write no handle or buffer, so release has nothing to do.
void Ignore(void*) {}
void IgnoreHandle(SspiHandle*) {}

// Why: no security package exists on this platform; every exchange takes its callers' failure path.
const SspiPackageApi s_standIn = {RefuseAcquire, RefuseInitialize, RefuseAccept, RefuseQuery,
                                  Ignore,        IgnoreHandle,     IgnoreHandle};
// Contexts read this pointer at each call and keep no copy, so a swap during an exchange would
// pass one package's handles to another.
const SspiPackageApi* s_api = &s_standIn;

} // namespace

void SspiSetPackageApi(const SspiPackageApi* api) {
    s_api = api ? api : &s_standIn;
}

SspiContext* SspiCreate(const char* packageName, unsigned kind) {
    return new SspiContext(packageName, kind);
}

SspiContext::SspiContext(const char* packageName, unsigned kind)
    : m_packageName(StrDup(packageName)), m_kind(kind), m_hasCredentials(false),
      m_firstStep(true), m_credentials{}, m_context{} {}

SspiContext::~SspiContext() {
    MemFree(m_packageName);
    if (m_hasCredentials) s_api->freeCredentials(&m_credentials);
    if (!m_firstStep) s_api->deleteContext(&m_context);
}

unsigned SspiContext::AcquireCredentials(const char* user, unsigned userChars, const char* domain,
                                         unsigned domainChars, const char* password, unsigned passwordChars) {
    const SspiIdentity identity = {user, userChars, domain, domainChars, password, passwordChars, 1};
    // One nonzero length is enough: a user name with an empty password still goes as explicit
    // credentials.
    const bool given = userChars || domainChars || passwordChars;
    const unsigned use = m_kind == SSPI_KIND_CLIENT ? SECPKG_CRED_OUTBOUND : SECPKG_CRED_INBOUND;
    if (s_api->acquireCredentials(m_packageName, use, given ? &identity : nullptr, &m_credentials) !=
        SEC_E_OK)
        return SSPI_FAILED;
    m_hasCredentials = true;
    return SSPI_OK;
}

unsigned SspiContext::AcquireDefaultCredentials() {
    return AcquireCredentials(nullptr, 0, nullptr, 0, nullptr, 0);
}

unsigned SspiContext::Step(const SspiBuffer& inputToken, TArray<uint8_t>* outputToken, bool* done) {
    SspiBuffer output = {};
    uint32_t attributes = 0;
    // The first step passes no existing context and lets the package fill m_context; later steps
    // pass m_context as the existing one and ask for no new handle.
    SspiHandle* existing = m_firstStep ? nullptr : &m_context;
    SspiHandle* created = m_firstStep ? &m_context : nullptr;
    int32_t status;
    if (m_kind == SSPI_KIND_CLIENT) {
        status = s_api->initializeContext(&m_credentials, existing, SSPI_CONTEXT_REQUIREMENTS,
                                          SECURITY_NATIVE_DREP, inputToken.bytes ? &inputToken : nullptr,
                                          created, &output, &attributes);
    } else {
        status = s_api->acceptContext(&m_credentials, existing, &inputToken, SSPI_CONTEXT_REQUIREMENTS,
                                      SECURITY_NATIVE_DREP, created, &output, &attributes);
    }
    m_firstStep = false;
    // The token is copied before the status is judged, so a reply that accompanies a failure still
    // reaches the caller.
    if (output.data) {
        outputToken->Assign((const uint8_t*)output.data, output.bytes);
        s_api->freeBuffer(output.data);
    } else {
        outputToken->Trim(0);
    }
    *done = status == SEC_E_OK;
    // Both codes return 0, so only done tells them apart: SEC_I_CONTINUE_NEEDED gives 0 with done
    // false, and the caller must step again.
    if (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED) return SSPI_OK;
    return status == SEC_E_LOGON_DENIED ? SSPI_LOGON_DENIED : SSPI_FAILED;
}

unsigned SspiContext::QueryNames(TArray<char>* nameOut) {
    nameOut->Trim(0);
    SspiBuffer names = {};
    if (s_api->queryAttributes(&m_context, SECPKG_ATTR_NAMES, &names) != SEC_E_OK || !names.data)
        return SSPI_FAILED;
    // The length comes from the terminator, not names.bytes, and the terminator is copied too:
    // "bob" gives 4 elements.
    nameOut->Assign((const char*)names.data, (unsigned)strlen((const char*)names.data) + 1);
    s_api->freeBuffer(names.data);
    return SSPI_OK;
}

unsigned SspiContext::QuerySessionKey(TArray<uint8_t>* keyOut) {
    keyOut->Trim(0);
    SspiBuffer key = {};
    if (s_api->queryAttributes(&m_context, SECPKG_ATTR_SESSION_KEY, &key) != SEC_E_OK)
        return SSPI_NO_SESSION_KEY;
    // Success without data returns 0 with keyOut left as trimmed above.
    if (key.data) {
        keyOut->Assign((const uint8_t*)key.data, key.bytes);
        s_api->freeBuffer(key.data);
    }
    return SSPI_OK;
}
