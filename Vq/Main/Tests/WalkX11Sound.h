// WalkX11Sound.h: what the client plays, as the sound library writes it into a wave file (its wave output,
// chosen by the configuration file ALSOFT_CONF names): that configuration, and the loudest sample written
// after a point of the file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// The frames the sound library writes as its device opens, which spike; a check skips them. 16-bit stereo.
constexpr size_t WALK_SOUND_FRAME_BYTES = 4, WALK_SOUND_START_FRAMES = 4096;
// A sample above this (of 32767) is heard; the library's silence stays within a step or two of 0.
constexpr int WALK_SOUND_HEARD = 64;

// The configuration that has the sound library write what it plays into wavePath, 16-bit stereo.
inline std::string WalkSoundConfig(const std::string& wavePath) {
    return "[general]\ndrivers = wave\nsample-type = int16\nchannels = stereo\n[wave]\nfile = " + wavePath + "\n";
}

// The byte offset of the samples in a wave file's first bytes (its "data" chunk's body); 0 when they hold no
// wave header up to it.
inline size_t WalkSoundDataStart(const std::string& head) {
    if (head.size() < 12 || head.compare(0, 4, "RIFF") != 0 || head.compare(8, 4, "WAVE") != 0) return 0;
    for (size_t at = 12; at + 8 <= head.size();) {
        uint32_t bytes = 0;
        memcpy(&bytes, head.data() + at + 4, 4);
        if (head.compare(at, 4, "data") == 0) return at + 8;
        // Why the bound: a chunk size from a file being written may be anything; it must not wrap the offset.
        if (bytes > head.size()) return 0;
        at += 8 + bytes + (bytes & 1);
    }
    return 0;
}

// The loudest sample (its magnitude) the wave file at path holds from byte offset from on, past its header
// and the frames of the device's start; -1 when it holds no such sample (yet).
inline int WalkSoundPeak(const std::string& path, size_t from) {
    std::ifstream file(path, std::ios::binary);
    std::string head(4096, '\0');
    file.read(head.data(), (std::streamsize)head.size());
    head.resize((size_t)file.gcount());
    const size_t data = WalkSoundDataStart(head);
    if (!data) return -1;
    const size_t first = std::max(from, data + WALK_SOUND_START_FRAMES * WALK_SOUND_FRAME_BYTES);
    file.clear();
    file.seekg((std::streamoff)(first - (first - data) % 2));
    std::vector<char> bytes(1 << 16);
    int peak = -1;
    while (file.read(bytes.data(), (std::streamsize)bytes.size()) || file.gcount() > 1) {
        const size_t got = (size_t)file.gcount() / 2;
        for (size_t i = 0; i < got; ++i) {
            int16_t sample = 0;
            memcpy(&sample, bytes.data() + 2 * i, 2);
            peak = std::max(peak, std::abs((int)sample));
        }
        if (!file) break;
    }
    return peak;
}
