// UiGameMap.cpp: the game frame's map load and release.
#include "Vq/Ui/UiGameMap.h"

#include "Vq/Ui/Game/GmCam.h"

#include "Engine/Agent/Agent.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Engine/Sound/Snd.h"
#include "Vq/AgentView/AgentView.h"

#include <cstring>

namespace {

constexpr uint32_t UI_GAME_MAP_LOAD_SOUND_FADE_MS = 500; // every sound fades out before a map loads
constexpr uint32_t UI_GAME_MAP_KIND_OUTPOST = 0;
constexpr int32_t UI_GAME_MUSIC_OUTPOST = 1, UI_GAME_MUSIC_EXPLORABLE = 0;
constexpr MathVec3 UI_GAME_MAP_UP = {0, 0, -1}; // z points down

float FloatOfBits(uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// The terrain's visible cells, the layers and the model view taken from the starting camera, so that the
// view's first frame finds them ready; impostors wait until the camera runs.
void PrepareForStart(const UiMsgMapLoad* load) {
    MathVec3 eye, target, direction;
    GmCamDefaultView({FloatOfBits(load->x), FloatOfBits(load->y)}, load->facing, &eye, &target);
    ModelSuppressImpostors(1);
    MapUpdate(0, eye, target, UI_GAME_MAP_UP, &direction);
    ModelSuppressImpostors(0);
}

} // namespace

uint32_t UiGameMapLoad(const UiMsgMapLoad* load) {
    SndStopAll(UI_GAME_MAP_LOAD_SOUND_FADE_MS);
    if (!MapLoad(load->mapFile, 0, nullptr, nullptr)) return 0;
    MapSetMissionId(load->mission);
    SndSetMapValue(load->mission);
    SndSetMusicParams(load->mapKind == UI_GAME_MAP_KIND_OUTPOST ? UI_GAME_MUSIC_OUTPOST : UI_GAME_MUSIC_EXPLORABLE,
                      0);
    MathRect rect;
    MapGetRect(&rect);
    AgentSetWorldRect(rect);
    // Why: the new map's agents arrive next; their views need the agent view started on this map.
    AvResetViews();
    PrepareForStart(load);
    // Why: the first frame of the view must not wait for the device to finish the load's uploads.
    GrDeviceFlush(nullptr);
    return 1;
}

void UiGameMapUnload() {
    // Why first: the agents of the map go with their views before the map they walk on.
    AvResetViews();
    MapUnload();
}
