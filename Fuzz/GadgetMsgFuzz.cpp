// GadgetMsgFuzz.cpp: any bytes as the game server's gadget messages (263 to 277) and agent messages (30 to
// 47) through the decoder and the real handlers of both receive tables, in the reads the fuzzer chooses with
// the agent clocks moved after each, on a fresh gadget state over the agent engine (the map fake) and a
// running agent view on the recording back end. Gadget agents come and go through messages 32 and 33
// (definition 2, the creation value the kind). After every read the gadget state holds together: the kind
// table and the pending text within their bounds, every gadget's record names its agent and a kind of the
// table, its name (its own or its kind's) is a terminated text, and a gadget view exists only for a gadget
// whose kind had one (never for an agent gone or of another definition). Afterwards the agent view's
// shut-down takes every agent with its record, and the slot's destroyer frees the rest (LeakSanitizer
// checks).
//
// Input: byte 0: bits 0-3 how many of the next bytes are reads. Each read byte is its read's length and,
// times 8, the milliseconds the agent clocks move after it. Then the stream: a message's 16-bit id, then its
// fields.
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/AgLocal.h"
#include "Engine/Agent/AgMsg.h"
#include "Engine/Agent/Tests/AgTestLoad.h"
#include "Engine/Model/Model.h"
#include "Fuzz/FuzzDispatch.h"
#include "Fuzz/FuzzRecordWorld.h"
#include "Net/Msg/MsgLocal.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvItem.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/Gadget/Cli/GdCliLocal.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr uint32_t GADGET_MSG_FUZZ_STEP_MS = 8;

void GadgetMsgFuzzNoNotify(const AgentNotification*) {}
void GadgetMsgFuzzFactory(uint32_t, uint32_t, uint32_t, FAgentNotify* func, void** object, float*,
                          uint32_t*) {
    *func = GadgetMsgFuzzNoNotify;
    *object = nullptr;
}

// A fresh property context with the gadget state, the map, the engine with the gadget factory and the agent
// view.
PropContext* GadgetMsgFuzzOpen() {
    PropContext* prop = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(prop);
    TimeSetRealTime(0x01D9000000000000ull, 0x1000); // the game thread's clock
    AgTestLoadWorld(GadgetMsgFuzzFactory);
    AgentRegisterDef(VQ_AGENTDEF_GADGET, GadgetCliAgentCreate);
    MapVisSetAllVisible();
    AvStartup();
    return prop;
}

void GadgetMsgFuzzClose(PropContext* prop, PropContext* process) {
    AvShutdown(); // every agent, the gadgets' records and views with them
    MapUnload();
    ModelShutdown();
    PropContextSet(process);
    PropContextDestroy(prop); // the gadget state's destroyer
    DdiRecordClearCalls();
}

// After every read: the engine consistent and the gadget state whole.
void GadgetMsgFuzzCheck() {
    AgContext* agents = AgContextGet();
    if (!AgCheckInvariants(agents)) abort();
    const GadgetCliContext* c = GadgetCliGetContext();
    if (c->kinds.Count() > GADGET_KIND_LIMIT || c->pendingText.Count() > GADGET_PENDING_TEXT_CHARS) abort();
    if (!c->pending && c->pendingText.Count()) abort();
    const unsigned ids = agents->world[WORLD_SYNC].agentArray.Count();
    for (uint32_t agent = 1; agent < ids; ++agent) {
        uint32_t agentDef = 0;
        void* object = nullptr;
        const bool exists = AgentGetDefObject(agent, &agentDef, &object) != 0;
        const bool isGadget = exists && agentDef == VQ_AGENTDEF_GADGET;
        const auto* gadget = isGadget ? (const GadgetCliGadget*)object : nullptr;
        if (gadget && (gadget->agent != agent || gadget->kind >= c->kinds.Count())) abort();
        if (gadget && gadget->name && !gadget->name[0]) abort(); // an empty name keeps the old one
        // The name a window reads: terminated (ASan reports a read past its buffer or of a freed one).
        if (isGadget) (void)StrLen(GadgetCliGetName(agent));
        const auto* view = static_cast<const IAgentView::CGadget*>(AvManagerFindGadget(agent));
        if (view && (!gadget || !GadgetCliHasView(gadget) || view->m_value != gadget->kind)) abort();
    }
}

// The server's agent clock, the shown world's, and the game thread's clock, as the client's frame moves them.
void GadgetMsgFuzzStep(uint32_t ms) {
    TimeAdvance(ms);
    AgContextGet()->world[WORLD_SYNC].timerQueue.Advance(ms);
    AgentUpdate(ms);
    AgNotifyDeliver(AgContextGet());
}

} // namespace

int GadgetMsgFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool s_ready =
        (FuzzRecordWorldOpen("GadgetMsgFuzz"), ModelSetKeepUnusedFiles(0), AgMsgRegister(),
         MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, nullptr, 0, GADGET_SRV_RECV, GADGET_SRV_RECV_COUNT),
         true);
    (void)s_ready;
    if (size < 2 || size > 16384) return 0;
    const unsigned readCount = data[0] & 0xF;
    if (size < 1 + (size_t)readCount) return 0;
    const uint8_t* steps = data + 1;
    const uint8_t* stream = steps + readCount;
    const uint8_t* end = data + size;

    PropContext* process = PropContextGet();
    PropContext* prop = GadgetMsgFuzzOpen();
    GadgetMsgFuzzCheck();
    MsgConn* conn = MsgConnAlloc(nullptr, MSG_CHANNEL_GAME, nullptr);
    FuzzDispatchInReads(conn, steps, readCount, stream, end, [&](unsigned i, int ok) {
        GadgetMsgFuzzCheck();
        if (!ok) return false;
        GadgetMsgFuzzStep(i < readCount ? steps[i] * GADGET_MSG_FUZZ_STEP_MS : 2 * GADGET_MSG_FUZZ_STEP_MS);
        GadgetMsgFuzzCheck();
        return true;
    });
    MsgConnDestroy(conn, false, 0);
    GadgetMsgFuzzClose(prop, process);
    return 0;
}
