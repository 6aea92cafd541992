// CompassCanvasCalls.cpp: the real calls behind the compass canvas's and targets' table.
#include "Vq/Ui/Game/Compass/CompassCanvasLocal.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Sound/Snd.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliQuest.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Ui/Game/Compass/CompassLocal.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiServices.h"

#include <limits>

namespace {

constexpr float COMPASS_CALL_INF = std::numeric_limits<float>::infinity();

// Why: the HUD is also made for a view without a game connection; the character module is asked only
// while it runs.
bool CompassCallCharRuns() {
    return CharCliGetContext() != nullptr;
}

uint32_t CompassCallAgentColor(uint32_t agent) {
    // Why: the dot masks also select gadgets and items, which have no character view to take a name colour
    // from; they are drawn white instead of stopping the client.
    if (!AvCharExists(agent)) return 0xFFFFFFFF;
    return AvGetMarkerColor(agent, false);
}

uint32_t CompassCallHeroAgent(unsigned index, MapPoint* flag) {
    if (!CompassCallCharRuns()) return 0;
    unsigned iterator = 0;
    const CharCliHeroActive* hero = nullptr;
    for (unsigned i = 0; i <= index; ++i) {
        hero = CharCliHeroEnumActive(&iterator);
        if (!hero) return 0;
    }
    if (flag) *flag = {hero->x, hero->y, hero->plane, 0};
    return hero->agent;
}

MapPoint CompassCallPartyFlag() {
    if (!CompassCallCharRuns()) return {COMPASS_CALL_INF, COMPASS_CALL_INF, 0, 0};
    const CharCliMapPoint point = CharCliGetMapPoint();
    return {point.x, point.y, point.plane, 0};
}

// Why function-local: the table is built on first use, never in the order of static initialisation.
CompassCanvasCalls& CompassCanvasCallsStore() {
    static CompassCanvasCalls calls = CompassCanvasDefaultCalls();
    return calls;
}

} // namespace

CompassCanvasCalls CompassCanvasDefaultCalls() {
    CompassCanvasCalls calls = {};
    calls.timeMs = TimeGetMs;
    // Why through the compass frame's table where it has the call: its tests script those, and the
    // frame and its pieces must see one world.
    calls.avValidate = [](uint32_t agent) { return CompassCallsGet().agentValid(agent); };
    calls.avPosition = [](uint32_t agent) { return CompassCallsGet().agentPosition(agent); };
    calls.agentPosition = [](uint32_t agent) {
        // An agent the agent world does not hold (yet) is placed where its view is drawn.
        if (!AgentExists(agent)) return CompassCallsGet().agentPosition(agent);
        MathVec2 p = {0, 0};
        AgentGetPosition2d(&p.x, &p.y, agent);
        return p;
    };
    calls.avFocusAgent = [] { return CompassCallsGet().focusAgent(); };
    calls.avSelectTarget = AvSelectGetTarget;
    calls.avEnumAgents = AvEnumAgents;
    calls.avAgentColor = CompassCallAgentColor;
    // A planted flag also stands in the world as the agent view's marker model.
    calls.avSetFlagGhost = [](unsigned flag, const MapPoint& position) { AvFlagShow(flag, position); };
    calls.avClearFlagGhost = [](unsigned flag) { AvFlagHide(flag); };
    calls.isObserver = [] { return CompassCallsGet().isObserver() != 0; };
    calls.mapKind = [] { return CompassCallsGet().mapKind(); };
    calls.compassLocked = [] { return CompassCallsGet().prefFlag(COMPASS_PREF_LOCK) != 0; };
    calls.sendDraw = CharCliCompassDraw;
    calls.sendHeroFlag = CharCliCompassFlagAgent;
    calls.sendPartyFlag = CharCliCompassFlag;
    calls.heroAgent = CompassCallHeroAgent;
    calls.partyFlag = CompassCallPartyFlag;
    calls.activeQuest = [](uint32_t* id, MathVec2* marker) {
        CharQuestMarker point = {};
        if (!CompassCallCharRuns() || !CharCliGetActiveQuest(id, &point, nullptr) || !*id || *id == CHAR_QUEST_CLEARED) return false;
        *marker = {point.x, point.y};
        return true;
    };
    calls.heroName = [](uint32_t agent) -> const wchar* {
        return agent && CompassCallCharRuns() ? CharCliAgentGetName(agent) : nullptr;
    };
    calls.uiPlaySound = [](uint32_t fileId) {
        HSound sound = UiPlaySound(UiArtPath(fileId).text, 0);
        HandleCloseIfValid(sound);
    };
    calls.playSound = [](uint32_t fileId) -> void* { return (void*)SndPlay(UiArtPath(fileId).text, 0); };
    calls.closeSound = [](void* sound) { HandleCloseIfValid((HSound)sound); };
    return calls;
}

void CompassCanvasSetCallsForTest(const CompassCanvasCalls* calls) {
    CompassCanvasCallsStore() = calls ? *calls : CompassCanvasDefaultCalls();
}

const CompassCanvasCalls& CompassCanvasCallsGet() {
    return CompassCanvasCallsStore();
}
