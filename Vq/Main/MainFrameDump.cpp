// MainFrameDump.cpp: the frame tree's dump for developers and the process tests: "-framedump <file>" names
// the file, and each SIGUSR1 asks for one, written on the game thread at its next time step.
#include "Vq/Main/MainLocal.h"

#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameDump.h"
#include "Platform/Path/PlatPath.h"
#include "Vq/Param/Param.h"

#include <atomic>

namespace {

std::atomic<uint32_t> s_requested{0};
uint32_t s_answered = 0; // the game thread's

} // namespace

void MainFrameDumpRequest() {
    s_requested.fetch_add(1);
}

void MainFrameDumpPoll() {
    const uint32_t requested = s_requested.load();
    if (requested == s_answered) return;
    s_answered = requested;
    const wchar* file = ParamGetString(PARAM_FRAMEDUMP);
    char path[PLAT_PATH_NATIVE_BYTES];
    if (!file[0] || !PlatPathToNative(path, sizeof(path), file)) {
        LogMsg(LOG_ERROR, "MainFrameDump: a frame tree was asked for, but -framedump names no file");
        return;
    }
    if (FrameDumpWrite(path, requested)) LogMsg(LOG_DEBUG, "MainFrameDump: frame tree %u written", requested);
}
