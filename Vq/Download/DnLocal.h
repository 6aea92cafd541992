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
    bool (*getReceivedFile)(uint32_t fileId, uint32_t* checkWord, NetAddr* from);
    bool (*getCurrentAddr)(NetAddr* addr);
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

// ---- A new program file ----------------------------------------------------------------------------------
// Deletes the archive's copy of a program file that this run did not receive, so that it is fetched again.
// Needs the open archive.
void DnProgramForgetEarlier(uint32_t fileId);
// Starts the program file (image: the "image" flag for the new program) when this run received it from the
// current file server with its check word held, its stored bytes still give that check word and it is an
// executable for this machine: true, and the client must shut down. Otherwise false, logged at Error, and
// nothing is written or started.
bool DnProgramRun(uint32_t fileId, uint32_t image);
// An ELF executable (or position-independent executable) of this machine's class, byte order and machine.
bool DnProgramIsNativeImage(const uint8_t* bytes, unsigned count);
// Test seam: what writes the image beside the program and starts it (null: OsPatchWriteAndRun).
typedef void (*FDnWriteAndRun)(const void* image, unsigned count, const wchar* target, bool imageFlag);
void DnProgramTestSetWriteAndRun(FDnWriteAndRun proc);
