// AgTestWorld.h: a loaded agent engine for tests: its own property context with the default map over the
// scripted map layers (6,144 units square around the origin), the world rectangle set from it, and a class
// factory for every kind that records each notification delivered.
#pragma once

#include "Engine/Agent/AgLocal.h"
#include "Engine/Agent/Tests/AgTestAgent.h"
#include "Engine/Agent/Tests/AgTestLoad.h"

#include "Base/Rtl/Prop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

// A delivered notification, with the delivery (AgNotifyDeliver call) it came in.
struct AgTestNote {
    uint32_t code, agent, agentDef;
    void* object;
    uint32_t other, otherDef;
    void* otherObject;
    uint32_t value;
    unsigned delivery;
};

inline std::vector<AgTestNote> g_agTestNotes;
inline unsigned g_agTestDelivery = 0;
// Runs inside the listener after the note is recorded (a test's call back into the engine).
inline std::function<void(const AgentNotification&)> g_agTestOnNotify;

inline void AgTestListener(const AgentNotification* n) {
    g_agTestNotes.push_back({n->code, n->agent, n->agentDef, n->object, n->otherAgent, n->otherDef,
                             n->otherObject, n->value, g_agTestDelivery});
    if (g_agTestOnNotify) g_agTestOnNotify(*n);
}

// The object a test expects AgentGetDefObject to hand back for an agent.
inline void* AgTestObject(uint32_t agent) {
    return reinterpret_cast<void*>((uintptr_t)0x10000 + agent);
}

inline void AgTestFactory(uint32_t agent, uint32_t, uint32_t, FAgentNotify* func, void** object, float*,
                          uint32_t*) {
    *func = AgTestListener;
    *object = AgTestObject(agent);
}

class AgTestWorld : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        AgTestLoadWorld(AgTestFactory);
        g_agTestNotes.clear();
        g_agTestDelivery = 0;
        g_agTestOnNotify = nullptr;
    }
    void TearDown() override {
        g_agTestOnNotify = nullptr;
        AgentClearAll(1);
        MapUnload();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }

    static AgAgentInit Init(uint32_t id, float x, float y) { return AgTestAgentInit(id, x, y); }
    // Both worlds' objects, as message 32 makes them, then a delivery.
    static void Create(const AgAgentInit& init) {
        AgTestAgentCreate(init, false);
        Deliver();
    }
    static void Deliver() {
        ++g_agTestDelivery;
        AgNotifyDeliver(AgContextGet());
    }
    // World 1's clock moves on by ms (the time step without its clock-rate control).
    static void AdvanceAsync(uint32_t ms) { AgContextGet()->world[WORLD_ASYNC].timerQueue.Advance(ms); }
    static AgAgent* Agent(uint32_t world, uint32_t id) { return AgWorldAgent(AgContextGet(), world, id); }
    // The codes delivered for an agent, in order.
    static std::vector<uint32_t> Codes(uint32_t agent) {
        std::vector<uint32_t> codes;
        for (const AgTestNote& note : g_agTestNotes)
            if (note.agent == agent) codes.push_back(note.code);
        return codes;
    }

    PropContext* m_context = nullptr;
};
