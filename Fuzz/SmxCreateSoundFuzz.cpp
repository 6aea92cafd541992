// SmxCreateSoundFuzz.cpp: made-up bytes turned into a sound by the sound library's system, from memory, on
// the offline silent output: as a WAV file, or as headerless data described by the input and read through
// a scrambling key the input chooses; the sound is locked, updated with and released.
//
// Input: one byte of choices (bit 0 headerless, bit 1 played in place, bit 2 looping); headerless: one byte
// of format (1 to 5 taken modulo), one of channels (0 to 15), one of start offset, one of key length (0 to
// 31) and the key's bytes. The rest is the file.
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxSample.h"
#include "Smx/src/SmxSystem.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace Smx;

namespace {

void Quiet(const char*) {}

SystemI* System() {
    static SystemI* system = [] {
        logSetHandler(Quiet);
        SystemI* s = new SystemI;
        if (s->setOutput(OUTPUT_SILENT_OFFLINE) != RESULT_OK ||
            s->init(8, INIT_STREAMS_IN_UPDATE, nullptr) != RESULT_OK)
            __builtin_trap();
        return s;
    }();
    return system;
}

} // namespace

int SmxCreateSoundFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    SystemI* system = System();
    const uint8_t choices = data[0];
    size_t at = 1;
    CreateSoundInfo info = {};
    info.size = sizeof(info);
    unsigned mode = MODE_FROM_MEMORY | MODE_SOFTWARE_MIX;
    if (choices & 2) mode |= MODE_FROM_MEMORY_IN_PLACE;
    mode |= (choices & 4) ? MODE_LOOP_FORWARD : MODE_NO_LOOP;
    std::string key;
    if (choices & 1) {
        if (size < 5) return 0;
        mode |= MODE_HEADERLESS;
        info.format = 1 + data[1] % 5;
        info.channels = data[2] & 15;
        info.frequency = 22050;
        info.fileOffset = data[3];
        const size_t keyBytes = data[4] & 31;
        at = 5 + keyBytes;
        if (size < at) return 0;
        for (size_t i = 0; i < keyBytes; ++i) key.push_back(data[5 + i] ? char(data[5 + i]) : 'k');
        info.fileKey = key.empty() ? nullptr : key.c_str();
    }
    // Why a copy of exactly the file's size: any read past it then shows under the sanitizer.
    const std::vector<uint8_t> file(data + at, data + size);
    if (file.empty()) return 0;
    info.length = unsigned(file.size());
    SoundI* sound = nullptr;
    if (system->createSound(file.data(), mode, &info, &sound) != RESULT_OK) return 0;
    void *r1 = nullptr, *r2 = nullptr;
    unsigned l1 = 0, l2 = 0;
    if (sound->lock(0, 64, &r1, &r2, &l1, &l2) == RESULT_OK) sound->unlock(r1, r2, l1, l2);
    system->update();
    sound->release(true);
    return 0;
}
