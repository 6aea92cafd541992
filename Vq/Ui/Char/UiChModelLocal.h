// UiChModelLocal.h: the pregame character model's outside calls as one table (the composite module, the
// model engine, the constant tables and the random numbers), which tests replace.
#pragma once

#include "Vq/Ui/Char/UiChModel.h"

struct UiChModelCalls {
    // A player composite of the user interface's kind for the word at position, and its model; null (and
    // no model) when none can be built.
    HComposite (*createPlayer)(uint32_t appearance, const MathVec3* position, HModel* model);
    // 1 when the composite takes the word in place; *size (may be null) its size value for the word.
    unsigned (*updateAppearance)(HComposite composite, uint32_t appearance, float* size);
    void (*setItem)(HComposite composite, uint32_t compositeId, uint32_t colour, uint32_t extra);
    void (*clearItems)(HComposite composite);
    void (*setControlled)(HComposite composite); // null: none
    void (*closeComposite)(HComposite composite);
    HModel (*openModel)(uint32_t fileId); // null when the file gives no loaded model
    void (*closeModel)(HModel model);
    void (*findSequences)(HModel model, uint32_t id, unsigned* count, unsigned* first);
    float (*sequenceSeconds)(HModel model, unsigned index);
    void (*playSequenceIndex)(HModel model, unsigned index, uint32_t flags);
    // ModelAnimate: advances by seconds and, with a list, appends the parts to draw.
    void (*animate)(HModel model, float seconds, TArray<HGrModel>* list);
    void (*setPosition)(HModel model, const MathVec3* position, const MathVec3* forward);
    void (*setAlpha)(HModel model, uint32_t alpha);
    unsigned (*isLoaded)(HModel model);
    float (*modelHeight)(HModel model); // vertical extent of the model's bounds
    uint32_t (*starterItem)(unsigned chapter, unsigned profession, unsigned type, uint32_t* second);
    unsigned (*random)();
    // The composite data queries and the per-frame work the pregame scene dresses its slots with.
    uint32_t (*isItem)(uint32_t compositeId);
    uint32_t (*getKind)(uint32_t compositeId);
    uint32_t (*itemMatches)(uint32_t compositeId, uint32_t profession, uint32_t kind);
    void (*manifestFiles)(unsigned count, const uint32_t* ids, TArray<uint32_t>* files);
    void (*updatePending)();
};
// The calls in force.
const UiChModelCalls& UiChModelCallsInUse();
// Replaces the table (null: the real calls); the table must outlive the models made under it.
void UiChModelSetCallsForTest(const UiChModelCalls* calls);
const UiChModelCalls& UiChModelRealCalls();

constexpr unsigned UI_CH_MODEL_STARTER_TYPES = 4; // starter item types 0 to 3 dress a model
constexpr unsigned UI_CH_MODEL_PROPERTY_PROFESSION = 3;
constexpr unsigned UI_CH_MODEL_PROPERTY_BODY = 5; // signed body size, -8 to 7
constexpr float UI_CH_MODEL_FADE_PER_SECOND = 4.0f;
