// PlatWasapiFake.h: the scripted machine tests put behind PlatWasapi.h: its endpoints with their mix
// formats and answers, failures of single calls, a device that plays only when the test says, and capture
// packets the test queues.
#pragma once

#include "Platform/Audio/PlatWasapi.h"

#include <cstdint>
#include <string>
#include <vector>

struct PlatWasapiFakeEndpoint {
    std::string guid = "00000000-0000-0000-0000-000000000000"; // 36 characters, no braces
    std::string description = "Speakers";
    std::string friendlyName = "Fake Audio Device";
    int flow = PLAT_FLOW_RENDER;
    PlatWaveFormat mixFormat = {2, 48000, 32, 32, 3, true};
    // What IsFormatSupported answers: PLAT_S_OK judges as the real machine does; PLAT_S_FALSE always
    // offers the mix format as the closest match; an error is answered as it stands (also by Initialize).
    PlatHResult formatAnswer = PLAT_S_OK;
    int64_t defaultPeriod = 100000; // 10 ms
    int64_t minimumPeriod = 30000;  // 3 ms
};

struct PlatWasapiFakeMachine {
    bool com = true; // the enumerator's class exists
    std::vector<PlatWasapiFakeEndpoint> endpoints;
    int defaultRender = 0;   // index into endpoints, -1 none
    int defaultCapture = -1; // likewise
};

// What the last Initialize was given.
struct PlatWasapiFakeInit {
    int shareMode = -1;
    int64_t duration = 0, periodicity = 0;
    PlatWaveFormat format = {};
    std::string endpointGuid;
};

// The machine the stand-in uses from now on; scripted failures and the played record are forgotten.
void PlatWasapiFakeInstall(const PlatWasapiFakeMachine& machine);
void PlatWasapiFakeUninstall(); // back to the SDL sink
// The next times calls named call ("Activate", "GetPosition", "GetCurrentPadding", "GetBuffer",
// "Initialize", "GetMixFormat", "EnumAudioEndpoints", "GetNextPacketSize", ...) answer result.
void PlatWasapiFakeFail(const char* call, PlatHResult result, unsigned times = 1);
PlatWasapiFakeInit PlatWasapiFakeLastInit();
// The device of the last render client initialised plays up to frames of what is queued; returns how many.
unsigned PlatWasapiFakePlay(unsigned frames);
const std::vector<uint8_t>& PlatWasapiFakePlayed(); // every byte played since install
// A packet of frames (in the capture stream's format) for the last capture client initialised.
void PlatWasapiFakeCapturePacket(const std::vector<uint8_t>& bytes);
int PlatWasapiFakeComDepth(); // CoInitialize calls not yet balanced
