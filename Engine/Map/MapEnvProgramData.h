// MapEnvProgramData.h: the sky's programs and material images, assembled at build time (ThPackMapEnv) from
// Engine/Map/Shaders. Every program reads its constants by name, in the order of ENV_SKY_CONSTANTS.
#pragma once

#include <cstdint>

enum EEnvSkyProgram : unsigned {
    ENV_SKY_PROGRAM_MAIN1_PS = 0,  // main dome, one layer: its first and second textures
    ENV_SKY_PROGRAM_MAIN2_PS = 1,  // main dome, two layers: the first and second textures of each
    ENV_SKY_PROGRAM_UPPER1_PS = 2, // upper dome, one layer: its third texture
    ENV_SKY_PROGRAM_UPPER2_PS = 3, // upper dome, two layers: the third texture of each
    ENV_SKY_PROGRAM_UPPER_VS = 4,
    ENV_SKY_PROGRAM_MAIN_VS = 5,
    ENV_SKY_PROGRAMS = 6,
};
// The material images for devices without the program path: main dome of one and two layers, upper dome of
// one and two layers (in that order), each running its pixel program with its dome's vertex program.
constexpr unsigned ENV_SKY_MATERIAL_IMAGES = 4;

// The constants the sky programs read, by register (the world-view-projection takes four).
constexpr unsigned ENV_SKY_CONSTANT_COUNT = 6;
extern const char* const ENV_SKY_CONSTANTS[ENV_SKY_CONSTANT_COUNT];

struct EnvProgramData {
    unsigned bytes;
    const uint8_t* data;
};
extern const EnvProgramData g_envSkyPrograms[ENV_SKY_PROGRAMS];      // tokens
extern const EnvProgramData g_envSkyImages[ENV_SKY_MATERIAL_IMAGES]; // "AMAT" images
