// GadgetCli.h: the gadget client: the table of gadget kinds the game server sends, the gadgets (agents of
// definition VQ_AGENTDEF_GADGET) with their names and state flags, and the server's operations on the props
// of the loaded map and its texts for the windows. State in property-context slot 14; the game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Net/Msg/Msg.h"

#include <cstdint>

// The agent definition of a gadget's companion agents: the engine makes them, this client keeps nothing.
constexpr uint32_t VQ_AGENTDEF_GADGET_COMPANION = 3;

// Kind numbers are below this bound; the server's kind messages (263, 264) past it are dropped.
constexpr uint32_t GADGET_KIND_LIMIT = 4096;
constexpr uint32_t GADGET_KIND_FLAG_NO_VIEW = 0x1; // the kind's gadgets are not shown

// A gadget's state flags (message 277) that reach its view.
constexpr uint32_t GADGET_STATE_ACTIVE = 0x1;
constexpr uint32_t GADGET_STATE_MARKED = 0x20;

// The pending text that the fragments of message 267 build holds at most this many characters.
constexpr unsigned GADGET_PENDING_TEXT_CHARS = 4096;

// A gadget kind as the server described it. Kinds the server skipped are zero.
struct GadgetCliKind {
    uint32_t model;   // content file id of the gadgets' model
    uint32_t flags;   // GADGET_KIND_FLAG_*
    uint32_t percent; // scale of the view in percent; 100 leaves the model's own
    wchar* name;      // owned by the table; null until the server names the kind
};

// The kind's entry (the gadget view reads model, flags and percent); kind must be in the table (asserts
// "index < m_count": a view exists only for a gadget of a kind the table holds). Valid until the next kind
// message.
const GadgetCliKind* GadgetCliGetKind(uint32_t kind);
// The gadget's own name if the server set one, else its kind's name; never null (empty without either).
// The agent must exist ("result") and be a gadget ("agentDef == VQ_AGENTDEF_GADGET"). Valid until the next
// name message.
const wchar* GadgetCliGetName(uint32_t agent);

// The receive rows of the gadget messages 263 to 277, in GADGET_SRV_MSGS's order (GadgetCliMsg.h). Every
// handler returns 1; server data the module cannot take is logged at Error and dropped, the state untouched.
extern const MsgRecvDesc GADGET_SRV_RECV[];
extern const unsigned GADGET_SRV_RECV_COUNT;

// ---- The records of the UI messages the handlers broadcast (ids in Vq/UiMsg/UiMsg.h), each valid during the
// broadcast: UI_MSG_GADGET_0A4 GadgetUiText {value, text} (265); UI_MSG_CHAR_0A3 GadgetUiNotice (266);
// UI_MSG_CHAR_0A6 GadgetUiText {value, the pending text or null when none is pending} (268).
struct GadgetUiText {
    uint32_t value;
    const wchar* text;
};
struct GadgetUiNotice {
    uint32_t a;
    const wchar* text;
    uint32_t b;
    uint32_t c;
};
