// MapOverlay.cpp: the overlays of the map: their layers and combined material, the geometry cut from the
// terrain or the prop under them, the layers' animation and the map's list that draws them.
#include "Engine/Map/MapOverlay.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Map/Path/Path.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMath.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/ModelApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Setters store the new state and, where geometry may depend on it, raise a flag; the cutting
// itself waits for MapOverlaysRender, which rebuilds the shown overlays that need it, animates
// their layers and hands out their models. Colour and parameters need no rebuild: the first is
// written to the model, the second are read afresh at each render. An overlay belongs to its
// handle, while the map's list holds plain pointers in drawing order. The two are parted from
// whichever side ends first: the destructor takes the overlay off the list, and the list's
// destruction clears the overlay's way back.
constexpr uint32_t OVERLAY_KEY = HANDLE_KEY('o', 'v', 'r', 'l');
// FLAG_REBUILD stays up until a render takes it, so changes made to a hidden overlay pile up into
// one rebuild once it is shown.
constexpr uint32_t FLAG_CIRCLE = 0x1, FLAG_REBUILD = 0x2, FLAG_HIDDEN = 0x4;
// One full turn in radians, so that a frequency counts cycles per second: 2 gives a cycle every
// half second.
constexpr float PULSE_CYCLE = 6.2831853f;
// In the order of the layer flags' parameters: opacity pulse, scale pulse, spin. The last is an
// eighth of a turn per second, so a full turn takes 8 seconds. These values pass Validated.
const float DEFAULT_PARAMS[MAP_OVERLAY_PARAMS] = {0.5f, 0.0f, 0.5f, 0.1f, 0.0f, 2.0f, 0.7853982f};

struct Layer {
    HGrTexture texture;
    uint32_t flags;
    float params[MAP_OVERLAY_PARAMS];
};

struct Overlay;

} // namespace

struct MapOverlayList {
    // A double, since it sums small frame steps over a long session; it is narrowed to float only
    // for the animation.
    double time = 0;
    std::vector<Overlay*> overlays; // in creation order
    bool cameraMoved = false;
};

namespace {

struct Overlay : CRefObject {
    uint8_t colour[4] = {255, 255, 255, 255}; // r, g, b, alpha
    // Sine and cosine of the turn; (0, 1) leaves the rectangle's axes along the world's.
    MathVec2 orientation = {0, 1};
    uint32_t flags = FLAG_REBUILD;
    HGrGeoset geoset = nullptr;
    uint32_t signature = 0; // what the terrain or the prop's model built last
    TArray<Layer> layers;
    HGrMaterial material = nullptr;
    HGrModel model = nullptr;
    MapPoint position = {0, 0, 0, 0};
    // For a rectangle, half its diagonal; the cut on a prop uses this alone.
    float radius = 0;
    // Relative to position and before the orientation is applied.
    MathRect rect = {0, 0, 0, 0};
    // Pictures per world unit, so that the shape spans exactly one picture at scale 1.
    float sx = 0, sy = 0;
    // The reciprocal of what MapOverlaySetScale was given.
    float scale = 1;
    MapOverlayList* list = nullptr; // null once detached from its map

    ~Overlay() override;
};

// The erase needs the overlay to be found, as erasing end() is undefined. Make sets the back
// pointer and adds the entry together, which keeps that true. Erasing shifts the later entries
// down and so keeps the creation order.
void Unlink(Overlay* overlay) {
    MapOverlayList* list = overlay->list;
    if (!list) return;
    list->overlays.erase(std::find(list->overlays.begin(), list->overlays.end(), overlay));
    overlay->list = nullptr;
}

// Model, geoset, material and textures may each be null here: an overlay never rendered has no
// model, and a layer may have no texture. Unlinking keeps the render loop from reaching a freed
// overlay.
Overlay::~Overlay() {
    HandleCloseIfValid(model);
    HandleCloseIfValid(geoset);
    HandleCloseIfValid(material);
    for (unsigned i = 0; i < layers.Count(); ++i) HandleCloseIfValid(layers[i].texture);
    Unlink(this);
}

Overlay* OverlayOf(HMapOverlay handle) {
    Overlay* overlay = static_cast<Overlay*>(HandleGetObject(handle, OVERLAY_KEY));
    ASSERT(overlay);
    return overlay;
}

// Packs to 0xAARRGGBB: {255, 128, 0, 64} becomes 0x40FF8000.
uint32_t ArgbOfRgba(const uint8_t c[4]) {
    return (uint32_t)c[3] << 24 | (uint32_t)c[0] << 16 | (uint32_t)c[1] << 8 | c[2];
}

// One material layer per overlay layer, each with its own texture transform.
void BuildMaterial(Overlay* overlay) {
    // The old material is closed first, so a caller whose overlay already has a model must give
    // that model the new one, as MapOverlaySetLayerTexture does.
    HandleCloseIfValid(overlay->material);
    const unsigned count = overlay->layers.Count();
    TArray<HGrTexture> textures;
    TArray<uint32_t> operations, layerFlags;
    TArray<int32_t> transforms, coordinates;
    for (unsigned i = 0; i < count; ++i) {
        const Layer& layer = overlay->layers[i];
        textures.Add(layer.texture);
        // The core's layer words: 0x800 lets the layer use its texture transform; the alternative blend
        // adds the constant colour and alpha arguments.
        layerFlags.Add(layer.flags & MAP_OVERLAY_BLEND_ALT ? 0x99a : 0x980);
        operations.Add(7 | (layer.flags & MAP_OVERLAY_LAYER_FLAG));
        // Layer i reads transform i, the same index AnimateLayers sets on the model; the two must
        // stay in step.
        transforms.Add((int32_t)i);
        // Why: the ground the terrain or a prop cuts has no texture coordinates; each layer takes the
        // view-space position, which its transform carries onto the picture.
        coordinates.Add(-1);
    }
    overlay->material = GrMaterialCreate(count, textures.Ptr(), operations.Ptr(), layerFlags.Ptr(),
                                         coordinates.Ptr(), transforms.Ptr(), 64, 4);
}

// r divides, so it must be above zero. The diameter maps to one picture: r = 50 gives 0.01 per
// unit, and 100 units make 1.
void SetCircle(Overlay* overlay, float r) {
    overlay->flags |= FLAG_CIRCLE | FLAG_REBUILD;
    overlay->radius = r;
    overlay->rect = {-r, -r, r, r};
    overlay->sx = overlay->sy = 0.5f / r;
}

// Width and height divide, so neither may be zero. The negative sy turns the picture over, so that
// the y1 edge takes the picture's v = 0. A 100 by 50 rectangle gives sx 0.01, sy -0.02 and a
// radius of about 55.9.
void SetRect(Overlay* overlay, const MathRect& rect) {
    overlay->flags = (overlay->flags & ~FLAG_CIRCLE) | FLAG_REBUILD;
    overlay->rect = rect;
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    overlay->radius = 0.5f * std::sqrt(w * w + h * h);
    overlay->sx = 1 / w;
    overlay->sy = -1 / h;
}

HMapOverlay Make(Overlay* overlay, unsigned layerCount, const HGrTexture* textures, const uint32_t* flags) {
    MapContext* map = MapGetContext();
    ASSERT(map);
    for (unsigned i = 0; i < layerCount; ++i) {
        // The overlay keeps its own duplicate, so the caller may close its texture at once; a null
        // texture stays a layer without one.
        Layer layer = {textures[i] ? HandleCast<HGrTexture>(HandleDuplicate(textures[i])) : nullptr,
                       flags ? flags[i] : 0,
                       {}};
        for (unsigned p = 0; p < MAP_OVERLAY_PARAMS; ++p) layer.params[p] = DEFAULT_PARAMS[p];
        overlay->layers.Add(layer);
    }
    BuildMaterial(overlay);
    // Made with the first overlay; until then the map's pointer is null, which the render, the
    // camera mark and the destruction all accept.
    if (!map->overlays) map->overlays = new MapOverlayList;
    overlay->list = map->overlays;
    map->overlays->overlays.push_back(overlay);
    return HandleCast<HMapOverlay>(HandleCreate(overlay, "HMapOverlay", OVERLAY_KEY, nullptr, nullptr));
}

// All opacity pulses must agree because the model has one colour: each pulsing layer writes
// submodel 0 in AnimateLayers, and differing ones would overwrite each other. The negated
// comparisons also refuse NaN in the bounded parameters.
bool Validated(const Overlay* overlay) {
    const Layer* pulse = nullptr;
    for (unsigned i = 0; i < overlay->layers.Count(); ++i) {
        const Layer& layer = overlay->layers[i];
        const float* p = layer.params;
        if (layer.flags & MAP_OVERLAY_PULSE_OPACITY) {
            if (!(p[0] > 0 && p[0] <= 1 && p[2] >= 0)) return false;
            if (pulse && (pulse->params[0] != p[0] || pulse->params[1] != p[1] || pulse->params[2] != p[2]))
                return false;
            pulse = &layer;
        }
        if ((layer.flags & MAP_OVERLAY_PULSE_SCALE) && !(p[3] > 0 && p[3] <= 1 && p[5] >= 0)) return false;
    }
    return true;
}

void ApplyColour(Overlay* overlay) {
    // Without a model nothing is lost: BuildGeometry creates the next one with the current colour.
    if (!overlay->model) return;
    const uint32_t argb = ArgbOfRgba(overlay->colour);
    GrModelSetSubmodelColor(overlay->model, 0, &argb);
}

// A prop's walkable plane: the prop's model cuts the mark from the plane's collision layer at the surface
// under the position. 1 when it made a new geoset; 0 when it made nothing (no prop, no model, nothing there).
unsigned BuildOnProp(MapContext* map, Overlay* overlay, HGrGeoset* geoset) {
    const MapPoint& p = overlay->position;
    if (!map->path || !map->props) return 0;
    int prop = -1, layer = -1;
    PathGetProp(map->path, p.plane, &prop, &layer);
    if (prop < 0 || layer < 0) return 0;
    // Why: the prop index comes from the map's path data; one past the props would end in an assertion.
    if ((unsigned)prop >= PrGetCount(map->props)) {
        LogMsg(LOG_ERROR, "MapOverlaysRender: plane %u names prop %d of %u; the mark stays as it was",
               p.plane, prop, PrGetCount(map->props));
        return 0;
    }
    // This reference is ours and is closed once the cut is made.
    HModel model = PrGetModel(map->props, (unsigned)prop);
    if (!model) return 0;
    float altitude = 0;
    MapQueryAltitude(p, overlay->radius, &altitude, nullptr);
    const MathVec3 centre = {p.x, p.y, altitude};
    // The collision layer is one above the layer number the path data gives. Only the radius goes
    // in, so a rectangle's sides and orientation do not shape the cut.
    const unsigned made =
        ModelBuildDecal(model, (unsigned)layer + 1, &centre, overlay->radius, geoset, &overlay->signature);
    HandleClose(model);
    return made;
}

void BuildGeometry(MapContext* map, Overlay* overlay) {
    const MapPoint& p = overlay->position;
    unsigned changed = 0;
    // Passed in and out with the signature: the query sees what was built last and reports through
    // changed whether it made something else.
    HGrGeoset geoset = overlay->geoset;
    // Plane 0 is the terrain; any other is looked up as a prop's.
    if (p.plane) {
        changed = BuildOnProp(map, overlay, &geoset);
    } else if (!map->terrain) {
        return;
    } else if (overlay->flags & FLAG_CIRCLE) {
        TrnQueryGeoCircle(map->terrain, {p.x, p.y, overlay->radius}, &geoset, &overlay->signature, &changed);
    } else {
        const MathRect& r = overlay->rect;
        const float a = overlay->orientation.x, b = overlay->orientation.y;
        // Offsets from the position, walking round the rectangle's edge. Each (u, v) lands at p +
        // u * (b, a) + v * (-a, b): with orientation (1, 0) the offset (10, 0) becomes (0, 10), a
        // quarter turn.
        const MathVec2 uv[4] = {{r.x0, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}, {r.x1, r.y0}};
        MathVec2 corners[4];
        for (unsigned i = 0; i < 4; ++i)
            corners[i] = {p.x + b * uv[i].x - a * uv[i].y, p.y + a * uv[i].x + b * uv[i].y};
        TrnQueryGeoQuad(map->terrain, corners, &geoset, &overlay->signature, &changed);
    }
    // The model in place still fits its geoset and is kept, which makes a rebuild on unchanged
    // ground cheap.
    if (!changed) return;
    overlay->geoset = geoset;
    HandleCloseIfValid(overlay->model);
    // Cleared before the next return, so that an overlay left with no geoset has no stale model to
    // draw.
    overlay->model = nullptr;
    if (!geoset) return;
    const uint32_t argb = ArgbOfRgba(overlay->colour);
    overlay->model = GrModelCreate(1, &geoset, &overlay->material, nullptr, &argb);
    // The cut is already in world coordinates, so whatever world transform is current must not be
    // applied to it. The model takes the pushed transform before the pop restores the old one.
    // Without the small lift the mark would lie in the very surface it was cut from.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const MathVec3 up = {0, 0, -0.5f}; // half a unit up: z points down
    GrTransformTranslate(GR_TRANSFORM_WORLD, &up);
    GrModelSetTransform(overlay->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// The layers' opacity pulse, spin and scale pulse at time t.
void AnimateLayers(Overlay* overlay, float t) {
    // The middle of the shape on the ground: the rectangle's middle turned as its corners are.
    const MathRect& r = overlay->rect;
    const float a = overlay->orientation.x, b = overlay->orientation.y;
    // Zero for a circle. A rectangle {0, 0, 10, 20} has its middle at (5, 10), so the picture
    // centres there and not on the position.
    const float mu = (r.x0 + r.x1) / 2, mv = (r.y0 + r.y1) / 2;
    const float cx = overlay->position.x + b * mu - a * mv, cy = overlay->position.y + a * mu + b * mv;
    for (unsigned i = 0; i < overlay->layers.Count(); ++i) {
        const Layer& layer = overlay->layers[i];
        const float* p = layer.params;
        if (layer.flags & MAP_OVERLAY_PULSE_OPACITY) {
            // Swings between 1 - amount and 1, so the pulse only dims. With amount 0.5, frequency
            // 0.5 and phase 0, t = 0 gives 0.5 and t = 1 gives 1: an alpha of 200 runs between 100
            // and 200.
            const float k = 1 - (std::cos(PULSE_CYCLE * p[2] * (t + p[1])) + 1) * p[0] * 0.5f;
            uint8_t c[4] = {overlay->colour[0], overlay->colour[1], overlay->colour[2], 0};
            // Worked out from the stored alpha, which is left alone; writing the result back would
            // make the pulse compound from frame to frame.
            c[3] = (uint8_t)std::lround(overlay->colour[3] * k);
            const uint32_t argb = ArgbOfRgba(c);
            GrModelSetSubmodelColor(overlay->model, 0, &argb);
        }
        // Spin replaces the orientation and does not add to it. It turns the picture only; the
        // geometry keeps its cut.
        float e = a, f = b;
        if (layer.flags & MAP_OVERLAY_SPIN) {
            e = std::cos(t * p[6]);
            f = std::sin(t * p[6]);
        }
        // A larger factor makes the picture smaller about its middle: MapOverlaySetScale(0.5)
        // stores 2, and the picture then spans half the shape.
        float sx = overlay->scale * overlay->sx, sy = overlay->scale * overlay->sy;
        if (layer.flags & MAP_OVERLAY_PULSE_SCALE) {
            // The picture's size, 1 / k, swings between 1 - amount and 1. With amount 0.1, k runs
            // from 1 to about 1.11, so the picture shrinks to nine tenths and back.
            const float k = 2 / (2 - (std::cos(PULSE_CYCLE * p[5] * (p[4] + t)) + 1) * p[3]);
            sx *= k;
            sy *= k;
        }
        // From the view-space position the layer samples at (the ground's vertices carry positions only):
        // back into the world, the shape's middle to the origin, into the overlay's own axes (x along
        // (f, e), y along (-e, f), as the rectangle lies), scaled, and the middle to the picture's middle.
        const float row0[4] = {f, e, 0, 0}, row1[4] = {-e, f, 0, 0}, row2[4] = {0, 0, 1, 0};
        const MathVec3 scale = {sx, sy, 1}, middle = {0.5f, 0.5f, 0}, centre = {-cx, -cy, 0};
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        // The calls stand in the reverse of the order in which they act on a position: the inverse
        // view, given last, comes first. Swapping any two changes the mapping.
        GrTransformScaleOffset(GR_TRANSFORM_TEXTURE, &scale, &middle);
        GrTransformMultiplyBasis(GR_TRANSFORM_TEXTURE, row0, row1, row2);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &centre);
        GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE);
        GrModelSetTextureTransform(overlay->model, i);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
}

} // namespace

HMapOverlay MapOverlayCreate(const MathRect& rect, unsigned layerCount, const HGrTexture* textures,
                             const uint32_t* layerFlags) {
    if (!(rect.x1 > rect.x0 && rect.y1 > rect.y0)) ASSERT_TEXT("!MathRectIsEmpty(rect)");
    Overlay* overlay = new Overlay;
    MathRect r = rect;
    // Checked for emptiness first, then widened, which keeps the divisions in SetRect small: {0,
    // 0, 0.25, 40} becomes {0, 0, 1, 40}.
    if (r.x1 < r.x0 + 1) r.x1 = r.x0 + 1;
    if (r.y1 < r.y0 + 1) r.y1 = r.y0 + 1;
    SetRect(overlay, r);
    return Make(overlay, layerCount, textures, layerFlags);
}

HMapOverlay MapOverlayCreateRadius(float radius, unsigned layerCount, const HGrTexture* textures,
                                   const uint32_t* layerFlags) {
    Overlay* overlay = new Overlay;
    // Written this way round, the test also turns NaN into 1.
    SetCircle(overlay, radius > 1.0f ? radius : 1.0f);
    return Make(overlay, layerCount, textures, layerFlags);
}

HGrTexture MapOverlayGetLayerTexture(HMapOverlay handle, unsigned index) {
    Overlay* overlay = OverlayOf(handle);
    if (!(index < overlay->layers.Count())) ASSERT_TEXT("index < m_count");
    HGrTexture texture = overlay->layers[index].texture;
    // The caller closes the duplicate; null means the layer has no texture.
    return texture ? HandleCast<HGrTexture>(HandleDuplicate(texture)) : nullptr;
}

void MapOverlayHide(HMapOverlay handle) {
    OverlayOf(handle)->flags |= FLAG_HIDDEN;
}

void MapOverlayShow(HMapOverlay handle) {
    OverlayOf(handle)->flags &= ~FLAG_HIDDEN;
}

void MapOverlaySetColor(HMapOverlay handle, uint8_t r, uint8_t g, uint8_t b, uint8_t alpha) {
    Overlay* overlay = OverlayOf(handle);
    const uint8_t c[4] = {r, g, b, alpha};
    // Colour is no part of the geometry, so no rebuild is asked for; the model is recoloured in
    // place.
    if (!memcmp(c, overlay->colour, 4)) return;
    memcpy(overlay->colour, c, 4);
    ApplyColour(overlay);
}

void MapOverlaySetAlpha(HMapOverlay handle, uint8_t alpha) {
    Overlay* overlay = OverlayOf(handle);
    if (overlay->colour[3] == alpha) return;
    // With an opacity pulse this is the peak, and the next animated frame overwrites what is set
    // on the model here.
    overlay->colour[3] = alpha;
    ApplyColour(overlay);
}

void MapOverlaySetParams(HMapOverlay handle, unsigned count, const MapOverlayParam* params) {
    Overlay* overlay = OverlayOf(handle);
    for (unsigned i = 0; i < count; ++i) {
        const MapOverlayParam& p = params[i];
        if (!(p.layerIndex < overlay->layers.Count())) ASSERT_TEXT("ptr->layerIndex < m_layerArray.Count()");
        if (!(p.param < MAP_OVERLAY_PARAMS)) ASSERT_TEXT("ptr->param < MAP_OVERLAY_PARAMS");
        overlay->layers[p.layerIndex].params[p.param] = p.value;
    }
    // Checked after the whole batch, as single steps may pass through a refused state: giving two
    // pulsing layers a new common amount makes them differ after the first write.
    if (!Validated(overlay)) ASSERT_TEXT("validated");
}

void MapOverlaySetPosition(HMapOverlay handle, const MapPoint& point, MathVec2 orientation) {
    Overlay* overlay = OverlayOf(handle);
    const MapPoint& p = overlay->position;
    // An exact comparison, so that an owner may set the position every frame and pay for a rebuild
    // only when it moved or turned.
    if (p.x == point.x && p.y == point.y && p.plane == point.plane &&
        overlay->orientation.x == orientation.x && overlay->orientation.y == orientation.y)
        return;
    overlay->position = point;
    overlay->orientation = orientation;
    overlay->flags |= FLAG_REBUILD;
}

void MapOverlaySetScale(HMapOverlay handle, float scale) {
    Overlay* overlay = OverlayOf(handle);
    if (!(scale <= 1.0f)) ASSERT_TEXT("scale <= 1.0f");
    overlay->scale = 1 / scale;
    overlay->flags |= FLAG_REBUILD;
}

void MapOverlaySetRect(HMapOverlay handle, const MathRect& rect) {
    // Also turns a circle into a rectangle, keeping position, orientation and layers.
    SetRect(OverlayOf(handle), rect);
}

void MapOverlaySetRadius(HMapOverlay handle, float radius) {
    SetCircle(OverlayOf(handle), radius);
}

void MapOverlaySetLayerTexture(HMapOverlay handle, unsigned layerIndex, HGrTexture texture) {
    Overlay* overlay = OverlayOf(handle);
    if (!(layerIndex < overlay->layers.Count())) ASSERT_TEXT("layerIndex < m_layerArray.Count()");
    Layer& layer = overlay->layers[layerIndex];
    HandleCloseIfValid(layer.texture);
    layer.texture = texture ? HandleCast<HGrTexture>(HandleDuplicate(texture)) : nullptr;
    // The material takes all textures at once, so one changed layer means a new material; a model
    // already built gets it in place.
    BuildMaterial(overlay);
    if (overlay->model) GrModelSetMaterial(overlay->model, overlay->material);
    overlay->flags |= FLAG_REBUILD;
}

// The model handed out is the overlay's own handle, not a duplicate: the caller must not close it,
// and a later rebuild may.
void MapOverlayGetInfo(HMapOverlay handle, MapOverlayInfo* info) {
    const Overlay* o = OverlayOf(handle);
    *info = {(o->flags & FLAG_CIRCLE) != 0,
             (o->flags & FLAG_REBUILD) != 0,
             (o->flags & FLAG_HIDDEN) != 0,
             o->list != nullptr,
             o->radius,
             o->rect,
             o->sx,
             o->sy,
             o->scale,
             o->colour[3],
             o->model};
}

void MapOverlaysCameraMoved(MapOverlayList* list) {
    if (list) list->cameraMoved = true;
}

void MapOverlaysRender(MapContext* map, float elapsedSeconds, TArray<HGrModel>* models) {
    MapOverlayList* list = map->overlays;
    if (!list) return;
    // One clock for the whole list keeps equal pulses in step. It starts again from 0 once the
    // list has been empty at a render.
    list->time = !list->overlays.empty() ? list->time + elapsedSeconds : 0.0;
    for (Overlay* overlay : list->overlays) {
        // Tested before the rebuild flag, so that an unseen overlay costs nothing and keeps its
        // flag for later.
        if ((overlay->flags & FLAG_HIDDEN) || !overlay->colour[3]) continue;
        if ((overlay->flags & FLAG_REBUILD) || list->cameraMoved) {
            // Lowered before the attempt, so a cut that makes nothing is not tried again until a
            // setter raises the flag or the camera moves.
            overlay->flags &= ~FLAG_REBUILD;
            BuildGeometry(map, overlay);
        }
        if (!overlay->model) continue;
        AnimateLayers(overlay, (float)list->time);
        models->Add(overlay->model);
    }
    // Only after the loop, since every overlay in it reads the mark.
    list->cameraMoved = false;
}

void MapOverlayListDestroy(MapOverlayList* list) {
    if (!list) return;
    // Why: an overlay its owner forgot to close would otherwise point into a freed map; it is detached and
    // draws nothing until its handle is closed.
    for (Overlay* overlay : list->overlays) {
        LogMsg(LOG_ERROR, "MapOverlayListDestroy overlay still open at map destruction, detached");
        // With this null, Unlink returns at once when the handle is closed later, and the deleted
        // list is not touched.
        overlay->list = nullptr;
    }
    delete list;
}
