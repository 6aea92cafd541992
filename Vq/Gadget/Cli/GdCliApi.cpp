// GdCliApi.cpp: the gadget messages' handlers (263 to 277): the kind table, the texts for the windows, the
// gadgets' launch, colour, name, team and state, and the server's operations on the props of the loaded map
// with the team texture the map asks for; and their receive rows.
#include "Vq/Gadget/Cli/GdCliLocal.h"

#include "Base/Rtl/Exe/FileIdCheck.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrTexture.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Gadget/Cli/GadgetCliMsg.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"
#include "Vq/Net/Cli/GcMsgRecord.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>

namespace {

// The model sequence keys message 270 names by index (0: none).
constexpr uint32_t GDCLI_PROP_ANIMATIONS[] = {
    0x00000000, 0x35E6AE29, 0x3D1F8A72, 0x31D3EDC8, 0x30502BC2, 0x30B261B9, 0x311497B0,
    0x3176CDA7, 0x31D9039E, 0x36F05E31, 0xF76334BD, 0xCC893A74, 0x30141DF7, 0x6EBF21C4,
    0x3036B0EC, 0x3036B0EC, 0x303419C9, 0x4AB1F342, 0xB303D4B2, 0x8B83B5DE, 0x33DCAD77,
    0x3CAF86A8, 0x45825FD9, 0x316D40A5, 0x3A4019D6, 0x4312F307,
};
static_assert(arrsize(GDCLI_PROP_ANIMATIONS) == 26, "indexes 0 to 25");

// The blit slots whose textures carry a prop's colour.
constexpr unsigned GDCLI_COLOR_SLOTS[] = {1, 2};

// Every handler runs with the module's state; a context without one (none is made without the slot) drops
// the message.
GadgetCliContext* GdCliApiContext(const char* handler) {
    GadgetCliContext* context = GadgetCliGetContext();
    if (!context) LogMsg(LOG_ERROR, "%s: no gadget state; message dropped", handler);
    return context;
}

// The kind of 263 and 264, when the table may hold it.
bool GdCliApiKindValid(const char* handler, uint32_t kind) {
    // Why: the table grows to the kind the server names; a bound keeps one message from taking gigabytes.
    if (kind < GADGET_KIND_LIMIT) return true;
    LogMsg(LOG_ERROR, "%s: kind %u is past the %u kinds; message dropped", handler, kind, GADGET_KIND_LIMIT);
    return false;
}

// Replaces an owned name by a copy of text; an empty text leaves the old one.
void GdCliApiSetName(wchar** name, const wchar* text) {
    if (!*text) return;
    MemFree(*name);
    *name = StrDup(text);
}

// ---- Kinds

int GadgetCliSetKind(const void* msg, void*) {
    CGcMsgFields fields(msg, GADGET_SRV_KIND_SET_CMDS);
    const uint32_t kind = fields.Word();
    const uint32_t model = fields.Word();
    const uint32_t flags = fields.Word();
    const uint32_t percent = fields.Word();
    const wchar* name = fields.Text();
    GadgetCliContext* context = GdCliApiContext(__func__);
    if (!context || !GdCliApiKindValid(__func__, kind)) return 1;
    // Why: the model's archive path is made from the id when a gadget of the kind appears (0: no model).
    if (model && !FileIdCheck(__func__, model)) return 1;
    GadgetCliKind* entry = GadgetCliKindGrow(context, kind);
    entry->model = model;
    entry->flags = flags;
    entry->percent = percent;
    GdCliApiSetName(&entry->name, name);
    return 1;
}

int GadgetCliHideKind(const void* msg, void*) {
    CGcMsgFields fields(msg, GADGET_SRV_KIND_HIDE_CMDS);
    const uint32_t kind = fields.Word();
    GadgetCliContext* context = GdCliApiContext(__func__);
    if (!context || !GdCliApiKindValid(__func__, kind)) return 1;
    GadgetCliKindGrow(context, kind)->flags = GADGET_KIND_FLAG_NO_VIEW;
    return 1;
}

// ---- Texts

int GdCliApiRecvTextValue(const void* msg, void*) {
    CGcMsgFields fields(msg, GADGET_SRV_TEXT_VALUE_CMDS);
    GadgetUiText record;
    record.value = fields.Word();
    record.text = fields.Text();
    FrameBroadcastMsg(UI_MSG_GADGET_0A4, (uintptr_t)&record, nullptr);
    return 1;
}

int GdCliApiRecvTextNotice(const void* msg, void*) {
    CGcMsgFields fields(msg, GADGET_SRV_TEXT_NOTICE_CMDS);
    GadgetUiNotice record;
    record.a = fields.Word();
    record.text = fields.Text();
    record.b = fields.Word();
    record.c = fields.Word();
    FrameBroadcastMsg(UI_MSG_CHAR_0A3, (uintptr_t)&record, nullptr);
    return 1;
}

int GdCliApiRecvTextAppend(const void* msg, void*) {
    CGcMsgFields fields(msg, GADGET_SRV_TEXT_APPEND_CMDS);
    const wchar* text = fields.Text();
    GadgetCliContext* context = GdCliApiContext(__func__);
    if (!context) return 1;
    context->pending = true;
    const unsigned chars = StrLen(text);
    const unsigned room = GADGET_PENDING_TEXT_CHARS - context->pendingText.Count();
    // Why: fragments keep coming until 268; the text is bounded so that a server that never ends it cannot
    // grow it without limit.
    const unsigned kept = chars < room ? chars : room;
    if (kept < chars)
        LogMsg(LOG_ERROR, "%s: the pending text holds at most %u characters; %u dropped", __func__,
               GADGET_PENDING_TEXT_CHARS, chars - kept);
    if (kept) context->pendingText.Add(text, kept);
    return 1;
}

int GdCliApiRecvTextPost(const void* msg, void*) {
    CGcMsgFields fields(msg, GADGET_SRV_TEXT_POST_CMDS);
    GadgetUiText record = {fields.Word(), nullptr};
    GadgetCliContext* context = GadgetCliGetContext();
    if (context && context->pending) {
        context->pendingText.Add(0);
        record.text = context->pendingText.Ptr();
    }
    FrameBroadcastMsg(UI_MSG_CHAR_0A6, (uintptr_t)&record, nullptr);
    if (context) {
        context->pendingText.Clear();
        context->pending = false;
    }
    return 1;
}

// ---- Gadgets

int GdCliApiRecvLaunch(const void* msg, void*) {
    CGcMsgFields fields(msg, GADGET_SRV_LAUNCH_CMDS);
    GadgetCliGadget* gadget = GadgetCliFindGadget(fields.Word());
    if (!gadget || !GadgetCliHasView(gadget)) return 1;
    g_gadgetCliCalls.viewLaunch(gadget->agent);
    gadget->stateFlags &= ~GADGET_STATE_ACTIVE;
    return 1;
}

int GdCliApiRecvColor(const void* msg, void*) {
    CGcMsgFields fields(msg, GADGET_SRV_COLOR_CMDS);
    GadgetCliGadget* gadget = GadgetCliFindGadget(fields.Word());
    const uint32_t color = fields.Word();
    if (gadget && GadgetCliHasView(gadget)) g_gadgetCliCalls.viewSetColor(gadget->agent, color);
    return 1;
}

int GdCliApiRecvName(const void* msg, void*) {
    CGcMsgFields fields(msg, GADGET_SRV_NAME_CMDS);
    GadgetCliGadget* gadget = GadgetCliFindGadget(fields.Word());
    const wchar* name = fields.Text();
    if (gadget) GdCliApiSetName(&gadget->name, name);
    return 1;
}

int GdCliApiRecvTeam(const void* msg, void*) {
    CGcMsgFields fields(msg, GADGET_SRV_TEAM_CMDS);
    GadgetCliGadget* gadget = GadgetCliFindGadget(fields.Word());
    const uint32_t teamToken = fields.Word();
    if (!gadget) return 1;
    // Why: the token comes from the server; a view can only take the look of a team the match has.
    if (!MissionCliValidateTeam(teamToken)) {
        LogMsg(LOG_ERROR, "%s: gadget %u: team %u is not in the match; message dropped", __func__,
               gadget->agent, teamToken);
        return 1;
    }
    if (GadgetCliHasView(gadget)) g_gadgetCliCalls.viewSetTeam(gadget->agent, teamToken);
    return 1;
}

int GdCliApiRecvState(const void* msg, void*) {
    CGcMsgFields fields(msg, GADGET_SRV_STATE_CMDS);
    GadgetCliGadget* gadget = GadgetCliFindGadget(fields.Word());
    const uint32_t flags = fields.Word();
    if (gadget) GadgetCliSetState(gadget, flags);
    return 1;
}

// ---- Map props

int GdCliApiRecvPropAnimate(const void* msg, void*) {
    CGcMsgFields fields(msg, GADGET_SRV_PROP_ANIMATE_CMDS);
    const uint32_t prop = fields.Word();
    const uint32_t index = fields.Word();
    const uint32_t flags = fields.Word();
    if (index >= arrsize(GDCLI_PROP_ANIMATIONS)) {
        LogMsg(LOG_ERROR, "%s: prop %u: animation %u is past the %u animations; message dropped", __func__,
               prop, index, arrsize(GDCLI_PROP_ANIMATIONS) - 1);
        return 1;
    }
    const uint32_t sequenceFlags = ((flags & 0x1) ? 3 : 0) + ((flags & 0x2) ? 4 : 0);
    g_gadgetCliCalls.propPlaySequence(prop, GDCLI_PROP_ANIMATIONS[index], sequenceFlags);
    return 1;
}

int GdCliApiRecvPropColor(const void* msg, void*) {
    CGcMsgFields fields(msg, GADGET_SRV_PROP_COLOR_CMDS);
    const uint32_t prop = fields.Word();
    const uint32_t color = fields.Word();
    if (!color) {
        for (unsigned slot : GDCLI_COLOR_SLOTS) g_gadgetCliCalls.propResetColor(prop, slot);
        return 1;
    }
    const ConstColorTint tint = ConstColorGetTint(color);
    const float values[5] = {tint.brightness, tint.contrast, tint.hue, tint.saturation, tint.lightness};
    g_gadgetCliCalls.propSetColor(prop, values);
    return 1;
}

int GdCliApiRecvPropTeam(const void* msg, void*) {
    CGcMsgFields fields(msg, GADGET_SRV_PROP_TEAM_CMDS);
    const uint32_t prop = fields.Word();
    const uint32_t teamToken = fields.Word();
    g_gadgetCliCalls.propSetTextureProc(prop, teamToken, teamToken ? GadgetCliTeamTextureProc : nullptr);
    return 1;
}

int GdCliApiRecvPropOpen(const void* msg, void*) {
    CGcMsgFields fields(msg, GADGET_SRV_PROP_OPEN_CMDS);
    const uint32_t prop = fields.Word();
    const uint32_t value = fields.Word();
    const uint32_t mask = fields.Word();
    for (unsigned block = 0; block < 32; ++block) {
        const uint32_t bit = 1u << block;
        if (!(mask & bit)) continue;
        const bool open = (value & bit) != 0;
        g_gadgetCliCalls.propSetPathBlock(prop, block, open ? 1 : 0);
        g_gadgetCliCalls.propSetSightState(prop, open ? 2 : 1);
    }
    return 1;
}

} // namespace

void GadgetCliTeamTextureProc(HGrTexture texture, uint32_t teamToken, unsigned) {
    // Why: the token came from the server with message 272; the teams may have changed since.
    if (!MissionCliValidateTeam(teamToken)) {
        LogMsg(LOG_ERROR,
               "GadgetCliTeamTextureProc: team %u is not in the match; the texture is left as it is",
               teamToken);
        return;
    }
    // Why: the match teams' parties are kept for game maps only (their lookup asserts on another map).
    if (MissionCliGetMap() != MISSION_MAP_GAME) {
        LogMsg(LOG_ERROR,
               "GadgetCliTeamTextureProc: team %u outside a game map; the texture is left as it is",
               teamToken);
        return;
    }
    // The team's colour; a team whose party has none keeps the file's colours. Composing a guild's emblem
    // needs the composite models' tabard composer, which this client does not have yet: the colour serves
    // every team.
    const uint32_t color = MissionCliGetTeamValue(MissionCliFindTeam(teamToken, 0));
    if (!color) return;
    const ConstColorTint tint = ConstColorGetTint(color);
    GrTextureAdjustColor(texture, tint.brightness, tint.contrast, tint.hue, tint.saturation, tint.lightness);
}

#define GDCLI_RECV_ROW(cmds, handler)                                                                        \
    { cmds, arrsize(cmds), handler }
const MsgRecvDesc GADGET_SRV_RECV[] = {
    GDCLI_RECV_ROW(GADGET_SRV_KIND_SET_CMDS, GadgetCliSetKind),
    GDCLI_RECV_ROW(GADGET_SRV_KIND_HIDE_CMDS, GadgetCliHideKind),
    GDCLI_RECV_ROW(GADGET_SRV_TEXT_VALUE_CMDS, GdCliApiRecvTextValue),
    GDCLI_RECV_ROW(GADGET_SRV_TEXT_NOTICE_CMDS, GdCliApiRecvTextNotice),
    GDCLI_RECV_ROW(GADGET_SRV_TEXT_APPEND_CMDS, GdCliApiRecvTextAppend),
    GDCLI_RECV_ROW(GADGET_SRV_TEXT_POST_CMDS, GdCliApiRecvTextPost),
    GDCLI_RECV_ROW(GADGET_SRV_LAUNCH_CMDS, GdCliApiRecvLaunch),
    GDCLI_RECV_ROW(GADGET_SRV_PROP_ANIMATE_CMDS, GdCliApiRecvPropAnimate),
    GDCLI_RECV_ROW(GADGET_SRV_PROP_COLOR_CMDS, GdCliApiRecvPropColor),
    GDCLI_RECV_ROW(GADGET_SRV_PROP_TEAM_CMDS, GdCliApiRecvPropTeam),
    GDCLI_RECV_ROW(GADGET_SRV_PROP_OPEN_CMDS, GdCliApiRecvPropOpen),
    GDCLI_RECV_ROW(GADGET_SRV_COLOR_CMDS, GdCliApiRecvColor),
    GDCLI_RECV_ROW(GADGET_SRV_NAME_CMDS, GdCliApiRecvName),
    GDCLI_RECV_ROW(GADGET_SRV_TEAM_CMDS, GdCliApiRecvTeam),
    GDCLI_RECV_ROW(GADGET_SRV_STATE_CMDS, GdCliApiRecvState),
};
#undef GDCLI_RECV_ROW
const unsigned GADGET_SRV_RECV_COUNT = arrsize(GADGET_SRV_RECV);
static_assert(arrsize(GADGET_SRV_RECV) == GADGET_SRV_MSG_COUNT, "one row a server message");
