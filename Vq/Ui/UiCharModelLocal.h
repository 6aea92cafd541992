// UiCharModelLocal.h: the outside calls of the character lights and stance as one table (the item module,
// the composite's slot call and the model's sequences), which tests replace, and what they read back.
#pragma once

#include "Vq/Ui/UiCharModel.h"

#include "Vq/Item/Cli/ItemCli.h"

struct UiCharModelCalls {
    uint32_t (*itemValidate)(uint32_t item);
    // Null when the item module does not know the item.
    const ItemCliData* (*itemGetData)(uint32_t item);
    void (*setSlotItem)(HComposite composite, unsigned slot, uint32_t item, uint32_t dye);
    void (*findSequences)(HModel model, uint32_t id, unsigned* count, unsigned* first);
    void (*playSequenceIndex)(HModel model, unsigned index, uint32_t flags);
    unsigned (*getTexMode)();
};
// Replaces the table (null: the real calls); the table must outlive its use.
void UiCharModelSetCallsForTest(const UiCharModelCalls* calls);
const UiCharModelCalls& UiCharModelRealCalls();

// The holders of the character lights and the lights themselves (null while none).
unsigned UiCharModelGetLightRefCountForTest();
HGrLight UiCharModelGetLightForTest(unsigned index);

// The light table.
struct UiCharLightRow {
    uint8_t rgb[3];
    float intensity;
    MathVec3 direction;
    uint8_t ambient[3];
};
extern const UiCharLightRow UI_CHAR_LIGHT_ROWS[UI_CHAR_MODEL_LIGHTS];
