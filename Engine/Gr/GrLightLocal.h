// GrLightLocal.h: the light and zone objects, the partition that finds attenuated omni lights, and what the
// models and the draw batches call on them.
#pragma once

#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrLightPartition.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"

#include <cmath>

constexpr unsigned GR_LIGHT_SLOTS = 32;
constexpr float GR_LIGHT_UNATTENUATED = INFINITY;

// ---- The partition -------------------------------------------------------------------------------------
// A zone's partition, made through the procedures registered in GrLightPartition.h (asserted when none is).
class GrLightPartition {
public:
    GrLightPartition(const MathRect& area, unsigned tileSize);
    ~GrLightPartition();
    GrLightPartition(const GrLightPartition&) = delete;
    GrLightPartition& operator=(const GrLightPartition&) = delete;

    void InsertCircle(void* object, float x, float y, float radius);
    void Remove(void* object);
    void RemoveAll();
    // Every object over the cells rect covers, each once, into out (emptied first).
    void Query(const MathRect& rect, TArray<void*>* out);

private:
    const GrLightPartitionProcs* m_procs;
    void* m_partition;
};

// ---- Lights and zones ----------------------------------------------------------------------------------

class CIGrLightZone;
class CIGrLight;

// A light's place in its zone's list.
// Why: a struct of its own, so that the list finds the link at a fixed offset of a standard-layout type.
struct GrLightLink {
    explicit GrLightLink(CIGrLight* light) : m_light(light) {}
    TLink<GrLightLink> m_link;
    CIGrLight* m_light;
};

class CIGrLight : public CRefObject {
public:
    ~CIGrLight() override;
    bool IsOmni() const { return m_type == GR_LIGHT_OMNI; }

    CIGrLightZone* m_zone = nullptr; // one reference, unless the zone owns this light (a copy)
    bool m_ownedByZone = false;
    uint32_t m_type = GR_LIGHT_DIRECTIONAL;
    float m_diffuse[3] = {};
    float m_ambient[3] = {};
    MathVec3 m_vector = {}; // direction (unit) or position
    float m_near = GR_LIGHT_UNATTENUATED;
    float m_far = GR_LIGHT_UNATTENUATED;
    uint32_t m_enabled = 1;
    uint32_t m_slot = 0;
    GrLightLink m_link{this};
};

class CIGrLightZone : public CRefObject {
public:
    ~CIGrLightZone() override;

    LIST_DECLARE(GrLightLink, m_link) m_lights; // omni lights outside the grid first, directional last
    uint32_t m_flags = 0;
    unsigned m_tileSize = 0;
    GrLightPartition* m_partition = nullptr;
    MathRect m_area = {};
    TArray<CIGrLight*> m_owned; // copies made by GrLightZoneDuplicate, one reference each
};

CIGrLightZone* IGrLightZoneFromHandle(HGrLightZone zone);
CIGrLight* IGrLightFromHandle(HGrLight light);

// The current zone (null when none).
CIGrLightZone* GrLightZoneGetCurrent();
// A new zone (no reference added) with zone's flags, grid and copies of its lights.
CIGrLightZone* GrLightZoneDuplicate(CIGrLightZone* zone);

// The lights of one draw item: those of extraZone, then of modelZone (else the current zone), then of the
// global zone unless that zone is it or is exclusive, that reach bound {x, y, z, radius}. Each gets a slot
// not in *usedMask (SET_LIGHT queued on device context contextIndex when it had none); their bits go into
// *lightMask (cleared first) and *usedMask. 0 when the 32 slots ran out.
unsigned GrLightGather(uint32_t contextIndex, CIGrLightZone* modelZone, CIGrLightZone* extraZone,
                       const float* bound, unsigned receivesOmni, uint32_t* lightMask, uint32_t* usedMask);
// The ambient word of the draw batches: nothing sets it.
uint32_t GrLightGetAmbient();
// Every slot loses its owner: the next gather sends its lights again (after each flush).
void GrLightForgetSlots();
// Adds the frame's largest lights-per-item count to counter 5 and restarts it (the end of each frame).
void GrLightFrameUpdate();
