// Ctl3dModel.h: the model view: one animated model inside a window, lit by its own directional light and seen
// from a fixed camera, drawn on the toolkit's 3D render pass; child frames over the model are placed by the
// control's layout. Create its frame with FRAME_STYLE_3D (the toolkit's 3D pass reaches only such frames) and
// set a light and a model before it is drawn. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/RtlMath.h"

#include <cstdint>

enum : unsigned {
    CTL_3DMODEL_MSG_SET_EYE = 85,       // msg: const MathVec3*
    CTL_3DMODEL_MSG_SET_LIGHT = 86,     // msg: const Ctl3dModelLight*
    CTL_3DMODEL_MSG_SET_MODEL = 88,     // msg: const Ctl3dModelFile*
    CTL_3DMODEL_MSG_PLAY_SEQUENCE = 89, // msg: const Ctl3dModelSequence*
    CTL_3DMODEL_MSG_SET_TARGET = 90,    // msg: const MathVec3*
};

struct Ctl3dModelLight {
    uint8_t ambientColor[3];
    float ambientIntensity;
    MathVec3 direction; // in view space
    uint8_t lightColor[3];
    float lightIntensity;
};
struct Ctl3dModelFile {
    const wchar* fileName;
};
struct Ctl3dModelSequence {
    uint32_t flags;
    uint32_t animationId;
};

// The frame procedure; no base class.
int32_t Ctl3dModelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

void Ctl3dModelSetEye(uint32_t frameId, const MathVec3& position);
void Ctl3dModelSetTarget(uint32_t frameId, const MathVec3& target);
// Replaces the light; with both intensities 0 the control is left without one (and must not be drawn).
void Ctl3dModelSetLight(uint32_t frameId, const MathVec3& direction, const uint8_t lightColor[3],
                        float lightIntensity, const uint8_t ambientColor[3], float ambientIntensity);
// Replaces the model. A model file with nothing to draw leaves the control without a model (an Error line);
// it then draws nothing.
void Ctl3dModelSetModel(uint32_t frameId, const wchar* fileName);
void Ctl3dModelPlaySequence(uint32_t frameId, uint32_t animationId, uint32_t flags);
