// DnLocal.h: what the downloader's files share: the file client calls they make (replaceable by tests), the
// progress tracker and the windowless update.
#pragma once

#include "Net/FileCli/FcCli.h"

#include <cstdint>

// The file client and archive calls of the downloader. Tests put a recording client in their place.
struct DnFileClient {
    uint32_t (*requestFiles)(const uint32_t* baseIds, unsigned count, unsigned flags);
    uint32_t (*requestProgramFile)();
    void (*cancelTask)(uint32_t sequence);
    EFileCliState (*getTaskState)(uint32_t sequence);
    EFileCliState (*getProgress)(FcProgress* progress);
    EFileCliState (*getProgramFileId)(uint32_t* fileId);
    uint32_t (*archivePoll)();
    void (*setWorkMode)(uint32_t mode);
    void (*attach)(unsigned nameFlags);
    void (*shutdown)();
    void (*archiveFlush)(uint32_t final);
};
const DnFileClient& DnFc();
// Test seam: the calls to use instead of the real file client (null: the real one again).
void DnTestSetFileClient(const DnFileClient* client);

// ---- Progress tracker ------------------------------------------------------------------------------------
void ITrackBegin(uint32_t holdAtZero, uint32_t loadingScreen);
void ITrackEnd();
void ITrackReleaseHold();
uint32_t ITrackIsLoadingScreenActive();
void ITrackGetBytes(int32_t state, const FcProgress* progress, uint32_t* bytes);
// change: differs whenever anything shown differs. percent and value4096 may be null.
void ITrackGetState(int32_t state, const FcProgress* progress, uint32_t* change, uint32_t* percent,
                    uint32_t* value4096, uint32_t* phase, uint32_t* bytes, uint32_t* rate, int32_t* filesLeft);

// ---- Windowless update -----------------------------------------------------------------------------------
void DnHeadlessReset(uint32_t image);
