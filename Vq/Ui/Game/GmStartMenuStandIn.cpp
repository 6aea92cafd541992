// GmStartMenuStandIn.cpp: least forms of the start-menu icon control, the menu divider and the mobile menu,
// which the start menu needs before their own windows are built.
#include "Vq/Ui/Game/GmStartMenuBase.h"
#include "Vq/Ui/Game/GmStartMenuCmd.h"
#include "Vq/Ui/Game/GmStartMenuParts.h"

#include "Engine/Gr/Gr.h"

namespace {
constexpr float SM_STAND_IN_ICON_SIZE = 24;
constexpr float SM_STAND_IN_DIVIDER_HEIGHT = 8;
constexpr unsigned SM_STAND_IN_MSG_DRAG_MODEL = 96;
// Until the mobile controls land: the effect icons' and the action cluster's usual sizes.
constexpr float SM_STAND_IN_EFFECT_ICON = 32;
constexpr uint32_t SM_STAND_IN_CLUSTER_COLUMNS = 3, SM_STAND_IN_CLUSTER_ROWS = 2;
} // namespace

int32_t GmStartMenuIconProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_MEASURE:
        *((const FrameMsgMeasure*)msg)->result = {SM_STAND_IN_ICON_SIZE, SM_STAND_IN_ICON_SIZE};
        return 0;
    case SM_STAND_IN_MSG_DRAG_MODEL:
        // No icon art yet: no model to drag.
        if (result) *(HGrModel*)result = {};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlDividerProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        FrameMsgMeasure* measure = (FrameMsgMeasure*)msg;
        measure->result->y = SM_STAND_IN_DIVIDER_HEIGHT;
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t GmMobileMenuProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The page it was opened on, for the pages to come.
    if (hdr->msgId == FRAME_MSG_CREATE) FrameSetUserData(hdr->frameId, (uint32_t)*(const uintptr_t*)msg);
    return FrameCallBaseProc(hdr, msg, result);
}

float GmEffectIconSize() {
    return SM_STAND_IN_EFFECT_ICON;
}

void GmMobileClusterGrid(uint32_t, uint32_t* columns, uint32_t* rows) {
    *columns = SM_STAND_IN_CLUSTER_COLUMNS;
    *rows = SM_STAND_IN_CLUSTER_ROWS;
}
