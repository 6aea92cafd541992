// AgentText.h: texts that float over agents in the world: floating texts and damage numbers, model texts
// and speech bubbles, each a child frame of the game view whose procedure is below, and the per-frame pass
// that keeps them on the agents and stops them from covering one another. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstddef>
#include <cstdint>

// ---- The module (the game view calls these)

// At map entry: the shared materials, the overlap sets, the floaters' tables and digit materials. A second
// call without AtShutdown changes nothing.
void AtInitialize();
// At map exit or when the view goes: destroys every agent-text frame that is still alive and closes the shared
// resources. Nothing without AtInitialize.
void AtShutdown();
// The per-frame pass: every text is laid out over its agent and the texts of each overlap set are stacked so
// that none covers one before it.
void AtUpdate();

// ---- Create records (each the create parameter of its procedure, read at creation only; the coded texts
// are copied). They are the records of the UI messages the agent view broadcasts.

// A rising text (UI message 0x1000000d).
struct AtFloatCreate {
    uint32_t agent;
    uint32_t kind;
    const wchar* text; // coded
    uint32_t colour;   // ARGB
    uint32_t textStyle;
    uint32_t fast; // nonzero: the quick motion (1.25 s), 0: the slow one (2 s)
};
static_assert(sizeof(AtFloatCreate) == 32 && offsetof(AtFloatCreate, text) == 8 && offsetof(AtFloatCreate, colour) == 16);
// A number (UI message 0x1000000f): eleven words as the agent view sends them.
struct AtNumberCreate {
    uint32_t agent;
    uint32_t kind;          // 0 damage or healing, 2 and others their own colours
    uint32_t skillNameText; // text id of the skill's name, 0 none
    uint32_t unused1;
    uint32_t textStyle;
    uint32_t unused2;
    uint32_t icon;        // the icon service's source (a skill id)
    uint32_t displayMode; // 1 the icon beside the digits, 2 the skill's name above them, other none
    uint32_t sourceAgent;
    int32_t value;
    uint32_t unused3;
};
static_assert(sizeof(AtNumberCreate) == 11 * 4);
// A text drawn as a model (UI message 0x10000011): eleven words as the agent view sends them.
struct AtModelTextCreate {
    uint32_t agent;
    uint32_t kind;
    uint32_t text;   // text id
    uint32_t colour; // ARGB
    uint32_t textStyle;
    uint32_t unused[3];
    uint32_t sourceAgent;
    uint32_t unused2[2];
};
static_assert(sizeof(AtModelTextCreate) == 11 * 4);
// A speech bubble (UI message 0x10000017).
struct AtMonologCreate {
    uint32_t agent;
    const wchar* text;     // coded
    uint32_t milliseconds; // how long it stays before it fades; 0: from the length of the text
    uint32_t shorten;      // nonzero: a long text is cut to 28 characters and "..."
};

// A name label: a name line, an optional description line and the player's badges, fading with distance.
// The record of its create message; UI message 0x1000001c carries the same record for new texts.
struct AtNameCreate {
    uint32_t agent;
    uint32_t background; // nonzero: the translucent background
    uint32_t clickable;  // nonzero: a click selects the agent
    const wchar* name;   // coded; a player's own name is shown quoted instead
    uint32_t depthLayer;
    uint32_t nameColour; // ARGB; alpha 0: the default
    uint32_t nameStyle;
    uint32_t nameTextFlags;
    const wchar* description; // coded; null or empty: none
    uint32_t descriptionColour;
    uint32_t descriptionStyle;
};
// UI messages 0x10000009 {agent, flags, changed} and 0x10000067 {player, flags}.
struct AtAgentFlags {
    uint32_t agent, flags, changed;
};
struct AtPlayerFlags {
    uint32_t player, flags;
};
// A party label: a player's name for a count of 0 or 1, else the count and the party icon.
struct AtPartyCreate {
    uint32_t player, count, colour;
};
// An image label kept on the screen's edges.
struct AtImageCreate {
    uint32_t agent;
    HFrameImageList list;
    uint32_t index;
    float x, y, width, height;
};

// Child codes of the view's agent texts: floaters at agent + AT_CHILD_FLOAT, bubbles at agent + AT_CHILD_SPEECH.
constexpr uint32_t AT_CHILD_FLOAT = 0x1000000;
constexpr uint32_t AT_CHILD_SPEECH = 0x2000000;
constexpr int32_t AT_DEPTH_LAYER = -8;

// ---- Frame procedures (create parameter: the record above; a create without one is logged at Error and
// the frame stays hidden and empty)

int32_t AtBaseFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result); // what every kind shares
int32_t AtFloatFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);       // AtFloatCreate
int32_t AtModelNumberFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result); // AtNumberCreate
int32_t AtModelTextFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);   // AtModelTextCreate
int32_t AtMonologFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);    // AtMonologCreate
int32_t AtNameFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);  // AtNameCreate
int32_t AtPartyFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result); // AtPartyCreate
int32_t AtImageFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result); // AtImageCreate

// A bubble prepares its text for the screen: links [label;code] shown as [label], paragraph marks "<p>"
// removed, the chat filter of language mode applied, and with shorten a text of more than 31 characters cut
// to 28 and "...". In place; never longer, never splitting a surrogate pair. A step that would lengthen the
// text is logged at Error and leaves the text as it was before that step.
void AtMonologPrepare(TArray<wchar>* text, uint32_t languageMode, bool shorten);

// ---- Test and diagnostic queries
unsigned AtAvoidCount(); // members of the ordinary overlap set
unsigned AtEdgeCount();  // members of the edge overlap set
unsigned AtFloatCount(); // live floaters
