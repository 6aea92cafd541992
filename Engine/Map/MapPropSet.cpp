// MapPropSet.cpp: the prop set: props created from their records, the model records they share, keys,
// colour and texture-callback tables, and the per-prop operations the map addresses by key.
#include "Engine/Map/MapPropLocal.h"

#include "Engine/Gr/GrTexture.h"
#include "Engine/Services/PostProc/PostProcFrame.h"
#include "Engine/Services/PostProc/PostProcTargets.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

#include <cmath>
#include <cstring>

// Keeps a map's set of props from creation to destruction and applies changes to single props by
// index. A prop starts without a model: props of one model file share a record, and
// PropCreateModel makes the prop's own model later. The setters therefore store their value in the
// prop and touch the model only when it exists; creation applies what was stored. Colour
// adjustments and texture callbacks sit in tables of the set, where index 0 stands for none. The
// set owns its props, their models and a duplicate of the scene surface until PrDestroy.
static float s_distanceFactor = 1.0f;

// A factor of 0 counts as 1. The value is read only in PrCreate, so it has to be set before a set
// is created and leaves existing sets unchanged.
void PrSetDistanceFactor(float factor) {
    s_distanceFactor = factor == 0 ? 1.0f : factor;
}

bool PrRectValid(const MathRect& rect) {
    // Each side must be longer than 0 and shorter than 255 cells. NaN or infinite corners fail
    // too, because the side lengths then come out NaN or infinite and fail a comparison.
    const float limit = 255.0f * PR_CELL_UNITS;
    return rect.x1 - rect.x0 > 0 && rect.y1 - rect.y0 > 0 && rect.x1 - rect.x0 < limit &&
           rect.y1 - rect.y0 < limit && std::isfinite(rect.x0) && std::isfinite(rect.y0);
}

Props* PrCreate(const MathRect& mapRect) {
    Props* props = new Props;
    props->rect = mapRect;
    // A bad rectangle does not stop creation: the caller still gets a set, built on an empty
    // rectangle.
    if (!PrRectValid(mapRect)) {
        LogMsg(LOG_ERROR, "Props: map rectangle (%g, %g, %g, %g) cannot be partitioned", mapRect.x0,
               mapRect.y0, mapRect.x1, mapRect.y1);
        props->rect = {0, 0, 0, 0};
    }
    props->partition.m_entryOffset = 0;
    props->partition.Create(props->rect, PR_CELL_TILES);
    props->partition.m_visLevel = PR_VIS_LEVEL;
    props->viewDistance = fminf(s_distanceFactor * PR_VIEW_DISTANCE, PR_VIEW_DISTANCE_MAX);
    // Entry 0 of both tables is the placeholder for none. Searches start at 1 and ApplyTexture
    // tests for 0, so these two must be added before anything else.
    props->colors.Add(PropColor{});
    props->callbacks.Add(PropCallback{});
    return props;
}

void PrDestroy(Props* props) {
    ASSERT(props);
    // The partition's tags point at the props, so it is emptied before the props are deleted.
    props->partition.RemoveAll();
    for (unsigned i = 0; i < props->propArray.Count(); ++i) {
        IProps::Prop* prop = props->propArray[i];
        HandleCloseIfValid(prop->model);
        delete prop;
    }
    HandleCloseIfValid(props->postSurface);
    delete props;
}

void PrEnableFade(Props* props, unsigned enable) {
    ASSERT(props);
    props->fade = enable != 0;
}

unsigned PrGetCount(const Props* props) {
    ASSERT(props);
    return props->propArray.Count();
}

static IProps::Prop* PropAt(const Props* props, unsigned propIndex) {
    ASSERT(props);
    if (!(propIndex < props->propArray.Count())) ASSERT_TEXT("propIndex < props->propArray.Count()");
    return props->propArray[propIndex];
}

// Asked by PropCreateModel for the cube map of a prop with PROP_FLAG_CUBE_MAP; while it is null
// such a model is made without one.
static FPropCubeMapSource s_cubeMapSource = nullptr;

void PrSetCubeMapSource(FPropCubeMapSource source) {
    s_cubeMapSource = source;
}

// The prop's texture callback, else its colour adjustment, on the model's texture of blit slot 2 (else 1),
// first restored from the file so that adjustments never pile up.
static void ApplyTexture(const Props* props, const IProps::Prop* prop) {
    if (!prop->callbackIndex && !prop->colorIndex) return;
    unsigned slot = 2;
    HGrTexture texture = nullptr;
    ModelGetTexture(prop->model, slot, &texture, nullptr);
    // The fallback must also change slot, because the blit and the callback's last argument below
    // depend on which slot the texture came from.
    if (!texture) ModelGetTexture(prop->model, slot = 1, &texture, nullptr);
    if (!texture) return;
    ModelBlitTexture(prop->model, slot);
    // A callback takes precedence: a prop with both indexes set gets no colour adjustment.
    if (prop->callbackIndex) {
        const PropCallback& entry = props->callbacks[prop->callbackIndex];
        if (entry.callback) entry.callback(texture, entry.key, slot == 2 ? 1 : 0);
    } else {
        const float* v = props->colors[prop->colorIndex].values;
        GrTextureAdjustColor(texture, v[0], v[1], v[2], v[3], v[4]);
    }
    HandleClose(texture);
}

// The diagnostic view of the set's vis mode on the prop's model.
static void ApplyVisMode(const Props* props, const IProps::Prop* prop) {
    const uint32_t flags = prop->flags;
    uint32_t kind = 0;
    // Modes 0 to 2 pick out props by missing flags: in mode 1 a prop without PROP_FLAG_SEE_THROUGH
    // gets kind 1, one with it kind 0. Mode 5 uses the model's debug mode instead and leaves kind
    // at 0, which also clears the kind of the mode before.
    switch (props->visMode) {
    case 0:
        kind = (flags & PROP_FLAG_NO_FOOTPRINT) ? 0 : 2;
        break;
    case 1:
        kind = (flags & PROP_FLAG_SEE_THROUGH) ? 0 : 1;
        break;
    case 2:
        kind = (flags & (PROP_FLAG_NO_FOOTPRINT | PROP_FLAG_SEE_THROUGH)) ? 0 : 3;
        break;
    case 3:
        kind = 9;
        break;
    case 4:
        kind = 10;
        break;
    case 5:
        ModelSetDebugMode(prop->model, 2);
        break;
    case 6:
        break;
    default:
        ASSERT_TEXT("No valid case for switch variable 'props->visMode'");
    }
    ModelSetEffectModelKind(prop->model, kind);
}

void PrBlitTexture(Props* props, unsigned propIndex, unsigned slot) {
    const IProps::Prop* prop = PropAt(props, propIndex);
    if (prop->model) ModelBlitTexture(prop->model, slot);
}

void PrCycleVisMode(Props* props) {
    ASSERT(props);
    const unsigned previous = props->visMode;
    if (previous >= PR_VIS_MODES) ASSERT_TEXT("No valid case for switch variable 'props->visMode'");
    props->visMode = (previous + 1) % PR_VIS_MODES;
    for (unsigned i = 0; i < props->propArray.Count(); ++i) {
        const IProps::Prop* prop = props->propArray[i];
        if (!prop->model) continue;
        // ApplyVisMode sets the debug mode but does not clear it, so leaving mode 5 has to switch
        // it off here. Models not made yet are skipped; PropCreateModel gives them the current
        // mode.
        if (previous == 5) ModelSetDebugMode(prop->model, 0);
        ApplyVisMode(props, prop);
    }
}

void PropsFollowPostSurface(Props* props) {
    const HGrTexture surface = PostProcGetRenderTarget(POST_SURFACE_SCENE);
    if (surface == props->postSurface) return;
    HandleCloseIfValid(props->postSurface);
    props->postSurface = surface ? HandleCast<HGrTexture>(HandleDuplicate(surface)) : nullptr;
    // Only existing models need the new surface; PropCreateModel hands the stored one to later
    // models in the same blit slot 5.
    for (unsigned i = 0; i < props->propArray.Count(); ++i) {
        const IProps::Prop* prop = props->propArray[i];
        if (prop->model && (prop->flags & PROP_FLAG_POST_SURFACE))
            ModelSetBlitTexture(prop->model, 5, props->postSurface);
    }
}

int PrFindIndex(const Props* props, uint32_t key) {
    ASSERT(props);
    auto found = props->keys.find(key);
    return found == props->keys.end() ? -1 : (int)found->second;
}

const wchar* PrGetFileName(const Props* props, unsigned propIndex) {
    const IProps::Prop* prop = PropAt(props, propIndex);
    // Null until the model is made, even though the shared record already holds the name.
    return prop->model ? prop->modelData->name.c_str() : nullptr;
}

HModel PrGetModel(const Props* props, unsigned propIndex) {
    const IProps::Prop* prop = PropAt(props, propIndex);
    // The caller receives a duplicate and must close it, as PropFileFlags does.
    return prop->model ? HandleCast<HModel>(HandleDuplicate(prop->model)) : nullptr;
}

void PrPlaySequence(Props* props, unsigned propIndex, uint32_t animId, uint32_t flags) {
    IProps::Prop* prop = PropAt(props, propIndex);
    // Stored even without a model, because PropCreateModel starts the new model with these two
    // values.
    prop->animId = animId;
    prop->animFlags = flags;
    if (prop->model) ModelPlaySequence(prop->model, animId, flags);
}

static uint32_t ColorHash(const float values[5]) {
    uint32_t hash = 0;
    for (unsigned i = 0; i < 5; ++i) {
        uint32_t bits;
        memcpy(&bits, &values[i], 4);
        // XOR ignores order and equal pairs cancel: {1, 1, 0, 0, 0} and five zeros both give 0.
        // The hash is only a quick filter, so PrSetColorAdjust still compares the values.
        hash ^= bits;
    }
    return hash;
}

void PrSetColorAdjust(Props* props, unsigned propIndex, const float values[5]) {
    IProps::Prop* prop = PropAt(props, propIndex);
    const uint32_t hash = ColorHash(values);
    unsigned index = 1;
    // Equal adjustments share one entry. They are compared bit by bit, so 0 and -0 count as
    // different. Props store the entry's index, so entries must keep their places.
    for (; index < props->colors.Count(); ++index) {
        const PropColor& color = props->colors[index];
        if (color.hash == hash && !memcmp(color.values, values, sizeof(color.values))) break;
    }
    if (index == props->colors.Count()) {
        PropColor color = {hash, {}};
        memcpy(color.values, values, sizeof(color.values));
        props->colors.Add(color);
    }
    // Setting the adjustment the prop already has ends here and saves the blit.
    if (index == prop->colorIndex) return;
    prop->colorIndex = (uint16_t)index;
    if (prop->model) ApplyTexture(props, prop);
}

void PrResetColor(Props* props, unsigned propIndex, unsigned slot) {
    IProps::Prop* prop = PropAt(props, propIndex);
    // Why: a prop whose model is not made yet would otherwise take the old adjustment on its first draw.
    prop->colorIndex = 0;
    if (prop->model) ModelBlitTexture(prop->model, slot);
}

void PrSetTextureCallback(Props* props, unsigned propIndex, uint32_t key, FPropTextureCallback callback) {
    IProps::Prop* prop = PropAt(props, propIndex);
    unsigned index = 0;
    // Key 0 selects entry 0 and so takes the callback off the prop. A key already in the table
    // reuses its entry with the callback it was added with; the argument counts only for a new
    // key.
    if (key) {
        for (index = 1; index < props->callbacks.Count() && props->callbacks[index].key != key; ++index) {
        }
        if (index == props->callbacks.Count()) props->callbacks.Add(PropCallback{key, callback});
    }
    prop->callbackIndex = (uint16_t)index;
    if (prop->model) ApplyTexture(props, prop);
}

void PrGetPlacements(const Props* props, TArray<PropPlacement>* placements) {
    ASSERT(props && placements);
    for (unsigned i = 0; i < props->propArray.Count(); ++i) {
        const IProps::Prop* prop = props->propArray[i];
        // A prop without a key is reported with -1.
        placements->Add(PropPlacement{prop->modelData->name.c_str(), prop->position, prop->forward, prop->up,
                                      prop->scale, prop->hasKey ? (int32_t)prop->key : -1, prop->flags,
                                      prop->index});
    }
}

void PrGetCollisionPoints(const Props* props, TArray<PropCollisionPoint>* collisionPoints,
                          TArray<MathVec2>* portalPoints) {
    ASSERT(props);
    if (!collisionPoints) ASSERT_TEXT("collisionPoints");
    if (!portalPoints) ASSERT_TEXT("portalPoints");
    // Both arrays are appended to, so what the caller collected before stays in them.
    collisionPoints->Add(props->collisionPoints.Ptr(), props->collisionPoints.Count());
    portalPoints->Add(props->portalPoints.Ptr(), props->portalPoints.Count());
}

const uint16_t* PrGetLayerOwners(const Props* props, unsigned* count) {
    ASSERT(props);
    if (!count) ASSERT_TEXT("count");
    *count = props->layerOwners.Count();
    return props->layerOwners.Ptr();
}

unsigned PrQueryAltitude(const Props* props, unsigned propIndex, unsigned layer, const MathVec3& point,
                         float radius, float* altitude) {
    if (!altitude) ASSERT_TEXT("altitude");
    *altitude = 0;
    const IProps::Prop* prop = PropAt(props, propIndex);
    if (!prop->model) return 0;
    // Layers count from 0 here, as PropOfPlane returns them, but from 1 in the model: layer 0 asks
    // for the model's layer 1.
    return ModelGetCollisionHeight(prop->model, &point, layer + 1, radius, altitude);
}

static std::u16string UpperFileName(const wchar* name) {
    std::u16string upper;
    // Only a to z change, by 32: 'a' (97) becomes 'A' (65). The result is the key of modelData, so
    // names that differ only in the case of these letters share one record.
    for (; *name; ++name) upper += (*name >= u'a' && *name <= u'z') ? (wchar)(*name - 32) : *name;
    return upper;
}

IProps::Prop* PropsAdd(Props* props, const PropRecord& record, const wchar* fileName) {
    IProps::Prop* prop = new IProps::Prop{};
    // Marks the prop as not yet listed: PrUpdateView compares these words with its query stamp,
    // one word per view list.
    prop->entry.words[0] = prop->entry.words[1] = 0xFFFFFFFF;
    // Taken before the Add below, so it equals the prop's position in propArray.
    prop->index = props->propArray.Count();
    prop->position = record.position;
    prop->forward = record.forward;
    prop->up = record.up;
    prop->scale = record.scale;
    prop->opacity = 1.0f;
    prop->fadeTimer = PROP_FADE_DELAY;
    // The table owns the record through a pointer, so the raw pointer kept in the prop stays valid
    // when the table grows. The first prop's spelling of the name is kept.
    std::unique_ptr<PropModelData>& data = props->modelData[UpperFileName(fileName)];
    if (!data) {
        data = std::make_unique<PropModelData>();
        data->name = fileName;
    }
    prop->modelData = data.get();
    prop->flags = record.flags;
    props->propArray.Add(prop);
    // The record's own radius wins and is not scaled. Otherwise known model bounds are used:
    // radius 40 at scale 1.5 gives 60. The default serves until the first model of this file has
    // been measured; PropCreateModel then inserts the prop again.
    float radius = PR_DEFAULT_RADIUS;
    if (record.radius != 0)
        radius = record.radius;
    else if (prop->modelData->state & PROP_MODEL_BOUNDS)
        radius = prop->modelData->radius * prop->scale;
    if (prop->flags & PROP_FLAG_UNPARTITIONED)
        props->unpartitioned.Add(prop);
    else
        props->partition.InsertCircle(prop, {prop->position.x, prop->position.y}, radius);
    return prop;
}

void PropCreateModel(Props* props, IProps::Prop* prop) {
    if (!prop->modelData) ASSERT_TEXT("prop->modelData");
    // Slots left null are passed on as null. The handles collected here are closed after the model
    // is created.
    HGrTexture blit[MODEL_NUM_TEX_BLITIDS] = {};
    if (!prop->texture.empty()) blit[3] = GrTextureCreateFromFile(prop->texture.c_str(), 0);
    if ((prop->flags & PROP_FLAG_CUBE_MAP) && s_cubeMapSource) blit[4] = s_cubeMapSource(prop->position);
    if ((prop->flags & PROP_FLAG_POST_SURFACE) && props->postSurface)
        blit[5] = HandleCast<HGrTexture>(HandleDuplicate(props->postSurface));
    prop->model = ModelCreate(prop->modelData->name.c_str(), &prop->position,
                              (prop->flags & PROP_FLAG_MODEL_40) << 3, blit);
    if (!prop->model) ASSERT_TEXT("prop->model");
    // From here on the model catches up with what was stored while it did not exist: sequence,
    // colour or callback, and diagnostic view.
    ModelPlaySequence(prop->model, prop->animId, prop->animFlags);
    ApplyTexture(props, prop);
    if (prop->flags & (PROP_FLAG_NO_IMPOSTOR | PROP_FLAG_UNPARTITIONED))
        ModelSetImpostorDistance(prop->model, INFINITY);
    ApplyVisMode(props, prop);
    for (HGrTexture texture : blit) HandleCloseIfValid(texture);
    PropModelData* data = prop->modelData;
    // Measured once for all props that share the record, and before this model is scaled, since
    // the insertion below multiplies the radius by the prop's own scale.
    if (!(data->state & PROP_MODEL_BOUNDS)) {
        ModelGetBounds(prop->model, 0, &data->radius, &data->top, &data->bottom);
        data->state |= PROP_MODEL_BOUNDS;
        if (ModelGetFileFlags(prop->model) & 0x40) data->state |= PROP_MODEL_NO_FADE;
    }
    ModelSetPosition(prop->model, &prop->position, &prop->forward, &prop->up);
    if (prop->scale != 1.0f) ModelSetScale(prop->model, prop->scale);
    // Why: an unpartitioned prop is listed on every view already; in the partition too it would be drawn
    // twice.
    if (!(prop->flags & PROP_FLAG_UNPARTITIONED))
        props->partition.InsertCircle(prop, {prop->position.x, prop->position.y}, data->radius * prop->scale);
    ModelSetDrawGroup(prop->model, 3);
}
