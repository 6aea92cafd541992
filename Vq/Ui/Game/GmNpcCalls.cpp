// GmNpcCalls.cpp: the talking windows' table of outside calls, bound to the real modules.
#include "Vq/Ui/Game/GmNpcLocal.h"

#include "Engine/Agent/Agent.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Char/Cli/ChCliBase.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Gadget/Cli/GadgetCli.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Ui/Game/GmCoreAction.h"
#include "Vq/Ui/Game/GmDoll.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiServices.h"

namespace {

HComposite GmNpcSpeakerComposite(uint32_t agent) {
    HModel model = nullptr;
    HHandle composite = nullptr;
    AvCharGetPreviewModels(agent, &model, &composite);
    // The portrait is built from the composite alone.
    HandleCloseIfValid((HHandle)model);
    return (HComposite)composite;
}

void GmNpcPlaySound(uint32_t fileId) {
    UiPlaySound(UiArtPath(fileId).text, 0);
}

void GmNpcSendMsg83(uint32_t value) {
    // The same gate as the character module's own requests: a controlled character that is not dead.
    const ChCliBase* object = CharCliGetControlledObject();
    if (object && !object->IsDead()) CharMsgSendNpcDialogue(value);
}

MathVec3 GmNpcAgentPosition(uint32_t agent) {
    MapPoint point = {};
    AgentGetPosition(&point, agent);
    // The agent module keeps positions on the map's plane; the altitude is not tracked per agent.
    return {point.x, point.y, 0};
}

uint32_t GmNpcBlurbLine(unsigned* iterator, const wchar** text, uint32_t* flags) {
    // Why: the HUD may be made while no character module runs (a view without a game connection).
    if (!CharCliGetContext()) return 0;
    return CharCliEnumTextEntries(iterator, text, flags);
}

uint32_t GmNpcAppearance(uint32_t agent) {
    return CharCliGetContext() ? CharCliAgentGetCharRecord(agent) : 0;
}

bool GmNpcIsObserver() {
    return MissionCliIsObserver() != 0;
}

const GmNpcCalls* s_gmNpcTest;

} // namespace

GmNpcCalls GmNpcDefaultCalls() {
    GmNpcCalls calls = {};
    calls.speakerComposite = GmNpcSpeakerComposite;
    calls.closeComposite = [](HComposite composite) { HandleClose((HHandle)composite); };
    calls.isPlayerChar = AvIsPlayer;
    calls.appearance = GmNpcAppearance;
    calls.dollProc = GmDollProc;
    calls.playSound = GmNpcPlaySound;
    calls.gadgetName = GadgetCliGetName;
    calls.charName = CharCliAgentGetName;
    calls.sendMsg59 = CharCliSendMsg59;
    calls.sendMsg83 = GmNpcSendMsg83;
    calls.openUrl = [](uint32_t urlId) { UiOpenUrl(urlId); };
    calls.avValidate = AvValidate;
    calls.focusAgent = AvGetFocusAgent;
    calls.agentPosition = GmNpcAgentPosition;
    calls.agentsInRect = AvEnumAgentsInRegion;
    calls.isObserver = GmNpcIsObserver;
    calls.defaultAction = GmCoreActionGetDefault;
    calls.blurbLine = GmNpcBlurbLine;
    return calls;
}

void GmNpcSetCallsForTest(const GmNpcCalls* calls) {
    s_gmNpcTest = calls;
}

const GmNpcCalls& GmNpcCallsGet() {
    static const GmNpcCalls s_real = GmNpcDefaultCalls();
    return s_gmNpcTest ? *s_gmNpcTest : s_real;
}
