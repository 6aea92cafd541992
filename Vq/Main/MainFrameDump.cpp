// MainFrameDump.cpp: the frame tree's dump for developers and the process tests: "-framedump <file>" names
// the file, and each SIGUSR1 asks for one, written on the game thread at its next time step, with the place
// of the agent the camera follows, the camera itself and the post-processing state.
#include "Vq/Main/MainLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/FrameDump.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Platform/Path/PlatPath.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Param/Param.h"
#include "Vq/Ui/Game/GmCam.h"

#include <atomic>

namespace {

std::atomic<uint32_t> s_requested{0};
uint32_t s_answered = 0; // the game thread's

// The line "focus <agent> <x> <y> <eye x y z> <target x y z> <fov>" of the agent the camera follows (the
// player's character in the game), at its shown place in world units, and of the camera that shows it (a
// test draws the same view headless from it); empty without one.
void FocusLine(char* line, unsigned bytes) {
    line[0] = 0;
    const uint32_t agent = AvGetFocusAgent();
    if (!agent || !AgentExists(agent)) return;
    MapPoint at;
    AgentGetPosition(&at, agent);
    MathVec3 eye, target;
    float fov = 0;
    GmCamGetView(&eye, &target, &fov);
    StrPrintf(line, bytes, "focus %u %.2f %.2f %.3f %.3f %.3f %.3f %.3f %.3f %.5f\n", agent, (double)at.x,
              (double)at.y, (double)eye.x, (double)eye.y, (double)eye.z, (double)target.x, (double)target.y,
              (double)target.z, (double)fov);
}

// The line "post <enabled> <effects> <active> <fade> <tint> <saturation> <red> <green> <blue>": whether
// post-processing is on, the effects the device and the preferences allow, and those the last frame ran
// (masks in hex), so a test knows which path drew it; then the master fade's value and the tint the last frame
// composed with (colour in 0..1), so a test knows when a screen effect has come in whole and what to expect.
void PostLine(char* line, unsigned bytes) {
    const PostProcState& state = PostProcGetState();
    const PostProcOutputs& out = state.out;
    StrPrintf(line, bytes, "post %d %x %x %.4f %.4f %.4f %.4f %.4f %.4f\n", PostProcIsEnabled(), state.effectMask,
              out.activeMask & state.effectMask, (double)state.fade.value, (double)out.tintAmount,
              (double)out.saturation, (double)out.tintColour[0], (double)out.tintColour[1],
              (double)out.tintColour[2]);
}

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
    char focus[384], post[160];
    FocusLine(focus, sizeof(focus));
    PostLine(post, sizeof(post));
    StrAppend(focus, post, sizeof(focus));
    if (FrameDumpWrite(path, requested, focus)) LogMsg(LOG_DEBUG, "MainFrameDump: frame tree %u written", requested);
}
