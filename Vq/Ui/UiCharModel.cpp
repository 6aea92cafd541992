// UiCharModel.cpp: the shared character lights, one equipment slot put on a player composite, and the
// stance that fits the weapon in hand.
#include "Vq/Ui/UiCharModel.h"
#include "Vq/Ui/UiCharModelLocal.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/MdlTexture.h"

// Lights, dresses and poses a player composite shown outside the game world. Holders share one
// light zone: the first acquire builds it with the lights of this table, models are put into it
// while it is held, and the last release closes it. Applying a slot hands the item to the
// composite and, for the two hand slots, also picks a stance: the item's type gives a row of
// letters, each letter an animation id, and the first id the model has a sequence for is played.
// Calls to the item module, the composite and the model's sequences go through a replaceable
// table.
const UiCharLightRow UI_CHAR_LIGHT_ROWS[UI_CHAR_MODEL_LIGHTS] = {
    {{134, 164, 209}, 0.347f, {0.219465f, -0.845841f, 0.484308f}, {112, 98, 98}},
    {{255, 205, 125}, 0.323232f, {0.0f, -1.0f, 0.0f}, {0, 0, 0}},
};

namespace {

// The zeros behind the letters are tried too: UiCharModelStanceAnimation maps them to the fallback
// id, so a row ends with one more candidate before sequence 0 is taken.
constexpr unsigned UI_CHAR_STANCE_CHARS = 12; // seven letters, padded with zeros
constexpr uint32_t UI_CHAR_STANCE_FLAGS = 0x10;
// The normal flags plus bit 0x2, passed when the stance must start without a cross-fade.
constexpr uint32_t UI_CHAR_STANCE_FLAGS_CUT = 0x12;
constexpr float UI_CHAR_LIGHT_SCALE_TEX_MODE = 0.5f;

struct UiCharStanceRow {
    uint8_t itemType;
    char letters[UI_CHAR_STANCE_CHARS];
};
// The order inside a row is the preference: type 5 tries b first, then s, and r last. A type
// without a row here uses the default letters.
constexpr UiCharStanceRow UI_CHAR_STANCES[] = {
    {1, "wstuhcr"},  {2, "wstuhcr"},  {12, "wstuhcr"}, {27, "wstuhcr"}, {5, "bswuhcr"},
    {6, "phbuscr"},  {15, "hbwsucr"}, {22, "rswcubh"}, {24, "stuhbcr"}, {26, "crswuhb"},
    {28, "tsrcubh"}, {32, "dswtuhc"}, {35, "yhcwsur"}, {36, "atrswch"},
};
constexpr char UI_CHAR_STANCE_DEFAULT[UI_CHAR_STANCE_CHARS] = "usthbcr";

struct UiCharLights {
    unsigned refCount = 0; // s_charLightRefCount
    HGrLight lights[UI_CHAR_MODEL_LIGHTS] = {};
    HGrLightZone zone = nullptr;
    unsigned texMode = 0;
};
UiCharLights s_charLights;

uint32_t UiCharRealItemValidate(uint32_t item) {
    return ItemCliValidate(item);
}

const ItemCliData* UiCharRealItemGetData(uint32_t item) {
    // Why the check first: the item module asserts on an item it does not hold, and the ids come from
    // summaries and equipment tables that may be stale.
    return item && ItemCliValidate(item) ? ItemCliGetData(item) : nullptr;
}


unsigned UiCharRealGetTexMode() {
    return ModelGetTexMode();
}

const UiCharModelCalls s_charModelRealCalls = {
    UiCharRealItemValidate, UiCharRealItemGetData, CpsSetSlotItem,
    ModelFindSequences,     ModelPlaySequenceIndex, UiCharRealGetTexMode,
};
// The slot and stance code calls through this pointer, so a replaced table takes effect at the
// next call.
const UiCharModelCalls* s_charModelCalls = &s_charModelRealCalls;

// Turns an id the item module does not know into 0, the value that empties a slot, so a stale id
// is put on as nothing.
uint32_t UiCharKnownItem(uint32_t item) {
    return item && s_charModelCalls->itemValidate(item) ? item : 0;
}

} // namespace

// ---- Lights

void UiCharModelAcquireLights() {
    s_charLights.texMode = s_charModelCalls->getTexMode();
    // Later holders only raise the count: lights that exist keep the scale they were built with,
    // even if the texture mode read above has changed since.
    if (s_charLights.refCount++) return;
    s_charLights.zone = GrLightZoneCreate(1);
    // Scales both the directional and the ambient part: with a nonzero texture mode the first
    // light gets 0.347 * 0.5 = 0.1735.
    const float scale = s_charLights.texMode ? UI_CHAR_LIGHT_SCALE_TEX_MODE : 1.0f;
    for (unsigned i = 0; i < UI_CHAR_MODEL_LIGHTS; ++i) {
        const UiCharLightRow& row = UI_CHAR_LIGHT_ROWS[i];
        HGrLight light = GrLightCreate(s_charLights.zone, GR_LIGHT_DIRECTIONAL, row.rgb, row.intensity * scale);
        GrLightSetAmbient(light, row.ambient, scale);
        GrLightSetDirection(light, &row.direction, 0);
        s_charLights.lights[i] = light;
    }
}

void UiCharModelReleaseLights() {
    if (!s_charLights.refCount) ASSERT_TEXT("s_charLightRefCount");
    // With two holders the first release leaves 1 and returns here; only the drop to 0 closes
    // anything.
    if (--s_charLights.refCount) return;
    for (HGrLight& light : s_charLights.lights) {
        HandleClose(light);
        // Cleared so that the readers report null and no closed handle outlives the last holder.
        light = nullptr;
    }
    HandleClose(s_charLights.zone);
    s_charLights.zone = nullptr;
}

void UiCharModelApplyLights(unsigned count, const HGrModel* models) {
    // Without a holder the zone is null, so models may only be put into it between acquire and
    // release.
    if (!s_charLights.refCount) ASSERT_TEXT("s_charLightRefCount");
    ASSERT(count && models);
    GrModelsSetLightZone(count, models, s_charLights.zone);
}

// Adds no reference for the caller; the zone lasts only as long as somebody holds the lights.
HGrLightZone UiCharModelGetLightZone() {
    return s_charLights.zone;
}

// ---- Equipment and stance

void UiCharModelApplySlot(HComposite composite, HModel model, const uint32_t* items, const uint32_t* dyes,
                          unsigned slot, uint32_t options) {
    ASSERT(items && slot < UI_CHAR_MODEL_SLOTS);
    if (!composite || !model) return;
    // A hide bit counts only while its own slot is applied: UI_CHAR_HIDE_SLOT4 with slot 5 falls
    // through and puts slot 5 on normally.
    if (((options & UI_CHAR_HIDE_SLOT4) && slot == 4) || ((options & UI_CHAR_HIDE_SLOT7) && slot == 7) ||
        ((options & UI_CHAR_HIDE_SLOT8) && slot == 8)) {
        s_charModelCalls->setSlotItem(composite, slot, 0, 0);
        return;
    }
    // Slots from 2 up do not influence the stance, so they end here; below, both hands are set
    // together whichever of them was asked for.
    if (slot >= 2) {
        s_charModelCalls->setSlotItem(composite, slot, UiCharKnownItem(items[slot]), dyes ? dyes[slot] : 0);
        return;
    }
    const uint32_t stanceOption = options & UI_CHAR_STANCE_CUT;
    const uint32_t mainHand = UiCharKnownItem(items[0]);
    const uint32_t offHand = UiCharKnownItem(items[1]);
    const ItemCliData* mainData = mainHand ? s_charModelCalls->itemGetData(mainHand) : nullptr;
    if (mainData && (mainData->flags & UI_CHAR_ITEM_TWO_HANDED)) {
        // A two-handed item takes the off hand as well, so slot 1 is emptied first, even when slot
        // 1 is the one being applied.
        s_charModelCalls->setSlotItem(composite, 1, 0, 0);
        s_charModelCalls->setSlotItem(composite, 0, mainHand, dyes ? dyes[0] : 0);
        UiCharModelPlayStance(model, mainHand, stanceOption);
        return;
    }
    s_charModelCalls->setSlotItem(composite, 1, offHand, dyes ? dyes[1] : 0);
    s_charModelCalls->setSlotItem(composite, 0, mainHand, dyes ? dyes[0] : 0);
    UiCharModelPlayStance(model, items[slot], stanceOption);
    // The main hand decides the stance when it holds a known item: for slot 1 its stance is played
    // over the off hand's, which stands only when the main hand is empty.
    if (slot == 1 && mainHand) UiCharModelPlayStance(model, mainHand, stanceOption);
}

uint32_t UiCharModelStanceAnimation(char letter) {
    // Ids follow the letters inside a range: h is 7 after a and gives 0x8985FC25 + 7 = 0x8985FC2C.
    if (letter >= 'a' && letter <= 'j') return 0x8985FC25u + (uint32_t)(letter - 'a');
    if (letter == 'k') return 0x8985FC2Eu;
    if (letter >= 'l' && letter <= 'u') return 0x8985FC2Fu + (uint32_t)(letter - 'l');
    if (letter == 'v') return 0x8985FC34u;
    if (letter >= 'w' && letter <= 'y') return 0x8985FC39u + (uint32_t)(letter - 'w');
    if (letter == 'z') return 0x8985FC3Au;
    return UI_CHAR_STANCE_FALLBACK;
}

const char* UiCharModelStanceLetters(unsigned itemType) {
    for (const UiCharStanceRow& row : UI_CHAR_STANCES)
        if (row.itemType == itemType) return row.letters;
    return UI_CHAR_STANCE_DEFAULT;
}

void UiCharModelPlayStance(HModel model, uint32_t item, uint32_t option) {
    ASSERT(model);
    const ItemCliData* data = item ? s_charModelCalls->itemGetData(item) : nullptr;
    const char* letters = data ? UiCharModelStanceLetters(data->type) : UI_CHAR_STANCE_DEFAULT;
    // Stays 0 when no candidate matches, so the model still gets a sequence to play.
    unsigned index = 0;
    for (unsigned pos = 0; pos < UI_CHAR_STANCE_CHARS; ++pos) {
        unsigned count = 0, first = 0;
        s_charModelCalls->findSequences(model, UiCharModelStanceAnimation(letters[pos]), &count, &first);
        if (count) {
            index = first;
            break;
        }
    }
    s_charModelCalls->playSequenceIndex(model, index, option ? UI_CHAR_STANCE_FLAGS_CUT : UI_CHAR_STANCE_FLAGS);
}

// ---- Tests

void UiCharModelSetCallsForTest(const UiCharModelCalls* calls) {
    s_charModelCalls = calls ? calls : &s_charModelRealCalls;
}

const UiCharModelCalls& UiCharModelRealCalls() {
    return s_charModelRealCalls;
}

unsigned UiCharModelGetLightRefCountForTest() {
    return s_charLights.refCount;
}

HGrLight UiCharModelGetLightForTest(unsigned index) {
    return index < UI_CHAR_MODEL_LIGHTS ? s_charLights.lights[index] : nullptr;
}
