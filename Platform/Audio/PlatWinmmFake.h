// PlatWinmmFake.h: the scripted machine tests put behind PlatWinmm.h: its wave-out and wave-in devices with
// the formats they take and whether another owner holds them, failures of single calls, a wave-out device
// that plays only when the test steps it and a wave-in device that records what the test hands it.
#pragma once

#include "Platform/Audio/PlatWinmm.h"

#include <functional>
#include <string>
#include <vector>

struct PlatWinmmFakeDevice {
    std::string name = "Fake Wave Device";
    bool inUse = false; // opens answer PLAT_MMSYSERR_ALLOCATED
    // Which formats open; empty: every valid one.
    std::function<bool(const PlatWaveFormatEx&)> accepts;
};

struct PlatWinmmFakeMachine {
    std::vector<PlatWinmmFakeDevice> outputs;
    std::vector<PlatWinmmFakeDevice> inputs;
};

// The machine the stand-in uses from now on; scripted failures, the opens and what was played are
// forgotten. Devices opened before keep what they were.
void PlatWinmmFakeInstall(const PlatWinmmFakeMachine& machine);
void PlatWinmmFakeUninstall(); // back to the SDL sink
// The next times calls named call ("waveOutOpen", "waveOutPrepareHeader", "waveOutWrite",
// "waveOutGetPosition", "waveInOpen", "waveInPrepareHeader", "waveInAddBuffer", "waveInStart") answer result.
void PlatWinmmFakeFail(const char* call, PlatMmResult result, unsigned times = 1);
// Every format an open was asked for since install, in order, whatever the answer.
const std::vector<PlatWaveFormatEx>& PlatWinmmFakeOutputOpens();
const std::vector<PlatWaveFormatEx>& PlatWinmmFakeInputOpens();
// The wave-out device opened last plays up to bytes of its queued headers; returns how many it played.
unsigned PlatWinmmFakePlay(unsigned bytes);
const std::vector<uint8_t>& PlatWinmmFakePlayed(); // every byte played since install
// The wave-in device opened last records bytes into its queued headers, calling back for each one filled;
// returns how many bytes found a header.
unsigned PlatWinmmFakeRecord(const std::vector<uint8_t>& bytes);
