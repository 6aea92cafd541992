// Download.h: the downloader's calls that the start-up, the client context and the shut-down make: its
// start-up (self-patch, single instance, the archive), the start-up update with or without its splash
// window, its progress, and the installer's choice dialog.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Types.h"

#include <cstdint>

// Headless update states of DownloadHeadlessPoll.
enum : uint32_t {
    DOWNLOAD_STATE_STARTING = 0,
    DOWNLOAD_STATE_EXECUTABLE = 1,
    DOWNLOAD_STATE_MANIFEST = 2,
    DOWNLOAD_STATE_PATCHED = 3,
    DOWNLOAD_STATE_DONE = 4,
    DOWNLOAD_STATE_FAILED = 5,
};

// Request flags of DownloadQueueFiles and DownloadSubmit.
enum : uint32_t {
    DOWNLOAD_FLAG_CANCELABLE = 0x1,         // tracked in the main list
    DOWNLOAD_FLAG_TRACKED = 0x2,            // submitting it releases the tracker's hold at zero
    DOWNLOAD_FLAG_NO_DEPENDENCIES = 0x4,    // the ids alone, without what they depend on
    DOWNLOAD_FLAG_LOW_PRIORITY = 0x8,       // must be cancelable, never during the loading screen
    DOWNLOAD_FLAG_HIGH_PRIORITY = 0x10,     // wins over low priority
    DOWNLOAD_FLAG_ALL_FILES = 0x20,         // every file of the dependency table
    DOWNLOAD_FLAG_CANCELABLE_EXTRA = 0x10000, // tracked in the extra list (wins over the main list)
};

// Phases of the progress display.
enum : uint32_t {
    DOWNLOAD_PHASE_CONNECTING = 0,
    DOWNLOAD_PHASE_DOWNLOADING = 2,
    DOWNLOAD_PHASE_DECOMPRESSING = 3,
    DOWNLOAD_PHASE_LOADING = 4, // everything done, or downloads disabled
    DOWNLOAD_PHASE_FAILED = 5,
};

struct DownloadTrackState {
    uint32_t change;   // differs whenever anything shown differs
    uint32_t percent;
    uint32_t phase;    // DOWNLOAD_PHASE_...
    uint32_t bytes;    // received since the tracking began
    uint32_t rate;     // bytes per second
    int32_t filesLeft; // -1 while unknown
};

// Main thread.
void DownloadSetEnabled(uint32_t enabled); // disabling forgets the tracked requests (their tasks go on)
uint32_t DownloadIsEnabled();
// Lets the self-patch step finish, takes the single-instance lock and opens the archive "Vq.dat" beside
// the program as the default archive; registers the expansion of received files. 0 when another copy runs
// or the archive cannot be opened (logged).
uint32_t DownloadStartup();
void DownloadShutdown(); // stops the file client, writes the archive out and closes it
// The installer's choice: 0 run the installed copy, 1 install here, 2 uninstall, 3 closed (also when the
// program is asked to quit meanwhile).
uint32_t DownloadInstallDialog(const wchar* registeredPath, uint32_t offerUninstallOnly, uint32_t cafeSetup);

// The client context's thread.
void DownloadQueueFiles(uint32_t count, const uint32_t* baseIds, uint32_t flags);
// One request handed to the file client at once, untracked: its task, or -1 for a cancelable request while
// paused.
int32_t DownloadSubmit(uint32_t count, const uint32_t* baseIds, uint32_t flags);
void DownloadFlushBatch();
void DownloadCancelTracked();
void DownloadRequeueBackground();
void DownloadRequeueManifest();
void DownloadSetPaused(uint32_t pause);
void DownloadSetMode(uint32_t mode); // 0 immediate, 1-4 batching
// Calls proc once nothing is being downloaded (afterAllDone: once everything is also expanded and stored).
void DownloadWhenIdle(void (*proc)(), uint32_t afterAllDone);
void DownloadRemoveCallback(void (*proc)());
uint32_t DownloadIsBusy();
void DownloadPoll();
void DownloadPollArchive();
int32_t DownloadGetProgress(uint32_t* bytes); // the file client's state
int32_t DownloadGetTrackState(DownloadTrackState* state);
void DownloadTrackBegin(uint32_t holdAtZero, uint32_t loadingScreen);
void DownloadTrackEnd();
uint32_t DownloadIsLoadingScreenActive();

// Results of DownloadRunUpdate.
enum : uint32_t {
    DOWNLOAD_UPDATE_STOP = 0,    // the client must not start (logged)
    DOWNLOAD_UPDATE_START = 1,   // go on with the client start
    DOWNLOAD_UPDATE_PATCHED = 2, // a new program was started in this one's place: shut down
    DOWNLOAD_UPDATE_QUIT = 3,    // the program was asked to quit meanwhile: shut down in order, no failure
};
uint32_t DownloadRunUpdate(uint32_t notInstalled, uint32_t image, uint32_t updateOrRepair, uint32_t patchArg,
                           uint32_t fqdn); // DOWNLOAD_UPDATE_...
void DownloadAttachArchive(uint32_t image, uint32_t fqdn);
// DOWNLOAD_STATE_...; the poll that sees the program file or the start-up files arrive still answers
// EXECUTABLE or MANIFEST, so that the caller's progress shows the finished download (100 %) before the next
// poll answers PATCHED, DONE or FAILED.
uint32_t DownloadHeadlessPoll();
// Whether a new program file the file server announces may be started (Vq.ini "[Update]
// RunDownloadedProgram"; off unless set): off, the update stops with "A new version of the client is
// required."; on, the program file is fetched and started only when this run received it from the current
// file server, its check word still holds and it is an executable for this machine. Whoever can answer as a
// file server can then run code on the player's machine. Main thread, at start-up.
void DownloadSetRunDownloadedProgram(uint32_t on);
uint32_t DownloadGetRunDownloadedProgram();
void DnSplashDestroy();

// ---- The content archive ----------------------------------------------------------------------------------
// One thread at a time (the main thread at start-up and shut-down, the client context's during the update).

// Counts a user; with open and no archive yet, opens the snapshot archive "Vq.snapshot" (may be absent) and
// "Vq.dat" beside the program (ten tries 500 ms apart, showing the repair progress), makes it the default
// archive with the snapshot searched after it. 0 (logged, and embedded text 10 shown) when it cannot be
// opened; else 1.
uint32_t DnArchiveOpen(uint32_t open);
// Drops a user; the last flushes (waiting) and closes both archives.
void DnArchiveRelease();
// Starts writing the default archive's pending changes; final also waits until they are on disk.
void DnArchiveFlush(uint32_t final);
HArchive DnArchiveGetInterface();         // the open archive
HArchive DnArchiveGetSnapshotInterface(); // the snapshot archive, null when absent
// Installs the archive pieces of the installation's disc series (its "CD" folder; nothing without one)
// into the open archive and records the series' chapter: 1 when done or nothing to do, 0 when cancelled.
uint32_t DnArchiveInstallFromDisc();
// Test seam: asks for the disc (true: try again, false: cancel) instead of the window's prompt (null).
void DnDiscTestSetPrompt(bool (*prompt)(unsigned disc));
// Test seam: the path the archives are named from instead of the program folder's "Vq" (null: that again).
void DnArchiveTestSetBase(const wchar* base);
// Test seam: what shows the error dialog's message (null: DnErrorShow).
void DnArchiveTestSetErrorShow(void (*show)(const char* message));
