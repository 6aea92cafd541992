// GmCtlSkListMenuItem.cpp: the look of the skill list's option menu buttons and their entries' icons: the
// three image lists shared by every such button and the draw-layer requests of the toggle icon above them.
#include "Vq/Ui/Game/Controls/GmCtlSkListSort.h"

#include "Base/Rtl/Assert.h"
#include "Vq/Ui/Controls/UiCtlDropMenu.h"
#include "Vq/Ui/Controls/UiCtlMenuArt.h"
#include "Vq/Ui/UiArt.h"

namespace {

// Draws the art under the option menus' toggle icons by putting its own class beneath the toggle
// icon class. Registering that class builds the one shared set of image lists in s_art and
// unregistering releases it, so drawing is only valid in between. Each draw-layer request picks a
// list and an image from its kind, its value and whether the frame is enabled, while the measure
// request answers a fixed square.
constexpr float SKL_MENU_ITEM_SIDE = 23;
constexpr unsigned SKL_MENU_BACKGROUNDS = 3, SKL_MENU_ICON_IMAGES = 36;

UiCtlMenuArt s_art;

void SkListMenuItemRegister() {
    UiCtlMenuArtCreate(
        &s_art, {19, 7, {24, 24}, {64, 64}, GM_CTL_SKILL_LIST_MENU_ART_BACKGROUND, SKL_MENU_BACKGROUNDS},
        {19, 7, {24, 24}, {256, 128}, GM_CTL_SKILL_LIST_MENU_ART_ICONS, SKL_MENU_ICON_IMAGES},
        GM_CTL_SKILL_LIST_MENU_ART_HIGHLIGHT);
}

void SkListMenuItemDraw(uint32_t frameId, const FrameMsgDrawLayer& draw) {
    const bool enabled = FrameIsEnabled(frameId) != 0;
    HFrameImageList list = nullptr;
    unsigned index = 0;
    switch (draw.kind) {
    case 1:
    case 2:
        list = s_art.background;
        // A disabled frame uses image 0 for both kinds; an enabled one uses image 2 for kind 1 and
        // image 1 for kind 2.
        index = !enabled ? 0 : draw.kind == 1 ? 2 : 1;
        break;
    case 3:
        list = s_art.highlight;
        break;
    case 4:
    case 5:
        // Only icon codes 0 to 4 have a disabled image in GmCtlSkListMenuIconImage, so a disabled
        // frame with a higher code is refused here.
        if (draw.value >= GM_CTL_SKILL_LIST_MENU_ICONS || (!enabled && draw.value > 4))
            ASSERT_TEXT("No valid case for switch variable 'skillMenuIconIndex'");
        list = s_art.icons;
        index = GmCtlSkListMenuIconImage(draw.value, draw.kind, enabled);
        break;
    default: return;
    }
    FrameContentAddImage(frameId, draw.rect, list, index, draw.layer, draw.outModel);
}

int32_t SkListMenuItemDrawProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER: SkListMenuItemRegister(); return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiCtlMenuArtRelease(&s_art);
        return 0;
    case FRAME_MSG_ENABLE: FrameContentInvalidate(hdr->frameId); break;
    case FRAME_MSG_DRAW_LAYER:
        if (msg) SkListMenuItemDraw(hdr->frameId, *(const FrameMsgDrawLayer*)msg);
        return 0;
    case FRAME_MSG_MEASURE:
        if (msg && ((const FrameMsgMeasure*)msg)->result)
            *((const FrameMsgMeasure*)msg)->result = {SKL_MENU_ITEM_SIDE, SKL_MENU_ITEM_SIDE};
        return 0;
    default: break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

} // namespace

int32_t GmCtlSkListMenuItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CLASS_CREATE) {
        const int32_t answer = UiCtlToggleIconProc(hdr, msg, result);
        // Why: the toggle icon asks the class below it to draw; the option menus' art is that class.
        if (FrameClassCreate* create = (FrameClassCreate*)msg) {
            // Set after the toggle icon has handled the message, so this base stands whatever that
            // call left in the create data.
            create->baseProc = SkListMenuItemDrawProc;
            create->baseFlags = 0;
        }
        return answer;
    }
    return UiCtlToggleIconProc(hdr, msg, result);
}
