// UiCharModel.h: what every screen that shows a player character outside the game world shares: the pair
// of character lights in a light zone of their own (reference counted), the application of one equipment
// slot to a player composite, and the standing stance that fits the weapon in hand. The game thread.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Model/ModelApi.h"
#include "Vq/Composite/CpsApi.h"

#include <cstdint>

constexpr unsigned UI_CHAR_MODEL_SLOTS = 9;      // equipment slots 0 (main hand) to 8
constexpr unsigned UI_CHAR_MODEL_LIGHTS = 2;
constexpr uint32_t UI_CHAR_ITEM_TWO_HANDED = 0x200000; // item flag: the item takes both hands

// Option bits of UiCharModelApplySlot.
enum : uint32_t {
    UI_CHAR_HIDE_SLOT4 = 0x1,   // empty slot 4 when it is the slot applied
    UI_CHAR_STANCE_CUT = 0x2,   // the stance starts without a cross-fade
    UI_CHAR_HIDE_SLOT7 = 0x4,   // empty slot 7 when it is the slot applied
    UI_CHAR_HIDE_SLOT8 = 0x8,   // empty slot 8 when it is the slot applied
};

// One more holder of the character lights; the first creates them (intensities halved when the model
// engine's texture mode is nonzero at that moment).
void UiCharModelAcquireLights();
// One holder less; the last closes the lights and their zone. Releasing lights nobody holds asserts.
void UiCharModelReleaseLights();
// Puts count models (count > 0, models not null, the lights held: asserted) into the character light zone.
void UiCharModelApplyLights(unsigned count, const HGrModel* models);
// The character light zone; null while nobody holds the lights.
HGrLightZone UiCharModelGetLightZone();

// Applies equipment slot (< UI_CHAR_MODEL_SLOTS) of items (9 item ids) to a player composite and plays the
// stance of the hand slots on model. dyes: 9 dye words or null (every dye 0). options: UI_CHAR_* bits.
// Items the item module does not know are put on as empty. A null composite or model does nothing.
void UiCharModelApplySlot(HComposite composite, HModel model, const uint32_t* items, const uint32_t* dyes,
                          unsigned slot, uint32_t options);
// Plays on model (not null, asserted) the first stance animation it has for the type of item (0 or an
// unknown item: the default stance); sequence 0 when it has none. option: start without a cross-fade.
void UiCharModelPlayStance(HModel model, uint32_t item, uint32_t option);

// The animation id of a stance letter ('a' to 'z'; any other character the fallback id).
uint32_t UiCharModelStanceAnimation(char letter);
// The stance letters for an item type (seven letters, tried in order).
const char* UiCharModelStanceLetters(unsigned itemType);
constexpr uint32_t UI_CHAR_STANCE_FALLBACK = 0x33E46F23;
