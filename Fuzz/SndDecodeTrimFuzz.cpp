// SndDecodeTrimFuzz.cpp: a sound source with its optional "AMP" trim header, decoded whole the way a decode
// task does it, then the trims cut from the PCM.
//
// Input: the source as a sound file holds it (header, then MP3 data).
#include "Engine/Sound/Mp3/Mp3Api.h"
#include "Engine/Sound/SndDecode.h"

#include <cstdint>
#include <memory>
#include <vector>

int SndDecodeTrimFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 0x100000)
        return 0;
    Mp3Start();
    static auto mp = std::make_unique<Mp3Decoder>();
    // Why a copy of exactly the source's size: any read past the source then shows under the sanitizer.
    const std::vector<uint8_t> source(data, data + size);
    uint32_t leading = 0, trailing = 0;
    const uint32_t header = SndDecodeReadTrims(source.data(), uint32_t(size), &leading, &trailing);
    SndWaveFormat format{};
    std::vector<uint8_t> pcm;
    if (Mp3Open(mp.get(), source.data() + header, int(size - header), &format)) {
        for (int frame = 0; frame < 2000; ++frame) {
            const size_t before = pcm.size();
            pcm.resize(before + MP3_MAX_FRAME_PCM_BYTES);
            uint8_t* dst = pcm.data() + before;
            int room = MP3_MAX_FRAME_PCM_BYTES;
            const int result = Mp3Decode(mp.get(), &dst, &room);
            pcm.resize(before + size_t(MP3_MAX_FRAME_PCM_BYTES - room));
            if (result <= 0)
                break;
        }
    }
    pcm.shrink_to_fit(); // an erase or resize past the PCM then reads outside the block
    SndDecodeCutTrims(&pcm, leading, trailing, format.bitsPerSample ? format.bitsPerSample : 16);
    return 0;
}
