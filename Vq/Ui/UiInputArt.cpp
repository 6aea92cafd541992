// UiInputArt.cpp: the key-cap and gamepad button images that show which key or button performs an action.
#include "Vq/Ui/UiInput.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"

namespace {

constexpr uint32_t UI_KEYCAP_ART_FILE = 143032;
constexpr unsigned UI_KEYCAP_IMAGES = 22;
constexpr GrImageDims UI_KEYCAP_IMAGE_DIMS = {24, 24};
constexpr GrImageDims UI_KEYCAP_PAGE_DIMS = {128, 128};

constexpr uint32_t UI_BUTTON_ART_FILE = 382156;
constexpr unsigned UI_BUTTON_ART_IMAGES = 32; // 4 columns, 8 rows
constexpr GrImageDims UI_BUTTON_ART_IMAGE_DIMS = {64, 64};
constexpr GrImageDims UI_BUTTON_ART_PAGE_DIMS = {256, 512};
constexpr unsigned UI_GAMEPAD_FAMILY_DEFAULT = 1;

HFrameImageList s_uiKeyCapList;
HFrameImageList s_uiButtonArtLists[GAMEPAD_FAMILY_COUNT]; // family 0 stays empty

HFrameImageList UiInputArtListCreate(uint32_t fileId, const GrImageDims& imageDims,
                                     const GrImageDims& pageDims, unsigned imageCount) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return FrameImageListCreate(0, 0, 0, imageDims, pageDims, path, imageCount);
}

// The key cap of an OS key: the digit row and the keypad digits share images 0..9, keys 32..43 follow.
bool UiInputKeyCapIndex(uint32_t osKey, unsigned* index) {
    if (osKey >= 49 && osKey <= 57)
        *index = osKey - 49;
    else if (osKey >= 96 && osKey <= 104)
        *index = osKey - 96;
    else if (osKey == 48 || osKey == 95)
        *index = 9;
    else if (osKey >= 32 && osKey <= 43)
        *index = osKey - 32 + 10;
    else
        return false;
    return true;
}

// Why: the family comes from the platform's gamepad layer; one this client has no art for shows the first
// family's glyphs instead of failing.
unsigned UiInputArtFamily() {
    const unsigned family = UiGetGamepadFamily();
    return family > GAMEPAD_FAMILY_NONE && family < GAMEPAD_FAMILY_COUNT ? family : UI_GAMEPAD_FAMILY_DEFAULT;
}

void UiInputButtonArt(unsigned buttonId, HFrameImageList* imageList, unsigned* imageIndex) {
    if (buttonId >= GAMEPAD_BUTTON_COUNT)
        ASSERT_TEXT("buttonId >= GAMEPAD_BUTTON_NONE && buttonId < GAMEPAD_BUTTON_COUNT");
    HFrameImageList& list = s_uiButtonArtLists[UiInputArtFamily()];
    if (!list)
        list = UiInputArtListCreate(UI_BUTTON_ART_FILE, UI_BUTTON_ART_IMAGE_DIMS, UI_BUTTON_ART_PAGE_DIMS,
                                    UI_BUTTON_ART_IMAGES);
    *imageList = list;
    *imageIndex = buttonId == GAMEPAD_BUTTON_NONE ? UI_BUTTON_ART_IMAGES - 1 : buttonId - 1;
}

uint8_t UiInputKeyCapArt(uint32_t osKey, HFrameImageList* imageList, unsigned* imageIndex) {
    if (!UiInputKeyCapIndex(osKey, imageIndex)) return UI_BINDING_ART_NONE;
    if (!s_uiKeyCapList)
        s_uiKeyCapList = UiInputArtListCreate(UI_KEYCAP_ART_FILE, UI_KEYCAP_IMAGE_DIMS, UI_KEYCAP_PAGE_DIMS,
                                              UI_KEYCAP_IMAGES);
    *imageList = s_uiKeyCapList;
    return UI_BINDING_ART_KEYBOARD;
}

} // namespace

unsigned UiGetGamepadFamily() {
    // Why: the platform's gamepad layer reads every controller in one raw form, the first family's.
    return FrameIsGamepadActive() ? UI_GAMEPAD_FAMILY_DEFAULT : GAMEPAD_FAMILY_NONE;
}

bool UiInputGetBindingArt(uint32_t action, HFrameImageList* imageList, unsigned* imageIndex, uint32_t* osKey,
                          FrameGamepadBindingDesc* binding, uint8_t* kind) {
    *imageList = nullptr;
    *imageIndex = 0;
    if (osKey) *osKey = 0;
    if (binding) *binding = {};
    uint8_t found = UI_BINDING_ART_NONE;
    FrameGamepadBindingDesc desc = {};
    unsigned enumIndex = 0;
    uint32_t key = 0;
    if (FrameIsGamepadActive() && FrameFindGamepadBinding(action, &desc)) {
        if (binding) *binding = desc;
        UiInputButtonArt(desc.button, imageList, imageIndex);
        found = UI_BINDING_ART_GAMEPAD;
    } else if (FrameEnumOsKeys(action, &enumIndex, &key)) {
        if (osKey) *osKey = key;
        found = UiInputKeyCapArt(key, imageList, imageIndex);
    }
    if (kind) *kind = found;
    return found != UI_BINDING_ART_NONE;
}

void UiInputGetButtonArt(unsigned buttonId, HFrameImageList* imageList, unsigned* imageIndex) {
    UiInputButtonArt(buttonId, imageList, imageIndex);
}

void UiInputReleaseArt() {
    if (s_uiKeyCapList) HandleClose(s_uiKeyCapList);
    s_uiKeyCapList = nullptr;
    for (HFrameImageList& list : s_uiButtonArtLists) {
        if (list) HandleClose(list);
        list = nullptr;
    }
}
