// UiCtlMissionImage.cpp: the mission picture control: its picture, panel and caption children, its square
// measure, and the material of a picture file.
#include "Vq/Ui/Controls/UiCtlMissionImage.h"

#include "Vq/Const/ConstMission.h"
#include "Vq/Download/Download.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/UiCtlHandler.h"

#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/FileIdCheck.h"
#include "Base/Rtl/Log.h"

#include <algorithm>

namespace {

// Turns a mission number into a file id, the file id into a material, and hands that to an image
// child. OnCreate builds the children and then uses SetMission, the same path a later set-mission
// message takes. The control stores no mission itself; the image child is found again by its child
// code whenever the picture changes. Each material made for a picture is closed here once it has
// been handed over.
constexpr uint32_t UI_MISSION_IMAGE_PLACEHOLDER = 0xFFFF00FF; // magenta
constexpr uint32_t UI_MISSION_IMAGE_MATERIAL_FLAGS = 0x20003e0;
constexpr uint32_t UI_MISSION_IMAGE_OPERATION = 7;
constexpr uint32_t UI_MISSION_IMAGE_LAYER_FLAGS = 402;
constexpr uint32_t UI_MISSION_IMAGE_IMAGE_STYLE = FRAME_STYLE_FILL_PARENT;
constexpr uint32_t UI_MISSION_IMAGE_CAPTION_STYLE = 0xA4080;
constexpr unsigned UI_MISSION_IMAGE_CAPTION_TEXT = 691;
constexpr int32_t UI_MISSION_IMAGE_CAPTION_TEXT_STYLE = 8;
constexpr uint32_t UI_MISSION_IMAGE_CAPTION_COLOR = 0xFFE6E6E6;
constexpr uint32_t UI_MISSION_IMAGE_PANEL_FLAGS = 1;
constexpr float UI_MISSION_IMAGE_SIDE = 256;

} // namespace

class UiCtlMissionImage : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override;
    void OnMeasure(uintptr_t record) override;
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);

private:
    void SetMission(uint32_t mission);
};

void UiCtlMissionImage::OnCreate(uintptr_t record) {
    const uint32_t mission = (uint32_t) * (const uintptr_t*)record;
    const uint32_t image = FrameCreate(frameId, UI_MISSION_IMAGE_IMAGE_STYLE,
                                       UI_CTL_MISSION_IMAGE_CHILD_IMAGE, CtlImgProc, 0, nullptr);
    FrameSetDepthLayer(image, 1);
    // The panel is a second class on the image's own frame, not another child, whereas the caption
    // below is a separate frame.
    if (!FrameTestStyles(frameId, UI_CTL_MISSION_IMAGE_STYLE_NO_PANEL))
        FrameAddClass(image, UiCtlPanelProc, UI_MISSION_IMAGE_PANEL_FLAGS);
    if (!FrameTestStyles(frameId, UI_CTL_MISSION_IMAGE_STYLE_NO_CAPTION)) {
        const uint32_t caption =
            FrameCreate(frameId, UI_MISSION_IMAGE_CAPTION_STYLE, UI_CTL_MISSION_IMAGE_CHILD_CAPTION,
                        CtlTextProc, (uintptr_t)TextGet(UI_MISSION_IMAGE_CAPTION_TEXT), nullptr);
        FrameSetTextStyle(caption, UI_MISSION_IMAGE_CAPTION_TEXT_STYLE);
        CtlTextSetColor(caption, UI_MISSION_IMAGE_CAPTION_COLOR);
    }
    // Has to follow the creation of the image child, which SetMission looks up. MISSIONS means no
    // picture, and the new image has none yet, so nothing is sent.
    if (mission != MISSIONS) SetMission(mission);
    // No bits set under a full mask: the picture ignores the mouse.
    FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
}

void UiCtlMissionImage::OnMeasure(uintptr_t record) {
    const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record;
    // The shorter side decides: an offer of 300 by 200 measures 200 by 200.
    const float side = std::min(measure->width, measure->height);
    *measure->result = {side, side};
}

bool UiCtlMissionImage::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
    if (hdr->msgId != UI_CTL_MISSION_IMAGE_MSG_SET_MISSION) return false;
    SetMission((uint32_t)msg);
    *answer = 0;
    return true;
}

void UiCtlMissionImage::SetMission(uint32_t mission) {
    const uint32_t image = FrameGetChild(frameId, UI_CTL_MISSION_IMAGE_CHILD_IMAGE);
    // The material starts null, so sending the description unchanged is what clears the picture in
    // the branch below.
    CtlImgDesc desc = {nullptr, {1, 1}, {0, 0}, {UI_MISSION_IMAGE_SIDE, UI_MISSION_IMAGE_SIDE}};
    // Why: 880 is the "none" of a mission field, and anything above names no record: the picture is
    // cleared rather than the mission table asked out of range.
    if (mission >= MISSIONS) {
        // Only numbers above MISSIONS are logged: 880 is an ordinary empty field and clears
        // quietly, while 881 clears and leaves an error line.
        if (mission > MISSIONS)
            LogMsg(LOG_ERROR, "UiCtlMissionImage::SetMission: mission %u out of range; no picture", mission);
        FrameSendMsg(image, CTL_IMG_MSG_SET_IMAGE, (uintptr_t)&desc, nullptr);
        return;
    }
    // Mission 0 takes a fixed file instead of the one in its table record.
    const uint32_t fileId =
        mission ? ConstMissionGetClientData(mission).mapFileId : UI_CTL_MISSION_IMAGE_FILE_MISSION_0;
    desc.material = UiMaterialFromFileId(fileId);
    FrameSendMsg(image, CTL_IMG_MSG_SET_IMAGE, (uintptr_t)&desc, nullptr);
    // This function owns the handle it was given and closes it only after the message using it has
    // returned.
    HandleClose(desc.material);
}

int32_t UiCtlMissionImageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<UiCtlMissionImage>::Proc(hdr, msg, result);
}

// The caller owns the returned material and must close it, whether it is the placeholder or made
// from the file.
HGrMaterial UiMaterialFromFileId(uint32_t fileId) {
    // Why: a file id past the archive's ids has no path; its picture is the placeholder, not a crash.
    if (!fileId || !FileIdCheck("UiMaterialFromFileId", fileId))
        return GrMaterialCreateColorEx(&UI_MISSION_IMAGE_PLACEHOLDER, UI_MISSION_IMAGE_MATERIAL_FLAGS, 0);
    // The download is requested before the texture is created from the path, so the request is
    // already queued when the file is needed.
    DownloadQueueFiles(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY);
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 0);
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &UI_MISSION_IMAGE_OPERATION, &UI_MISSION_IMAGE_LAYER_FLAGS, nullptr,
                         nullptr, UI_MISSION_IMAGE_MATERIAL_FLAGS, 0);
    // The texture handle is needed only to build the material; closing it here leaves the caller
    // one handle to look after.
    HandleClose(texture);
    return material;
}
