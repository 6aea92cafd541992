// Download.h: the downloader's calls that the start-up, the client context and the shut-down make: its
// start-up (self-patch, single instance, the archive), the start-up update with or without its splash
// window, its progress, and the installer's choice dialog.
#pragma once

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
