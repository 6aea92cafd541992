// DownloadStandIn.cpp: the downloader, disabled until it is built: its start-up takes the single-instance
// lock and opens the archive; the update has nothing to fetch and is done at once.
#include "Vq/Download/Download.h"

#include "Base/Os/Win32/OsInstance.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Platform/Instance/PlatInstance.h"
#include "Vq/Const/Const.h"

namespace {

constexpr char TITLE[] = "Tarnholm";
bool s_archiveUser; // DnArchiveOpen was called: the shut-down releases it

// Why: the client runs windowless for now, so a second copy's request to bring the window forward is
// answered at once; the second copy then stops instead of waiting for this one to end.
bool AnswerRaise(const char* title, void*) {
    return !StrCmp(title, TITLE);
}

bool TakeSingleInstance() {
    unsigned undecided = 0;
    if (!OsSingleInstanceCheck(TITLE, &undecided)) {
        PlatInstanceSetRaiseProc(AnswerRaise, nullptr);
        return true;
    }
    if (undecided)
        LogMsg(LOG_ERROR, u"DownloadStartup: %s", ConstTxtEmbGetText(11));
    else
        LogMsg(LOG_ERROR, "DownloadStartup: another copy runs; it was asked to come forward");
    return false;
}

} // namespace

void DownloadSetEnabled(uint32_t enabled) {
    LogMsg(LOG_DEBUG, "DownloadSetEnabled(%u)", enabled);
}

uint32_t DownloadStartup() {
    LogMsg(LOG_DEBUG, "DownloadStartup()");
    if (!TakeSingleInstance()) return 0;
    s_archiveUser = true;
    return DnArchiveOpen(1);
}

void DownloadShutdown() {
    LogMsg(LOG_DEBUG, "DownloadShutdown()");
    if (s_archiveUser) DnArchiveRelease();
    s_archiveUser = false;
}

uint32_t DownloadInstallDialog(const wchar*, uint32_t offerUninstallOnly, uint32_t cafeSetup) {
    // Why 1 (install here): without the dialog the copy goes on as a copy that is not installed.
    LogMsg(LOG_DEBUG, "DownloadInstallDialog(%u, %u): no dialog; this copy runs uninstalled",
           offerUninstallOnly, cafeSetup);
    return 1;
}

uint32_t DownloadRunUpdate(uint32_t notInstalled, uint32_t image, uint32_t updateOrRepair, uint32_t flags,
                           uint32_t fqdn) {
    LogMsg(LOG_DEBUG, "DownloadRunUpdate(%u, %u, %u, %u, %u): nothing to fetch", notInstalled, image,
           updateOrRepair, flags, fqdn);
    return 1;
}

void DownloadAttachArchive(uint32_t image, uint32_t window) {
    LogMsg(LOG_DEBUG, "DownloadAttachArchive(%u, %u)", image, window);
}

void DownloadTrackBegin(uint32_t a, uint32_t b) {
    LogMsg(LOG_DEBUG, "DownloadTrackBegin(%u, %u)", a, b);
}

uint32_t DownloadHeadlessPoll() {
    return DOWNLOAD_STATE_DONE;
}

void DownloadGetTrackState(DownloadTrackState* state) {
    *state = DownloadTrackState{0, 100, 0, 0, 0, 0};
}

void DnSplashDestroy() {
    LogMsg(LOG_DEBUG, "DnSplashDestroy()");
}
