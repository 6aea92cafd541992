// GrLight.cpp: lights, light zones, the 32 light slots shared by every device context, and the gathering
// of an item's lights for the draw batches.
#include "Engine/Gr/GrLightLocal.h"

#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrPerfLocal.h"

#include <cstring>

namespace {

// Keeps lights in zones and hands out a small set of shared hardware slots to the lights that
// reach each drawn item. A zone holds its attenuated omni lights in a spatial partition once it
// has bounds, and its other enabled lights in a linked list. GrLightGather walks the zones that
// apply, tests each light against the item's sphere and gives it a slot, sending its values only
// when it does not own one already. Setters therefore just change the light and free its slot,
// which forces a fresh send at the next use. The zone pointers, slot table and query buffer are
// shared without locks, so the calls belong on the game thread.
constexpr uint32_t GR_LIGHT_KEY = HANDLE_KEY('g', 'r', 'l', 't');
constexpr uint32_t GR_LIGHTZONE_KEY = HANDLE_KEY('g', 'r', 'l', 'z');
constexpr unsigned GR_COUNTER_LIGHTS_PER_OBJECT = 5;

// The game thread's. The zone pointers hold no reference: a zone clears them as it goes.
CIGrLightZone* s_global;
// Used for items whose model names no zone. Null until a zone is set or the first global light
// makes one.
CIGrLightZone* s_current;
// The most lights any single GatherZone call has used since the last GrLightFrameUpdate. Zones are
// counted one by one, not summed per item.
unsigned s_frameMaxLights;

// The slot table: owner of each slot, and the slots ordered from least to most recently used.
struct SlotTable {
    CIGrLight* owner[GR_LIGHT_SLOTS] = {};
    uint8_t order[GR_LIGHT_SLOTS];
    SlotTable() {
        for (unsigned i = 0; i < GR_LIGHT_SLOTS; ++i) order[i] = (uint8_t)i;
    }
    // The loop needs no end test because order is always a permutation of the slot numbers; slot
    // must be below GR_LIGHT_SLOTS.
    unsigned Position(unsigned slot) const {
        for (unsigned i = 0;; ++i)
            if (order[i] == slot) return i;
    }
    // Closes the gap left by the slot and puts it at the chosen end. With 32 slots in their
    // initial order, moving slot 5 to the recent end shifts the 26 entries behind it down by one;
    // moving it to the other end shifts the 5 entries before it up by one.
    void MoveToEnd(unsigned slot, bool mostRecent) {
        const unsigned at = Position(slot);
        if (mostRecent) {
            memmove(order + at, order + at + 1, GR_LIGHT_SLOTS - 1 - at);
            order[GR_LIGHT_SLOTS - 1] = (uint8_t)slot;
        } else {
            memmove(order + 1, order, at);
            order[0] = (uint8_t)slot;
        }
    }
};
SlotTable s_slots;

// Scales bytes to floats, with 255 at intensity 1 giving 1.0. There is no clamp, so 255 at
// intensity 2 gives 2.0.
void ColourFromBytes(float* out, const uint8_t* rgb, float intensity) {
    ASSERT(rgb);
    for (unsigned i = 0; i < 3; ++i) out[i] = (float)rgb[i] * intensity / 255.0f;
}

// Gives up the slot if the light still owns it. m_slot is only a memory of the last slot, which
// another light may have taken since, so the owner must be compared first. A freed slot goes to
// the front of the order and is the first to be reused.
void FreeSlot(CIGrLight* light) {
    if (s_slots.owner[light->m_slot] != light) return;
    s_slots.owner[light->m_slot] = nullptr;
    s_slots.MoveToEnd(light->m_slot, false);
}

void Unplace(CIGrLight* light) {
    light->m_link.m_link.Unlink();
    if (light->IsOmni() && light->m_zone->m_partition) light->m_zone->m_partition->Remove(light);
}

// Puts a light where GatherZone will look for it: the partition for an omni light with a finite
// reach, the list for the rest. It is also called on lights that are placed already, after a move,
// a change of range or new bounds, so it first takes the light out of the other container.
void Place(CIGrLight* light) {
    CIGrLightZone* zone = light->m_zone;
    if (light->IsOmni() && zone->m_partition) {
        if (light->m_far != GR_LIGHT_UNATTENUATED) {
            light->m_link.m_link.Unlink();
            zone->m_partition->InsertCircle(light, light->m_vector.x, light->m_vector.y, light->m_far);
            return;
        }
        zone->m_partition->Remove(light);
    }
    // Omni lights go to the front and the others to the back, so a walk of the list meets the omni
    // lights first.
    if (light->IsOmni())
        zone->m_lights.LinkHead(&light->m_link);
    else
        zone->m_lights.LinkTail(&light->m_link);
}

// The new light is neither placed nor holding a reference on its zone. LightHandle adds both for
// lights with a handle, while GrLightZoneDuplicate places its copies without the reference.
CIGrLight* NewLight(CIGrLightZone* zone, unsigned type) {
    if (!(type < GR_LIGHTTYPES)) ASSERT_TEXT("type < GR_LIGHTTYPES");
    if (!zone) ASSERT_TEXT("zonePtr");
    CIGrLight* light = new CIGrLight;
    light->m_zone = zone;
    light->m_type = type;
    return light;
}

// The zone reference taken here keeps the zone alive as long as the light, and is given back in
// the light's destructor.
HGrLight LightHandle(CIGrLight* light) {
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    light->m_zone->IncRef();
    Place(light);
    return HandleCast<HGrLight>(HandleCreate(light, "HGrLight", GR_LIGHT_KEY, nullptr, nullptr));
}

// Makes the global zone on first demand and takes no reference on it; the lights placed in it hold
// it. It becomes the current zone only if none was set before.
CIGrLightZone* MakeGlobal() {
    if (!s_global) {
        s_global = new CIGrLightZone;
        if (!s_current) s_current = s_global;
    }
    return s_global;
}

// Why: the square of the light's reach against the item's sphere, so that a light is never sent for an
// item it cannot touch.
bool Reaches(const CIGrLight* light, const float* bound) {
    if (light->m_near == GR_LIGHT_UNATTENUATED) return true;
    const float* p = &light->m_vector.x;
    float distance2 = 0;
    // Sums the squared distance from the sphere's centre to a box of half side m_far around the
    // light. With the light at the origin, reach 10 and an item at (13, 14, 0), the axes give 3, 4
    // and 0, so the sum is 25 and a radius of 5 just touches.
    for (unsigned i = 0; i < 3; ++i) {
        const float lo = p[i] - light->m_far, hi = p[i] + light->m_far;
        const float v = bound[i] < lo ? lo - bound[i] : bound[i] > hi ? bound[i] - hi : 0;
        distance2 += v * v;
    }
    return distance2 <= bound[3] * bound[3];
}

// Copies the light's values into the command, so later changes to the light do not alter what was
// queued here.
void SendLight(uint32_t contextIndex, unsigned slot, const CIGrLight* light) {
    DdiCmdSetLight* cmd =
        (DdiCmdSetLight*)GrDeviceAllocCommandById(contextIndex, 2, sizeof(DdiCmdSetLight));
    cmd->type = DDI_CMD_SET_LIGHT;
    cmd->slot = slot;
    cmd->lightType = light->m_type;
    memcpy(cmd->diffuse, light->m_diffuse, sizeof(cmd->diffuse));
    memcpy(cmd->ambient, light->m_ambient, sizeof(cmd->ambient));
    memcpy(cmd->vector, &light->m_vector, sizeof(cmd->vector));
    cmd->nearDist = light->m_near;
    cmd->farDist = light->m_far;
}

// The light's slot for this item; GR_LIGHT_SLOTS when every free slot is taken by the batch.
unsigned GiveSlot(CIGrLight* light, uint32_t contextIndex, uint32_t usedMask) {
    unsigned slot = light->m_slot;
    if (s_slots.owner[slot] == light) {
        s_slots.MoveToEnd(slot, true);
        return slot;
    }
    // The light's last slot is retaken if it stands empty. Otherwise the least recently used slot
    // that the batch does not need is taken over; its former light notices at its next use,
    // because the owner no longer matches.
    if (s_slots.owner[slot]) {
        slot = GR_LIGHT_SLOTS;
        for (unsigned i = 0; i < GR_LIGHT_SLOTS; ++i) {
            if (usedMask & (1u << s_slots.order[i])) continue;
            slot = s_slots.order[i];
            break;
        }
        if (slot == GR_LIGHT_SLOTS) return slot;
    }
    s_slots.owner[slot] = light;
    s_slots.MoveToEnd(slot, true);
    light->m_slot = slot;
    SendLight(contextIndex, slot, light);
    return slot;
}

struct Gathering {
    uint32_t contextIndex;
    const float* bound;
    unsigned receivesOmni;
    uint32_t* lightMask;
    uint32_t* usedMask;
};

// False means only that the slots ran out. A light that is out of reach, or an omni light on an
// item that takes none, is passed over and still returns true.
bool Use(CIGrLight* light, const Gathering& g, unsigned* count) {
    if (!Reaches(light, g.bound) || (light->IsOmni() && !g.receivesOmni)) return true;
    const unsigned slot = GiveSlot(light, g.contextIndex, *g.usedMask);
    if (slot == GR_LIGHT_SLOTS) return false;
    *g.lightMask |= 1u << slot;
    *g.usedMask |= 1u << slot;
    ++*count;
    return true;
}

TArray<void*> s_found;

// Returns 0 as soon as one light finds no slot. The masks then keep the bits set so far, and the
// frame's maximum is not updated.
unsigned GatherZone(CIGrLightZone* zone, const Gathering& g) {
    unsigned count = 0;
    for (GrLightLink* link = zone->m_lights.Head(); link; link = zone->m_lights.Next(link)) {
        CIGrLight* light = link->m_light;
        if (light->IsOmni() && zone->m_partition && light->m_far != GR_LIGHT_UNATTENUATED)
            ASSERT_TEXT("!light->IsOmni() || light->GetFarDist() == UNATTENUATING_NEAR_DIST");
        if (!Use(light, g, &count)) return 0;
    }
    if (zone->m_partition && g.receivesOmni) {
        const float r = g.bound[3];
        // The partition works in x and y only, so it is asked with the square around the sphere;
        // Reaches then settles each candidate with z included.
        const MathRect square = {g.bound[0] - r, g.bound[1] - r, g.bound[0] + r, g.bound[1] + r};
        zone->m_partition->Query(square, &s_found);
        for (unsigned i = 0; i < s_found.Count(); ++i)
            if (!Use(static_cast<CIGrLight*>(s_found[i]), g, &count)) return 0;
    }
    if (count > s_frameMaxLights) s_frameMaxLights = count;
    return 1;
}

CIGrLight* Light(HGrLight handle) {
    return IGrLightFromHandle(handle);
}

} // namespace

// ---- Objects --------------------------------------------------------------------------------------------

CIGrLight::~CIGrLight() {
    // Why: the slot table keeps a bare pointer; a later light at the same address must not inherit it.
    FreeSlot(this);
    // Must precede the DecRef, which may destroy the zone whose list and partition are used here.
    Unplace(this);
    if (!m_ownedByZone) m_zone->DecRef();
}

CIGrLightZone::~CIGrLightZone() {
    // The owned lights go first, while the list and the partition still exist, because their
    // destructors take them out of both.
    for (unsigned i = 0; i < m_owned.Count(); ++i) m_owned[i]->DecRef();
    m_lights.UnlinkAll();
    delete m_partition;
    // s_global is cleared before s_current falls back to it. In the other order, a dying zone that
    // was both would remain current.
    if (s_global == this) s_global = nullptr;
    if (s_current == this) s_current = s_global;
}

CIGrLight* IGrLightFromHandle(HGrLight light) {
    CIGrLight* object = static_cast<CIGrLight*>(HandleGetObject(light, GR_LIGHT_KEY));
    if (!object) ASSERT_TEXT("lightPtr");
    return object;
}

CIGrLightZone* IGrLightZoneFromHandle(HGrLightZone zone) {
    CIGrLightZone* object = static_cast<CIGrLightZone*>(HandleGetObject(zone, GR_LIGHTZONE_KEY));
    if (!object) ASSERT_TEXT("zonePtr");
    return object;
}

// ---- Lights ---------------------------------------------------------------------------------------------

HGrLight GrLightCreate(HGrLightZone zone, unsigned type, const uint8_t* rgb, float intensity) {
    CIGrLight* light = NewLight(zone ? IGrLightZoneFromHandle(zone) : nullptr, type);
    ColourFromBytes(light->m_diffuse, rgb, intensity);
    return LightHandle(light);
}

HGrLight GrLightCreateGlobal(unsigned type, const uint8_t* rgb, float intensity) {
    // Checked ahead of NewLight's own test so that a bad type is caught before MakeGlobal creates
    // a zone.
    if (!(type < GR_LIGHTTYPES)) ASSERT_TEXT("type < GR_LIGHTTYPES");
    CIGrLight* light = NewLight(MakeGlobal(), type);
    ColourFromBytes(light->m_diffuse, rgb, intensity);
    return LightHandle(light);
}

// Takes the light out of its zone, so gathering no longer meets it, and frees its slot. Changes
// made while it is disabled are kept and take effect when GrLightEnable places it again.
void GrLightDisable(HGrLight handle) {
    CIGrLight* light = Light(handle);
    if (!light->m_enabled) return;
    light->m_enabled = 0;
    Unplace(light);
    FreeSlot(light);
}

void GrLightEnable(HGrLight handle) {
    CIGrLight* light = Light(handle);
    if (light->m_enabled) return;
    light->m_enabled = 1;
    Place(light);
    FreeSlot(light);
}

void GrLightSetAmbient(HGrLight handle, const uint8_t* rgb, float intensity) {
    CIGrLight* light = Light(handle);
    ColourFromBytes(light->m_ambient, rgb, intensity);
    FreeSlot(light);
}

void GrLightSetDiffuse(HGrLight handle, const uint8_t* rgb, float intensity) {
    CIGrLight* light = Light(handle);
    ColourFromBytes(light->m_diffuse, rgb, intensity);
    FreeSlot(light);
}

void GrLightSetDirection(HGrLight handle, const MathVec3* direction, unsigned inWorldSpace) {
    CIGrLight* light = Light(handle);
    if (light->m_type != GR_LIGHT_DIRECTIONAL) ASSERT_TEXT("m_type == GR_LIGHT_DIRECTIONAL");
    MathVec3 v = *direction;
    if (inWorldSpace) GrTransformVectors(GR_TRANSFORM_WORLD, 0, 1, &v.x);
    MathVec3Normalize(&light->m_vector, v);
    FreeSlot(light);
}

void GrLightSetPosition(HGrLight handle, const MathVec3* position, unsigned inWorldSpace) {
    CIGrLight* light = Light(handle);
    if (light->m_type == GR_LIGHT_DIRECTIONAL) ASSERT_TEXT("m_type != GR_LIGHT_DIRECTIONAL");
    MathVec3 p = *position;
    if (inWorldSpace) GrTransformPoints(GR_TRANSFORM_WORLD, 0, 1, &p.x);
    // An unchanged position keeps the slot, which saves sending the light again and placing it
    // anew.
    if (!memcmp(&p, &light->m_vector, sizeof(p))) return;
    light->m_vector = p;
    FreeSlot(light);
    if (light->m_enabled) Place(light);
}

void GrLightSetRange(HGrLight handle, float nearDist, float farDist) {
    CIGrLight* light = Light(handle);
    if (light->m_type == GR_LIGHT_DIRECTIONAL) ASSERT_TEXT("m_type != GR_LIGHT_DIRECTIONAL");
    if (light->m_near == nearDist && light->m_far == farDist) return;
    light->m_near = nearDist;
    light->m_far = farDist;
    FreeSlot(light);
    // The new reach can move the light between list and partition, or change the circle it covers
    // there. A disabled light stays out of both.
    if (light->m_enabled) Place(light);
}

// ---- Zones ----------------------------------------------------------------------------------------------

HGrLightZone GrLightZoneCreate(uint32_t flags) {
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    CIGrLightZone* zone = new CIGrLightZone;
    zone->m_flags = flags;
    return HandleCast<HGrLightZone>(HandleCreate(zone, "HGrLightZone", GR_LIGHTZONE_KEY, nullptr, nullptr));
}

void GrLightZoneSetCurrent(HGrLightZone zone) {
    s_current = IGrLightZoneFromHandle(zone);
}

void GrLightZoneResetCurrent() {
    s_current = s_global;
}

CIGrLightZone* GrLightZoneGetCurrent() {
    return s_current;
}

// Replaces the zone's partition and moves the listed omni lights of finite reach into it. A null
// handle means the global zone, which must exist by then.
void GrLightZoneSetBounds(HGrLightZone handle, const MathRect* area, unsigned tileSize) {
    CIGrLightZone* zone = handle ? IGrLightZoneFromHandle(handle) : s_global;
    if (!zone) ASSERT_TEXT("s_globalZone");
    ASSERT(area);
    if (zone->m_partition) {
        zone->m_partition->RemoveAll();
        delete zone->m_partition;
    }
    zone->m_area = *area;
    zone->m_tileSize = tileSize;
    zone->m_partition = new GrLightPartition(*area, tileSize);
    for (GrLightLink* link = zone->m_lights.Head(); link;) {
        // Fetched before Place, which may unlink this entry to move the light into the partition.
        GrLightLink* next = zone->m_lights.Next(link);
        if (link->m_light->IsOmni()) Place(link->m_light);
        link = next;
    }
}

// Builds an independent zone with copies of the placed lights, from the list and from the
// partition. No reference is taken on the new zone here; that is left to the caller.
CIGrLightZone* GrLightZoneDuplicate(CIGrLightZone* zone) {
    CIGrLightZone* copy = new CIGrLightZone;
    copy->m_flags = zone->m_flags;
    TArray<CIGrLight*> sources;
    for (GrLightLink* link = zone->m_lights.Head(); link; link = zone->m_lights.Next(link))
        sources.Add(link->m_light);
    if (zone->m_partition) {
        copy->m_area = zone->m_area;
        copy->m_tileSize = zone->m_tileSize;
        copy->m_partition = new GrLightPartition(zone->m_area, zone->m_tileSize);
        zone->m_partition->Query(zone->m_area, &s_found);
        for (unsigned i = 0; i < s_found.Count(); ++i) sources.Add(static_cast<CIGrLight*>(s_found[i]));
    }
    for (unsigned i = 0; i < sources.Count(); ++i) {
        const CIGrLight* from = sources[i];
        // Why: the copies belong to the zone and hold no reference on it, or neither could ever go.
        CIGrLight* light = NewLight(copy, from->m_type);
        light->m_ownedByZone = true;
        memcpy(light->m_diffuse, from->m_diffuse, sizeof(light->m_diffuse));
        memcpy(light->m_ambient, from->m_ambient, sizeof(light->m_ambient));
        light->m_vector = from->m_vector;
        light->m_near = from->m_near;
        light->m_far = from->m_far;
        light->m_enabled = from->m_enabled;
        // Only a hint: the slot table still names the source light as owner, so the copy gets a
        // slot of its own and a send at its first use.
        light->m_slot = from->m_slot;
        // The zone's reference on its copy, given back by the DecRef loop in the zone's
        // destructor.
        light->IncRef();
        copy->m_owned.Add(light);
        if (light->m_enabled) Place(light);
    }
    return copy;
}

// ---- Gathering ------------------------------------------------------------------------------------------

unsigned GrLightGather(uint32_t contextIndex, CIGrLightZone* modelZone, CIGrLightZone* extraZone,
                       const float* bound, unsigned receivesOmni, uint32_t* lightMask, uint32_t* usedMask) {
    *lightMask = 0;
    // lightMask starts empty for each item, but usedMask is carried in from the caller and only
    // grows, which protects the slots of earlier items in the batch from being taken over.
    const Gathering g = {contextIndex, bound, receivesOmni, lightMask, usedMask};
    unsigned result = 1;
    if (extraZone) result = GatherZone(extraZone, g);
    CIGrLightZone* zone = modelZone ? modelZone : s_current;
    if (!zone) return result;
    if (result) result = GatherZone(zone, g);
    // The global zone is added on top of the item's zone, unless it was that zone already, which
    // would count its lights twice, or the zone is exclusive.
    if (zone == s_global || (zone->m_flags & GR_LIGHTZONE_EXCLUSIVE)) return result;
    if (s_global && result) result = GatherZone(s_global, g);
    return result;
}

uint32_t GrLightGetAmbient() {
    return 0;
}

// Clearing the owners alone is enough to have every light sent again at its next use; the order of
// the slots stays as it was.
void GrLightForgetSlots() {
    for (CIGrLight*& owner : s_slots.owner) owner = nullptr;
}

void GrLightFrameUpdate() {
    GrPerfAdd(GR_COUNTER_LIGHTS_PER_OBJECT, s_frameMaxLights);
    s_frameMaxLights = 0;
}
