// AgTrack.cpp: the position tracks and the client clock. For now the client world runs at the frame's rate
// and follows the server only through the message handlers; the states keep the client-control marks.
#include "Engine/Agent/AgLocal.h"

#include "Base/Rtl/Assert.h"

namespace {

AgTrackState& AgTrackStateOf(AgContext* context, uint32_t agent) {
    return context->tracks.states[agent];
}

} // namespace

void AgTrackOpen(AgContext* context, uint32_t agent) {
    AgTrackSet& tracks = context->tracks;
    const unsigned count = tracks.states.Count();
    if (agent >= count) {
        tracks.states.SetCount(agent + 1);
        for (unsigned id = count; id <= agent; ++id) tracks.states[id] = {0, nullptr, AGENT_INVALID_POSITION, 0};
    }
    ++tracks.m_agentCount;
    if (tracks.controlledAgent == agent) tracks.controlledAgent = 0;
}

void AgTrackClose(AgContext* context, uint32_t agent) {
    AgTrackSet& tracks = context->tracks;
    AgTrackStateOf(context, agent) = {0, nullptr, AGENT_INVALID_POSITION, 0};
    ASSERT(tracks.m_agentCount);
    if (--tracks.m_agentCount) return;
    tracks.rateRemainder = 0;
    tracks.controlledAgent = 0;
    tracks.previousSilence = 0;
    tracks.blocks.DeleteAll();
    tracks.states.Clear();
}

void AgTrackMarkControlled(AgContext* context, uint32_t agent) {
    AgTrackState& state = AgTrackStateOf(context, agent);
    if (state.clientControlled) return;
    context->tracks.controlledAgent = agent;
    state.clientControlled = 1;
    state.history = nullptr;
}

void AgTrackRelease(AgContext* context, uint32_t agent) {
    AgTrackState& state = AgTrackStateOf(context, agent);
    if (state.clientControlled) AgTrackForget(context, agent);
}

void AgTrackForget(AgContext* context, uint32_t agent) {
    AgTrackState& state = AgTrackStateOf(context, agent);
    state.clientControlled = 0;
    state.history = nullptr;
}

bool AgTrackIsClientOwned(AgContext* context, uint32_t agent) {
    return AgTrackStateOf(context, agent).clientControlled || context->tracks.controlledAgent == agent;
}

void AgTrackClockStep(AgContext*, uint32_t*) {}

void AgTrackRun(AgContext*) {}

void AgTrackMovement(AgContext*, const AgAgent*) {}
