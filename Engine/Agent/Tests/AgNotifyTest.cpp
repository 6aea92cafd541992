// AgNotifyTest.cpp: the notification records, what is dropped for agents being destroyed, the two delivery
// passes with listeners calling back into the engine, and the freeing of both objects at a destroy.
#include "Engine/Agent/Tests/AgTestWorld.h"

class AgNotifyTest : public AgTestWorld {};

TEST_F(AgNotifyTest, ARecordNamesBothAgentsWithTheirKindsAndObjects) {
    Create(Init(2, 0, 0));
    AgAgentInit gadget = Init(9, 100, 0);
    gadget.agentDef = VQ_AGENTDEF_GADGET;
    Create(gadget);
    g_agTestNotes.clear();
    AgNotifyPost(AgContextGet(), NOTIFY_ARRIVED, Agent(WORLD_ASYNC, 2), Agent(WORLD_ASYNC, 9), 77);
    Deliver();
    ASSERT_EQ(g_agTestNotes.size(), 1u);
    const AgTestNote& note = g_agTestNotes[0];
    EXPECT_EQ(note.code, NOTIFY_ARRIVED);
    EXPECT_EQ(note.agent, 2u);
    EXPECT_EQ(note.agentDef, VQ_AGENTDEF_CHAR);
    EXPECT_EQ(note.object, AgTestObject(2));
    EXPECT_EQ(note.other, 9u);
    EXPECT_EQ(note.otherDef, VQ_AGENTDEF_GADGET);
    EXPECT_EQ(note.otherObject, AgTestObject(9));
    EXPECT_EQ(note.value, 77u);
}

TEST_F(AgNotifyTest, NothingIsQueuedAboutAnAgentBeingDestroyed) {
    Create(Init(2, 0, 0));
    Create(Init(3, 100, 0));
    Agent(WORLD_SYNC, 3)->Destroy();
    g_agTestNotes.clear();
    AgContext* context = AgContextGet();
    AgNotifyPost(context, NOTIFY_TEAM, Agent(WORLD_ASYNC, 3), nullptr, 1);               // its world-1 object
    AgNotifyPost(context, NOTIFY_ARRIVED, Agent(WORLD_ASYNC, 2), Agent(WORLD_ASYNC, 3), 1); // as the other
    Agent(WORLD_ASYNC, 3)->SetTeam(5);
    Agent(WORLD_ASYNC, 3)->Destroy(); // as message 33 does, before the delivery frees both
    // The destroy notification itself was queued before the flag was set; nothing else was.
    ASSERT_EQ(context->notifyQueue.queue[context->notifyQueue.current].Count(), 1u);
    Deliver();
    ASSERT_EQ(g_agTestNotes.size(), 1u);
    EXPECT_EQ(g_agTestNotes[0].code, NOTIFY_DESTROY);
}

TEST_F(AgNotifyTest, AStopFromAListenerLandsInTheSameOrTheNextDelivery) {
    Create(Init(2, 0, 0));
    g_agTestNotes.clear();
    g_agTestDelivery = 0;
    // Every stop notification's listener stops the agent once more, up to three stops.
    g_agTestOnNotify = [](const AgentNotification& n) {
        if (g_agTestNotes.size() < 3) AgentStop(n.agent, n.value + 1);
    };
    AgentStop(2, 10); // posted outside a delivery: delivered in the second pass
    Deliver();
    // 10 came in the second pass of delivery 1; the stop its listener made waits for delivery 2, whose first
    // pass delivers it; the stop made there lands in the second pass of the same delivery.
    ASSERT_EQ(g_agTestNotes.size(), 1u);
    EXPECT_EQ(g_agTestNotes[0].delivery, 1u);
    Deliver();
    ASSERT_EQ(g_agTestNotes.size(), 3u);
    EXPECT_EQ(g_agTestNotes[1].value, 11u);
    EXPECT_EQ(g_agTestNotes[1].delivery, 2u);
    EXPECT_EQ(g_agTestNotes[2].value, 12u);
    EXPECT_EQ(g_agTestNotes[2].delivery, 2u);
    EXPECT_TRUE(AgContextGet()->notifyQueue.IsEmpty());
}

TEST_F(AgNotifyTest, ADeliveredDestroyFreesBothObjectsAndTheIdIsCreatedAgain) {
    Create(Init(4, 0, 0));
    Agent(WORLD_SYNC, 4)->Destroy();
    Agent(WORLD_ASYNC, 4)->Destroy();
    EXPECT_NE(Agent(WORLD_ASYNC, 4), nullptr);
    // The listener still finds its agent's objects while it hears of the destroy.
    g_agTestOnNotify = [](const AgentNotification& n) {
        if (n.code == NOTIFY_DESTROY) EXPECT_NE(AgWorldAgent(AgContextGet(), WORLD_SYNC, n.agent), nullptr);
    };
    Deliver();
    EXPECT_EQ(Agent(WORLD_SYNC, 4), nullptr);
    EXPECT_EQ(Agent(WORLD_ASYNC, 4), nullptr);
    EXPECT_EQ(AgContextGet()->notifyQueue.listeners[4].func, nullptr);
    Create(Init(4, 10, 10));
    EXPECT_EQ(AgentExists(4), 1u);
    EXPECT_EQ(Codes(4), (std::vector<uint32_t>{NOTIFY_CREATE, NOTIFY_DESTROY, NOTIFY_CREATE}));
}
