// SmxWavFuzz.cpp: made-up bytes opened as a sound file through the sound library's codecs: as a WAV file,
// or as headerless data described by the input, read through a scrambling key the input chooses. The same
// bytes are then opened as a stream on the offline silent output and played, sought and looped through
// the stream pass run by update.
//
// Input: one byte; bit 0 set: headerless, and then one byte of format (1 to 5 taken modulo), one of
// channels (0 to 15), one of key length (0 to 31) and the key's bytes. The rest is the file.
#include "Smx/src/SmxChannel.h"
#include "Smx/src/SmxCodecWav.h"
#include "Smx/src/SmxFile.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxSystem.h"
#include "Smx/src/SmxSystemList.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace Smx;

namespace {

void Quiet(const char*) {}

SystemI* System() {
    static SystemI* system = [] {
        SystemI* s = new SystemI;
        if (systemListAdd(s) != RESULT_OK || s->setOutput(OUTPUT_SILENT_OFFLINE) != RESULT_OK ||
            s->init(4, INIT_STREAMS_IN_UPDATE, nullptr) != RESULT_OK)
            __builtin_trap();
        return s;
    }();
    return system;
}

// The file as a stream with a small ring (so the pass wraps it often), played, sought and looped.
void PlayAsStream(const std::vector<uint8_t>& file, CreateSoundInfo info, bool headerless) {
    SystemI* system = System();
    info.length = unsigned(file.size());
    info.decodeBufferSize = 700;
    unsigned mode = MODE_FROM_MEMORY | MODE_STREAMED | MODE_SOFTWARE_MIX | MODE_LOOP_FORWARD;
    if (headerless) mode |= MODE_HEADERLESS;
    SoundI* sound = nullptr;
    if (file.empty() || system->createSound(file.data(), mode, &info, &sound) != RESULT_OK) return;
    unsigned handle = 0;
    ChannelI* channel = nullptr;
    if (system->playSound(CHANNEL_PICK, sound, false, &handle) == RESULT_OK &&
        validateChannel(handle, &channel) == RESULT_OK) {
        channel->setLoopCount(2);
        for (int i = 0; i < 4; ++i) system->update();
        unsigned length = 0;
        sound->getLength(&length, UNIT_SAMPLES);
        channel->setPosition(length / 2, UNIT_SAMPLES);
        for (int i = 0; i < 4; ++i) system->update();
        channel->setPosition(0, UNIT_SAMPLES);
        channel->setPosition(length, UNIT_SAMPLES);
        for (int i = 0; i < 4; ++i) system->update();
    }
    sound->release(true);
}

} // namespace

int SmxWavFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    logSetHandler(Quiet);
    const bool headerless = data[0] & 1;
    size_t at = 1;
    CreateSoundInfo info = {};
    info.size = sizeof(info);
    info.frequency = 22050;
    std::string key;
    if (headerless) {
        if (size < 4) return 0;
        info.format = 1 + data[1] % 5;
        info.channels = data[2] & 15;
        const size_t keyBytes = data[3] & 31;
        at = 4 + keyBytes;
        if (size < at) return 0;
        for (size_t i = 0; i < keyBytes; ++i) key.push_back(data[4 + i] ? char(data[4 + i]) : 'k');
    }
    // Why a copy of exactly the file's size: any read past it then shows under the sanitizer.
    const std::vector<uint8_t> file(data + at, data + size);
    PluginFactory factory;
    Codec* codec = nullptr;
    if (factory.createCodec(headerless ? codecRawDescription() : codecWavDescription(), &codec) != RESULT_OK)
        return 0;
    MemoryFile* memory = memNew<MemoryFile>(__FILE__, __LINE__, 0);
    if (!memory || memory->open(file.data(), unsigned(file.size()), false,
                                key.empty() ? nullptr : key.c_str()) != RESULT_OK) {
        memDelete(memory, __FILE__, __LINE__);
        codec->release();
        return 0;
    }
    codec->state.file = codec->fileOwner = memory;
    codec->state.fileSize = memory->length;
    if (codec->description.open(&codec->state, MODE_SOFTWARE_MIX, &info) == RESULT_OK) {
        uint8_t buffer[1500];
        unsigned got = 0;
        for (int i = 0; i < 64; ++i)
            if (codec->read(buffer, 1 + unsigned(i * 97) % sizeof(buffer), &got) != RESULT_OK || got == 0)
                break;
        const WaveFormat& format = codec->state.waveFormat[0];
        const unsigned positions[] = {0, 1, format.lengthPcm / 2, format.lengthPcm, 0xFFFFFFFFu};
        for (unsigned position : positions) {
            codec->setPosition(0, position, UNIT_SAMPLES);
            codec->read(buffer, sizeof(buffer), &got);
        }
        codec->setPosition(0, 5, UNIT_FILE_BYTES);
        codec->setPosition(0, 123, UNIT_MILLISECONDS);
        if (codec->description.soundCreate) codec->description.soundCreate(&codec->state, 0, nullptr);
    }
    codec->release();
    info.fileKey = key.empty() ? nullptr : key.c_str();
    PlayAsStream(file, info, headerless);
    return 0;
}
