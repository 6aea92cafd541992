// UiChCreate.cpp: the submission of a new character with the saved slot order kept, and the small frames
// character creation borrows: the Create button class, the title text class and the camera-help panel.
#include "Vq/Ui/Char/UiChCreate.h"

#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Char/UiChSelectList.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiServices.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

namespace {

constexpr uint32_t UI_CH_CREATE_CLICK_SOUND = 175328;
constexpr uint32_t UI_CH_CREATE_BUTTON_STYLE = 0x4000, UI_CH_CREATE_BUTTON_STYLE_LATE = 0x40000;
constexpr uint32_t UI_CH_CREATE_BUTTON_DISABLED = 0x2;
constexpr uint32_t UI_CH_CREATE_TITLE_STYLE = 0x24000;
constexpr uint32_t UI_CH_CREATE_HELP_TEXT_STYLE = 0x100, UI_CH_CREATE_HELP_TEXT = 438;
constexpr uint32_t UI_CH_CREATE_HELP_TEXT_COLOUR = 0xFFFFFFFF, UI_CH_CREATE_HELP_TEXT_FLAGS = 16;
constexpr uint32_t UI_CH_CREATE_HELP_ART = 175120, UI_CH_CREATE_HELP_TEXTURE_FLAGS = 0x30;
constexpr uint32_t UI_CH_CREATE_HELP_OPERATION = 7, UI_CH_CREATE_HELP_LAYER_VALUE = 0;
constexpr uint32_t UI_CH_CREATE_HELP_MATERIAL_FLAGS = 0x20003E0;
constexpr MathVec2 UI_CH_CREATE_HELP_IMAGE_SIZE = {64, 128};
constexpr const wchar* UI_CH_CREATE_HELP_FORM = u"CharCreate-CameraHelp";
constexpr uint32_t UI_CH_CREATE_HELP_PANEL_FLAGS = 0;
constexpr unsigned UI_CH_CREATE_NAME_CHARS = UI_CH_SELECT_NAME_CHARS;
// A slot byte holds slot + 1, so 254 is the last slot a byte can keep.
constexpr int32_t UI_CH_CREATE_MAX_SLOT = 254;

// Both pointers are borrowed: the setters below store the address and copy nothing. Whoever sets
// one must keep the object alive until it is set to another or to null.
const UiChCreateContext* s_chCreateContext = nullptr;
const UiChCreateCalls* s_chCreateCalls = nullptr;

// A test can replace the sound or the sending separately: a null member of the call table, like a
// null table, falls through to the real call.
void UiChCreateClick() {
    if (s_chCreateCalls && s_chCreateCalls->playSound)
        return s_chCreateCalls->playSound(UI_CH_CREATE_CLICK_SOUND);
    UiPlaySound(UiArtPath(UI_CH_CREATE_CLICK_SOUND).text, 0);
}

bool UiChCreateSend(const wchar* name, const uint8_t value[8], uint32_t flags) {
    if (s_chCreateCalls && s_chCreateCalls->sendCreate)
        return s_chCreateCalls->sendCreate(name, value, flags);
    return MissionCliSendCharacterCreate(name, value, flags);
}

} // namespace

void UiChCreateSetContext(const UiChCreateContext* context) {
    s_chCreateContext = context;
}

const UiChCreateContext* UiChCreateGetContext() {
    return s_chCreateContext;
}

void UiChCreateSetCallsForTest(const UiChCreateCalls* calls) {
    s_chCreateCalls = calls;
}

// Maps each option bit to its flag bit by name, so the flags sent do not depend on how the option
// constants are numbered. Other option bits are dropped.
uint32_t UiChCreateFlags(uint32_t options) {
    uint32_t flags = 0;
    if (options & UI_CH_CREATE_OPTION_1) flags |= 1;
    if (options & UI_CH_CREATE_OPTION_2) flags |= 2;
    if (options & UI_CH_CREATE_OPTION_4) flags |= 4;
    return flags;
}

// ---- The saved slot order ----

bool UiChCreateNewOrder(const wchar* order, const GcCharacterEntry* entries, unsigned entryCount,
                        const wchar* newName, int32_t slot, wchar out[UI_CH_CREATE_ORDER_CHARS]) {
    // Cleared before any return, so a false result leaves an empty string. The packing at the end
    // also needs it: it ORs bytes in, and the zeros behind them end the string.
    MemZero(out, UI_CH_CREATE_ORDER_CHARS * sizeof(wchar));
    // A negative slot is also what UiChCreateSubmit passes when the slot chooser gave no answer.
    // Slot 254 is stored as 255; slot 255 would become 256, which is 0 in a byte.
    if (slot < 0 || slot > UI_CH_CREATE_MAX_SLOT) {
        LogMsg(LOG_ERROR, "UiChCreateNewOrder: slot %d cannot be saved; the saved order is left as it was",
               slot);
        return false;
    }
    UiChSelectList* list = (UiChSelectList*)MEM_ALLOC(sizeof(UiChSelectList));
    UiChSelectListClear(list);
    for (unsigned i = 0; i < entryCount; ++i) UiChSelectListAppend(list, entries[i]);
    // With a character dropped the new order would lack its slot, so the function gives up and the
    // saved order stays. The list is freed on this path too.
    if (list->dropped) {
        LogMsg(LOG_ERROR, "UiChCreateNewOrder: more than %u characters; the saved order is left as it was",
               UI_CH_SELECT_MAX_SLOTS);
        MemFree(list);
        return false;
    }
    // The slots the select screen shows the characters in: the saved order's, the rest the free ones from
    // the lowest up; then back in name order for the bytes.
    UiChSelectListSortByName(list);
    // Taken before the padding, so it counts characters only. The loops below stop at it and rely
    // on the sort putting the characters ahead of the empty slots.
    const unsigned count = list->charCount;
    UiChSelectListPad(list, UI_CH_SELECT_MAX_SLOTS);
    wchar rewrite[UI_CH_SELECT_ORDER_CHARS];
    UiChSelectListApplyOrder(list, order, rewrite);
    UiChSelectListSortByName(list);
    // The new name goes before the first one that compares greater, and after an equal one.
    // Without a greater name, or with a null newName, it goes at the end.
    unsigned at = count;
    for (unsigned i = 0; i < count; ++i) {
        if (newName && UiChSelectListCompareNames(list->items[i].entry.name, newName) > 0) {
            at = i;
            break;
        }
    }
    // One byte per character in name order. With Ada in slot 0, Cy in slot 2 and a new Bo for slot
    // 1, at is 1 and the bytes are 1, 2, 3. Packed two to a character, the even index in the low
    // half, they become 0x0201 and 0x0003.
    uint8_t bytes[UI_CH_CREATE_ORDER_BYTES] = {};
    for (unsigned i = 0, b = 0; i < count; ++i) {
        if (i == at) bytes[b++] = (uint8_t)(slot + 1);
        bytes[b++] = (uint8_t)(list->items[i].slot + 1);
    }
    // The loop stops before index count, so a new name that sorts last is added here.
    if (at == count) bytes[count] = (uint8_t)(slot + 1);
    MemFree(list);
    // Why count + 1 <= 255: the list holds at most 254 characters, so the last byte stays the terminator.
    for (unsigned i = 0; i <= count; ++i)
        out[i / 2] = (wchar)(out[i / 2] | (i % 2 ? bytes[i] << 8 : bytes[i]));
    return true;
}

bool UiChCreateSubmit(uint32_t creationWindow, const UiChCreateContext& context, const wchar* name) {
    UiChCreateClick();
    const uint32_t appearance = context.Appearance();
    const uint32_t flags = UiChCreateFlags(context.Options());
    // The children are disabled before anything is sent, so a second click cannot submit again.
    // Codes without a child are skipped.
    for (uint32_t code = 0; code < UI_CH_CREATE_DISABLED_CHILDREN; ++code)
        if (const uint32_t child = FrameGetChild(creationWindow, code)) FrameEnable(child, 0);
    TArray<GcCharacterEntry> entries;
    GcCharacterEntry entry;
    // Indices are asked for from 0 until the first one that has no character.
    for (unsigned index = 0; GcGetCharacterByIndex(index, &entry); ++index) entries.Add(entry);
    // Stays -1 if the chooser does not answer. UiChCreateNewOrder then refuses, the saved
    // preference is left alone, and the character is still sent for creation.
    int32_t slot = -1;
    FrameSendMsg(context.SlotChooser(), UI_CH_CREATE_MSG_GET_SLOT, 0, &slot);
    wchar order[UI_CH_CREATE_ORDER_CHARS];
    if (UiChCreateNewOrder(PrGetString(PREF_STRING_SLOT_ORDER), entries.Ptr(), entries.Count(), name, slot,
                           order))
        PrSetString(PREF_STRING_SLOT_ORDER, order);
    // The appearance fills the first four of the eight bytes and the rest stay zero.
    uint8_t value[8] = {};
    MemCopy(value, &appearance, sizeof(appearance));
    return UiChCreateSend(name ? name : u"", value, flags);
}

// ---- The Create button and the title ----

int32_t UiChCreateButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CLASS_CREATE) {
        FrameClassCreate& create = *(FrameClassCreate*)msg;
        uint32_t style = *create.style | UI_CH_CREATE_BUTTON_STYLE;
        // Without a context, or with one that is not ready, the button starts disabled. This is
        // decided once, at creation; nothing here enables it later.
        if (!s_chCreateContext || !s_chCreateContext->IsReady()) style |= UI_CH_CREATE_BUTTON_DISABLED;
        *create.style = style | UI_CH_CREATE_BUTTON_STYLE_LATE;
        // The base procedure is only being chosen at this point, so the message is answered here
        // and not passed on.
        create.baseProc = UiCtlBtnProc;
        return 0;
    }
    // The base procedure runs first, so the button control has handled its own CREATE before the
    // text is set on it. The title procedure below keeps the same order.
    const int32_t answer = FrameCallBaseProc(hdr, msg, result);
    if (hdr->msgId == FRAME_MSG_CREATE) CtlBtnSetText(hdr->frameId, TextGet(UI_CH_CREATE_BUTTON_TEXT));
    return answer;
}

int32_t UiChCreateTitleProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CLASS_CREATE) {
        FrameClassCreate& create = *(FrameClassCreate*)msg;
        *create.style |= UI_CH_CREATE_TITLE_STYLE;
        // The title text control: white text of style 8 over its 512 x 32 art.
        create.baseProc = UiCtlTextSkinProc;
        return 0;
    }
    const int32_t answer = FrameCallBaseProc(hdr, msg, result);
    if (hdr->msgId == FRAME_MSG_CREATE) CtlTextSetText(hdr->frameId, TextGet(UI_CH_CREATE_TITLE_TEXT));
    return answer;
}

// ---- The camera-help panel ----

int32_t UiChCreateCameraHelpProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The panel's contents are built on CREATE alone, after the base procedure has handled it. The
    // text becomes child 0 and the image child 1.
    const int32_t answer = FrameCallBaseProc(hdr, msg, result);
    if (hdr->msgId != FRAME_MSG_CREATE) return answer;
    const uint32_t frame = hdr->frameId;
    const uint32_t text = FrameCreate(frame, UI_CH_CREATE_HELP_TEXT_STYLE, 0, CtlTextProc,
                                      (uintptr_t)TextGet(UI_CH_CREATE_HELP_TEXT), u"TxtHelp");
    CtlTextSetColor(text, UI_CH_CREATE_HELP_TEXT_COLOUR);
    FrameSendMsg(text, CTLTEXT_MSG_SET_TEXT_FLAGS, UI_CH_CREATE_HELP_TEXT_FLAGS, nullptr);
    const uint32_t image = FrameCreate(frame, 0, 1, CtlImgProc, 0, u"ImgHelp");
    // If the texture cannot be loaded, the image child stays without a picture and the rest of the
    // panel is still set up.
    if (HGrTexture texture =
            GrTextureCreateFromFile(UiArtPath(UI_CH_CREATE_HELP_ART).text, UI_CH_CREATE_HELP_TEXTURE_FLAGS)) {
        const uint32_t operation = UI_CH_CREATE_HELP_OPERATION, layerValue = UI_CH_CREATE_HELP_LAYER_VALUE;
        HGrMaterial material = GrMaterialCreate(1, &texture, &operation, &layerValue, nullptr, nullptr,
                                                UI_CH_CREATE_HELP_MATERIAL_FLAGS, 0);
        // The texture handle is closed as soon as the material has been made, whether or not that
        // worked, since it is not needed here again. The material must hold its own reference to
        // go on drawing it.
        HandleClose(texture);
        CtlImgSetImage(image, material, UI_CH_CREATE_HELP_IMAGE_SIZE, {1, 1}, {0, 0});
        if (material) HandleClose(material); // the image keeps its own
    }
    FrameAddClass(frame, UiCtlPanelProc, UI_CH_CREATE_HELP_PANEL_FLAGS);
    // Applied last, when both children and the panel class are in place.
    FrameApplyForm(frame, UI_CH_CREATE_HELP_FORM);
    return answer;
}
