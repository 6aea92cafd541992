// Mp3DecodeFuzz.cpp: made-up MP3 data through the decoder, with destination sizes the input chooses.
//
// Input: one byte whose low 4 bits choose the destination size of each call (in steps of 320 bytes, 0 to
// 4,800), then the MP3 data.
#include "Engine/Sound/Mp3/Mp3Api.h"

#include <cstdint>
#include <memory>
#include <vector>

int Mp3DecodeFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    Mp3Start();
    static auto mp = std::make_unique<Mp3Decoder>();
    const int room = (data[0] & 15) * 320;
    // Why a copy of exactly the source's size: any read past the source then shows under the sanitizer.
    const std::vector<uint8_t> source(data + 1, data + size);
    if (!Mp3Open(mp.get(), source.data(), int(source.size()), nullptr))
        return 0;
    std::vector<uint8_t> destination(size_t(room ? room : 1));
    for (int frame = 0; frame < 2000; ++frame) {
        uint8_t* dst = destination.data();
        int bytes = room;
        if (Mp3Decode(mp.get(), &dst, &bytes) == 0)
            break;
    }
    return 0;
}
