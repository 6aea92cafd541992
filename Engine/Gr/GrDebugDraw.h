// GrDebugDraw.h: the device's debug object of debug modes 2 to 5: replacement materials of solid colours
// for the draw items, and the dark-blue clears of modes 2 and 3. The game thread.
#pragma once

#include "Engine/Gr/GrMaterialLocal.h"

class GrDebug : public CRefObject {
public:
    ~GrDebug() override;
    // The replacement for a draw item whose own state is passed in: the third pair for material flags
    // 0x20000, 0x40000 or 0x80000, else the second pair for translucent shader values, else the first; within
    // a pair, the second entry for material flags 0x80. A two-entry object always uses its one pair.
    virtual void GetDrawState(uint32_t* shaderId, uint32_t* shaderValue, uint32_t* materialDataId,
                              uint32_t* materialFlags);

    struct Entry {
        CIGrMaterial* material; // one reference
        uint32_t shaderId, shaderValue, materialDataId, materialFlags;
    };
    uint32_t m_flag = 0; // 1: clears paint the colour buffer dark blue
    TArray<Entry> m_entries;
};

// The debug object of mode (one reference for the caller), or null for modes 0 and 1. mode < GR_DEBUGS.
GrDebug* GrDebugCreate(unsigned mode);
// What a clear of the device owning debug does instead of *clearFlags and *colorArgb; debug may be null.
void GrDebugAdjustClear(const GrDebug* debug, uint32_t* clearFlags, uint32_t* colorArgb);
