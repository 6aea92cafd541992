// MissionCliBars.cpp: the mission's progress bars: the game server creates, changes and removes them
// (416 to 419); between its messages each bar fills or drains on its own at the rate the server gave.
#include "Vq/Mission/Cli/MissionCliMatchLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Vq/Mission/Cli/MissionCliLocal.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cmath>

namespace {

// A rate or fill from the server; one that is not finite is 0, so no bar's fill turns into it.
float BarsFinite(const char* handler, uint32_t id, const char* what, float value) {
    if (std::isfinite(value)) return value;
    LogMsg(LOG_ERROR, "%s: bar %u has a %s that is not finite; 0 taken", handler, id, what);
    return 0.0f;
}

// The live bar id; null, with an Error line naming the message, when there is none.
MissionProgressBar* BarsFind(const char* handler, uint32_t id) {
    MissionProgressBar* bar = id < PROGRESS_BARS ? MissionMatchGet()->bars[id] : nullptr;
    if (!bar) LogMsg(LOG_ERROR, "%s: bar %u does not exist; dropped", handler, id);
    return bar;
}

void BarsSetTexts(MissionProgressBar* bar, const wchar* text1, const wchar* text2) {
    MemFree(bar->text1);
    MemFree(bar->text2);
    bar->text1 = MissionMatchDupText(text1, false);
    bar->text2 = MissionMatchDupText(text2, false);
}

// Style (a signed byte), rate, fill and the two values, as 416 and 418 carry them.
void BarsSetValues(const char* handler, uint32_t id, MissionProgressBar* bar, CMissionMsgFields* f) {
    bar->style = (int8_t)f->Word();
    bar->rate = BarsFinite(handler, id, "rate", f->Float());
    bar->fill = BarsFinite(handler, id, "fill", f->Float());
    bar->value1 = f->Word();
    bar->value2 = f->Word();
}

void BarsFree(MissionProgressBar* bar) {
    if (!bar) return;
    MemFree(bar->text1);
    MemFree(bar->text2);
    delete bar;
}

void BarsBroadcast(unsigned uiMsg, uint32_t id) {
    const MissionUiWord record = {id};
    MissionMatchBroadcast(uiMsg, &record);
}

} // namespace

// ---- Life

void MissionBarsReset(MissionCliMatchState* state) {
    for (MissionProgressBar*& bar : state->bars) {
        BarsFree(bar);
        bar = nullptr;
    }
}

// ---- Messages

int MissionRecvBarCreate(const void* msg, void*) {
    CMissionMsgFields f(msg, MISSION_SRV_BAR_CREATE_CMDS);
    const uint32_t id = f.Word();
    const wchar* text1 = f.Text();
    const wchar* text2 = f.Text();
    if (id >= PROGRESS_BARS) {
        LogMsg(LOG_ERROR, "MissionRecvBarCreate: bar id %u is not below %u; dropped", id, PROGRESS_BARS);
        return 1;
    }
    MissionProgressBar*& slot = MissionMatchGet()->bars[id];
    if (slot) {
        LogMsg(LOG_ERROR, "MissionRecvBarCreate: bar %u exists already; dropped", id);
        return 1;
    }
    slot = new MissionProgressBar{};
    BarsSetValues("MissionRecvBarCreate", id, slot, &f);
    BarsSetTexts(slot, text1, text2);
    BarsBroadcast(UI_MSG_PROGRESS_BAR_ADDED, id);
    return 1;
}

int MissionRecvBarRemove(const void* msg, void*) {
    CMissionMsgFields f(msg, MISSION_SRV_BAR_REMOVE_CMDS);
    const uint32_t id = f.Word();
    MissionProgressBar* bar = BarsFind("MissionRecvBarRemove", id);
    if (!bar) return 1;
    BarsBroadcast(UI_MSG_PROGRESS_BAR_REMOVED, id);
    BarsFree(bar);
    MissionMatchGet()->bars[id] = nullptr;
    return 1;
}

int MissionRecvBarSet(const void* msg, void*) {
    CMissionMsgFields f(msg, MISSION_SRV_BAR_UPDATE_CMDS);
    const uint32_t id = f.Word();
    MissionProgressBar* bar = BarsFind("MissionRecvBarSet", id);
    if (!bar) return 1;
    BarsSetValues("MissionRecvBarSet", id, bar, &f);
    BarsBroadcast(UI_MSG_PROGRESS_BAR_CHANGED, id);
    return 1;
}

int MissionRecvBarTexts(const void* msg, void*) {
    CMissionMsgFields f(msg, MISSION_SRV_BAR_TEXTS_CMDS);
    const uint32_t id = f.Word();
    const wchar* text1 = f.Text();
    const wchar* text2 = f.Text();
    MissionProgressBar* bar = BarsFind("MissionRecvBarTexts", id);
    if (!bar) return 1;
    BarsSetTexts(bar, text1, text2);
    BarsBroadcast(UI_MSG_PROGRESS_BAR_CHANGED, id);
    return 1;
}

// ---- Queries

void MissionCliProgressAdvance(float seconds) {
    for (MissionProgressBar* bar : MissionMatchGet()->bars) {
        if (!bar) continue;
        const float fill = bar->fill + seconds * bar->rate;
        bar->fill = fill > 1.0f ? 1.0f : fill < 0.0f ? 0.0f : fill;
    }
}

uint32_t MissionCliProgressGet(uint32_t id, MissionCliProgressRecord* record) {
    const MissionProgressBar* bar = id < PROGRESS_BARS ? MissionMatchGet()->bars[id] : nullptr;
    if (!bar) {
        *record = {};
        return 0;
    }
    *record = {id, bar->text1, bar->text2, bar->style, bar->rate, bar->fill, bar->value1, bar->value2};
    return 1;
}
