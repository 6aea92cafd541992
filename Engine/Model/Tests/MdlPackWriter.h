// MdlPackWriter.h: writes the compressed skeleton chunk (3001) and the animation-file list (3005) of a
// model's stream 0 from a small description, for tests, benchmarks and fuzz seeds; never linked into the
// client. Key times and angles go through the delta encoders, in their shortest or padded forms.
#pragma once

#include "Engine/Model/Tests/MdlWriter.h"

#include <cstdint>
#include <string>
#include <vector>

struct MdlPackKey {
    uint32_t time;
    float value[3];
};
struct MdlPackRotation {
    uint32_t time;
    uint16_t angles[3]; // x, y, z words: a x 2 pi / 65535 - pi radians
};
struct MdlPackTrack {
    float pivot[3] = {0, 0, 0};
    uint32_t flags = 0;
    std::vector<MdlPackKey> positions, scales;
    std::vector<MdlPackRotation> rotations;
};
struct MdlPackSequence {
    uint32_t id = 1;
    uint32_t words[2] = {0, 50000};
    uint8_t firstEvent = 0, endEvent = 0;
    float value = 0;
    uint32_t word = 0;
};
struct MdlPackSound {
    uint32_t word = 0;
    uint32_t sequence = 1;
    uint16_t offset = 0;
    uint8_t byte = 0;
    float value = 0;
    uint16_t tail[3] = {0, 0, 0};
};
struct MdlPackCurve {
    uint32_t words[5] = {0, 0, 0, 0, 0};
    std::vector<MdlPackKey> first, second;
};
struct MdlPackChild {
    uint32_t word;
    uint8_t x, y;
};

struct MdlPackDesc {
    uint32_t version = MDL_FILE_VERSION;
    uint32_t sectionFlags = 0x10; // which optional sections are written
    uint32_t modelSignature = 0x51515151, visSignature = 0x72727272;
    uint32_t classFlags = 0;
    float fileScale = 1;
    std::vector<MdlDescCylinder> cylinders;
    unsigned actionPoints = 0; // flag 0x8
    uint32_t trackWord = 0;    // flag 0x10
    std::vector<MdlPackTrack> tracks = {MdlPackTrack{}};
    std::vector<std::pair<uint32_t, uint8_t>> events; // flag 0x100: time, kind
    std::vector<MdlPackSequence> sequences = {MdlPackSequence{}};
    std::vector<MdlPackSound> sounds; // flag 0x200
    bool wideSounds = false;
    unsigned extraSounds = 0;
    uint32_t curveWord = 0; // flag 0x20
    std::vector<MdlPackCurve> curves;
    std::vector<MdlPackChild> children; // flag 0x8000
    // The item counts of the records of the lists that are copied as they stand.
    std::vector<uint32_t> records0x4000, records0x40, records0x800, records0x2000, records0x1000, records0x80,
        records0x400;
    bool padded = false;                        // the longest codec forms
    std::vector<std::u16string> animationFiles; // chunk 3005 when not empty
};

std::vector<uint8_t> MdlWritePackedSkeleton(const MdlPackDesc& desc);
std::vector<uint8_t> MdlWriteAnimationList(const std::vector<std::u16string>& names);
// The container of type 2 with chunk 3001 and, when it lists files, chunk 3005.
std::vector<uint8_t> MdlWritePackedFile(const MdlPackDesc& desc);
