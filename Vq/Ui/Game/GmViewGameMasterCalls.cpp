// GmViewGameMasterCalls.cpp: the game master's keys' table of outside calls, bound to the real modules; the
// agent view keeps no error log yet, so that request reports to the stand-in log.
#include "Vq/Ui/Game/GmViewGameMasterLocal.h"

#include "Base/Rtl/StandIn.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrCloth.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapLocation.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Model/Model.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewKeys.h"
#include "Vq/Ui/Game/GmViewUiMsgState.h"
#include "Vq/Ui/Game/GmWalk.h"

#include <cmath>

namespace {

// The count of this list bounds the index that keys 26 and 27 step through and hand to
// teleportToLocation.
constexpr unsigned GM_GM_LOCATION_LIST = 1;

// Gives 0 without a map or without location data; the teleport cycle returns on 0, so its step
// back to n - 1 cannot wrap below zero.
unsigned GmGmCallLocationCount() {
    const MapContext* map = MapGetContext();
    return map && map->locations ? map->locations->lists[GM_GM_LOCATION_LIST].Count() : 0;
}

// Why the checks: the map's developer displays and preferences are asked only with a map loaded.
void GmGmCallVisData() {
    if (MapIsCreated()) MapToggleVisData();
}
void GmGmCallPropVis() {
    if (MapIsCreated()) MapCyclePropVisMode();
}
void GmGmCallTerrainDisplay() {
    if (MapIsCreated()) MapToggleTerrainDisplay();
}

// Unprojects the same cursor point at depth 0 and depth 1 and takes the normalised difference as
// the direction, so the ray starts at the depth 0 point and runs into the scene. Both outputs are
// written even when the result is false.
bool GmGmCallCursorRay(uint32_t view, MathVec3* origin, MathVec3* direction) {
    const MathVec2 cursor = GmViewGetCursorNormalized(view);
    MathVec3 farPoint;
    GrTransformUnproject(origin, cursor.x, cursor.y, 0);
    GrTransformUnproject(&farPoint, cursor.x, cursor.y, 1);
    MathVec3Sub(direction, farPoint, *origin);
    MathNormalize(direction);
    // If the two points give no usable direction, the division by length can leave NaN or
    // infinity; false then stops the prop pick before any intersection test.
    return std::isfinite(direction->x) && std::isfinite(direction->y) && std::isfinite(direction->z);
}

// length goes in as the reach and comes back as the hit distance: the prop pick starts at 25000,
// and a terrain hit at 900 leaves 900 for the prop ray, so props behind the ground are not picked.
// Without a map it stays unchanged.
bool GmGmCallTerrainRay(const MathVec3& origin, const MathVec3& direction, float* length) {
    return MapIsCreated() && MapIntersectTerrain(origin, direction, length) != 0;
}

bool GmGmCallPropRay(const MathVec3& origin, const MathVec3& direction, float* length, unsigned* prop) {
    return MapIsCreated() && MapIntersectProps(origin, direction, length, prop) != 0;
}

const wchar* GmGmCallPropFile(unsigned prop) {
    return MapIsCreated() ? MapGetPropFileName(prop) : nullptr;
}

// Both settings move together, so turning the toggle off has to withdraw both.
void GmGmCallHighDetail(bool on) {
    ModelForceHighLod(on ? 1 : 0);
    ModelSuppressImpostors(on ? 1 : 0);
}

// Why function-local: the table is built on first use, never in the order of static initialisation.
GmGameMasterCalls& GmGmCallsStore() {
    static GmGameMasterCalls calls = GmGameMasterDefaultCalls();
    return calls;
}

} // namespace

GmGameMasterCalls GmGameMasterDefaultCalls() {
    // Callers invoke the entries without a null check, so a new member of the table needs a
    // binding here too.
    GmGameMasterCalls calls = {};
    calls.gameMaster = [] { return MissionCliIsGameMaster() != 0; };
    calls.locationCount = GmGmCallLocationCount;
    calls.mapToggleVisData = GmGmCallVisData;
    calls.mapCyclePropVisMode = GmGmCallPropVis;
    calls.mapToggleTerrainDisplay = GmGmCallTerrainDisplay;
    calls.mapGetPref = MapGetPref;
    calls.mapSetPref = MapSetPref;
    calls.cursorRay = GmGmCallCursorRay;
    calls.terrainRay = GmGmCallTerrainRay;
    calls.propRay = GmGmCallPropRay;
    calls.propFileName = GmGmCallPropFile;
    calls.teleportToLocation = GmWalkSendMapClickAtStart;
    calls.teleportToCursor = [](uint32_t view) { GmWalkSendMapClickAtScreen(GmViewGetCursorNormalized(view)); };
    calls.modelHighDetail = GmGmCallHighDetail;
    calls.clothSetEnabled = [](bool on) { GrClothSetEnabled(on ? 1 : 0); };
    calls.avWriteErrorLog = [](const char* fileName) { StandInCall("AvWriteErrorLog", "%s", fileName); };
    calls.chatSend = CommCliSendText;
    calls.prefFlag = PrGetFlag;
    calls.prefSetFlag = PrSetFlag;
    calls.postEffect = GmViewPostEffect;
    calls.camFree = [] { return GmCamGetMode(GM_CAM_MODE_FREE) != 0; };
    calls.camSetFree = [](bool on) { GmCamSetMode(GM_CAM_MODE_FREE, on); };
    // The free camera key drops the view's keys and calls this to register them again after the
    // mode change.
    calls.registerKeys = GmViewRegisterKeys;
    return calls;
}

// The table is copied, so the caller's may go afterwards; null restores the real bindings. The
// assignment is in place, so references already handed out see the new calls.
void GmGameMasterSetCallsForTest(const GmGameMasterCalls* calls) {
    GmGmCallsStore() = calls ? *calls : GmGameMasterDefaultCalls();
}

const GmGameMasterCalls& GmGameMasterCallsGet() {
    return GmGmCallsStore();
}
