// AvMannequin.h: the mannequins, posed player figures that belong to no agent: up to AV_MANNEQUINS slots
// built by the composite module from an appearance summary, drawn still at 2.5 times normal size within
// 5,000 units of the camera. The API's AvMannequinSet, AvMannequinClear and AvMannequinPlace (AgentView.h)
// are their operations. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Model/ModelApi.h"

#include <cstdint>

constexpr unsigned AV_MANNEQUINS = 64;
constexpr float AV_MANNEQUIN_SCALE = 2.5f;
constexpr float AV_MANNEQUIN_RANGE = 5000;
constexpr uint32_t AV_MANNEQUIN_SEQUENCE = 0x8985FC38;

// Appends the still pose of every mannequin within range of eye to models (as ModelAnimate appends: no
// references taken).
void AvMannequinCollectModels(const MathVec3& eye, TArray<HGrModel>* models);
// Closes every figure and frees the slots.
void AvMannequinShutdown();
// Test seam: where a figure's content files are queued (DownloadQueueFiles unless a test sets its own).
extern void (*g_avMannequinQueueFiles)(uint32_t count, const uint32_t* fileIds, uint32_t flags);
// The figure of a slot, for tests: its model (no reference; null when cleared or never set).
HModel AvMannequinGetModel(uint32_t slot);
