// AvShadow.cpp: the character views' ground shadows, their texture groups and the hand-out of the textures
// to the shadows nearest the focus.
#include "Vq/AgentView/AvShadow.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapEnv.h"
#include "Vq/AgentView/AvAgent.h"
#include "Vq/AgentView/AvManager.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uint32_t SHADOW_HANDLE_KEY = HANDLE_KEY('s', 'h', 'd', 'w');
constexpr unsigned SHADOW_METRIC_CAPS = 19;
constexpr uint32_t SHADOW_TEXTURE_FLAGS = 32;
constexpr uint32_t SHADOW_LAYER_FLAGS = MAP_OVERLAY_BLEND_ALT;
constexpr float SHADOW_SUN_MIN = 0.69813174f, SHADOW_SUN_MAX = 1.4835298f; // 40 and 85 degrees
constexpr float SHADOW_SUN_DEFAULT = 1.0471976f;                           // 60 degrees, without a map
constexpr float SHADOW_BLOB_SCALE = 0.75f;
constexpr float SHADOW_EXTENT_MARGIN = 10;
constexpr uint32_t SHADOW_SHRINK_UPDATES = 500;
constexpr float SHADOW_HANDOUT_RATE = 4; // a quarter second out, a quarter second in
constexpr float SHADOW_KEY_BIAS = 0.0001f;
constexpr float SHADOW_EYE_DISTANCE = 12500, SHADOW_DEPTH = 25000;
constexpr float SHADOW_VIEW_BORDER = 0.01015625f; // one per cent of the target stays clear around the picture
constexpr float SHADOW_DARKNESS_MAX = 0.75f;
constexpr unsigned SHADOW_ANIMATE_FLAGS = MODEL_UPDATE_NO_LOD | MODEL_UPDATE_HIDE_PARTICLES;

struct ShadowGroupDef {
    unsigned count, width, height;
};
// The texture groups of each quality (one group at most here; the hand-out walks any number).
const ShadowGroupDef SHADOW_GROUPS[AV_SHADOW_QUALITY_TOP + 1] = {
    {0, 0, 0}, {0, 0, 0}, {1, 128, 128}, {9, 128, 128}, {32, 256, 256}};

struct ShadowGroup {
    unsigned first, count;
    std::vector<int32_t> freeIndices;
    unsigned reserved; // textures promised to running hand-outs
};

class CShadow;

struct ShadowState {
    bool started = false;
    uint32_t quality = 0;
    float sunSin = 0, sunCos = 1, sunCot = 0;
    HGrTexture blob = nullptr;
    std::vector<ShadowGroup> groups;
    std::vector<HGrTexture> textures; // every group's render targets, group after group
    std::vector<CShadow*> shadows;    // those that may hold a texture, in creation order
    std::vector<CShadow*> transitions;
};
ShadowState s_shadow;

class CShadow : public CRefObject {
public:
    ~CShadow() override;

    float extentRadius = 0, extentHeight = 0;
    float peakRadius = 0, peakHeight = 0;
    uint32_t updateCount = 0;
    float fade = 1, rate = 0;
    float shown = 1;
    HMapOverlay overlay = nullptr;
    MathVec3 position = {0, 0, 0};
    float key = 0;
    bool blobDirty = false;
    int32_t group = -1, textureIndex = -1, targetGroup = -1;
    bool inTransition = false;
    bool redistribute = false;
    bool tooBig = false;
    float modelRadius = 0, modelHeight = 0, blobRadius = 1; // from the model file's bounds, scaled
};

CShadow* ShadowOf(HShadow shadow) {
    return static_cast<CShadow*>(HandleGetObject(shadow, SHADOW_HANDLE_KEY));
}

void ShadowErase(std::vector<CShadow*>* list, CShadow* shadow) {
    list->erase(std::remove(list->begin(), list->end(), shadow), list->end());
}

// ---- Textures ------------------------------------------------------------------------------------------

int32_t ShadowTakeTexture(int32_t group) {
    if (group < 0) return -1;
    if (!((unsigned)group < s_shadow.groups.size())) ASSERT_TEXT("group < m_freeIndices.Count()");
    std::vector<int32_t>& free = s_shadow.groups[group].freeIndices;
    if (free.empty()) ASSERT_TEXT("m_freeIndices[group].Count()");
    const int32_t index = free.back();
    free.pop_back();
    return index;
}

void ShadowGiveBack(CShadow* shadow) {
    if (shadow->textureIndex >= 0 && shadow->group >= 0) {
        if (!((unsigned)shadow->group < s_shadow.groups.size())) ASSERT_TEXT("group < m_freeIndices.Count()");
        if (!((unsigned)shadow->textureIndex < s_shadow.textures.size()))
            ASSERT_TEXT("index < m_texture.Count()");
        s_shadow.groups[shadow->group].freeIndices.push_back(shadow->textureIndex);
    }
    shadow->textureIndex = -1;
}

HGrTexture ShadowTexture(const CShadow* shadow) {
    return shadow->textureIndex >= 0 ? s_shadow.textures[shadow->textureIndex] : s_shadow.blob;
}

// The overlay takes the shadow's picture; without one (no blob picture) it goes, as an overlay needs one.
void ShadowSetOverlayTexture(CShadow* shadow) {
    if (!shadow->overlay) return;
    if (HGrTexture texture = ShadowTexture(shadow)) {
        MapOverlaySetLayerTexture(shadow->overlay, 0, texture);
        return;
    }
    HandleClose(shadow->overlay);
    shadow->overlay = nullptr;
}

// The group whose free textures outnumber those promised to hand-outs, -1 for none.
int32_t ShadowGroupWithRoom() {
    for (unsigned g = 0; g < s_shadow.groups.size(); ++g)
        if (s_shadow.groups[g].freeIndices.size() > s_shadow.groups[g].reserved) return (int32_t)g;
    return -1;
}

bool ShadowRendersTargets() {
    // Why the device first: without one (a map entered headless) nothing can render a silhouette.
    return GrDeviceIsCreated() &&
           (GrDeviceGetMetric(nullptr, SHADOW_METRIC_CAPS) & AV_SHADOW_CAPS_RENDER_TARGETS) != 0;
}

void ShadowBuildGroups() {
    const ShadowGroupDef& def = SHADOW_GROUPS[s_shadow.quality];
    if (!def.count || !ShadowRendersTargets()) return;
    ShadowGroup group = {0, def.count, {}, 0};
    const GrImageDims dims = {def.width, def.height};
    for (unsigned i = 0; i < def.count; ++i) {
        // Why with alpha: the overlay darkens the ground by its picture's alpha, so the silhouette's coverage
        // lives there (cleared to none, the model's pixels opaque).
        HGrTexture texture = GrTextureCreateRenderTarget(&dims, 1);
        if (!texture) break;
        group.freeIndices.push_back((int32_t)s_shadow.textures.size());
        s_shadow.textures.push_back(texture);
    }
    group.count = (unsigned)group.freeIndices.size();
    // Why reversed: the free list hands out from its back, so the first texture goes first.
    std::reverse(group.freeIndices.begin(), group.freeIndices.end());
    if (group.count) s_shadow.groups.push_back(group);
    if (!s_shadow.textures.empty())
        GrDeviceTouchTextures(nullptr, (unsigned)s_shadow.textures.size(), s_shadow.textures.data());
}

// Ends every running hand-out where it stands: the shadows keep what they hold and show fully.
void ShadowEndTransitions() {
    for (CShadow* shadow : s_shadow.transitions) {
        shadow->targetGroup = -1;
        shadow->fade = 1;
        shadow->rate = 0;
        shadow->inTransition = false;
    }
    s_shadow.transitions.clear();
    for (CShadow* shadow : s_shadow.shadows)
        if (shadow->inTransition) {
            shadow->inTransition = false;
            shadow->fade = 1;
            shadow->rate = 0;
        }
    for (ShadowGroup& group : s_shadow.groups) group.reserved = 0;
}

// Every shadow becomes a blob and the groups go.
void ShadowFreeGroups() {
    ShadowEndTransitions();
    for (CShadow* shadow : s_shadow.shadows) {
        if (shadow->group < 0) continue;
        ShadowGiveBack(shadow);
        shadow->group = -1;
        shadow->blobDirty = true;
        ShadowSetOverlayTexture(shadow);
    }
    for (HGrTexture texture : s_shadow.textures) HandleClose(texture);
    s_shadow.textures.clear();
    s_shadow.groups.clear();
}

// ---- Blob and extent -------------------------------------------------------------------------------------

void ShadowMakeOverlay(CShadow* shadow, const MathRect* rect) {
    const HGrTexture texture = ShadowTexture(shadow);
    if (shadow->overlay || !texture || !MapGetContext()) return;
    const uint32_t flags = SHADOW_LAYER_FLAGS;
    shadow->overlay = rect ? MapOverlayCreate(*rect, 1, &texture, &flags)
                           : MapOverlayCreateRadius(shadow->blobRadius, 1, &texture, &flags);
}

void ShadowBuildBlob(CShadow* shadow) {
    if (shadow->overlay)
        MapOverlaySetRadius(shadow->overlay, shadow->blobRadius);
    else
        ShadowMakeOverlay(shadow, nullptr);
    shadow->blobDirty = false;
}

MathRect ShadowRect(const CShadow* shadow) {
    const float r = shadow->extentRadius, h = shadow->extentHeight;
    return {-r, -r, r + h * s_shadow.sunCot, r};
}

// The extent the texture shadow needs; it grows at once with a margin and, SHADOW_SHRINK_UPDATES renders
// after it last grew, shrinks to the largest needed since the last shrink.
void ShadowUpdateExtent(CShadow* shadow) {
    const float radius = std::min(AV_SHADOW_TOO_BIG_RADIUS, shadow->modelRadius);
    const float height = std::min(AV_SHADOW_TOO_BIG_EXTENT, shadow->modelHeight);
    const bool growR = radius > shadow->extentRadius, growH = height > shadow->extentHeight;
    if (growR || growH) {
        if (growR) shadow->extentRadius = radius + SHADOW_EXTENT_MARGIN;
        if (growH) shadow->extentHeight = height + SHADOW_EXTENT_MARGIN;
        shadow->updateCount = 0;
    } else {
        shadow->peakRadius = std::max(shadow->peakRadius, radius);
        shadow->peakHeight = std::max(shadow->peakHeight, height);
        if (++shadow->updateCount >= SHADOW_SHRINK_UPDATES) {
            shadow->extentRadius = shadow->peakRadius;
            shadow->extentHeight = shadow->peakHeight;
            shadow->updateCount = 0;
            shadow->peakRadius = shadow->peakHeight = 0;
        }
    }
    const MathRect rect = ShadowRect(shadow);
    if (shadow->overlay)
        MapOverlaySetRect(shadow->overlay, rect);
    else
        ShadowMakeOverlay(shadow, &rect);
}

// ---- Hand-out ------------------------------------------------------------------------------------------

void ShadowStartTransition(CShadow* shadow, int32_t target) {
    if (shadow->inTransition) ASSERT_TEXT("m_inProximityTransition == false");
    shadow->targetGroup = target;
    if (target >= 0) ++s_shadow.groups[target].reserved;
    shadow->fade = 1;
    shadow->rate = SHADOW_HANDOUT_RATE;
    shadow->inTransition = true;
    s_shadow.transitions.push_back(shadow);
}

// The shadows sorted by their key (squared distance to point; 0 while in a transition).
std::vector<CShadow*> ShadowSorted(const MathVec3& point) {
    const unsigned count = (unsigned)s_shadow.shadows.size();
    std::vector<AvShadowSortItem> items(count);
    for (unsigned i = 0; i < count; ++i) {
        CShadow* shadow = s_shadow.shadows[i];
        const float dx = shadow->position.x - point.x, dy = shadow->position.y - point.y,
                    dz = shadow->position.z - point.z;
        const float key = dx * dx + dy * dy + dz * dz + SHADOW_KEY_BIAS;
        // Why: a position that is not a number sorts last rather than upsetting the sort.
        shadow->key = shadow->inTransition ? 0 : std::isnan(key) ? INFINITY : key;
        items[i] = {shadow->key, i};
    }
    AvShadowSort(items.data(), count);
    std::vector<CShadow*> sorted(count);
    for (unsigned i = 0; i < count; ++i) sorted[i] = s_shadow.shadows[items[i].index];
    return sorted;
}

// The group each sorted shadow should have: the groups' counts to the nearest, blobs for the rest.
std::vector<int32_t> ShadowWanted(const std::vector<CShadow*>& sorted) {
    std::vector<int32_t> wanted(sorted.size(), -1);
    unsigned next = 0;
    for (unsigned g = 0; g < s_shadow.groups.size(); ++g)
        for (unsigned k = 0; k < s_shadow.groups[g].count && next < sorted.size(); ++k)
            wanted[next++] = (int32_t)g;
    return wanted;
}

// At once, without fades (a focus character's new shadow).
void ShadowAssignAt(const MathVec3& point) {
    if (!s_shadow.transitions.empty() || s_shadow.shadows.empty()) return;
    const std::vector<CShadow*> sorted = ShadowSorted(point);
    const std::vector<int32_t> wanted = ShadowWanted(sorted);
    std::vector<CShadow*> changed;
    for (unsigned i = 0; i < sorted.size(); ++i)
        if (sorted[i]->group != wanted[i]) {
            ShadowGiveBack(sorted[i]);
            changed.push_back(sorted[i]);
        }
    for (unsigned i = 0, c = 0; i < sorted.size() && c < changed.size(); ++i) {
        if (sorted[i] != changed[c]) continue;
        ++c;
        CShadow* shadow = sorted[i];
        shadow->group = wanted[i];
        shadow->textureIndex = ShadowTakeTexture(shadow->group);
        shadow->blobDirty = true;
        if (shadow->group >= 0) shadow->extentRadius = shadow->extentHeight = 0;
        ShadowSetOverlayTexture(shadow);
    }
}

// ---- Render --------------------------------------------------------------------------------------------

void ShadowRender(CShadow* shadow, HModel model, uint32_t plane, float animStep) {
    if (shadow->blobDirty) {
        // Why: a shadow that was a blob starts its extent again from nothing.
        shadow->extentRadius = shadow->extentHeight = 0;
        shadow->blobDirty = false;
    }
    TArray<HGrModel> list;
    ModelAnimate(model, animStep, &list, SHADOW_ANIMATE_FLAGS);
    // The extent the model needs now (a transformation may have changed its file or scale).
    float radius = 0, maximum = 0, minimum = 0;
    if (ModelIsLoaded(model)) ModelGetBounds(model, 0, &radius, &maximum, &minimum);
    const float scale = ModelGetScale(model);
    if (radius > 0 && std::isfinite(scale * radius) && std::isfinite(scale * (maximum - minimum))) {
        shadow->modelRadius = scale * radius;
        shadow->modelHeight = scale * (maximum - minimum);
    }
    ShadowUpdateExtent(shadow);
    if (shadow->overlay)
        MapOverlaySetPosition(shadow->overlay, {shadow->position.x, shadow->position.y, plane, 0}, {0, 1});
    if (list.Count()) {
        const float r = shadow->extentRadius, h = shadow->extentHeight;
        const float halfWidth = r * s_shadow.sunSin + h / 2 * s_shadow.sunCos;
        const MathVec3 mid = {shadow->position.x, shadow->position.y, shadow->position.z - h / 2};
        const MathVec3 eye = {mid.x - SHADOW_EYE_DISTANCE * s_shadow.sunCos, mid.y,
                              mid.z - SHADOW_EYE_DISTANCE * s_shadow.sunSin};
        // Why +y up: the picture's x then runs along the ground's +x, as the overlay's rectangle lies.
        const MathVec3 up = {0, 1, 0};
        const MathRect view = {-halfWidth, -r, halfWidth, r};
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrthoOffCenter(GR_TRANSFORM_PROJECTION, &view, SHADOW_DEPTH);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &mid, &up);
        GrModelsSetCamera(list.Count(), &list[0]);
        // Why straight into the shadow's own texture: the back ends draw into any render target with the
        // depth buffer, so the picture needs no copy through a shared target.
        GrDeviceSetRenderTarget(nullptr, s_shadow.textures[shadow->textureIndex], 1, nullptr);
        GrDevicePushHaze(nullptr);
        const uint32_t white = 0xFFFFFFFF, black = 0;
        GrDeviceSetHaze(nullptr, &white, 0.0009765625f, 1.0009765625f);
        const MathRect full = {0, 0, 1, 1};
        GrDeviceSetViewport(nullptr, &full);
        GrDeviceClear(nullptr, 3, &black);
        const MathRect inner = {SHADOW_VIEW_BORDER, SHADOW_VIEW_BORDER, 1 - SHADOW_VIEW_BORDER,
                                1 - SHADOW_VIEW_BORDER};
        GrDeviceSetViewport(nullptr, &inner);
        GrDeviceDrawModels(nullptr, list.Count(), &list[0], 0);
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, nullptr, 1, nullptr);
        GrDeviceSetViewport(nullptr, &full);
        GrDevicePopHaze(nullptr);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    }
}

void ShadowReadLight(AvShadowLight* out) {
    *out = {255, 255, 255, 1, 255, 255, 255, 0};
    const MapContext* map = MapGetContext();
    if (!map || !map->environment) return;
    EnvLight light;
    EnvGetLight(map->environment, &light);
    *out = {light.sunColor.b,     light.sunColor.g,     light.sunColor.r,     light.sunIntensity,
            light.ambientColor.b, light.ambientColor.g, light.ambientColor.r, light.ambientIntensity};
}

} // namespace

CShadow::~CShadow() {
    HandleCloseIfValid(overlay);
    if (inTransition && targetGroup >= 0 && (unsigned)targetGroup < s_shadow.groups.size() &&
        s_shadow.groups[targetGroup].reserved)
        --s_shadow.groups[targetGroup].reserved;
    if (group >= 0 && (unsigned)group < s_shadow.groups.size()) ShadowGiveBack(this);
    ShadowErase(&s_shadow.shadows, this);
    ShadowErase(&s_shadow.transitions, this);
}

// ---- Start and quality -----------------------------------------------------------------------------------

void AvShadowStart() {
    ASSERT(!s_shadow.started);
    float elevation = SHADOW_SUN_DEFAULT;
    if (const MapContext* map = MapGetContext(); map && map->environment) {
        EnvLight light;
        EnvGetLight(map->environment, &light);
        elevation = light.sunAngle;
    }
    // Why the check: the angle comes from the map's file; one that is not a number takes the default.
    if (!std::isfinite(elevation)) elevation = SHADOW_SUN_DEFAULT;
    elevation = std::clamp(elevation, SHADOW_SUN_MIN, SHADOW_SUN_MAX);
    s_shadow.sunSin = std::sin(elevation);
    s_shadow.sunCos = std::cos(elevation);
    s_shadow.sunCot = s_shadow.sunCos / s_shadow.sunSin;
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(AV_SHADOW_BLOB_FILE, path);
    s_shadow.blob = GrTextureCreateFromFile(path, SHADOW_TEXTURE_FLAGS);
    ShadowBuildGroups();
    s_shadow.started = true;
}

void AvShadowShutdown() {
    if (!s_shadow.started) return;
    ShadowFreeGroups();
    // Shadows still open (their views go with the manager) lose their overlays with the pictures.
    for (CShadow* shadow : s_shadow.shadows) {
        HandleCloseIfValid(shadow->overlay);
        shadow->overlay = nullptr;
    }
    HandleCloseIfValid(s_shadow.blob);
    s_shadow.blob = nullptr;
    s_shadow.started = false;
}

void AvShadowSetQuality(uint32_t quality) {
    switch (quality) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
        break;
    default:
        ASSERT_TEXT("No valid case for switch variable 'value'");
    }
    s_shadow.quality = quality;
    if (!s_shadow.started) return;
    ShadowFreeGroups();
    ShadowBuildGroups();
}

uint32_t AvShadowGetQuality() {
    return s_shadow.quality;
}

float AvShadowGetDistanceLimit() {
    return s_shadow.quality == AV_SHADOW_QUALITY_TOP ? AV_SHADOW_FADE_FAR_TOP : AV_SHADOW_FADE_FAR;
}

// ---- Shadows ---------------------------------------------------------------------------------------------

HShadow AvShadowCreate(HModel model, const MathVec3* position, bool redistribute) {
    ASSERT(model && position);
    if (!ModelIsLoaded(model)) return nullptr;
    CShadow* shadow = new CShadow;
    shadow->position = *position;
    shadow->redistribute = redistribute;
    const float scale = ModelGetScale(model);
    float radius = 0, maximum = 0, minimum = 0;
    ModelGetBounds(model, 0, &radius, &maximum, &minimum);
    shadow->modelRadius = scale * radius;
    shadow->modelHeight = scale * (maximum - minimum);
    shadow->tooBig = shadow->modelRadius >= AV_SHADOW_TOO_BIG_RADIUS ||
                     shadow->modelHeight >= AV_SHADOW_TOO_BIG_EXTENT || !std::isfinite(shadow->modelRadius) ||
                     !std::isfinite(shadow->modelHeight);
    ModelGetBounds(model, 1, &radius, &maximum, &minimum);
    const float blob = scale * radius * SHADOW_BLOB_SCALE;
    shadow->blobRadius = std::isfinite(blob) ? std::min(AV_SHADOW_TOO_BIG_RADIUS, blob) : 1;
    if (!shadow->tooBig) {
        shadow->group = ShadowGroupWithRoom();
        shadow->textureIndex = ShadowTakeTexture(shadow->group);
    }
    if (shadow->group < 0)
        ShadowBuildBlob(shadow);
    else
        ShadowUpdateExtent(shadow);
    HShadow handle =
        HandleCast<HShadow>(HandleCreate(shadow, "HShadow", SHADOW_HANDLE_KEY, nullptr, nullptr));
    if (!shadow->tooBig) {
        s_shadow.shadows.push_back(shadow);
        if (redistribute) ShadowAssignAt(*position);
    }
    return handle;
}

unsigned AvShadowUpdate(HShadow handle, HModel model, const MathVec3* position, uint32_t plane, float elapsed,
                        float animStep, float distance) {
    CShadow* shadow = ShadowOf(handle);
    shadow->position = *position;
    const float far = AvShadowGetDistanceLimit();
    if (!(distance < far)) ASSERT_TEXT("distance < SHADOW_DISTANCE_MAX");
    const float f = distance > AV_SHADOW_FADE_NEAR ? (far - distance) / (far - AV_SHADOW_FADE_NEAR) : 1;
    if (shadow->rate != 0) {
        shadow->fade = std::clamp(shadow->fade - shadow->rate * elapsed, 0.0f, 1.0f);
        // Why by the direction: a fade in starts at 0 (and a frame may pass no time); only the end it moves
        // towards stops it.
        if ((shadow->rate > 0 && shadow->fade == 0) || (shadow->rate < 0 && shadow->fade == 1))
            shadow->rate = 0;
    }
    if (shadow->rate == 0) shadow->inTransition = false;
    const float shown = std::min(shadow->fade, f);
    shadow->shown = shown;
    if (shadow->overlay) {
        AvShadowLight light;
        ShadowReadLight(&light);
        uint8_t rgb[3];
        AvShadowColor(light, shown, rgb);
        // Why black with the strength as alpha: the overlays blend by alpha, and the ground under a picture
        // of alpha a at strength s keeps 1 - a s of its light, as a darkening by the colour would leave it.
        MapOverlaySetColor(shadow->overlay, 0, 0, 0, (uint8_t)((rgb[0] + rgb[1] + rgb[2] + 1) / 3));
    }
    if (!(shown > 0)) {
        if (shadow->overlay) MapOverlayHide(shadow->overlay);
        return 0;
    }
    if (shadow->overlay) MapOverlayShow(shadow->overlay);
    if (shadow->group >= 0 && shadow->textureIndex >= 0) {
        ShadowRender(shadow, model, plane, animStep);
        return 1;
    }
    if (shadow->blobDirty) ShadowBuildBlob(shadow);
    if (shadow->overlay) MapOverlaySetPosition(shadow->overlay, {position->x, position->y, plane, 0}, {0, 1});
    return 0;
}

void AvShadowFadeOut(HShadow handle, float seconds) {
    if (!handle) return;
    CShadow* shadow = ShadowOf(handle);
    shadow->fade = 1;
    shadow->rate = seconds > 0 ? 1 / seconds : 0;
}

void AvShadowAssignNearest(uint32_t focusAgent) {
    if (!s_shadow.transitions.empty() || s_shadow.shadows.empty()) return;
    // Why: a shadow still fading back in would jump to fully shown if a new hand-out took it now.
    for (const CShadow* shadow : s_shadow.shadows)
        if (shadow->inTransition) return;
    MathVec3 point = {0, 0, 0};
    if (const IAgentView::CAgent* view = focusAgent ? ManagerFindAgent(focusAgent) : nullptr)
        point = view->m_position;
    const std::vector<CShadow*> sorted = ShadowSorted(point);
    const std::vector<int32_t> wanted = ShadowWanted(sorted);
    for (unsigned i = 0; i < sorted.size(); ++i)
        if (sorted[i]->group != wanted[i]) ShadowStartTransition(sorted[i], wanted[i]);
}

void AvShadowStepTransitions() {
    if (s_shadow.transitions.empty() || s_shadow.transitions.front()->inTransition) return;
    for (CShadow* shadow : s_shadow.transitions) ShadowGiveBack(shadow);
    for (CShadow* shadow : s_shadow.transitions) {
        if (shadow->targetGroup >= 0) --s_shadow.groups[shadow->targetGroup].reserved;
        shadow->textureIndex = ShadowTakeTexture(shadow->targetGroup);
        shadow->group = shadow->targetGroup;
        shadow->targetGroup = -1;
        shadow->fade = 0;
        shadow->rate = -SHADOW_HANDOUT_RATE;
        // Why still in transition: it fades back in now, and no new hand-out may take it before it shows.
        shadow->inTransition = true;
        shadow->blobDirty = true;
        ShadowSetOverlayTexture(shadow);
    }
    s_shadow.transitions.clear();
}

void AvShadowGetInfo(HShadow handle, AvShadowInfo* info) {
    const CShadow* shadow = ShadowOf(handle);
    *info = {shadow->group,        shadow->textureIndex, shadow->targetGroup, shadow->inTransition,
             shadow->fade,         shadow->rate,         shadow->shown,       shadow->extentRadius,
             shadow->extentHeight, shadow->overlay};
}

void AvShadowColor(const AvShadowLight& light, float shown, uint8_t rgb[3]) {
    const float y =
        (0.71516f * light.sunG + 0.212671f * light.sunR + 0.072169f * light.sunB) * light.sunScale;
    const float darkness = std::clamp(1 - y / 255 + light.ambient, 0.0f, SHADOW_DARKNESS_MAX);
    const uint8_t ambient[3] = {light.ambientR, light.ambientG, light.ambientB};
    const float s = std::clamp(shown, 0.0f, 1.0f);
    for (unsigned i = 0; i < 3; ++i) rgb[i] = (uint8_t)std::lround(s * (255 - darkness * ambient[i]));
}

// ---- The proximity sort ----------------------------------------------------------------------------------

namespace {

constexpr int SHADOW_SORT_SMALL = 16; // partitions this short are left to the final insertion pass

// Quicksort about the middle element down to short runs, each run's keys between its neighbours'.
void ShadowQuickSort(AvShadowSortItem* items, int lo, int hi) {
    // Why a loop on the larger side: the recursion stays within log2(count) levels whatever the keys.
    while (hi - lo > SHADOW_SORT_SMALL) {
        const float pivot = items[lo + (hi - lo) / 2].key;
        int i = lo, j = hi;
        while (i <= j) {
            while (items[i].key < pivot) ++i;
            while (items[j].key > pivot) --j;
            if (i <= j) {
                std::swap(items[i], items[j]);
                ++i;
                --j;
            }
        }
        if (j - lo < hi - i) {
            ShadowQuickSort(items, lo, j);
            lo = i;
        } else {
            ShadowQuickSort(items, i, hi);
            hi = j;
        }
    }
}

} // namespace

void AvShadowSort(AvShadowSortItem* items, unsigned count) {
    if (count < 2) return;
    ShadowQuickSort(items, 0, (int)count - 1);
    for (unsigned i = 1; i < count; ++i) {
        const AvShadowSortItem item = items[i];
        unsigned j = i;
        for (; j > 0 && item.key < items[j - 1].key; --j) items[j] = items[j - 1];
        items[j] = item;
    }
}
