// AvItem.h: the view of an item lying on the ground (type 1024) and of a gadget (type 512), as far as they
// are built: a registered view without a model.
#pragma once

#include "Vq/AgentView/AvAgent.h"

namespace IAgentView {

class CItem : public CAgent {
public:
    CItem(uint32_t agentId, uint32_t itemId) : CAgent(agentId, AV_VIEW_ITEM), m_itemId(itemId) {}
    unsigned Render(bool, float, TArray<HGrModel>*) override { return 0; }
    uint32_t m_itemId;
};

// Model sequence ids of a gadget's animations.
constexpr uint32_t AV_GADGET_SEQ_LAUNCH = 0x6EBF21C4;

// The gadget view keeps what it shows of its gadget (AvGadget.cpp): the colour, the match team, whether it
// plays its active or its idle animation and with which flags, and the marked state.
class CGadget : public CAgent {
public:
    CGadget(uint32_t agentId, uint32_t value) : CAgent(agentId, AV_VIEW_GADGET), m_value(value) {}
    unsigned Render(bool, float, TArray<HGrModel>*) override { return 0; }

    // Plays the launch sequence; a model without it (or no model) logs "Gadget lacks launch animation" and
    // plays its first sequence instead.
    void Launch();
    void SetColor(uint32_t color) { m_color = color; }            // colour id; 0 the model's own
    void SetTeam(uint32_t teamToken) { m_teamToken = teamToken; } // the match team's look
    void SetActive(uint32_t flags);                               // the active animation with flags
    void SetIdle(uint32_t flags);                                 // the idle animation with flags
    void SetMarked(uint32_t marked) { m_marked = marked ? 1 : 0; }

    uint32_t m_value;         // the kind in the gadget module's kind table
    uint32_t m_color = 0;     // colour id; 0: none set
    uint32_t m_teamToken = 0; // 0: none set
    bool m_active = false;    // the active animation plays, else the idle one
    uint32_t m_animFlags = 0; // the flags of the last active or idle animation
    uint32_t m_marked = 0;    // 0 or 1
};

} // namespace IAgentView
