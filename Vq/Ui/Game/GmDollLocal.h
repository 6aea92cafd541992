// GmDollLocal.h: what the doll asks of the composites, the model engine and the device, as one table that
// tests replace. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Model/ModelApi.h"
#include "Vq/Ui/Game/GmDoll.h"

struct GmDollCalls {
    // Composites. createPlayer: a new player composite of kind 6 or 7 (out: a new model reference); null on
    // failure. setAppearance: false when the word needs a new composite. duplicate and close keep references.
    HComposite (*createPlayer)(uint32_t kind, uint32_t flag, uint32_t appearance, HModel* model);
    uint32_t (*defaultAppearance)();
    bool (*setAppearance)(HComposite composite, uint32_t appearance);
    void (*hideBasic)(HComposite composite, uint32_t hideFlags);
    HComposite (*duplicate)(HComposite composite);
    void (*closeComposite)(HComposite composite);
    HModel (*compositeModel)(HComposite composite); // a new reference; null when none
    void (*applySlot)(HComposite composite, HModel model, const uint32_t* items, const uint32_t* dyes,
                      unsigned slot, uint32_t options);
    uint32_t (*itemValidate)(uint32_t item); // 0 for an item the item module refuses
    // Both null: the dyes are cleared.
    void (*applyDyes)(HComposite composite, const GmDollDyeRecord* record, const void* second);
    void (*setItem)(HComposite composite, uint32_t compositeId, uint32_t dye, uint32_t extra);
    // The model.
    void (*closeModel)(HModel model);
    bool (*modelReady)(HModel model);
    void (*animate)(HModel model, float seconds, uint32_t flags, TArray<HGrModel>* batch);
    // The model's camera point of kind 2 (false: none) with its size.
    bool (*modelCamera)(HModel model, MathVec3* position, float* size);
    // The first action point of key (defaults (0, 0, 0) and (0, 1, 0)).
    void (*actionPoint)(HModel model, uint32_t key, MathVec3* position, MathVec3* direction);
    float (*modelScale)(HModel model);
    float (*modelHeight)(HModel model); // the bounds' height
    void (*setScale)(HModel model, float scale);
    void (*setAlpha)(HModel model, uint32_t alpha);
    unsigned (*texMode)();
    // The device.
    unsigned (*debugMode)();
    void (*clearDepth)();
    void (*drawModels)(unsigned count, const HGrModel* models);
    unsigned (*validateMaterial)(HGrMaterial material);
};
GmDollCalls GmDollDefaultCalls();
// Replaces the table; null restores the real calls.
void GmDollSetCallsForTest(const GmDollCalls* calls);
const GmDollCalls& GmDollCallsGet();

// The background cylinder's model of a doll (null without one): tests tell it apart in the drawn batches.
HGrModel GmDollGetBackgroundModelForTest(uint32_t frame);
