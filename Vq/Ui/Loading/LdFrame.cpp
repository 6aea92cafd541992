// LdFrame.cpp: the loading screen: its children and their layout, the background (the region's picture or
// a still of the current view), the progress texts driven by the download tracker, and the frame-rate cap
// and download tracking it holds while it lives.
#include "Vq/Ui/Loading/LdFrame.h"
#include "Vq/Ui/Loading/LdFrameLocal.h"

#include "Vq/AgentView/AgentView.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Ui/Controls/UiCtlProgress.h"
#include "Vq/Ui/UiArt.h"

#include "Base/Os/Win32/Exe/NetAddr.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Map/Map.h"
#include "Engine/Text/Text.h"

#include <cstring>

namespace {

const uint32_t s_ldRegionPictures[LD_REGION_PICTURES] = {
    134761, 134767, 134771, 134773, 134769, 134763, 134775, 134765, 164522,
    164516, 164520, 164518, 205497, 205495, 205491, 205493, 205499, 283969,
    283975, 283971, 283973, 293929, 337363, 337357, 337361, 337359, 369352,
};

// Device metrics and the capability bit of a back-buffer capture.
constexpr unsigned LD_METRIC_FRAME_RATE_CAP = 3, LD_METRIC_WIDTH = 10, LD_METRIC_HEIGHT = 11,
                   LD_METRIC_CAPS = 19;
constexpr uint32_t LD_CAPS_CAPTURE = 0x100000;
constexpr unsigned LD_FORMAT_ARGB8888 = 0;

// Creation styles of the children.
constexpr uint32_t LD_STYLE_TOP_BAND = 0x100, LD_STYLE_SERVER_ADDRESS = 0, LD_STYLE_PROGRESS = 0x2100,
                   LD_STYLE_MISSION = 0x24000, LD_STYLE_STATE_TEXT = 0x80100, LD_STYLE_FILES_TEXT = 0x8100,
                   LD_STYLE_BACKGROUND = 0x2080, LD_STYLE_ART = 0x80;
constexpr uint32_t LD_SERVER_ADDRESS_COLOR = 0xFF7F7F7F, LD_MISSION_COLOR = 0xFFFFFFFF;
constexpr int32_t LD_SERVER_ADDRESS_TEXT_STYLE = 2, LD_MISSION_TEXT_STYLE = 8;
constexpr uint32_t LD_TEXT_CONTROL_OPTION = 8; // text-control message 90 of children 4 and 5
constexpr unsigned LD_PROGRESS_SKIN = 1;
constexpr unsigned LD_ADDRESS_CHARS = 32;

// Materials: the band's layer and the background's one stage.
constexpr uint32_t LD_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t LD_BAND_TEXTURE_FLAGS = 0x30, LD_BAND_OPERATION = 7, LD_BAND_LAYER_FLAGS = 0x112;
constexpr uint32_t LD_PICTURE_TEXTURE_FLAGS = 0x10, LD_STILL_TEXTURE_FLAGS = 0x30;
constexpr uint32_t LD_BACKGROUND_BUFFER_OP = 7, LD_BACKGROUND_ARG_FLAGS = 9,
                   LD_BACKGROUND_TEX_FLAGS = 0x20612;

// The still's camera.
constexpr float LD_CAPTURE_FOV = 1.308997f, LD_CAPTURE_DEPTH = 48000.0f;
constexpr MathVec3 LD_CAPTURE_UP = {0, 0, -1};

// Depth layers of the background and the art frame. Why apart: the render cache draws siblings of one depth
// layer in one run per content layer, ordered by the graphics core rather than by creation, so the backdrop
// would cover the top band (always, below 984 units of height) and the picture could cover the backdrop.
constexpr int32_t LD_DEPTH_BACKGROUND = -2, LD_DEPTH_ART = -1;

constexpr float LD_FADE_SECONDS = 1.5f;
// The layout, as fractions of the screen's height counted from its top.
constexpr float LD_BAR_WIDTH = 0.8f, LD_BAR_TOP = 0.020833334f, LD_BAND_HEIGHT = 0.13020833f, LD_TEXT_GAP = 4;

// One loading screen at a time.
int32_t s_count = 0;
uint32_t s_frame = 0;
uint32_t s_mission = MISSIONS;
uint32_t s_ldFlags = 0;
uint32_t s_savedFrameRateCap = 0;
uint32_t s_lastSignature = 0;
uint32_t s_lastUpdateMs = 0;

const LdFrameSeams LD_REAL_SEAMS = {
    DownloadCancelTracked, DownloadRequeueManifest, DownloadTrackBegin,
    DownloadTrackEnd,      DownloadGetTrackState,   MissionCliGetServerAddress,
};
const LdFrameSeams* s_seams = &LD_REAL_SEAMS;

// The mission's table row, or null (logged) for an id past the table: the id comes from the server.
const ConstMissionClientData* LdMissionData(const char* caller) {
    if (s_mission < MISSIONS) return &ConstMissionGetClientData(s_mission);
    LogMsg(LOG_ERROR, "%s: mission %u is not in the mission table; the default picture and no name are shown",
           caller, s_mission);
    return nullptr;
}

// A picture by its archive name.
HGrTexture LdTextureOfFile(uint32_t fileId, uint32_t flags) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return GrTextureCreateFromFile(path, flags);
}

void LdSetImage(uint32_t child, HGrTexture texture, const CtlImgDesc& layout, bool background) {
    CtlImgDesc desc = layout;
    if (background) {
        const uint32_t colorOp = 0, alphaOp = 0, stageCount = 1;
        desc.material = GrMaterialCreateMultiPass(
            1, &LD_BACKGROUND_BUFFER_OP, &stageCount, 1, &LD_BACKGROUND_ARG_FLAGS, &texture, &colorOp,
            &alphaOp, &LD_BACKGROUND_TEX_FLAGS, nullptr, nullptr, LD_MATERIAL_FLAGS, 0);
    } else {
        desc.material = GrMaterialCreate(1, &texture, &LD_BAND_OPERATION, &LD_BAND_LAYER_FLAGS, nullptr,
                                         nullptr, LD_MATERIAL_FLAGS, 0);
    }
    HandleClose(texture);
    if (background && !GrDeviceValidateMaterial(nullptr, desc.material))
        ASSERT_TEXT("GrDeviceValidateMaterial(NULL, img.material)");
    FrameSendMsg(child, CTL_IMG_MSG_SET_IMAGE, (uintptr_t)&desc, nullptr);
    HandleClose(desc.material);
}

// A still of the map from the camera the game view last used, scaled into a texture; null when the device
// cannot read its back buffer back.
HGrTexture LdCaptureView(CtlImgDesc* desc) {
    if (!MapIsCreated()) ASSERT_TEXT("MapIsCreated()");
    const uint32_t width = GrDeviceGetMetric(nullptr, LD_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetMetric(nullptr, LD_METRIC_HEIGHT);
    if (!(GrDeviceGetMetric(nullptr, LD_METRIC_CAPS) & LD_CAPS_CAPTURE) || !width || !height) return nullptr;

    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, LD_CAPTURE_FOV, LD_CAPTURE_DEPTH,
                           (float)width / (float)height, GR_PERSPECTIVE_DIAGONAL);
    MathVec3 eye, target;
    MapGetViewCamera(&eye, &target);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &LD_CAPTURE_UP);
    AvSelectionDisable();
    MapRenderView(eye, target, LD_CAPTURE_UP, nullptr);
    GrDeviceFlush(nullptr);

    const GrImageDims screen = {width, height};
    void** capture = GrImageAlloc(LD_FORMAT_ARGB8888, {width, height}, 1, nullptr);
    GrDeviceCapture(nullptr, LD_FORMAT_ARGB8888, &screen, capture[0]);
    const GrImageDims dims = LdFrameGetCaptureDims(width, height);
    void** scaled = GrImageAlloc(LD_FORMAT_ARGB8888, {dims.width, dims.height}, 1, nullptr);
    GrImageScale(scaled[0], nullptr, LD_FORMAT_ARGB8888, {dims.width, dims.height}, capture[0], nullptr,
                 LD_FORMAT_ARGB8888, {width, height}, 1.0f);
    const HGrTexture texture =
        GrTextureCreate(scaled[0], LD_FORMAT_ARGB8888, &dims, 1, LD_STILL_TEXTURE_FLAGS);
    GrImageFree(capture);
    GrImageFree(scaled);
    AvSelectionEnable();
    *desc = {nullptr, {1, 1}, {0, 0}, {(float)width, (float)height}};
    return texture;
}

void LdFrameCreateBackground(uint32_t frameId, uint32_t sameMap) {
    // Why: the child is absent the first time; FrameDestroy asserts on an id of 0.
    if (const uint32_t old = FrameGetChild(frameId, LD_CHILD_BACKGROUND)) FrameDestroy(old);
    const uint32_t child =
        FrameCreate(frameId, LD_STYLE_BACKGROUND, LD_CHILD_BACKGROUND, CtlImgProc, 0, nullptr);
    FrameSetDepthLayer(child, LD_DEPTH_BACKGROUND);
    FrameSetCacheExclude(child, 0);

    CtlImgDesc desc = {};
    HGrTexture texture = nullptr;
    if (s_mission != LD_NO_CAPTURE_MISSION && sameMap) texture = LdCaptureView(&desc);
    if (!texture) {
        const ConstMissionClientData* data = LdMissionData("LdFrameCreateBackground");
        texture = LdTextureOfFile(LdFrameGetRegionPicture(data ? data->region : 0), LD_PICTURE_TEXTURE_FLAGS);
        // A half-texel inset of the 1024 x 512 texture that holds the 1024 x 768 picture.
        desc = {nullptr, {1 - 1.0f / 1024, 1 - 1.0f / 512}, {0.5f / 1024, 0.5f / 512}, {1024, 768}};
    }
    LdSetImage(child, texture, desc, true);
}

uint32_t LdCreateText(uint32_t frameId, uint32_t style, uint32_t code, const wchar* name) {
    return FrameCreate(frameId, style, code, CtlTextProc, 0, name);
}

void LdFrameCreateContent(uint32_t frameId) {
    const uint32_t mission = LdCreateText(frameId, LD_STYLE_MISSION, LD_CHILD_MISSION, u"Mission");
    const ConstMissionClientData* data = LdMissionData("LdFrameCreateContent");
    CtlTextSetText(mission, TextGet(data ? data->nameText : LD_TEXT_EMPTY));
    FrameSetTextStyle(mission, LD_MISSION_TEXT_STYLE);
    CtlTextSetColor(mission, LD_MISSION_COLOR);
    FrameSetDepthLayer(mission, 1);

    const uint32_t bar =
        FrameCreate(frameId, LD_STYLE_PROGRESS, LD_CHILD_PROGRESS, UiCtlProgressActionProc, 0, nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, LD_PROGRESS_SKIN, nullptr);
    FrameSetDepthLayer(bar, 1);

    const uint32_t state = LdCreateText(frameId, LD_STYLE_STATE_TEXT, LD_CHILD_STATE_TEXT, nullptr);
    const uint32_t files = LdCreateText(frameId, LD_STYLE_FILES_TEXT, LD_CHILD_FILES_TEXT, nullptr);
    for (const uint32_t text : {state, files}) {
        FrameSetDepthLayer(text, 1);
        CtlTextSetTextFlags(text, LD_TEXT_CONTROL_OPTION);
        CtlTextSetText(text, TextGet(LD_TEXT_IDLE));
    }

    const uint32_t art = FrameCreate(frameId, LD_STYLE_ART, LD_CHILD_ART, LdFrameArtProc, 0, nullptr);
    FrameSetDepthLayer(art, LD_DEPTH_ART);

    const uint32_t band = FrameCreate(frameId, LD_STYLE_TOP_BAND, LD_CHILD_TOP_BAND, CtlImgProc, 0, nullptr);
    LdSetImage(band, LdTextureOfFile(LD_TOP_BAND_PICTURE, LD_BAND_TEXTURE_FLAGS),
               {nullptr, {1, 1}, {0, 0}, {8, 32}}, false);

    FrameApplyForm(frameId, u"Loading");
}

void LdFrameOnCreate(uint32_t frameId, const LdFrameCreateParam* param) {
    if (s_count++) ASSERT_TEXT("!count++");
    ASSERT(param);
    FrameSetMouseMask(frameId, 0, ~0u);

    s_savedFrameRateCap = GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, LD_METRIC_FRAME_RATE_CAP);
    GrDeviceSetMetric(nullptr, GR_MODE_FULLSCREEN, LD_METRIC_FRAME_RATE_CAP, LD_LOADING_FRAME_RATE);
    GrDeviceSetMetric(nullptr, GR_MODE_WINDOWED, LD_METRIC_FRAME_RATE_CAP, LD_LOADING_FRAME_RATE);

    const uint32_t address =
        LdCreateText(frameId, LD_STYLE_SERVER_ADDRESS, LD_CHILD_SERVER_ADDRESS, u"ServerIp");
    FrameSetDepthLayer(address, 2);
    CtlTextSetColor(address, LD_SERVER_ADDRESS_COLOR);
    FrameSetTextStyle(address, LD_SERVER_ADDRESS_TEXT_STYLE);
    FrameShow(address, 0);

    s_frame = frameId;
    s_ldFlags = LD_FLAG_CONTENT;
    s_mission = param->mission;
    LdFrameCreateBackground(frameId, param->sameMap);

    FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
    s_seams->cancelTracked();
    s_seams->requeueManifest();
    s_lastSignature = 0;
    // Why: primed, so that a tick left from long ago (compared by signed difference) cannot hold the first
    // update back for up to 2^31 ms.
    s_lastUpdateMs = TimeGetMs() - LD_PROGRESS_UPDATE_MS;
    s_seams->trackBegin(param->announce, 1);

    LdFrameCreateContent(frameId);
}

void LdFrameOnDestroy(uint32_t frameId) {
    if (--s_count) ASSERT_TEXT("!--count");
    GrDeviceSetMetric(nullptr, GR_MODE_FULLSCREEN, LD_METRIC_FRAME_RATE_CAP, s_savedFrameRateCap);
    GrDeviceSetMetric(nullptr, GR_MODE_WINDOWED, LD_METRIC_FRAME_RATE_CAP, s_savedFrameRateCap);
    s_seams->trackEnd();
    FrameUnsubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
    s_frame = 0;
}

// The layout counts from the top of the screen (frame units grow upward): the bar near the top, the two
// texts under it, the band over the top.
void LdFrameOnLayout(uint32_t frameId, const FrameMsgLayout* layout) {
    const float w = layout->width, h = layout->height;
    const uint32_t bar = FrameGetChild(frameId, LD_CHILD_PROGRESS);
    const uint32_t state = FrameGetChild(frameId, LD_CHILD_STATE_TEXT);
    const uint32_t files = FrameGetChild(frameId, LD_CHILD_FILES_TEXT);
    const uint32_t band = FrameGetChild(frameId, LD_CHILD_TOP_BAND);
    if (!bar || !state || !files || !band) return; // laid out before the content exists

    MathVec2 barSize;
    FrameMeasure(&barSize, bar, {LD_BAR_WIDTH * w, 0});
    const float x = (w - barSize.x) * 0.5f;
    const float barTop = h * LD_BAR_TOP;
    FrameSetRect(bar, {x, h - barTop - barSize.y}, barSize);
    const float textTop = barTop + barSize.y + LD_TEXT_GAP;

    MathVec2 stateSize, filesSize;
    FrameMeasure(&stateSize, state, {w, h});
    FrameMeasure(&filesSize, files, {w, h});
    FrameSetRect(state, {x, h - textTop - stateSize.y}, stateSize);
    const float filesX = x + barSize.x - filesSize.x;
    if (filesX < x + stateSize.x) {
        FrameShow(files, 0);
    } else {
        FrameShow(files, 1);
        FrameSetRect(files, {filesX, h - textTop - filesSize.y}, filesSize);
    }

    const float bandHeight = h * LD_BAND_HEIGHT;
    FrameSetRect(band, {0, h - bandHeight}, {w, bandHeight});
}

void LdShowServerAddress(uint32_t frameId) {
    const uint32_t child = FrameGetChild(frameId, LD_CHILD_SERVER_ADDRESS);
    if (!child || FrameIsShown(child)) return;
    uint8_t bytes[MISSION_SERVER_ADDRESS_BYTES] = {};
    s_seams->getServerAddress(bytes);
    if (!bytes[0]) return; // not known yet: asked again at the next step
    NetAddr address;
    static_assert(sizeof address == MISSION_SERVER_ADDRESS_BYTES);
    memcpy(&address, bytes, sizeof address);
    wchar text[LD_ADDRESS_CHARS];
    AddrToString(&address, text, LD_ADDRESS_CHARS, NET_ADDR_FORMAT_ADDR);
    CtlTextSetText(child, TextFormat(LD_TEXT_SERVER_ADDRESS, TEXT_PARAM_STR1, (const wchar*)text));
    FrameShow(child, 1);
}

void LdFrameOnTimeStep(uint32_t frameId) {
    if (s_ldFlags & LD_FLAG_DONE) return;
    LdShowServerAddress(frameId);

    DownloadTrackState track = {};
    s_seams->getTrackState(&track);
    const uint32_t now = TimeGetMs();
    if ((int32_t)(now - s_lastUpdateMs) < (int32_t)LD_PROGRESS_UPDATE_MS || track.change == s_lastSignature)
        return;
    s_lastUpdateMs = now;
    s_lastSignature = track.change;

    LdFrameTexts texts;
    if (!LdFrameMakeTexts(track, &texts)) {
        LogMsg(LOG_ERROR,
               "LdFrameOnTimeStep: the tracker reported phase %u; the progress texts stay as they are",
               track.phase);
        return;
    }
    FrameSendMsg(FrameGetChild(frameId, LD_CHILD_PROGRESS), CTL_PROGRESS_MSG_SET_PERCENT, texts.percent,
                 nullptr);
    TextArg args[7] = {0u, 0u, 0u, 0u, 0u, 0u, 0u}; // (type, value) pairs ended by a type of 0
    for (uint32_t i = 0; i < texts.stateArgCount; ++i) {
        args[2 * i] = TextArg(TEXT_PARAM_NUM1 + i);
        args[2 * i + 1] = TextArg(texts.stateArgs[i]);
    }
    CtlTextSetText(FrameGetChild(frameId, LD_CHILD_STATE_TEXT), TextFormatList(texts.stateText, args));
    const wchar* files = texts.filesText == LD_TEXT_FILES_LEFT
                             ? TextFormat(LD_TEXT_FILES_LEFT, TEXT_PARAM_NUM1, texts.files)
                             : TextGet(LD_TEXT_EMPTY);
    CtlTextSetText(FrameGetChild(frameId, LD_CHILD_FILES_TEXT), files);
}

void LdFrameOnFinished(uint32_t frameId) {
    s_ldFlags |= LD_FLAG_DONE;
    if (s_ldFlags & LD_FLAG_CONTENT)
        FrameFadeOpacity(frameId, 1.0f, 0.0f, LD_FADE_SECONDS, FRAME_FADE_DESTROY);
}

} // namespace

int32_t LdFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void*) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        LdFrameOnCreate(hdr->frameId, (const LdFrameCreateParam*)*(const uintptr_t*)msg);
        break;
    case FRAME_MSG_DESTROY:
        LdFrameOnDestroy(hdr->frameId);
        break;
    case FRAME_MSG_LAYOUT:
        LdFrameOnLayout(hdr->frameId, (const FrameMsgLayout*)msg);
        break;
    case FRAME_MSG_TIME_STEP:
        LdFrameOnTimeStep(hdr->frameId);
        break;
    case LD_FRAME_MSG_FINISHED:
        LdFrameOnFinished(hdr->frameId);
        break;
    default:
        break;
    }
    return 0;
}

int32_t LdFrameArtProc(const FrameMsgHdr* hdr, uintptr_t msg, void*) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseMask(hdr->frameId, 0, ~0u);
        break;
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent* content = (const FrameMsgContent*)msg;
        if (content->layerMask & 1) UiArtAddBackdrop(hdr->frameId, {content->width, content->height}, 0);
        break;
    }
    default:
        break;
    }
    return 0;
}

bool LdFrameMakeTexts(const DownloadTrackState& track, LdFrameTexts* texts) {
    LdFrameTexts out = {};
    switch (track.phase) {
    case DOWNLOAD_PHASE_CONNECTING:
        out.stateText = LD_TEXT_IDLE;
        break;
    case DOWNLOAD_PHASE_DOWNLOADING: {
        const uint32_t kilobytes = track.bytes / 1024;
        // Why: in 64 bits, so that a rate near 2^32 does not wrap to 0 KB/s.
        const uint32_t rate = (uint32_t)(((uint64_t)track.rate + 512) / 1024);
        if (kilobytes < 1000) {
            out.stateText = LD_TEXT_KILOBYTES;
            out.stateArgCount = 2;
            out.stateArgs[0] = kilobytes;
            out.stateArgs[1] = rate;
        } else {
            out.stateText = LD_TEXT_MEGABYTES;
            out.stateArgCount = 3;
            out.stateArgs[0] = kilobytes / 1000;
            out.stateArgs[1] = (kilobytes / 100) % 10;
            out.stateArgs[2] = rate;
        }
        break;
    }
    case DOWNLOAD_PHASE_DECOMPRESSING:
        out.stateText = LD_TEXT_EXPANDING;
        break;
    case DOWNLOAD_PHASE_LOADING:
        out.stateText = LD_TEXT_LOADING;
        break;
    case DOWNLOAD_PHASE_FAILED:
        out.stateText = LD_TEXT_FAILED;
        break;
    default:
        return false;
    }
    out.percent = track.percent > 100 ? 100 : track.percent;
    // Why: any negative count is "not known", not a count of four billion files.
    if (track.filesLeft >= 0) {
        out.filesText = LD_TEXT_FILES_LEFT;
        out.files = (uint32_t)track.filesLeft;
    } else {
        out.filesText = LD_TEXT_EMPTY;
    }
    *texts = out;
    return true;
}

uint32_t LdFrameGetRegionPicture(uint32_t region) {
    return s_ldRegionPictures[region < LD_REGION_PICTURES ? region : 0];
}

GrImageDims LdFrameGetCaptureDims(uint32_t width, uint32_t height) {
    auto side = [](uint32_t v) -> uint32_t {
        if (!v) return 0;
        if (v >= LD_CAPTURE_MAX_SIDE) return LD_CAPTURE_MAX_SIDE;
        // Why: textures have sides of at least 4 texels (GrTextureCreate asserts it).
        uint32_t p = 4;
        while (p < v) p <<= 1;
        return p;
    };
    return {side(width), side(height)};
}

void LdFrameTestSetSeams(const LdFrameSeams* seams) {
    s_seams = seams ? seams : &LD_REAL_SEAMS;
}

uint32_t LdFrameTestGetFrame() {
    return s_frame;
}

uint32_t LdFrameTestGetFlags() {
    return s_ldFlags;
}
