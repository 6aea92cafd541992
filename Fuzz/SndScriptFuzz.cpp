// SndScriptFuzz.cpp: made-up sound-script files through the container check, the compiler and up to 1,000
// script steps on the mute device, with the engine's frames in between (children through the sound cache,
// music streams).
//
// Input: the script file's bytes; its names resolve beside "a.snd" and "b.snd" in the fuzz folder.
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Riff.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/SndScript.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFolder.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

const std::string& Folder() {
    return FuzzFolder("SndScriptFuzz");
}

void SetUp() {
    static bool s_done = [] {
        // Scripts may name archive files, read from the default archive as in the client. The archive is
        // opened and, at exit, closed on the default context; the engine's objects live in their own, which
        // goes first (with what other modules keep in it, such as the event system's idle procedure).
        static PropContext* s_context = nullptr;
        FuzzArchiveOpen("SndScriptFuzz", [] {
            PropContextSet(nullptr);
            PropContextDestroy(s_context);
        });
        s_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(s_context);
        TimeUseContextClocks();
        TimeSetRealTime(0x01D9000000000000ull, 1000);
        std::ofstream(Folder() + "a.snd", std::ios::binary) << std::string(600, '\x55');
        std::ofstream(Folder() + "b.snd", std::ios::binary) << "ffvc\x08";
        return true;
    }();
    (void)s_done;
}

} // namespace

int SndScriptFuzzOneInput(const uint8_t* data, size_t size) {
    SetUp();
    if (RiffGetType(unsigned(size), data) != SND_SCRIPT_RIFF_TYPE) return 0;
    SndSetDeviceSetting(SND_DEVICE_MUTE);
    SndInitialize(1);
    HRiff container = RiffOpen(0, unsigned(size), data);
    const std::string path = Folder() + "script.snd";
    const std::u16string widePath(path.begin(), path.end());
    HSndScriptCode code = SndScriptCompile(widePath.c_str(), container);
    HandleClose(container);
    const float position[3] = {100, 0, 0};
    HSndScriptContext context = SndScriptContextCreate(code, position, 1.0f, 0x2000);
    const float ahead[3] = {0, 1, 0};
    for (unsigned step = 0; step < 1000; ++step) {
        const uint32_t delay = SndScriptStep(context);
        if (!delay) break;
        TimeAdvance(std::min<uint32_t>(delay, 200));
        SndSetListener(position, ahead);
        SndUpdate();
    }
    SndScriptStop(context, 0);
    HandleClose(context);
    HandleClose(code);
    SndDestroy();
    return 0;
}
