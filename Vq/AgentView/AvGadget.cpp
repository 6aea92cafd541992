// AvGadget.cpp: what the gadget view shows of its gadget (launch, colour, team, active and idle animations,
// the marked state) and the API's operations that reach it.
#include "Vq/AgentView/AgentView.h"

#include "Base/Rtl/Log.h"
#include "Engine/Model/ModelApi.h"
#include "Vq/AgentView/AvItem.h"
#include "Vq/AgentView/AvManager.h"

#include <cstdint>

using IAgentView::CGadget;

namespace {

// The agent's gadget view; null without one (the gadget module also tells gadgets whose kind has none).
CGadget* AvGadgetFind(uint32_t agent) {
    return static_cast<CGadget*>(AvManagerFindGadget(agent));
}

} // namespace

// ---- The view

void CGadget::Launch() {
    unsigned count = 0, first = 0;
    if (m_model) ModelFindSequences(m_model, AV_GADGET_SEQ_LAUNCH, &count, &first);
    if (count) {
        ModelPlaySequence(m_model, AV_GADGET_SEQ_LAUNCH, 4);
        return;
    }
    LogMsg(LOG_ERROR, "Gadget lacks launch animation");
    if (m_model) ModelPlaySequenceIndex(m_model, 0, 4);
}

void CGadget::SetActive(uint32_t flags) {
    m_active = true;
    m_animFlags = flags;
}

void CGadget::SetIdle(uint32_t flags) {
    m_active = false;
    m_animFlags = flags;
}

// ---- The API

void AvGadgetLaunch(uint32_t agent) {
    if (CGadget* view = AvGadgetFind(agent)) view->Launch();
}

void AvGadgetSetColor(uint32_t agent, uint32_t color) {
    if (CGadget* view = AvGadgetFind(agent)) view->SetColor(color);
}

void AvGadgetSetTeam(uint32_t agent, uint32_t teamToken) {
    if (CGadget* view = AvGadgetFind(agent)) view->SetTeam(teamToken);
}

void AvGadgetSetActive(uint32_t agent, uint32_t flags) {
    if (CGadget* view = AvGadgetFind(agent)) view->SetActive(flags);
}

void AvGadgetSetIdle(uint32_t agent, uint32_t flags) {
    if (CGadget* view = AvGadgetFind(agent)) view->SetIdle(flags);
}

void AvGadgetSetMarked(uint32_t agent, uint32_t marked) {
    if (CGadget* view = AvGadgetFind(agent)) view->SetMarked(marked);
}
