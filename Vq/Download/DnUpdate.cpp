// DnUpdate.cpp: the start-up update: the program file id of the current file server compared with this
// build's, then the start-up manifest fetched, without a window (the client context polls it) or behind
// the splash window on the client context's thread.
#include "Vq/Download/DnLocal.h"
#include "Vq/Download/DnSplash.h"
#include "Vq/Download/Download.h"

#include "Base/Rtl/Log.h"
#include "Vq/Const/Const.h"

namespace {

constexpr unsigned HEADLESS_MANIFEST = 0;
constexpr uint32_t HEADLESS_MANIFEST_REQUEST = 0x2;                     // priority 2
constexpr uint32_t HEADLESS_IMAGE_REQUEST = 0x2 | FC_REQUEST_ALL_FILES; // the whole table, for an image

uint32_t s_headlessState;
uint32_t s_headlessImage;
uint32_t s_headlessTask;
uint32_t s_headlessProgram; // the program file id being fetched
bool s_headlessArrived;     // the task ended well; the next poll moves on

uint32_t Fail() {
    s_headlessTask = 0;
    s_headlessArrived = false;
    s_headlessState = DOWNLOAD_STATE_FAILED;
    return s_headlessState;
}

enum EHeadlessTask { HEADLESS_RUNNING, HEADLESS_FAILED, HEADLESS_ARRIVED };

// The task's end, a poll late when it went well: the poll that sees every file arrive still answers the
// running state, so that the caller's progress shows the finished download before the state moves on.
EHeadlessTask PollHeadlessTask() {
    if (s_headlessArrived) {
        s_headlessArrived = false;
        s_headlessTask = 0;
        return HEADLESS_ARRIVED;
    }
    const EFileCliState st = DnFc().getTaskState(s_headlessTask);
    if (st > FILECLI_STATE_COMPLETE) return HEADLESS_FAILED;
    s_headlessArrived = st == FILECLI_STATE_COMPLETE;
    return HEADLESS_RUNNING;
}

void RequestProgram(uint32_t id) {
    s_headlessProgram = id;
    s_headlessTask = DnFc().requestProgramFile();
    s_headlessState = DOWNLOAD_STATE_EXECUTABLE;
}

void RequestManifest() {
    unsigned count = 0;
    const uint32_t* ids = ConstManifestGet(HEADLESS_MANIFEST, &count);
    s_headlessTask =
        DnFc().requestFiles(ids, count, s_headlessImage ? HEADLESS_IMAGE_REQUEST : HEADLESS_MANIFEST_REQUEST);
    s_headlessState = DOWNLOAD_STATE_MANIFEST;
}

} // namespace

void DnHeadlessReset(uint32_t image) {
    s_headlessImage = image;
    s_headlessState = DOWNLOAD_STATE_STARTING;
    s_headlessTask = 0;
    s_headlessProgram = 0;
    s_headlessArrived = false;
}

uint32_t DownloadHeadlessPoll() {
    const DnFileClient& fc = DnFc();
    fc.archivePoll();
    switch (s_headlessState) {
    case DOWNLOAD_STATE_STARTING: {
        uint32_t id = 0;
        const EFileCliState st = fc.getProgramFileId(&id);
        if (st < FILECLI_STATE_COMPLETE) return s_headlessState;
        if (!id) return Fail();
        if (st == FILECLI_STATE_COMPLETE && id != ConstProgramFileId()) {
            if (!DnProgramMayFetch(id, "DownloadHeadlessPoll")) return Fail();
            RequestProgram(id);
        } else {
            RequestManifest();
        }
        fc.archivePoll();
        return s_headlessState;
    }
    case DOWNLOAD_STATE_EXECUTABLE: {
        const EHeadlessTask task = PollHeadlessTask();
        if (task == HEADLESS_FAILED) return Fail();
        if (task == HEADLESS_RUNNING) return s_headlessState;
        if (!DnProgramRun(s_headlessProgram, s_headlessImage)) return Fail();
        s_headlessState = DOWNLOAD_STATE_PATCHED;
        return s_headlessState;
    }
    case DOWNLOAD_STATE_MANIFEST: {
        const EHeadlessTask task = PollHeadlessTask();
        if (task == HEADLESS_FAILED) return Fail();
        if (task == HEADLESS_ARRIVED) s_headlessState = DOWNLOAD_STATE_DONE;
        return s_headlessState;
    }
    default:
        return s_headlessState;
    }
}

uint32_t DownloadRunUpdate(uint32_t notInstalled, uint32_t image, uint32_t updateOrRepair, uint32_t patchArg,
                           uint32_t fqdn) {
    LogMsg(LOG_DEBUG, "DownloadRunUpdate(%u, %u, %u, %u, %u)", notInstalled, image, updateOrRepair, patchArg,
           fqdn);
    if (!DownloadIsEnabled()) return DOWNLOAD_UPDATE_START;
    DownloadAttachArchive(image, fqdn);
    return DnSplashUpdateLoop(notInstalled, image, updateOrRepair, patchArg);
}
