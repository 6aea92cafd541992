// MapEnvLight.cpp: the environment's light zones: the sun as the world's directional light, a white light
// that follows the camera and a copy of the sun for models lit apart from the world.
#include "Engine/Map/MapEnvLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/RtlVec.h"

#include <cmath>
#include <cstring>

// Builds three directional lights from the environment's light section and then keeps them in step
// with it. Creation makes the global sun, a camera light in one zone and a second sun in another;
// each update compares the previous section with the new one and calls only the setters whose
// values changed. The camera light's direction is the exception, because it depends on the view
// and is worked out on each update. Setters go through this table, while lights and zones are
// created and closed by direct calls.
EnvLightOutputs g_envLightOutputs = {GrLightSetDiffuse, GrLightSetAmbient, GrLightSetDirection};

namespace {

constexpr float CAMERA_LIGHT_SHARE = 0.35f;
constexpr float CAMERA_LIGHT_TILT = 1.0471976f; // pi / 3
const uint8_t WHITE[3] = {255, 255, 255};

// Why: the records keep blue, green, red; the lights take red, green, blue.
struct Rgb {
    uint8_t c[3];
};
Rgb ToRgb(EnvColor color) {
    return {{color.r, color.g, color.b}};
}

// The angle turns in the x-z plane, so y stays 0 and the vector has unit length: angle 0 gives (1,
// 0, 0) and a quarter turn gives (0, 0, 1).
MathVec3 SunDirection(float angle) {
    return {cosf(angle), 0, sinf(angle)};
}

bool SameColor(EnvColor a, EnvColor b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

} // namespace

void EnvLightCreate(CEnvLight* light, const MathRect& mapRect, const EnvLight& section) {
    light->sunDirection = SunDirection(section.sunAngle);
    const Rgb sun = ToRgb(section.sunColor), ambient = ToRgb(section.ambientColor);
    light->sunLight = GrLightCreateGlobal(GR_LIGHT_DIRECTIONAL, sun.c, section.sunIntensity);
    g_envLightOutputs.setDirection(light->sunLight, &light->sunDirection, 0);
    g_envLightOutputs.setAmbient(light->sunLight, ambient.c, section.ambientIntensity);
    light->zoneA = GrLightZoneCreate(0);
    // No direction is given here; the first EnvLightUpdate with a view that is not vertical sets
    // it.
    light->cameraLight =
        GrLightCreate(light->zoneA, GR_LIGHT_DIRECTIONAL, WHITE, section.sunIntensity * CAMERA_LIGHT_SHARE);
    light->zoneB = GrLightZoneCreate(1);
    light->zoneBLight = GrLightCreate(light->zoneB, GR_LIGHT_DIRECTIONAL, sun.c, section.sunIntensity);
    g_envLightOutputs.setDirection(light->zoneBLight, &light->sunDirection, 0);
    g_envLightOutputs.setAmbient(light->zoneBLight, ambient.c, section.ambientIntensity);
    GrLightZoneSetBounds(nullptr, &mapRect, 32);
}

// old must be the section whose values the lights now hold, since a field equal in both sections
// is not sent again.
void EnvLightUpdate(CEnvLight* light, const MathVec3& viewDirection, const EnvLight& old,
                    const EnvLight& now) {
    light->sunDirection = SunDirection(now.sunAngle);
    if (!SameColor(now.sunColor, old.sunColor) || now.sunIntensity != old.sunIntensity) {
        const Rgb sun = ToRgb(now.sunColor);
        g_envLightOutputs.setDiffuse(light->sunLight, sun.c, now.sunIntensity);
        g_envLightOutputs.setDiffuse(light->zoneBLight, sun.c, now.sunIntensity);
        // White ignores the sun's colour but follows its intensity: a sun at 0.8 gives the camera
        // light 0.28.
        g_envLightOutputs.setDiffuse(light->cameraLight, WHITE, now.sunIntensity * CAMERA_LIGHT_SHARE);
    }
    if (!SameColor(now.ambientColor, old.ambientColor) || now.ambientIntensity != old.ambientIntensity) {
        const Rgb ambient = ToRgb(now.ambientColor);
        g_envLightOutputs.setAmbient(light->sunLight, ambient.c, now.ambientIntensity);
        g_envLightOutputs.setAmbient(light->zoneBLight, ambient.c, now.ambientIntensity);
    }
    if (now.sunAngle != old.sunAngle) {
        g_envLightOutputs.setDirection(light->sunLight, &light->sunDirection, 0);
        g_envLightOutputs.setDirection(light->zoneBLight, &light->sunDirection, 0);
    }
    // The horizontal axis at right angles to the view: a view of (0.6, 0, -0.8) gives (0, -0.6,
    // 0), normalised below to (0, -1, 0). The reversed view is then tilted about it by 60 degrees.
    MathVec3 axis = {viewDirection.y, -viewDirection.x, 0};
    const float length = sqrtf(axis.x * axis.x + axis.y * axis.y);
    // Why: looking straight up or down leaves no horizontal axis; the camera light keeps its direction.
    if (!(length > 0)) return;
    axis = {axis.x / length, axis.y / length, 0};
    MathVec3 direction = {-viewDirection.x, -viewDirection.y, -viewDirection.z};
    VecRotateAxisAngle(&direction, direction, axis, CAMERA_LIGHT_TILT);
    g_envLightOutputs.setDirection(light->cameraLight, &direction, 0);
}

void EnvLightDestroy(CEnvLight* light) {
    // Each zone's light is closed before the zone that holds it.
    HandleCloseIfValid(light->cameraLight);
    HandleCloseIfValid(light->zoneA);
    HandleCloseIfValid(light->sunLight);
    HandleCloseIfValid(light->zoneBLight);
    HandleCloseIfValid(light->zoneB);
    memset(light, 0, sizeof(*light));
}
