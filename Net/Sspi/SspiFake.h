// SspiFake.h: a scripted security package for tests: answers each call from a script and records the calls.
#pragma once

#include "Net/Sspi/Sspi.h"

#include <string>
#include <vector>

struct SspiFakeStep {
    int32_t status;
    std::string outputToken; // empty: no token
};

struct SspiFakeState {
    int32_t acquireStatus = SEC_E_OK;
    std::vector<SspiFakeStep> steps; // answered in order; past the end: failure
    std::string userName;            // the names attribute; empty: the query fails
    std::string sessionKey;          // empty: the query fails
    // recorded
    unsigned acquireCalls = 0;
    unsigned acquireUse = 0;
    bool acquireHadIdentity = false;
    std::vector<std::string> inputs; // each step's input token
    std::vector<bool> inputGiven;    // whether the step passed an input description
    unsigned contextsCreated = 0;
    unsigned contextsDeleted = 0;
    unsigned credentialsFreed = 0;
    unsigned buffersLive = 0;
};

// Installs the fake over state (which must outlive it) for later contexts; SspiSetPackageApi(nullptr) ends
// it.
void SspiFakeInstall(SspiFakeState* state);
