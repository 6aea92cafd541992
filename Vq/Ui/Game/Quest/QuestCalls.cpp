// QuestCalls.cpp: the mission module's answers the quest windows use, behind a table tests replace.
#include "Vq/Ui/Game/Quest/Quest.h"

#include "Vq/Const/ConstMission.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/GmHudLocal.h"
#include "Vq/Ui/Game/GmLocal.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/UiMsg/UiMsg.h"

namespace {

const QuestCalls* s_questCalls;

uint32_t QuestMissionNameOf(uint32_t mission) {
    return mission < MISSIONS ? ConstMissionGetClientData(mission).nameText : 0;
}
uint32_t QuestMissionName() {
    return QuestMissionNameOf(MissionCliGetMission());
}
uint32_t QuestMissionPictureOf(uint32_t mission) {
    return mission < MISSIONS ? ConstMissionGetClientData(mission).mapFileId : 0;
}

// Through the game view's tables, which its tests script. Why the mobile case: that HUD keeps no window
// preferences, so the tracker stays shown there.
bool QuestWindowVisible(uint32_t pref) {
    if (GmViewIsMobileHud()) return true;
    PrWindow window = {};
    GmHudCallsGet().windowGet(pref, &window);
    return (window.flags & 1) != 0;
}
bool QuestGamepad() {
    return GmCallsGet().clientFeature(CLIENT_FEATURE_GAMEPAD) != 0;
}

} // namespace

QuestCalls QuestDefaultCalls() {
    return {MissionCliGetMap, QuestMissionName,   QuestMissionNameOf, QuestMissionPictureOf,
            MissionCliGetMission, QuestWindowVisible, QuestGamepad};
}

void QuestSetCallsForTest(const QuestCalls* calls) {
    s_questCalls = calls;
}

const QuestCalls& QuestCallsGet() {
    static const QuestCalls s_real = QuestDefaultCalls();
    return s_questCalls ? *s_questCalls : s_real;
}
