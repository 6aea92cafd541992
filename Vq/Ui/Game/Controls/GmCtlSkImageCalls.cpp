// GmCtlSkImageCalls.cpp: the skill image's table of outside calls, bound to the real modules.
#include "Vq/Ui/Game/Controls/GmCtlSkImageLocal.h"

#include "Engine/Gr/Gr.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Ui/Game/GmItemHelpers.h"
#include "Vq/Ui/UiServices.h"

namespace {

// An empty slot and an item without data both give 0. The active value is only there because the
// call fills it in, and it is dropped.
uint32_t SkCallsEquippedType(uint32_t inventory, uint32_t slot) {
    uint32_t active = 0;
    const uint32_t item = ItemCliGetEquipped(inventory, slot, &active);
    if (!item) return 0;
    const ItemCliData* data = ItemCliGetData(item);
    return data ? data->type : 0;
}

// Agent 0 means none and is answered here, so the item helper is not asked about it.
uint32_t SkCallsAgentInventory(uint32_t agent) {
    return agent ? GmItemGetAgentInventory(agent) : 0;
}

uint32_t SkCallsIconFile(unsigned skill) {
    return UiGetSkillIconFile(skill, 1);
}

// Reads as 0 while no graphics device exists, so callers need a sensible result for a zero metric.
uint32_t SkCallsDeviceMetric(unsigned metric) {
    return GrDeviceIsCreated() ? GrDeviceGetMetric(nullptr, metric) : 0;
}

GmCtlSkImageCalls s_skImageCalls = GmCtlSkImageDefaultCalls();

} // namespace

// The zeroed start leaves any field without an assignment below as a null pointer.
GmCtlSkImageCalls GmCtlSkImageDefaultCalls() {
    GmCtlSkImageCalls calls = {};
    calls.controlledAgent = CharCliAgentGetControlled;
    calls.target = AvSelectGetTarget;
    calls.allegiance = AvGetAllegiance;
    calls.comboState = AvGetComboState;
    calls.charFlags = AvGetCharFlags;
    calls.isObserver = MissionCliIsObserver;
    calls.agentInventory = SkCallsAgentInventory;
    calls.equippedType = SkCallsEquippedType;
    calls.iconFile = SkCallsIconFile;
    calls.deviceMetric = SkCallsDeviceMetric;
    return calls;
}

// Copies the table, so the caller's may go away afterwards. Null puts the real modules back.
void GmCtlSkImageSetCallsForTest(const GmCtlSkImageCalls* calls) {
    s_skImageCalls = calls ? *calls : GmCtlSkImageDefaultCalls();
}

// Refers to the live table, so a reference kept across GmCtlSkImageSetCallsForTest sees the new
// functions.
const GmCtlSkImageCalls& GmCtlSkImageCallsGet() {
    return s_skImageCalls;
}
