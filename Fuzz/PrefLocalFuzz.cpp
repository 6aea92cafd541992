// PrefLocalFuzz.cpp: the preferences' local copy on made-up profile files: the store starts from the file
// and writes its copy out again.
//
// Input: the bytes of the local copy's profile.
#include "Vq/Param/ParamLocal.h"
#include "Vq/Pref/PrefLocal.h"
#include "Fuzz/FuzzFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

const std::string& Folder() { return FuzzFolder("PrefLocalFuzz"); }

} // namespace

int PrefLocalFuzzOneInput(const uint8_t* data, size_t size) {
    // Why a new name each time: the file layer shares an object per path while a write may still finish.
    static unsigned s_run = 0;
    const std::string path = Folder() + std::to_string(++s_run) + ".ini";
    std::ofstream(path, std::ios::binary).write((const char*)data, (std::streamsize)size);
    static std::u16string s_path;
    s_path.assign(path.begin(), path.end());

    static PrefSeams seams;
    seams = PrefGetSeams();
    seams.broadcast = [](uint32_t, const PrefMsg*) {};
    seams.setTimer = [](uint32_t, uint32_t) {};
    seams.killTimer = [](uint32_t) {};
    seams.nowMs = [] { return 0u; };
    seams.isPlayback = [] { return 0u; };
    seams.getAdapter = [](uint32_t*, uint32_t*) { return false; };
    seams.localCopyPath = s_path.c_str();
    PrefSetSeams(nullptr);
    PrefResetForTest();
    PrefSetSeams(&seams);
    ParamResetForTest();
    PrInitialize();
    PrSetValue(PREF_VALUE_CHAT_TAB, PrGetValue(PREF_VALUE_CHAT_TAB) + 1);
    PrFlushLocal();
    remove(path.c_str());
    return 0;
}
