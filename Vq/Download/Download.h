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

struct DownloadTrackState {
    uint32_t counter; // changes with every progress change
    uint32_t percent;
    uint32_t phase;
    uint64_t bytes;
    uint32_t rate;
    uint32_t filesRemaining;
};

// Main thread.
void DownloadSetEnabled(uint32_t enabled);
// Takes the single-instance lock and opens the archive "Vq.dat" beside the program (ten tries, 500 ms
// apart) as the default archive. 0 when another copy runs or the archive cannot be opened (logged).
uint32_t DownloadStartup();
void DownloadShutdown(); // writes the archive out and closes it
// The installer's choice: 0 run the installed copy, 1 install here, 2 uninstall, 3 closed.
uint32_t DownloadInstallDialog(const wchar* registeredPath, uint32_t offerUninstallOnly, uint32_t cafeSetup);

// The client context's thread.
uint32_t DownloadRunUpdate(uint32_t notInstalled, uint32_t image, uint32_t updateOrRepair, uint32_t flags,
                           uint32_t fqdn); // nonzero: go on with the client start
void DownloadAttachArchive(uint32_t image, uint32_t window);
void DownloadTrackBegin(uint32_t a, uint32_t b);
uint32_t DownloadHeadlessPoll(); // DOWNLOAD_STATE_...
void DownloadGetTrackState(DownloadTrackState* state);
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
