// MapFrame.cpp: the map's frame: the update that moves every layer to the camera, the render that collects
// the frame's models, the water reflection pass, a picture from another camera, and the tile-map picture
// copy.
#include "Engine/Map/MapFrame.h"
#include "Engine/Map/CubeMap.h"
#include "Engine/Map/MapEnv.h"
#include "Engine/Map/MapOccluder.h"
#include "Engine/Map/MapOverlay.h"
#include "Engine/Map/MapProp.h"
#include "Engine/Map/MapSound.h"
#include "Engine/Map/MapWater.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Shr.h"
#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Map/Zones/Zn.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/MdlTexture.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelApi.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Engine/Sound/Snd.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float LISTENER_RANGE = 360.0f;

MathVec3 Sub(const MathVec3& a, const MathVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
bool Same(const MathVec3& a, const MathVec3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
float FastLength(const MathVec3& v) {
    float length = MathVec3LengthSq(v);
    if (length > 0) MathFastSqrt(&length);
    return length;
}

// ---- The real layer calls ----

void SoundUpdate(MapContext* map, const MathVec3& listener) {
    if (map->sounds) MapSoundUpdate(map->sounds, listener);
}
void EnvironmentUpdate(MapContext* map, float elapsed, const MathVec3& target, const MathVec3& direction) {
    if (map->environment) EnvUpdate(map->environment, map->water, elapsed, target, direction);
}
void ShoreUpdate(MapContext* map, float elapsed, float waterHeight, const MathVec3& eye) {
    if (map->shore) ShrUpdate(map->shore, elapsed, waterHeight, eye);
}
float WaterLevel(MapContext* map) {
    return map->environment ? EnvGetWaterLevel(map->environment) : 0.0f;
}
void VisUpdate(const MathVec3& eye, float thresholdZ, int* changed, int* belowVisible) {
    MapVisUpdate(eye.x, eye.y, eye.z, thresholdZ, changed, belowVisible);
}
void DeviceRecreate() {
    GrDeviceRecreate(nullptr);
}
uint32_t Argb(const EnvColor& c) {
    return 0xFF000000u | (uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b;
}
void Light(MapContext* map) {
    if (!map->environment) return;
    EnvLight light;
    MathVec3 sun;
    EnvGetLight(map->environment, &light);
    EnvGetSunDirection(map->environment, &sun);
    if (map->terrain) {
        // The terrain takes its colours as bytes in blue, green, red order, the shore as opaque
        // ARGB words, so each gets its own packing of the same light.
        const uint8_t sunBgr[3] = {light.sunColor.b, light.sunColor.g, light.sunColor.r};
        const uint8_t ambientBgr[3] = {light.ambientColor.b, light.ambientColor.g, light.ambientColor.r};
        TrnSetLight(map->terrain, sunBgr, light.sunIntensity, ambientBgr, light.ambientIntensity,
                    light.sunAngle, sun);
    }
    if (map->shore) {
        const uint32_t diffuse = Argb(light.sunColor), ambient = Argb(light.ambientColor);
        ShrSetLight(map->shore, sun, &diffuse, light.sunIntensity, &ambient, light.ambientIntensity);
    }
}
void TerrainUpdate(MapContext* map, const MathVec3& eye, const MathVec3& target, unsigned flag) {
    if (!map->terrain) return;
    // Settings changed since the last frame (light, display mode, quality) queue their chunk work first.
    TrnApplyTexRefresh(map->terrain);
    TrnSetCamera(map->terrain, eye, Sub(target, eye), flag);
}
void PropsUpdate(MapContext* map, const MathVec3& eye, const MathVec3& target) {
    if (!map->props) return;
    const uint32_t* const bitmaps[2] = {MapVisGetLevel(0, 3, nullptr), MapVisGetLevel(1, 3, nullptr)};
    const float far = map->environment ? EnvGetVisibleDistance(map->environment) : 0.0f;
    PrUpdateView(map->props, eye, target, far, bitmaps);
}
void ZonesUpdate(MapContext* map, const MathVec3& eye, const MathVec3& target) {
    if (map->zones) ZnUpdate(map->zones, eye, target);
}
void Listener(const MathVec3& position, const MathVec3& direction) {
    const float p[3] = {position.x, position.y, position.z};
    const float f[3] = {direction.x, direction.y, direction.z};
    SndSetListener(p, f);
    SndUpdate();
}
void PropsRender(MapContext* map, unsigned pass, float elapsed, TArray<HGrModel>* models,
                 TArray<HGrModel>* extra) {
    if (map->props) PrRender(map->props, pass, elapsed, map->frameCounter, models, extra);
}
void ZonesRender(MapContext* map, unsigned pass, float elapsed, TArray<HGrModel>* models) {
    if (!map->zones) return;
    const float wind = map->environment ? EnvGetWindStrength(map->environment) : 0.0f;
    ZnRender(map->zones, pass, elapsed, wind, (int32_t)map->frameCounter, models);
}
void TerrainRender(MapContext* map, unsigned pass, TArray<HGrModel>* models) {
    if (!map->terrain) return;
    uint32_t rows[25];
    MapFrameTerrainRows(pass ? 1 : 0, rows);
    TrnGetModels(map->terrain, rows, models);
}
void ShoreModels(MapContext* map, TArray<HGrModel>* models) {
    if (map->shore) ShrGetModels(map->shore, models);
}
void PathDisplay(MapContext* map, TArray<HGrModel>* models) {
    if (map->path) PathGetDebugModels(map->path, models);
}
void OccludersNear(MapContext* map, const MathVec3& eye) {
    TArray<MathVec3> points;
    unsigned count = 0;
    if (map->occluders) OccGetNear(map->occluders, eye, &points, &count);
    GrTransformAddOccluders(count, count ? &points.Ptr()->x : nullptr);
}
void SetCamera(unsigned count, const HGrModel* models) {
    if (count) GrModelsSetCamera(count, models);
}
void LookAt(const MathVec3& eye, const MathVec3& target, const MathVec3& up) {
    // Why: the core's look-at composes onto the current view; the frame's pushed cameras replace it.
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
}
void EnvironmentRender(MapContext* map, const MathVec3& position, TArray<HGrModel>* models) {
    if (map->environment) EnvRender(map->environment, position, models);
}
void WaterModel(MapContext* map, TArray<HGrModel>* models) {
    if (map->water) MapWaterAddModel(map->water, models);
}
void LightZone(MapContext* map, unsigned zone, unsigned count, const HGrModel* models) {
    if (!map->environment) return;
    // The zone is a selection held by the environment: it has to be set before the models take
    // their lights and put back to 0 afterwards, or later lighting would still use this zone.
    EnvSelectLightZone(map->environment, zone);
    if (count) GrModelsSetCurrentLightZone(count, models);
    EnvSelectLightZone(map->environment, 0);
}
uint32_t HazeColor(MapContext* map) {
    if (!map->environment) return 0xFF000000u;
    EnvColor colour;
    EnvGetHazeColor(map->environment, &colour);
    return Argb(colour);
}
unsigned ReflectionNeeded(MapContext* map) {
    return map->environment ? EnvIsReflectionNeeded(map->environment) : 0;
}
uint32_t WaterFlags(MapContext* map) {
    return map->environment ? EnvGetWaterFlags(map->environment) : 0;
}
float WaterHeight(MapContext* map) {
    return map->water ? MapWaterGetHeight(map->water) : 0.0f;
}
void ModelView(const MathVec3& eye, const MathVec3& direction) {
    ModelSetView(eye.x, eye.y, eye.z, direction.x, direction.y, direction.z);
}
void RenderReflection(MapContext* map, unsigned count, const HGrModel* models) {
    if (map->water) MapWaterRenderReflection(map->water, count, models);
}
void Holds(unsigned on) {
    ModelSuppressImpostors(on);
    ModelHoldTextures(on);
}
void DrawView(HGrTexture target, TArray<HGrModel>* models, unsigned clear, uint32_t clearColor) {
    // Without a target, post-processing draws the list and is passed the clear choice. With one,
    // the texture is cleared whatever clear says, and the flush comes before the target is reset
    // so that queued draws land in it.
    if (!target) {
        PostProcRender(nullptr, models, nullptr, clear, &clearColor);
        return;
    }
    GrDeviceSetRenderTarget(nullptr, target, 1, nullptr);
    GrDeviceClear(nullptr, 3, &clearColor);
    if (models->Count()) GrDeviceDrawModels(nullptr, models->Count(), models->Ptr(), 0);
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, nullptr, 1, nullptr);
}

MapContext* DrawnMap() {
    MapContext* map = MapGetContext();
    ASSERT(map);
    return map;
}

// Looks from above the origin towards the target at the camera's offset, so that the sky and water,
// which move with the camera, are placed around it.
void LookFromOrigin(const MathVec3& eye, const MathVec3& target, const MathVec3& up) {
    // x and y are taken relative to the eye, while z stays as it is, so heights such as the
    // water's still hold: eye (100, 200, -50) and target (100, 260, -40) look from (0, 0, -50) to
    // (0, 60, -40).
    g_mapFrame.lookAt({0, 0, eye.z}, {target.x - eye.x, target.y - eye.y, target.z}, up);
}

} // namespace

// Binds the frame's calls to the wrappers above and to the visibility and overlay functions.
// Wrappers that work on a layer skip it when the map has none, or return a neutral value such as
// 0, so MapUpdate and MapRender carry no such tests.
const MapFrameCalls g_mapFrameDefault = {
    .soundUpdate = SoundUpdate,
    .envUpdate = EnvironmentUpdate,
    .shoreUpdate = ShoreUpdate,
    .waterLevel = WaterLevel,
    .visUpdate = VisUpdate,
    .visSetAllVisible = MapVisSetAllVisible,
    .deviceRecreate = DeviceRecreate,
    .light = Light,
    .terrainUpdate = TerrainUpdate,
    .propsUpdate = PropsUpdate,
    .zonesUpdate = ZonesUpdate,
    .listener = Listener,
    .visDebugUpdate = MapVisDebugUpdate,
    .propsRender = PropsRender,
    .zonesRender = ZonesRender,
    .overlaysRender = MapOverlaysRender,
    .terrainRender = TerrainRender,
    .shoreModels = ShoreModels,
    .visDebugImage = MapVisDebugAddImage,
    .pathDisplay = PathDisplay,
    .occluders = OccludersNear,
    .setCamera = SetCamera,
    .lookAt = LookAt,
    .envRender = EnvironmentRender,
    .waterModel = WaterModel,
    .lightZone = LightZone,
    .visDebugLines = MapVisDebugAddLines,
    .hazeColor = HazeColor,
    .reflectionNeeded = ReflectionNeeded,
    .waterFlags = WaterFlags,
    .waterHeight = WaterHeight,
    .modelView = ModelView,
    .renderReflection = RenderReflection,
    .holds = Holds,
    .drawView = DrawView,
};
// The frame functions call through this changeable copy, so single entries can be replaced and
// g_mapFrameDefault assigned back afterwards.
MapFrameCalls g_mapFrame = g_mapFrameDefault;

void MapFrameTerrainRows(unsigned visType, uint32_t rows[25]) {
    const uint32_t* end = nullptr;
    const uint32_t* level = MapVisGetLevel(visType, 4, &end);
    // A missing level, or one with fewer than 25 words, gives 0 for the absent rows, so the
    // caller's array is filled in either case.
    for (unsigned row = 0; row < 25; ++row) rows[row] = level && level + row < end ? level[row] : 0;
}

// Advances the map by one frame and stores the camera and flags that MapRender and
// MapRenderReflection read, so it has to run before them. direction may be null. An elapsed time
// of 0 moves the layers to a camera without advancing time, as MapRenderView does.
void MapUpdate(float elapsedSeconds, const MathVec3& eye, const MathVec3& target, const MathVec3& up,
               MathVec3* direction) {
    MapContext* map = DrawnMap();
    ++map->frameCounter;
    g_mapFrame.soundUpdate(map, target);

    const MathVec3 toTarget = Sub(target, eye);
    const float distance = FastLength(toTarget);
    // Why: with the eye on the target there is no direction to take; the last one is kept instead of 0 / 0.
    if (distance > 0)
        map->viewDirection = {toTarget.x / distance, toTarget.y / distance, toTarget.z / distance};
    else if (!map->viewDirection.x && !map->viewDirection.y && !map->viewDirection.z)
        map->viewDirection = {0, 1, 0};
    const MathVec3 dir = map->viewDirection;
    if (direction) *direction = dir;

    g_mapFrame.envUpdate(map, elapsedSeconds, target, dir);
    g_mapFrame.shoreUpdate(map, elapsedSeconds, g_mapFrame.waterHeight(map), eye);

    int changed = 0, belowVisible = 0;
    // The level is negated into a z value, as z points down. belowVisible then sets the flag that
    // decides about the shore and water models, the reflection pass and the clear.
    g_mapFrame.visUpdate(eye, -g_mapFrame.waterLevel(map), &changed, &belowVisible);
    if (belowVisible)
        map->mapFlags |= MAP_FLAG_BELOW_WATER;
    else
        map->mapFlags &= ~MAP_FLAG_BELOW_WATER;

    // True when no update has completed since the bit was last cleared, which MapRenderView does
    // around its picture. All is then set visible after visUpdate, so that this overrides the
    // visibility just computed.
    const bool first = !(map->updateFlags & MAP_UPDATE_CAMERA_TAKEN);
    if (first) g_mapFrame.visSetAllVisible();
    if (!(map->updateFlags & MAP_UPDATE_DEVICE_RECREATED)) {
        g_mapFrame.deviceRecreate();
        map->updateFlags |= MAP_UPDATE_DEVICE_RECREATED;
    }

    // Has to precede terrainUpdate, which queues the chunk work for a changed light before it sets
    // the camera.
    g_mapFrame.light(map);
    // The flag is 0 when visibility changed on a frame that is not the first; a first frame passes
    // 1 whatever visUpdate reported.
    g_mapFrame.terrainUpdate(map, eye, target, !first && changed ? 0 : 1);
    g_mapFrame.propsUpdate(map, eye, target);
    g_mapFrame.zonesUpdate(map, eye, target);

    MathVec3 listener = eye;
    // During a cinematic hold the listener is the eye. Otherwise it sits behind the target towards
    // the eye, at most 360 units back: with the eye 1000 away it is 360 from the target, with the
    // eye 200 away it is at the eye.
    if (!map->cinematicHold) {
        const float back = distance < LISTENER_RANGE ? distance : LISTENER_RANGE;
        listener = {target.x - dir.x * back, target.y - dir.y * back, target.z - dir.z * back};
    }
    g_mapFrame.listener(listener, dir);

    if (!Same(eye, map->eye) || !Same(target, map->target) || !Same(up, map->up)) {
        MapOverlaysCameraMoved(map->overlays);
        map->eye = eye;
        map->target = target;
        map->up = up;
    }
    map->updateFlags |= MAP_UPDATE_CAMERA_TAKEN;
    if (MapGetPref(0) == 1) g_mapFrame.visDebugUpdate();
}

// Collects the models in two groups with different cameras. The world's models come first and take
// the current view; sky and water are appended after them and take the view of LookFromOrigin.
// models is appended to, not cleared, and extra may be null.
void MapRender(float elapsedSeconds, TArray<HGrModel>* models, TArray<HGrModel>* extra, unsigned* clear,
               uint32_t* clearColor) {
    MapContext* map = DrawnMap();
    if (!models) ASSERT_TEXT("models");
    if (clear && !clearColor) ASSERT_TEXT("!clear || clearColor");
    const bool debug = MapGetPref(0) == 1;

    g_mapFrame.propsRender(map, 0, elapsedSeconds, models, extra);
    g_mapFrame.zonesRender(map, 0, elapsedSeconds, models);
    if (map->mapFlags & MAP_FLAG_OVERLAYS) g_mapFrame.overlaysRender(map, elapsedSeconds, models);
    g_mapFrame.terrainRender(map, 0, models);
    if (map->mapFlags & MAP_FLAG_BELOW_WATER) g_mapFrame.shoreModels(map, models);
    if (debug) g_mapFrame.visDebugImage(models);
    g_mapFrame.pathDisplay(map, models);

    g_mapFrame.occluders(map, map->eye);
    g_mapFrame.setCamera(models->Count(), models->Ptr());
    if (extra && extra->Count()) g_mapFrame.setCamera(extra->Count(), extra->Ptr());

    GrTransformPush(GR_TRANSFORM_VIEW);
    LookFromOrigin(map->eye, map->target, map->up);
    // Marks where the sky and water start. The pointer is formed again from Ptr() + first after
    // the additions, since growing the array can move its storage.
    const unsigned first = models->Count();
    g_mapFrame.envRender(map, map->eye, models);
    if (map->mapFlags & MAP_FLAG_BELOW_WATER) g_mapFrame.waterModel(map, models);
    g_mapFrame.setCamera(models->Count() - first, models->Ptr() + first);
    g_mapFrame.lightZone(map, 2, models->Count() - first, models->Ptr() + first);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);

    if (debug) g_mapFrame.visDebugLines(models);

    // clearColor is written just when *clear becomes 1, so a caller that uses it in the other case
    // has to preset it, as MapRenderView does with 0.
    if (clear) {
        *clear = (map->mapFlags & MAP_FLAG_BELOW_WATER) ? 1 : 0;
        if (*clear) *clearColor = g_mapFrame.hazeColor(map);
    }
}

// Collects the scene as seen from below the water plane and hands it to the water's reflection.
// models are extra models from the caller, which the tests on the level and flags may leave out.
// The early return comes before the view or the shared list is touched.
void MapRenderReflection(float elapsedSeconds, unsigned count, const HGrModel* models) {
    MapContext* map = DrawnMap();
    if (!(map->mapFlags & MAP_FLAG_BELOW_WATER) || !g_mapFrame.reflectionNeeded(map)) return;
    const unsigned level = MapGetPref(1);
    const uint32_t flags = g_mapFrame.waterFlags(map);
    const float h = g_mapFrame.waterHeight(map);

    GrTransformPush(GR_TRANSFORM_VIEW);
    // Mirrors heights at the water plane: with h = 10 an eye at z -90 goes to 110, as far behind
    // the plane as it was in front. x and y stay.
    const MathVec3 eye = {map->eye.x, map->eye.y, 2 * h - map->eye.z};
    const MathVec3 target = {map->target.x, map->target.y, 2 * h - map->target.z};
    const MathVec3 up = {0, 0, -1};
    g_mapFrame.lookAt(eye, target, up);
    const MathVec3 toTarget = Sub(target, eye);
    const float distance = FastLength(toTarget);
    const MathVec3 dir = distance > 0
                             ? MathVec3{toTarget.x / distance, toTarget.y / distance, toTarget.z / distance}
                             : map->viewDirection;
    g_mapFrame.modelView(eye, dir);

    TArray<HGrModel>& list = map->renderModels;
    // renderModels is scratch shared with MapRenderView. It must be empty here, and the Trim(0) at
    // the end leaves it empty for the next user.
    if (list.Count()) ASSERT_TEXT("!map->renderModels.Count()");
    // Level and water flags choose together: level 0 leaves the environment alone, 1 can add
    // terrain, 2 can add each group by its flag and 3 takes them regardless of flags. Level 2 with
    // flags 5 gives the caller's models and the terrain but no props or zones.
    if (level > 1) {
        if (count && ((flags & 1) || level == 3)) list.Add(models, count);
        if ((flags & 2) || level == 3) {
            g_mapFrame.propsRender(map, 1, elapsedSeconds, &list, nullptr);
            g_mapFrame.zonesRender(map, 1, elapsedSeconds, &list);
        }
    }
    if ((level > 0 && (flags & 4)) || level == 3) g_mapFrame.terrainRender(map, 1, &list);
    g_mapFrame.occluders(map, map->eye);
    g_mapFrame.setCamera(list.Count(), list.Ptr());

    // Replaces the mirrored view inside the same push, since lookAt starts from identity; the one
    // pop at the end discards both and brings back the caller's view.
    LookFromOrigin(eye, target, up);
    const unsigned first = list.Count();
    g_mapFrame.envRender(map, eye, &list);
    g_mapFrame.setCamera(list.Count() - first, list.Ptr() + first);

    g_mapFrame.renderReflection(map, list.Count(), list.Ptr());
    list.Trim(0);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

void MapGetViewCamera(MathVec3* eye, MathVec3* target) {
    ASSERT(eye && target);
    const MapContext* map = DrawnMap();
    *eye = map->eye;
    *target = map->target;
}

// Draws a picture from another camera by running a frame with an elapsed time of 0, then runs a
// second update to bring the layers back to the saved camera. frameCounter therefore advances by
// two for each call.
void MapRenderView(const MathVec3& eye, const MathVec3& target, const MathVec3& up, HGrTexture renderTarget) {
    MapContext* map = DrawnMap();
    const MathVec3 savedEye = map->eye, savedTarget = map->target, savedUp = map->up;
    // Makes the update below count as a first one, so that it sets everything visible instead of
    // relying on a change from the main camera's visibility.
    map->updateFlags &= ~MAP_UPDATE_CAMERA_TAKEN;
    if (map->renderModels.Count()) ASSERT_TEXT("!map->renderModels.Count()");

    MathVec3 direction;
    MapUpdate(0, eye, target, up, &direction);
    g_mapFrame.holds(1);
    MapRenderReflection(0, 0, nullptr);
    // The reflection pass may have left the model view at the mirrored eye, so the real one is set
    // again before the normal render.
    g_mapFrame.modelView(eye, direction);
    unsigned clear = 0;
    uint32_t clearColor = 0;
    // Just this one bit is saved and OR-ed back, so the other flags keep what MapUpdate set and
    // overlays that were off stay off.
    const uint32_t overlays = map->mapFlags & MAP_FLAG_OVERLAYS;
    map->mapFlags &= ~MAP_FLAG_OVERLAYS;
    MapRender(0, &map->renderModels, nullptr, &clear, &clearColor);
    map->mapFlags |= overlays;
    g_mapFrame.holds(0);

    g_mapFrame.drawView(renderTarget, &map->renderModels, clear, clearColor);

    map->eye = savedEye;
    map->target = savedTarget;
    map->up = savedUp;
    map->updateFlags &= ~MAP_UPDATE_CAMERA_TAKEN;
    map->renderModels.Trim(0);
    MapUpdate(0, savedEye, savedTarget, savedUp, &direction);
}

// Turns a map of srcX x srcY bytes, where nonzero means marked, into dstX x dstY 16-bit pixels
// that hold a value of 0 to 15 shifted left by 11. The destination must be at least as large as
// the source, and its sides must be powers of two.
void MapStripCopy(unsigned srcX, unsigned srcY, const uint8_t* src, unsigned dstX, unsigned dstY,
                  uint16_t* dst) {
    if (!(dstX >= srcX && dstY >= srcY)) ASSERT_TEXT("dstDims.x >= srcDims.x && dstDims.y >= srcDims.y");
    if (!(dstX && dstY && !(dstX & (dstX - 1)) && !(dstY & (dstY - 1))))
        ASSERT_TEXT("MathIsPow2(dstDims.x) && MathIsPow2(dstDims.y)");
    if (dstX == srcX && dstY == srcY) {
        for (size_t i = 0; i < (size_t)srcX * srcY; ++i) dst[i] = src[i] ? 0x7800 : 0;
        return;
    }
    // Coordinates in units of 1 / (dstX * dstY) of a source texel stay whole numbers: pixel x covers
    // [x * srcX, (x + 1) * srcX) in units of 1 / dstX of a texel, at most two texels since dstX >= srcX.
    for (unsigned y = 0; y < dstY; ++y) {
        const uint64_t v0 = (uint64_t)y * srcY, v1 = v0 + srcY;
        for (unsigned x = 0; x < dstX; ++x) {
            const uint64_t u0 = (uint64_t)x * srcX, u1 = u0 + srcX;
            uint64_t covered = 0;
            // Walks the source texels that overlap the pixel and adds up their marked area. From 3
            // texels to 4 pixels, pixel 1 covers units 3 to 6 while texel 0 ends at 4, so the two
            // texels' shares are 1 and 2.
            for (uint64_t ty = v0 / dstY; ty * dstY < v1 && ty < srcY; ++ty) {
                const uint64_t h = std::min(v1, (ty + 1) * dstY) - std::max(v0, ty * dstY);
                for (uint64_t tx = u0 / dstX; tx * dstX < u1 && tx < srcX; ++tx) {
                    if (!src[ty * srcX + tx]) continue;
                    covered += h * (std::min(u1, (tx + 1) * dstX) - std::max(u0, tx * dstX));
                }
            }
            // The marked share of the pixel's area, 0..15 rounded.
            const uint64_t area = (uint64_t)srcX * srcY;
            // Adding area before the division by 2 x area rounds to the nearest step. With 2 of 3
            // units marked this is (60 + 3) / 6 = 10; a fully marked pixel gives 15, the same
            // 0x7800 as the equal-size copy.
            const unsigned red = (unsigned)((covered * 15 * 2 + area) / (area * 2));
            dst[(size_t)y * dstX + x] = (uint16_t)(red << 11);
        }
    }
}
