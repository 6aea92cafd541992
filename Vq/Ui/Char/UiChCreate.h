// UiChCreate.h: what character creation uses of the pregame screens: the submission of a new character
// (which also keeps character select's saved slot order, "SlotOrder", so that the new character shows in the
// slot the player chose), the "Create" button class of the creation steps, the title text class of the
// creation steps and the account wizards, and the camera-help panel. The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Net/Cli/Gc.h"

#include <cstdint>

// The creation context as these pieces read it; character creation implements it and registers the one of
// its live window with UiChCreateSetContext.
class UiChCreateContext {
public:
    virtual ~UiChCreateContext() = default;
    virtual uint32_t Appearance() const = 0;  // the new character's appearance word
    virtual uint32_t Options() const = 0;     // option bits 4, 8 and 16
    virtual bool IsReady() const = 0;         // the character may be created now
    virtual uint32_t SlotChooser() const = 0; // the frame that answers UI_CH_CREATE_MSG_GET_SLOT
};
// The context of the live creation window (null: none); it must outlive its registration.
void UiChCreateSetContext(const UiChCreateContext* context);
const UiChCreateContext* UiChCreateGetContext();

// The slot chooser's message: result int32_t*, the slot chosen for the new character.
constexpr unsigned UI_CH_CREATE_MSG_GET_SLOT = 92;
// Children 0 to 15 of the creation window are disabled while a submission waits for the server.
constexpr uint32_t UI_CH_CREATE_DISABLED_CHILDREN = 16;
// Creation flags of game message 139 from the context's option bits.
enum : uint32_t {
    UI_CH_CREATE_OPTION_1 = 8,  // gives flag 1
    UI_CH_CREATE_OPTION_2 = 4,  // gives flag 2
    UI_CH_CREATE_OPTION_4 = 16, // gives flag 4
};
uint32_t UiChCreateFlags(uint32_t options);

// The saved slot order's bytes: at most 255 (254 characters and the new one), then a zero byte; two bytes to
// a wide character, the first in the low byte.
constexpr unsigned UI_CH_CREATE_ORDER_BYTES = 256;
constexpr unsigned UI_CH_CREATE_ORDER_CHARS = UI_CH_CREATE_ORDER_BYTES / 2 + 1;

// The saved order with the new character's slot byte (slot + 1) inserted where its name falls in the name
// order of the account's characters (entries: deletion-marked ones left out). A character the saved order
// does not place keeps the slot character select shows it in (the free slots from the lowest up). False,
// with an Error line and out left empty, when the order cannot hold it: more than 254 characters, or a slot
// outside 0 to 254. order may be null (nothing saved). Writes at most UI_CH_CREATE_ORDER_CHARS characters.
bool UiChCreateNewOrder(const wchar* order, const GcCharacterEntry* entries, unsigned entryCount,
                        const wchar* newName, int32_t slot, wchar out[UI_CH_CREATE_ORDER_CHARS]);

// The submission, when the player confirms: plays the click sound, disables the creation window's children 0
// to 15, writes "SlotOrder" with the new character's slot (refused with an Error line, the request still
// going out, when it cannot hold it) and sends game message 139 {name, {appearance, 0}, flags}. Returns
// whether the request was sent.
bool UiChCreateSubmit(uint32_t creationWindow, const UiChCreateContext& context, const wchar* name);

// The "Create" button class: over UiCtlBtnProc, text 447, disabled (style bit 2) at creation unless the
// registered context reports the character ready.
int32_t UiChCreateButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
constexpr uint32_t UI_CH_CREATE_BUTTON_TEXT = 447;
// The title text class: over the text control, text 348 and style bits 0x24000, white in text style 8.
int32_t UiChCreateTitleProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
constexpr uint32_t UI_CH_CREATE_TITLE_TEXT = 348;
// The camera-help panel: child 0 "TxtHelp" (text 438), child 1 "ImgHelp" (art 175120, 64 x 128), on the
// panel class, form "CharCreate-CameraHelp".
int32_t UiChCreateCameraHelpProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- For the tests ----
// The click sound and the request (null members: the interface's sound player and the mission client).
struct UiChCreateCalls {
    void (*playSound)(uint32_t fileId);
    bool (*sendCreate)(const wchar* name, const uint8_t value[8], uint32_t flags);
};
void UiChCreateSetCallsForTest(const UiChCreateCalls* calls);
