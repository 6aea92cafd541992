// SmxWavFuzz.cpp: made-up bytes opened as a sound file through the sound library's codecs: as a WAV file,
// or as headerless data described by the input, read through a scrambling key the input chooses.
//
// Input: one byte; bit 0 set: headerless, and then one byte of format (1 to 5 taken modulo), one of
// channels (0 to 15), one of key length (0 to 31) and the key's bytes. The rest is the file.
#include "Smx/src/SmxCodecWav.h"
#include "Smx/src/SmxFile.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxPluginFactory.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace Smx;

namespace {

void Quiet(const char*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
    return 0;
}
