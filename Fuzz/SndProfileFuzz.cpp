// SndProfileFuzz.cpp: made-up category and reverb preset profiles through both loaders, then frames of
// sound upkeep on the mute device with sounds of every type, 2D and 3D, one-shot and looping.
//
// Input: a category profile, then a byte 0, then a reverb preset profile (both as file bytes).
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/SndDevice.h"
#include "Fuzz/FuzzFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

const std::string& Folder() {
    return FuzzFolder("SndProfileFuzz");
}

std::u16string Wide(const std::string& path) {
    return std::u16string(path.begin(), path.end());
}

std::u16string Write(const std::string& name, const void* data, size_t size) {
    const std::string path = Folder() + name;
    std::ofstream(path, std::ios::binary).write((const char*)data, (std::streamsize)size);
    return Wide(path);
}

const std::u16string& SoundFile() {
    static const std::u16string s_path = [] {
        std::string bytes(18 + 4410, '\x10');
        const SndWaveFormat format = {1, 1, 22050, 44100, 2, 16, 0};
        std::memcpy(bytes.data(), &format, sizeof(format));
        return Write("a.snd", bytes.data(), bytes.size());
    }();
    return s_path;
}

void SetUpClock() {
    static bool s_done = [] {
        // The engine's objects live in this context for the whole run; at exit the default context is
        // current again, as its teardown expects, and the context goes (with what other modules keep in it,
        // such as the event system's idle procedure, which must be gone by the end of the program).
        static PropContext* s_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(s_context);
        atexit([] {
            PropContextSet(nullptr);
            PropContextDestroy(s_context);
        });
        TimeUseContextClocks();
        TimeSetRealTime(0x01D9000000000000ull, 1000);
        return true;
    }();
    (void)s_done;
}

} // namespace

int SndProfileFuzzOneInput(const uint8_t* data, size_t size) {
    SetUpClock();
    // Why a new name each time: the file layer shares an object per path.
    static unsigned s_run = 0;
    ++s_run;
    const uint8_t* split = (const uint8_t*)memchr(data, 0, size);
    const size_t first = split ? size_t(split - data) : size;
    const std::u16string categories = Write(std::to_string(s_run) + ".cat", data, first);
    const std::u16string presets =
        Write(std::to_string(s_run) + ".rev", data + first + (split ? 1 : 0), size - first - (split ? 1 : 0));

    SndLoadCategories(categories.c_str());
    SndLoadReverbPresets(presets.c_str());
    SndSetDeviceSetting(SND_DEVICE_MUTE);
    SndInitialize(1);
    const float near[3] = {100, 0, 0};
    for (uint32_t type = 0; type < SND_NUM_TYPES; ++type) {
        SndPlay(SoundFile().c_str(), type | SND_FLAG_NO_HANDLE);
        HandleClose(SndPlay3d(SoundFile().c_str(), type | SND_FLAG_LOOPING, near, 1.0f));
        SndPlay3d(SoundFile().c_str(), type | SND_FLAG_NO_HANDLE, near, 0.0f);
    }
    const float ahead[3] = {0, 1, 0};
    for (unsigned frame = 0; frame < 8; ++frame) {
        TimeAdvance(60);
        SndSetListener(near, ahead);
        SndUpdate();
    }
    SndDestroy();
    remove((Folder() + std::to_string(s_run) + ".cat").c_str());
    remove((Folder() + std::to_string(s_run) + ".rev").c_str());
    return 0;
}
