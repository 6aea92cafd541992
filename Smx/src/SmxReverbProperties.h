// SmxReverbProperties.h: the reverb property record the system's reverb settings take and keep, and the
// "off" set a new system starts with.
#pragma once

namespace Smx {

// Levels in millibels (int fields), times in seconds, references in Hz.
struct ReverbProperties {
    int instance;
    int environment; // -1: off
    float environmentSize;
    float environmentDiffusion;
    int room;
    int roomHF;
    int roomLF;
    float decayTime;
    float decayHFRatio;
    float decayLFRatio;
    int reflections;
    float reflectionsDelay;
    float reflectionsPan[3];
    int reverb;
    float reverbDelay;
    float reverbPan[3];
    float echoTime;
    float echoDepth;
    float modulationTime;
    float modulationDepth;
    float airAbsorptionHF;
    float hfReference;
    float lfReference;
    float roomRolloffFactor;
    float diffusion;
    float density;
    unsigned flags;
};

inline ReverbProperties reverbOffProperties(int instance = 0) {
    return {instance, -1,    7.5f,   1.0f,      -10000, -10000, 0,         1.0f,  1.0f,
            1.0f,     -2602, 0.007f, {0, 0, 0}, 200,    0.011f, {0, 0, 0}, 0.25f, 0.0f,
            0.25f,    0.0f,  -5.0f,  5000.0f,   250.0f, 0.0f,   0.0f,      0.0f,  0x33Fu};
}

constexpr int REVERB_INSTANCES = 4;

} // namespace Smx
