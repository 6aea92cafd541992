// GrLight.h: directional and omni lights grouped in light zones. A model names its zone; the draw batches
// gather, per lit item, the lights of its zones (and of the global zone) that reach it and give each one of
// 32 light slots, sending a light to the back end only when it has no slot yet. The game thread.
#pragma once

#include "Engine/Gr/Gr.h"

// A creating call returns a handle holding one reference; HandleClose releases it.
HANDLE_DECLARE(HGrLight);
HANDLE_DECLARE(HGrLightZone);

enum EGrLightType : unsigned {
    GR_LIGHT_DIRECTIONAL = 0,
    GR_LIGHT_OMNI = 1,
    GR_LIGHTTYPES = 2,
};

// Zone flag: the global zone's lights do not reach models of this zone.
constexpr uint32_t GR_LIGHTZONE_EXCLUSIVE = 0x1;

// Colours are three bytes (in memory order) and an intensity: component i is rgb[i] x intensity / 255.
// A new enabled light of type (below GR_LIGHTTYPES, asserted) in zone (must name a zone, asserted).
HGrLight GrLightCreate(HGrLightZone zone, unsigned type, const uint8_t* rgb, float intensity);
// As GrLightCreate in the global zone, which is made on first use.
HGrLight GrLightCreateGlobal(unsigned type, const uint8_t* rgb, float intensity);
void GrLightDisable(HGrLight light);
void GrLightEnable(HGrLight light);
void GrLightSetAmbient(HGrLight light, const uint8_t* rgb, float intensity);
void GrLightSetDiffuse(HGrLight light, const uint8_t* rgb, float intensity);
// Directional lights only (asserted); with inWorldSpace the direction is first rotated by the current world
// transform; stored normalised.
void GrLightSetDirection(HGrLight light, const MathVec3* direction, unsigned inWorldSpace);
// Omni lights only (asserted); with inWorldSpace the point goes through the whole world transform.
void GrLightSetPosition(HGrLight light, const MathVec3* position, unsigned inWorldSpace);
// Omni lights only (asserted): attenuation from nearDist to farDist; a near distance of +infinity means the
// light is not attenuated and reaches everything.
void GrLightSetRange(HGrLight light, float nearDist, float farDist);

// A new empty zone (flags: GR_LIGHTZONE_EXCLUSIVE or 0) without a partition.
HGrLightZone GrLightZoneCreate(uint32_t flags);
// The zone used for models that name none; reset makes the global zone current.
void GrLightZoneSetCurrent(HGrLightZone zone);
void GrLightZoneResetCurrent();
// Gives the zone (null: the global zone, which must exist) a tile grid over area (x0, y0, x1, y1 of the
// horizontal plane) with square tiles of tileSize (> 0) units; attenuated omni lights are then found by
// position. A zone that had one is rebuilt.
void GrLightZoneSetBounds(HGrLightZone zone, const MathRect* area, unsigned tileSize);
