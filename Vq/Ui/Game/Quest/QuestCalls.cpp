// QuestCalls.cpp: the mission module's answers the quest windows use, behind a table tests replace.
#include "Vq/Ui/Game/Quest/Quest.h"

#include "Vq/Const/ConstMission.h"
#include "Vq/Mission/Cli/MissionCli.h"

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

} // namespace

QuestCalls QuestDefaultCalls() {
    return {MissionCliGetMap, QuestMissionName, QuestMissionNameOf, QuestMissionPictureOf};
}

void QuestSetCallsForTest(const QuestCalls* calls) {
    s_questCalls = calls;
}

const QuestCalls& QuestCallsGet() {
    static const QuestCalls s_real = QuestDefaultCalls();
    return s_questCalls ? *s_questCalls : s_real;
}
