// AcctCliContext.cpp: the account state's life in property-context slot 10 (registered at start-up), the
// lookup every operation starts from, the UI broadcast, the reset and the receive table.
#include "Vq/Account/Cli/AccountCliLocal.h"

#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Account/Cli/AccountCliMsg.h"

#include <cstdint>
#include <new>

namespace {

void* AcctCliContextCreateSlot() {
    return AcctCliCreate();
}
void AcctCliContextDestroySlot(void* object) {
    AcctCliDestroy(static_cast<AcctCliContext*>(object));
}

} // namespace

// Why: nothing else in a program names this file when it uses only other parts of the module; the library's
// link options name this symbol, so the linker keeps the registration in every program that links it.
extern "C" const bool AcctCliContextRegistered;
const bool AcctCliContextRegistered =
    (PropRegisterCreate(PROP_SLOT_ACCOUNT, AcctCliContextCreateSlot),
     PropRegisterDestroy(PROP_SLOT_ACCOUNT, AcctCliContextDestroySlot), true);

AcctCliContext* AcctCliCreate() {
    AcctCliContext* context = new (MEM_ALLOC_ZERO(sizeof(AcctCliContext))) AcctCliContext();
    context->m_counters.SetChunk(ACCOUNT_COUNTER_CHUNK);
    context->m_timers.SetChunk(ACCOUNT_TIMER_CHUNK);
    for (AccountUnlockList* list : {&context->m_items, &context->m_pending}) {
        list->data.SetChunk(ACCOUNT_WORD_CHUNK);
        list->list.SetChunk(ACCOUNT_UNLOCK_CHUNK);
    }
    return context;
}

void AcctCliDestroy(AcctCliContext* context) {
    if (!context) return;
    // Why first: the windows hear of every template's end while the state is still there.
    AcctCliTemplateRelease(&context->m_templates);
    if (PropGetSlot(PROP_SLOT_ACCOUNT) == context) PropSetSlot(PROP_SLOT_ACCOUNT, nullptr);
    context->~AcctCliContext();
    MemFree(context);
}

AcctCliContext* AcctCliGetContext() {
    return static_cast<AcctCliContext*>(PropGetSlot(PROP_SLOT_ACCOUNT));
}

void AcctCliPost(uint32_t msgId, const void* record) {
    FrameBroadcastMsg(msgId, (uintptr_t)record, nullptr);
}

void AccountCliReset() {
    AcctCliContext* context = AcctCliGetContext();
    if (!context) return;
    context->m_counters.Clear();
    context->m_timers.Clear();
    AcctCliUnlockClear(&context->m_pending);
}

// In ACCOUNT_SRV_MSGS's order, 15 to 29.
#define ACCOUNT_RECV_ROW(index, handler)                                                                     \
    { ACCOUNT_SRV_MSGS[index].cmds, ACCOUNT_SRV_MSGS[index].count, handler }
const MsgRecvDesc ACCOUNT_SRV_RECV[] = {
    ACCOUNT_RECV_ROW(0, AcctCliRecvCounter),       ACCOUNT_RECV_ROW(1, AcctCliRecvFlagClear),
    ACCOUNT_RECV_ROW(2, AcctCliRecvUnlockRemove),  ACCOUNT_RECV_ROW(3, AcctCliRecvSkillClear),
    ACCOUNT_RECV_ROW(4, AcctCliRecvTimerRemove),   ACCOUNT_RECV_ROW(5, AcctCliRecvTimerStart),
    ACCOUNT_RECV_ROW(6, AcctCliRecvTimerShorten),  ACCOUNT_RECV_ROW(7, AcctCliRecvText),
    ACCOUNT_RECV_ROW(8, AcctCliRecvFlagSet),       ACCOUNT_RECV_ROW(9, AcctCliRecvFlags),
    ACCOUNT_RECV_ROW(10, AcctCliRecvUnlockAdd),    ACCOUNT_RECV_ROW(11, AcctCliRecvUnlockPending),
    ACCOUNT_RECV_ROW(12, AcctCliRecvUnlockCommit), ACCOUNT_RECV_ROW(13, AcctCliRecvSkillSet),
    ACCOUNT_RECV_ROW(14, AcctCliRecvSkills),
};
#undef ACCOUNT_RECV_ROW
const unsigned ACCOUNT_SRV_RECV_COUNT = sizeof(ACCOUNT_SRV_RECV) / sizeof(*ACCOUNT_SRV_RECV);
static_assert(sizeof(ACCOUNT_SRV_RECV) / sizeof(*ACCOUNT_SRV_RECV) == ACCOUNT_SRV_MSG_COUNT,
              "one row a message");

AcctCliTemplateStore* AccountCliGetTemplates() {
    AcctCliContext* context = AcctCliGetContext();
    return context ? &context->m_templates : nullptr;
}
