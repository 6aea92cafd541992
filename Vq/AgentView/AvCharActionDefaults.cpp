// AvCharActionDefaults.cpp: weak bodies of the character operations the action queue calls whose own files
// are still being written (effects, fight, skills): each reports its call to the stand-in log and does the
// least the queue relies on (an effect is unlinked and freed, an action released). The real bodies replace
// them at link time; this file then goes.
#include "Base/Rtl/StandIn.h"
#include "Vq/AgentView/AvChar.h"

using namespace IAgentView;

#define AV_WEAK __attribute__((weak))

AV_WEAK void CChar::ApplyEffect(EffectChar* effect) {
    StandInCall("CChar::ApplyEffect", "%u %u", m_agentId, AvEffectGetHead(effect)->code);
    effect->m_link.Unlink();
    AvActionUnbindEffect(effect);
    AvEffectCharDelete(effect);
}
AV_WEAK void CChar::ApplyUnboundEffects() {
    while (EffectChar* head = m_effectQueue.Head()) {
        if (AvEffectGetHead(head)->action) break;
        ApplyEffect(head);
    }
}
AV_WEAK void CChar::EnterAlert() {
    StandInCall("CChar::EnterAlert", "%u", m_agentId);
}
AV_WEAK void CChar::LeaveAlert(bool fromTrigger) {
    StandInCall("CChar::LeaveAlert", "%u %u", m_agentId, (unsigned)fromTrigger);
}
AV_WEAK void CChar::ShowHit(uint32_t target, uint32_t flags, uint32_t soundItem) {
    StandInCall("CChar::ShowHit", "%u %u %u %u", m_agentId, target, flags, soundItem);
}
AV_WEAK void CChar::Impact(CTrigger* trigger) {
    StandInCall("CChar::Impact", "%u %u", m_agentId, (unsigned)(uintptr_t)trigger->m_data);
}
AV_WEAK void CChar::LaunchProjectile(ActionChar* action) {
    StandInCall("CChar::LaunchProjectile", "%u %u", m_agentId, AvActionGetData(action)->payload[2]);
}
AV_WEAK void CChar::DrawStreak(uint32_t streakClass, float seconds) {
    StandInCall("CChar::DrawStreak", "%u %u %g", m_agentId, streakClass, (double)seconds);
}
AV_WEAK void CChar::StartGhost(uint32_t fileId, uint32_t targetAgent) {
    StandInCall("CChar::StartGhost", "%u %u %u", m_agentId, fileId, targetAgent);
}
AV_WEAK HModel CChar::MainHandModel() const {
    return nullptr;
}
AV_WEAK void CChar::ActionAttack(ActionChar* action) {
    StandInCall("CChar::ActionAttack", "%u %u", m_agentId, AvActionGetData(action)->payload[0]);
    ReleaseAction(action);
}
AV_WEAK void CChar::ActionSkillUse(ActionChar* action) {
    StandInCall("CChar::ActionSkillUse", "%u %d", m_agentId, action->code);
    ReleaseAction(action);
}
AV_WEAK void CChar::ActionSkillFinished(ActionChar* action) {
    StandInCall("CChar::ActionSkillFinished", "%u", m_agentId);
    ReleaseAction(action);
}
AV_WEAK void CChar::ActionSkillInterrupted(ActionChar* action) {
    StandInCall("CChar::ActionSkillInterrupted", "%u", m_agentId);
    ReleaseAction(action);
}
