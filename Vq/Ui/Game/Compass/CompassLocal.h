// CompassLocal.h: every call the compass pieces make into other modules, as one table that tests script,
// and the compass object that owns the pieces. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/Img/Img.h"
#include "Vq/Char/Cli/ChCliMap.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Ui/Game/Compass/Compass.h"

#include <cstdint>

struct CompassCalls {
    // The agent view: the followed agent, whether it has a live view, its rendered position, the active map
    // marker standing in for the focus (0 none).
    uint32_t (*focusAgent)();
    bool (*agentValid)(uint32_t agent);
    MathVec2 (*agentPosition)(uint32_t agent);
    uint32_t (*activeMarker)();
    // The camera's view vector (target minus eye).
    MathVec3 (*viewDirection)();
    uint32_t (*prefFlag)(uint32_t pref);
    // The mission module: observer, map kind (0 outpost, 1 game, 2 none), mission (MISSIONS none), world.
    uint32_t (*isObserver)();
    uint32_t (*mapKind)();
    uint32_t (*mission)();
    uint32_t (*world)();
    // The map: whether one is loaded and its world rect (asked only while loaded).
    bool (*mapLoaded)();
    void (*mapRect)(MathRect* rect);
    // The character module: markers, the explored-block grid, the party flag and the heroes' flags (index
    // 0..6 among the activated heroes; false when there is no such hero), heroes and party.
    uint32_t (*getMarker)(uint32_t marker, CharCliMarker* out);
    uint32_t (*enumMarkers)(unsigned* iterator, CharCliMarker* out);
    const uint32_t* (*mapDims)();
    const TArray<uint32_t>* (*mapBits)();
    MathVec2 (*partyFlag)();
    bool (*heroFlag)(unsigned index, MathVec2* position);
    uint32_t (*heroCount)();
    bool (*partyLeader)();
    uint32_t (*partyNpcCount)();
    uint32_t (*partyOwnedCount)();
    // Constant tables (mission < MISSIONS, world < WORLDS: callers check).
    const ConstMissionClientData* (*missionData)(uint32_t mission);
    const ConstWorldData* (*worldData)(uint32_t world);
    const wchar* (*chunkFile)(uint32_t world, ConstWorldCell cell);
    // An image file: 1 and its bits (GrImageFree), format, dims and levels; 0 when it cannot be read.
    unsigned (*loadImage)(const wchar* path, void*** bits, unsigned* format, Coord2u* dims, unsigned* levels);
    // Whether the whole map shows without exploring (GmMapIsFullyRevealed).
    bool (*mapRevealed)();
    // A marker icon recoloured by a tint colour id (the icon's texture is the caller's).
    void (*tintTexture)(HGrTexture texture, uint32_t tint);
};
CompassCalls CompassDefaultCalls();
// Replaces the table; null restores the real calls.
void CompassSetCallsForTest(const CompassCalls* calls);
const CompassCalls& CompassCallsGet();

class CompassMap;
class CompassMarker;
class CompassModel;
class CompassCanvas;
class CompassTarget;
class CompassAIControl;

// The compass object in the frame's class parameter.
struct CompassObject {
    uint32_t mode = COMPASS_FLAG_NONE;
    MathVec2 viewDirection = {0, 1};
    int32_t startDrag = 0;
    uint32_t pendingFlag = COMPASS_FLAG_NONE;
    uint32_t frame = 0;
    uint32_t hoveredMarker = 0;
    MathSpring2 centre = {0.5f, 0, 0, 0, 0, 0, 0};
    CompassAIControl* flags = nullptr;
    CompassCanvas* canvas = nullptr;
    CompassModel* rose = nullptr;
    CompassMap* minimap = nullptr;
    CompassMarker* markers = nullptr;
    CompassTarget* targets = nullptr;
    HFrameImageList buttonImages = nullptr;
    HFrameImageList flagIconImages = nullptr;
    MathRect rect = {0, 0, 0, 0};
    MathVec2 rotation = {0, 1}; // of the last update
    CompassObject* next = nullptr; // the live compasses (one a game view)
};

// The object of a live compass frame; null when the frame is no compass.
CompassObject* CompassFind(uint32_t frame);

// Runs the per-frame update of the compass with dt seconds (the prepare message's).
void CompassUpdate(CompassObject* compass, float dt);
