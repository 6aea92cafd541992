// DnLocal.h: what the downloader's files share: the file client calls they make (replaceable by tests), the
// progress tracker and the windowless update.
#pragma once

#include "Net/FileCli/FcCli.h"

#include <cstdint>
#include <vector>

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
// change: differs whenever anything shown differs. percent and value4096 may be null; every other output
// is written.
void ITrackGetState(int32_t state, const FcProgress* progress, uint32_t* change, uint32_t* percent,
                    uint32_t* value4096, uint32_t* phase, uint32_t* bytes, uint32_t* rate, int32_t* filesLeft);

// ---- Windowless update -----------------------------------------------------------------------------------
void DnHeadlessReset(uint32_t image);

// ---- A new program file ----------------------------------------------------------------------------------
// Deletes the archive's copy of a program file that this run did not receive, so that it is fetched again.
// Needs the open archive.
void DnProgramForgetEarlier(uint32_t fileId);
// The message of a refused new program.
constexpr char DN_NEW_VERSION_REQUIRED[] = "A new version of the client is required.";
// The decision on a program file the current server announces in place of this build's, for every update
// path (caller names it in the log): when downloaded programs may run, forgets an earlier run's copy and
// answers true (fetch it); otherwise logs DN_NEW_VERSION_REQUIRED at Error and answers false.
bool DnProgramMayFetch(uint32_t fileId, const char* caller);
// Probes that the folder of program (the executable's path) can take the new program's copy: opens
// program's ".tmp" sibling for writing and closes it, then ".000" once more when that fails. False only
// when the folder denies access and canInstall answers 0 (the update must stop); true otherwise.
bool DnProgramProbeFolder(const wchar* program, unsigned (*canInstall)());
// Starts the program file (image: the "image" flag for the new program) when this run received it from the
// current file server with its check word held, its stored bytes still give that check word, it is an
// executable for this machine and it is not the running program's own image: true, and the client must
// shut down. Otherwise false, logged at Error, and nothing is written or started.
bool DnProgramRun(uint32_t fileId, uint32_t image);
// The program file's stored bytes when DnProgramRun would start them (the same checks, logged the same way).
bool DnProgramReadChecked(uint32_t fileId, std::vector<uint8_t>* bytes);
// Installs the program file into folder (as "Vq", through InInstall, which starts it) after the same
// checks: true when installed and started; false when it failed its checks or the installation failed.
bool DnProgramInstall(uint32_t fileId, const wchar* folder, uint32_t image);
typedef bool (*FDnInstall)(const void* image, unsigned count, const wchar* target, bool imageFlag);
// Test seam: what installs the image (null: InInstall).
void DnProgramTestSetInstall(FDnInstall proc);
// An ELF executable (or position-independent executable) of this machine's class, byte order and machine.
bool DnProgramIsNativeImage(const uint8_t* bytes, unsigned count);
// Test seam: what writes the image beside the program and starts it (null: OsPatchWriteAndRun).
typedef void (*FDnWriteAndRun)(const void* image, unsigned count, const wchar* target, bool imageFlag);
void DnProgramTestSetWriteAndRun(FDnWriteAndRun proc);
// Test seam: the native path of the image taken for the running program's own (null: the running
// executable).
void DnProgramTestSetOwnImage(const char* nativePath);
