// GdCliBase.cpp: the gadget state's life in property-context slot 14 (registered at start-up), the kind
// table, the gadget agents' factories and listener with their views, the gadgets' state flags, and the
// lookups every operation starts from.
#include "Vq/Gadget/Cli/GdCliLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Map/MapQuery.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvAgent.h"
#include "Vq/AgentView/AvModules.h"

#include <new>

namespace {

constexpr unsigned GDCLI_KIND_CHUNK = 16; // the kind table's growth step

void* GdCliBaseCreateSlot() {
    return GadgetCliContextCreate();
}
void GdCliBaseDestroySlot(void* object) {
    GadgetCliContextDestroy(static_cast<GadgetCliContext*>(object));
}

// The listener of companion agents: they carry nothing here.
void GdCliBaseCompanionEvent(const AgentNotification*) {}
void GdCliBaseCompanionCreate(uint32_t, uint32_t, uint32_t, FAgentNotify* func, void** object, float*,
                              uint32_t*) {
    *func = GdCliBaseCompanionEvent;
    *object = nullptr;
}

// The agent appeared: a kind with a view gets the gadget's view.
void GdCliBaseAgentAppeared(const GadgetCliGadget* gadget) {
    if (!GadgetCliHasView(gadget)) return;
    // Why: the agent id comes from the server; a view another module left on it must not be replaced
    // unseen (the view's creation would assert).
    if (const uint32_t type = AvGetType(gadget->agent)) {
        LogMsg(LOG_ERROR, "GadgetCliAgentEvent: agent %u already has a view of type %u; the gadget gets none",
               gadget->agent, type);
        return;
    }
    g_gadgetCliCalls.viewCreate(gadget->agent, gadget->kind);
}

// The agent went: its view (only a gadget view: one refused above is another module's) and the record.
void GdCliBaseAgentGone(GadgetCliGadget* gadget) {
    if (GadgetCliHasView(gadget) && AvGetType(gadget->agent) == AV_VIEW_GADGET)
        g_gadgetCliCalls.viewRemove(gadget->agent);
    MemFree(gadget->name);
    MemFree(gadget);
}

// The agent view's entries: a kind's look and a gadget's name (null for an agent that is no gadget: the view
// asks of its own agents only, but the ids came from the server).
uint32_t GdCliBaseAvKind(uint32_t kind, AvGadgetKind* entry) {
    const GadgetCliContext* context = GadgetCliGetContext();
    if (!context || kind >= context->kinds.Count()) return 0;
    const GadgetCliKind& found = context->kinds[kind];
    *entry = {found.model, found.flags, found.percent};
    return 1;
}
const wchar* GdCliBaseAvName(uint32_t agent) {
    return GadgetCliFindGadget(agent) ? GadgetCliGetName(agent) : nullptr;
}

} // namespace

// Why: nothing else in a program names this file when it uses only other parts of the module; the library's
// link options name this symbol, so the linker keeps the registration in every program that links it.
extern "C" const bool GadgetCliContextRegistered;
const bool GadgetCliContextRegistered = (PropRegisterCreate(PROP_SLOT_GADGET, GdCliBaseCreateSlot),
                                         PropRegisterDestroy(PROP_SLOT_GADGET, GdCliBaseDestroySlot), true);

const GadgetCliCalls GADGET_CLI_CALLS_REAL = {
    AvGadgetCreate,         AvGadgetRemove,        AvGadgetLaunch,    AvGadgetSetColor,
    AvGadgetSetTeam,        AvGadgetSetActive,     AvGadgetSetIdle,   AvGadgetSetMarked,
    MapPropPlaySequence,    MapPropSetColorAdjust, MapPropResetColor, MapPropSetTextureCallback,
    MapSetPropPlaneEnabled, MapSetSightState,
};
GadgetCliCalls g_gadgetCliCalls = GADGET_CLI_CALLS_REAL;

// ---- Life

GadgetCliContext* GadgetCliContextCreate() {
    GadgetCliContext* context = new (MEM_ALLOC_ZERO(sizeof(GadgetCliContext))) GadgetCliContext();
    context->kinds.SetChunk(GDCLI_KIND_CHUNK);
    AgentRegisterDef(VQ_AGENTDEF_GADGET, GadgetCliAgentCreate);
    AgentRegisterDef(VQ_AGENTDEF_GADGET_COMPANION, GdCliBaseCompanionCreate);
    g_avModuleHooks.gadgetGetKind = GdCliBaseAvKind;
    g_avModuleHooks.gadgetGetName = GdCliBaseAvName;
    return context;
}

void GadgetCliContextDestroy(GadgetCliContext* context) {
    if (!context) return;
    // Only the entries that are still this module's go: a test's scripted module keeps its own.
    if (g_avModuleHooks.gadgetGetKind == GdCliBaseAvKind) g_avModuleHooks.gadgetGetKind = nullptr;
    if (g_avModuleHooks.gadgetGetName == GdCliBaseAvName) g_avModuleHooks.gadgetGetName = nullptr;
    for (unsigned i = 0; i < context->kinds.Count(); ++i) MemFree(context->kinds[i].name);
    // Why: the gadget agents go with the agent engine's slot, after this one; their records keep what they
    // need (the kind's flags) and must find no state rather than a freed one.
    if (PropGetSlot(PROP_SLOT_GADGET) == context) PropSetSlot(PROP_SLOT_GADGET, nullptr);
    context->~GadgetCliContext();
    MemFree(context);
}

GadgetCliContext* GadgetCliGetContext() {
    return static_cast<GadgetCliContext*>(PropGetSlot(PROP_SLOT_GADGET));
}

// ---- Kinds

GadgetCliKind* GadgetCliKindGrow(GadgetCliContext* context, uint32_t kind) {
    ASSERT(kind < GADGET_KIND_LIMIT);
    TArray<GadgetCliKind>& kinds = context->kinds;
    const unsigned count = kinds.Count();
    if (kind >= count) {
        kinds.SetCount(kind + 1);
        for (unsigned i = count; i <= kind; ++i) kinds[i] = {};
    }
    return &kinds[kind];
}

const GadgetCliKind* GadgetCliGetKind(uint32_t kind) {
    const GadgetCliContext* context = GadgetCliGetContext();
    ASSERT(context);
    if (!(kind < context->kinds.Count())) ASSERT_TEXT("index < m_count");
    return &context->kinds[kind];
}

// ---- Gadget agents

void GadgetCliAgentCreate(uint32_t agent, uint32_t kind, uint32_t, FAgentNotify* func, void** object, float*,
                          uint32_t*) {
    *func = GadgetCliAgentEvent;
    *object = nullptr;
    const GadgetCliContext* context = GadgetCliGetContext();
    // Why: the kind comes from the server's agent message; a kind the table lacks has no look to show.
    if (!context || kind >= context->kinds.Count()) {
        LogMsg(LOG_ERROR,
               "GadgetCliAgentCreate: gadget %u of kind %u, which the kind table lacks; no record "
               "and no view",
               agent, kind);
        return;
    }
    auto* gadget = static_cast<GadgetCliGadget*>(MEM_ALLOC_ZERO(sizeof(GadgetCliGadget)));
    gadget->agent = agent;
    gadget->kindFlags = context->kinds[kind].flags;
    gadget->kind = kind;
    *object = gadget;
}

void GadgetCliAgentEvent(const AgentNotification* notification) {
    auto* gadget = static_cast<GadgetCliGadget*>(notification->object);
    if (!gadget) return; // a kind the table lacked (logged when the agent was made)
    switch (notification->code) {
    case NOTIFY_CREATE:
        GdCliBaseAgentAppeared(gadget);
        break;
    case NOTIFY_DESTROY:
        GdCliBaseAgentGone(gadget);
        break;
    default:
        break;
    }
}

GadgetCliGadget* GadgetCliFindGadget(uint32_t agent) {
    uint32_t agentDef = 0;
    void* object = nullptr;
    if (!AgentGetDefObject(agent, &agentDef, &object) || agentDef != VQ_AGENTDEF_GADGET) return nullptr;
    return static_cast<GadgetCliGadget*>(object);
}

const wchar* GadgetCliGetName(uint32_t agent) {
    uint32_t agentDef = 0;
    void* object = nullptr;
    if (!AgentGetDefObject(agent, &agentDef, &object)) ASSERT_TEXT("result");
    if (agentDef != VQ_AGENTDEF_GADGET) ASSERT_TEXT("agentDef == VQ_AGENTDEF_GADGET");
    const auto* gadget = static_cast<const GadgetCliGadget*>(object);
    if (!gadget) return u""; // a kind the table lacked
    if (gadget->name) return gadget->name;
    const GadgetCliContext* context = GadgetCliGetContext();
    const wchar* name =
        context && gadget->kind < context->kinds.Count() ? context->kinds[gadget->kind].name : nullptr;
    return name ? name : u"";
}

void GadgetCliSetState(GadgetCliGadget* gadget, uint32_t flags) {
    const uint32_t old = gadget->stateFlags;
    gadget->stateFlags = flags;
    if (GadgetCliHasView(gadget)) {
        if (flags & GADGET_STATE_ACTIVE)
            g_gadgetCliCalls.viewSetActive(gadget->agent, flags);
        else
            g_gadgetCliCalls.viewSetIdle(gadget->agent, flags);
    }
    if ((old ^ flags) & GADGET_STATE_MARKED)
        g_gadgetCliCalls.viewSetMarked(gadget->agent, (flags & GADGET_STATE_MARKED) ? 1 : 0);
}
