// AvFootprintLitData.h: the lit footprints' material, a material file image the build assembles from
// Shaders/AvFootprintLit*.asm (ThPackFootprint, Tools/Pack) and compiles into the program as read-only bytes.
#pragma once

#include <cstdint>

struct AvFootprintLitImage {
    unsigned bytes;
    const uint8_t* data;
};
extern const AvFootprintLitImage g_avFootprintLitMaterial; // "AMAT": one texture, the footprint atlas
