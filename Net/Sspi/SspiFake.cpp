// SspiFake.cpp: the scripted security package.
#include "Net/Sspi/SspiFake.h"

#include <cstdlib>
#include <cstring>

namespace {

// Plays a security package from a script: each initialize or accept call records its input and
// answers with the next entry of the installed state's steps. Acquire, release and buffer calls
// keep counts in that state, so a test can compare what was handed out with what came back.
SspiFakeState* s_state;
unsigned s_nextStep;

void* NewBuffer(const std::string& bytes) {
    // The extra byte holds the terminator QueryNames relies on; the reported size leaves it out,
    // so "bob" takes 4 bytes and reports 3.
    void* data = malloc(bytes.size() + 1);
    memcpy(data, bytes.c_str(), bytes.size() + 1);
    ++s_state->buffersLive;
    return data;
}

int32_t Acquire(const char*, unsigned use, const SspiIdentity* identity, SspiHandle* credentials) {
    ++s_state->acquireCalls;
    s_state->acquireUse = use;
    s_state->acquireHadIdentity = identity != nullptr;
    *credentials = SspiHandle{1, 1};
    return s_state->acquireStatus;
}

int32_t Answer(const SspiBuffer* input, SspiHandle* newContext, SspiBuffer* output) {
    // Null and empty inputs both store an empty string below, so this flag keeps them apart.
    s_state->inputGiven.push_back(input != nullptr);
    s_state->inputs.push_back(input ? std::string((const char*)input->data, input->bytes) : std::string());
    if (newContext) {
        *newContext = SspiHandle{2, 2};
        ++s_state->contextsCreated;
    }
    // With two scripted steps, a third call is still recorded, then fails, which Step reports as
    // 48.
    if (s_nextStep >= s_state->steps.size()) return (int32_t)0x80090304; // internal error
    const SspiFakeStep& step = s_state->steps[s_nextStep++];
    if (!step.outputToken.empty())
        *output = SspiBuffer{(unsigned)step.outputToken.size(), NewBuffer(step.outputToken)};
    return step.status;
}

int32_t Initialize(SspiHandle*, SspiHandle*, uint32_t, uint32_t, const SspiBuffer* input,
                   SspiHandle* newContext, SspiBuffer* output, uint32_t*) {
    return Answer(input, newContext, output);
}

int32_t Accept(SspiHandle*, SspiHandle*, const SspiBuffer* input, uint32_t, uint32_t, SspiHandle* newContext,
               SspiBuffer* output, uint32_t*) {
    return Answer(input, newContext, output);
}

int32_t Query(SspiHandle*, unsigned attribute, SspiBuffer* output) {
    const std::string& value = attribute == SECPKG_ATTR_NAMES ? s_state->userName : s_state->sessionKey;
    // An empty value makes QueryNames return 48 and QuerySessionKey 51.
    if (value.empty()) return (int32_t)0x80090302; // unsupported
    *output = SspiBuffer{(unsigned)value.size(), NewBuffer(value)};
    return SEC_E_OK;
}

void FreeBuffer(void* data) {
    --s_state->buffersLive;
    free(data);
}

void DeleteContext(SspiHandle*) {
    ++s_state->contextsDeleted;
}

void FreeCredentials(SspiHandle*) {
    ++s_state->credentialsFreed;
}

const SspiPackageApi s_fake = {Acquire,    Initialize,    Accept,         Query,
                               FreeBuffer, DeleteContext, FreeCredentials};

} // namespace

// Only the pointer is kept, so the state must outlive every context using it; their destructors
// still update its counts.
void SspiFakeInstall(SspiFakeState* state) {
    s_state = state;
    s_nextStep = 0;
    SspiSetPackageApi(&s_fake);
}
