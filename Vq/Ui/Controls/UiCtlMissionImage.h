// UiCtlMissionImage.h: the picture of a mission or map (its 256 x 256 map picture) with an optional panel
// frame and caption, and the material such a picture is shown with. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Message of the control: msg the mission id; MISSIONS (880) or more shows nothing.
constexpr unsigned UI_CTL_MISSION_IMAGE_MSG_SET_MISSION = 85;

// Styles of the control's frame.
enum : uint32_t {
    UI_CTL_MISSION_IMAGE_STYLE_NO_PANEL = 0x1000,
    UI_CTL_MISSION_IMAGE_STYLE_NO_CAPTION = 0x2000,
};
// Child codes: the picture (a CtlImg) and the caption (a CtlText).
enum : uint32_t {
    UI_CTL_MISSION_IMAGE_CHILD_IMAGE = 0,
    UI_CTL_MISSION_IMAGE_CHILD_CAPTION = 1,
};
// The file id of the picture of mission 0.
constexpr uint32_t UI_CTL_MISSION_IMAGE_FILE_MISSION_0 = 164483;

// The frame procedure; the create parameter is a mission id (MISSIONS: none yet). The control measures a
// square as large as the offered size allows and ignores the mouse.
int32_t UiCtlMissionImageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The material a picture file is shown with (one new reference): the file is asked of the downloader, so
// that it shows once it arrived. A file id of 0, or one beyond the archive's ids, gives a flat magenta
// material instead.
HGrMaterial UiMaterialFromFileId(uint32_t fileId);
