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

class CGadget : public CAgent {
public:
    CGadget(uint32_t agentId, uint32_t value) : CAgent(agentId, AV_VIEW_GADGET), m_value(value) {}
    unsigned Render(bool, float, TArray<HGrModel>*) override { return 0; }
    uint32_t m_value;
};

} // namespace IAgentView
