// CompassModel.h: the compass rose over the disc (three texture layers, the middle one turning with the
// compass) and the quest effect, a short frame of two orange rings that swell, spin and fade within a second
// over a new quest marker, then destroy their frame. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

// Texture files of the rose's three layers and of the quest effect.
constexpr uint32_t COMPASS_ROSE_ART[3] = {143016, 143015, 143017};
constexpr uint32_t COMPASS_QUEST_EFFECT_ART = 111831;
constexpr float COMPASS_QUEST_EFFECT_SIZE = 65.0f; // the frame's side and the scale the compass passes

class CompassModel {
public:
    explicit CompassModel(const MathRect& rect);
    ~CompassModel();
    CompassModel(const CompassModel&) = delete;
    CompassModel& operator=(const CompassModel&) = delete;

    void Layout(const MathRect& rect);
    void SetRotation(MathVec2 r); // texture transform 0
    void AddContent(uint32_t frame); // nothing while the rose's art is missing
    HGrModel Model() const { return m_model; }

private:
    HGrModel m_model = nullptr;
    MathRect m_rect;
    bool m_artPresent = false; // drawn only then
};

// The quest effect's frame procedure; the create parameter points at a float, the scale (the compass passes
// COMPASS_QUEST_EFFECT_SIZE). The frame never takes the mouse and destroys itself after one second.
int32_t CompassQuestEffectProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The effect's state after age seconds as its update leaves it (what the tests and the frame share).
struct CompassQuestEffectState {
    float value = 0.0001f, target = 0, velocity = 0, age = 0;
    // Advances by dt; returns the alpha (0..255) of the rings and writes their two scales and angles.
    uint32_t Step(float dt, float scales[2], float angles[2]);
};
