// AgentMsgFuzz.cpp: any bytes as the game server's agent messages through the decoder and the real handlers
// on a loaded engine (the map fake), in the reads the fuzzer chooses with a client time step after each; the
// engine stays consistent after every read, and clearing it leaves no agent behind.
#include "Engine/Agent/AgLocal.h"
#include "Engine/Agent/AgMsg.h"
#include "Engine/Map/Tests/MapFakeLayers.h"
#include "Fuzz/FuzzDispatch.h"

#include "Base/Rtl/Prop.h"
#include "Net/Msg/MsgLocal.h"

#include <cstdint>
#include <cstdlib>

namespace {

void AgentMsgFuzzListener(const AgentNotification*) {}

void AgentMsgFuzzFactory(uint32_t, uint32_t, uint32_t, FAgentNotify* func, void**, float*, uint32_t*) {
    *func = AgentMsgFuzzListener;
}

void AgentMsgFuzzCheck(AgContext* context) {
    if (!AgCheckInvariants(context)) abort();
}

// A fresh property context with the fake map loaded (or, when withoutMap, unloaded again after the world
// rectangle is set), and every definition kind the game registers.
PropContext* AgentMsgFuzzOpen(bool withoutMap) {
    PropContext* prop = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(prop);
    MapFakeReset();
    MapLoad(u"(null)", 0, nullptr, nullptr);
    MathRect rect;
    MapGetRect(&rect);
    AgentSetWorldRect(rect);
    if (withoutMap) MapUnload();
    for (uint32_t def : {VQ_AGENTDEF_CHAR, VQ_AGENTDEF_GADGET, VQ_AGENTDEF_ITEM})
        AgentRegisterDef(def, AgentMsgFuzzFactory);
    return prop;
}

void AgentMsgFuzzClose(PropContext* prop) {
    AgContext* context = AgContextGet();
    AgentClearAll(1);
    for (const AgWorld& world : context->world)
        for (unsigned id = 0; id < world.agentArray.Count(); ++id)
            if (world.agentArray[id]) abort();
    if (context->tracks.m_agentCount || !context->notifyQueue.IsEmpty()) abort();
    AgentMsgFuzzCheck(context);
    if (MapIsCreated()) MapUnload();
    PropContextSet(nullptr);
    PropContextDestroy(prop);
}

} // namespace

int AgentMsgFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool s_registered = (AgMsgRegister(), true);
    (void)s_registered;
    if (size < 2 || size > 8192) return 0;
    // Byte 0: bit 7 leaves the map unloaded, bits 0-3 how many of the next bytes are reads; each such byte
    // is its read's length and, times 8, the milliseconds of the client time step after it.
    const bool withoutMap = data[0] & 0x80;
    const unsigned readCount = data[0] & 0xF;
    if (size < 1 + (size_t)readCount) return 0;
    const uint8_t* steps = data + 1;
    const uint8_t* stream = steps + readCount;
    const uint8_t* end = data + size;

    PropContext* prop = AgentMsgFuzzOpen(withoutMap);
    AgContext* context = AgContextGet();
    MsgConn* conn = MsgConnAlloc(nullptr, MSG_CHANNEL_GAME, nullptr);
    FuzzDispatchInReads(conn, steps, readCount, stream, end, [&](unsigned i, int ok) {
        AgentMsgFuzzCheck(context);
        if (!ok) return false;
        AgentUpdate(i < readCount ? steps[i] * 8u : 16u);
        AgentMsgFuzzCheck(context);
        return true;
    });
    MsgConnDestroy(conn, false, 0);
    AgentMsgFuzzClose(prop);
    return 0;
}
