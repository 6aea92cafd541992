// DdiId.h: the id pools of the driver-interface objects, and per device context what it built and which
// textures it used since its last flush.
#pragma once

#include "Engine/Gr/GrDdi.h"

class CDdiObject;

// ---- Id pools, one per type (each under its own lock; any thread) ----------------------------------------

// A new id (never 0) for object in the pool of type; the most recently released id first.
uint32_t DdiIdAdd(uint32_t type, CDdiObject* object);
// Returns an id in use to its pool.
void DdiIdRemove(uint32_t type, uint32_t id);
// The object under id; null for id 0; any other id not in use asserts.
CDdiObject* DdiIdGet(uint32_t type, uint32_t id);
// 1 when id names a live object of type; never asserts.
uint32_t DdiIdIsValid(uint32_t type, uint32_t id);

// ---- Per-context records (no lock: the game thread that builds, flushes and destroys the queues)
// ------------

// The back end built its resource for (type, id) in context contextIndex (service slot 18).
void DdiIdMarkCreated(uint32_t contextIndex, uint32_t type, uint32_t id);
// Every context that built (type, id) gets DDI_CMD_RELEASE in queue 0, highest context first, once.
void DdiIdRelease(uint32_t type, uint32_t id);
// Marks textures as used by the context: entries of DDI_INVALID_ID are skipped, and below 32 entries so is
// every entry whose bit in layerMask is clear. depth must be >= 0 (asserted) and is otherwise unused.
void DdiIdTouchTextures(uint32_t contextIndex, unsigned count, const uint32_t* textureIds, uint32_t layerMask,
                        float depth);
// Queues the context's used-texture set as DDI_CMD_TOUCH_TEXTURES in queue 1 when it has words.
void DdiIdSendTouched(uint32_t contextIndex);
// Zeroes the used-texture set; its words stay.
void DdiIdResetTouched(uint32_t contextIndex);
// Every context that built texture textureId gets DDI_CMD_UPDATE_TEXTURE_RECT in queue 1.
void DdiIdNotifyTextureRect(uint32_t textureId, const GrPixelRect* rect);
// Forgets everything the context built and used; its record stays, empty.
void DdiIdContextClear(uint32_t contextIndex);

// Test seams: the per-context records (count, and the words of one set: type 0-10, or DDI_IDS for the
// used-texture set) and a reset of the records and the types ever built.
unsigned DdiIdContextCount();
unsigned DdiIdGetWords(uint32_t contextIndex, uint32_t type, const uint32_t** words);
void DdiIdResetContexts();
