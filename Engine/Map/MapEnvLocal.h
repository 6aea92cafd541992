// MapEnvLocal.h: what the environment hands to the graphics core and the model engine, behind one table so
// that tests and fuzz targets can record it without a device.
#pragma once

#include "Engine/Map/MapEnv.h"

struct EnvOutputs {
    void (*setHaze)(const uint32_t* argb, float start, float end);
    void (*setHazeHeight)(float low, float high);
    void (*setBloom)(float amount, uint32_t mode);
    void (*setBaseTint)(float amount, const uint32_t* rgb, float saturation);
    void (*postUpdate)(float elapsedSeconds);
    void (*clearEffects)();
    void (*setWind)(const MathVec3* wind);
};
// By default the current device's haze, the post-processing controls and ModelSetWind.
extern EnvOutputs g_envOutputs;

// The light setters the light zones call; tests record them.
struct EnvLightOutputs {
    void (*setDiffuse)(HGrLight light, const uint8_t* rgb, float intensity);
    void (*setAmbient)(HGrLight light, const uint8_t* rgb, float intensity);
    void (*setDirection)(HGrLight light, const MathVec3* direction, unsigned inWorldSpace);
};
extern EnvLightOutputs g_envLightOutputs;

// The light zones: made from the global light section over mapRect, updated from the light sections of
// the last and the new blend and the view direction, released with every handle.
void EnvLightCreate(CEnvLight* light, const MathRect& mapRect, const EnvLight& section);
void EnvLightUpdate(CEnvLight* light, const MathVec3& viewDirection, const EnvLight& old,
                    const EnvLight& now);
void EnvLightDestroy(CEnvLight* light);

// Reads the payload into env (zero-filled and constructed by the caller); false on the first refused step,
// with an Error line. The caller releases what was built.
bool EnvRead(CEnvironment* env, unsigned bytes, const uint8_t* data, const TArray<wchar>* fileNames);
// Constructs the members of a zero-filled environment and releases everything it holds.
void EnvInit(CEnvironment* env);
void EnvRelease(CEnvironment* env);
