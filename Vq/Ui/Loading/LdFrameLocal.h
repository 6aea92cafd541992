// LdFrameLocal.h: the loading screen's reach into the downloader and the mission module, replaceable by
// tests, and what tests read of its state.
#pragma once

#include "Vq/Download/Download.h"
#include "Vq/Mission/Cli/MissionCli.h"

#include <cstdint>

// The calls the screen makes outside the UI; every member is set (the defaults are the real modules').
struct LdFrameSeams {
    void (*cancelTracked)();
    void (*requeueManifest)();
    void (*trackBegin)(uint32_t holdAtZero, uint32_t loadingScreen);
    void (*trackEnd)();
    int32_t (*getTrackState)(DownloadTrackState* state);
    void (*getServerAddress)(uint8_t address[MISSION_SERVER_ADDRESS_BYTES]);
};
// Replaces the seams (null: the real modules again). Tests only, between screens.
void LdFrameTestSetSeams(const LdFrameSeams* seams);

// The live screen's frame (0 when none) and its flags (LD_FLAG_...).
uint32_t LdFrameTestGetFrame();
uint32_t LdFrameTestGetFlags();
