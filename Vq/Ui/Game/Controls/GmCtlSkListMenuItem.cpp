// GmCtlSkListMenuItem.cpp: the look of the skill list's option menu buttons and their entries' icons: the
// three image lists shared by every such button and the draw-layer requests of the toggle icon above them.
#include "Vq/Ui/Game/Controls/GmCtlSkListSort.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Vq/Ui/Controls/UiCtlDropMenu.h"
#include "Vq/Ui/UiArt.h"

namespace {

constexpr float SKL_MENU_ITEM_SIDE = 23;
constexpr unsigned SKL_MENU_BACKGROUNDS = 3, SKL_MENU_ICON_IMAGES = 36;

HFrameImageList sm_backgroundImageList, sm_iconImageList, sm_highlightImageList;

void SkListMenuItemRegister() {
    if (sm_backgroundImageList) ASSERT_TEXT("!sm_backgroundImageList");
    if (sm_iconImageList) ASSERT_TEXT("!sm_iconImageList");
    if (sm_highlightImageList) ASSERT_TEXT("!sm_highlightImageList");
    sm_backgroundImageList = FrameImageListCreate(19, 7, 18, {24, 24}, {64, 64},
                                                  UiArtPath(GM_CTL_SKILL_LIST_MENU_ART_BACKGROUND).text,
                                                  SKL_MENU_BACKGROUNDS);
    sm_iconImageList = FrameImageListCreate(19, 7, 18, {24, 24}, {256, 128},
                                            UiArtPath(GM_CTL_SKILL_LIST_MENU_ART_ICONS).text, SKL_MENU_ICON_IMAGES);
    sm_highlightImageList = FrameImageListCreate(21, 14, 0x100000, {32, 32}, {32, 32},
                                                 UiArtPath(GM_CTL_SKILL_LIST_MENU_ART_HIGHLIGHT).text, 1);
}

void SkListMenuItemUnregister() {
    if (!sm_backgroundImageList) ASSERT_TEXT("sm_backgroundImageList");
    if (!sm_iconImageList) ASSERT_TEXT("sm_iconImageList");
    if (!sm_highlightImageList) ASSERT_TEXT("sm_highlightImageList");
    HandleClose(sm_backgroundImageList);
    HandleClose(sm_iconImageList);
    HandleClose(sm_highlightImageList);
    sm_backgroundImageList = sm_iconImageList = sm_highlightImageList = nullptr;
}

void SkListMenuItemDraw(uint32_t frameId, const FrameMsgDrawLayer& draw) {
    const bool enabled = FrameIsEnabled(frameId) != 0;
    HFrameImageList list = nullptr;
    unsigned index = 0;
    switch (draw.kind) {
    case 1:
    case 2:
        list = sm_backgroundImageList;
        index = !enabled ? 0 : draw.kind == 1 ? 2 : 1;
        break;
    case 3: list = sm_highlightImageList; break;
    case 4:
    case 5:
        if (draw.value >= GM_CTL_SKILL_LIST_MENU_ICONS || (!enabled && draw.value > 4))
            ASSERT_TEXT("No valid case for switch variable 'skillMenuIconIndex'");
        list = sm_iconImageList;
        index = GmCtlSkListMenuIconImage(draw.value, draw.kind, enabled);
        break;
    default: return;
    }
    FrameContentAddImage(frameId, draw.rect, list, index, draw.layer, draw.outModel);
}

int32_t SkListMenuItemDrawProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER: SkListMenuItemRegister(); return 0;
    case FRAME_MSG_CLASS_UNREGISTER: SkListMenuItemUnregister(); return 0;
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
            create->baseProc = SkListMenuItemDrawProc;
            create->baseFlags = 0;
        }
        return answer;
    }
    return UiCtlToggleIconProc(hdr, msg, result);
}
