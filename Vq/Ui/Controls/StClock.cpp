// StClock.cpp: the HUD clock: its text child, the update every second and the restart on a ClockMode
// change.
#include "Vq/Ui/Controls/StClockLocal.h"

#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Vq/Const/ConstTime.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Pref/Pref.h"

#include "Engine/Controls/CtlLayout.h"
#include "Engine/Controls/CtlText.h"

#include "Base/Os/Win32/OsTime.h"
#include "Base/Rtl/Time.h"

namespace {

// Shows an hour and minute in one text child, driven by a timer that sets itself again each
// second. OnTimer reads the mode preference, asks just the time source that mode needs, and lets
// StClockTextIfChanged compare the result with the remembered StClockShown, so the child gets a
// new text when something visible differs. StClockOuterProc stands in front of the class and turns
// a mode change into an immediate timer. Both time sources are reached through s_stClockCalls, one
// table shared by all clocks.
constexpr uint32_t ST_CLOCK_CHILD_TEXT = 0;
constexpr uint32_t ST_CLOCK_STYLE_TEXT = 0xA4000;
constexpr int32_t ST_CLOCK_TEXT_STYLE = 11;
constexpr uint32_t ST_CLOCK_TEXT_FLAGS = 24;
constexpr uint32_t ST_CLOCK_PLACE_TEXT = 0x62; // centred, filling width and height
constexpr uint32_t ST_CLOCK_TIMER = 0;
constexpr float ST_CLOCK_SECONDS = 1.0f;
constexpr uint32_t ST_CLOCK_MODE_LOCAL = 1;
constexpr uint32_t ST_CLOCK_MODE_SERVER = 2;

// The order follows StClockCalls: now, then serverTime. Both have the same signature, so a swap
// would compile and show the wrong clock.
const StClockCalls s_stClockRealCalls = {TimeGetFileTime, MissionCliGetServerTime};
// Not null at any time: StClockTestSetCalls turns null into the real table, so OnTimer calls
// through it without a check.
const StClockCalls* s_stClockCalls = &s_stClockRealCalls;

class StClock : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        m_layout.SetFrame(frameId);
        const uint32_t text =
            FrameCreate(frameId, ST_CLOCK_STYLE_TEXT, ST_CLOCK_CHILD_TEXT, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(text, ST_CLOCK_TEXT_STYLE);
        CtlTextSetTextFlags(text, ST_CLOCK_TEXT_FLAGS);
        // The clock never takes mouse input.
        FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
        FrameSubscribeMsg(frameId, UI_MSG_PREF_VALUE_CHANGED);
        FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
        // The first text appears when this timer fires, a second after creation, or sooner when
        // the mode changes.
        FrameSetTimer(frameId, ST_CLOCK_TIMER, ST_CLOCK_SECONDS);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
        if (const uint32_t text = FrameGetChild(frameId, ST_CLOCK_CHILD_TEXT)) {
            MathRect margins = {0, 0, layout->width, layout->height};
            FrameMarginsPlace(text, ST_CLOCK_PLACE_TEXT, &margins, nullptr);
        }
    }
    // Asks for all the space offered, so the owner decides the clock's size and the text has no
    // say in it.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record;
        *measure->result = {measure->width, measure->height};
    }
    void OnTimer(uintptr_t) override {
        // Set again before the early return below, so a hidden clock keeps running and shows
        // itself once the mode allows it.
        FrameSetTimer(frameId, ST_CLOCK_TIMER, ST_CLOCK_SECONDS);
        const uint32_t text = FrameGetChild(frameId, ST_CLOCK_CHILD_TEXT);
        const uint32_t mode = PrGetValue(PREF_VALUE_CLOCK_MODE);
        const bool shown = mode == ST_CLOCK_MODE_LOCAL || mode == ST_CLOCK_MODE_SERVER;
        FrameShow(text, shown ? 1 : 0);
        if (!shown) {
            // Forgets what was shown: hour and minute go back to 0xFFFFFFFF, which no real time
            // equals. A clock hidden at 10:15 and shown again at 10:15 therefore still sets its
            // text.
            m_shown = StClockShown();
            return;
        }
        // The source that the mode doesn't need isn't called; its 0 is ignored by
        // StClockTextIfChanged.
        const uint64_t now = mode == ST_CLOCK_MODE_LOCAL ? s_stClockCalls->now() : 0;
        const uint64_t server = mode == ST_CLOCK_MODE_SERVER ? s_stClockCalls->serverTime() : 0;
        // Why only on a change: setting the text decodes it again, and the minute changes once in 60 updates.
        if (const wchar* coded = StClockTextIfChanged(&m_shown, mode, now, server, OsTimeGetClockFormat()))
            CtlTextSetText(text, coded);
    }

private:
    Ui::CLayout m_layout;
    StClockShown m_shown;
};

// The outer layer: a ClockMode change brings the next update forward to the next timer pass; no value
// change goes on to the inner layer.
int32_t StClockOuterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == UI_MSG_PREF_VALUE_CHANGED) {
        const PrefMsg* change = (const PrefMsg*)msg;
        if (change && change->pref == PREF_VALUE_CLOCK_MODE) {
            FrameKillTimer(hdr->frameId, ST_CLOCK_TIMER);
            FrameSetTimer(hdr->frameId, ST_CLOCK_TIMER, 0);
        }
        return 0;
    }
    return UiCtlInstance<StClock>::Proc(hdr, msg, result);
}

} // namespace

const wchar* StClockText(uint32_t mode, uint64_t now, uint64_t serverTime, unsigned localeFlags) {
    if (mode == ST_CLOCK_MODE_LOCAL) return ConstTimeFormatClock(now, localeFlags);
    // The UTC flag keeps the local time zone out of the server's time, in step with OsTimeGetDesc
    // in StClockTextIfChanged.
    if (mode == ST_CLOCK_MODE_SERVER)
        return ConstTimeFormatClock(serverTime, localeFlags | CONST_TIME_CLOCK_UTC);
    return nullptr;
}

const wchar* StClockTextIfChanged(StClockShown* shown, uint32_t mode, uint64_t now, uint64_t serverTime,
                                  unsigned localeFlags) {
    OsTimeDesc desc = {};
    if (mode == ST_CLOCK_MODE_LOCAL)
        OsTimeGetLocalDesc(now, &desc);
    else if (mode == ST_CLOCK_MODE_SERVER)
        OsTimeGetDesc(serverTime, &desc);
    // From 14:05:10 to 14:05:11 all four match and the text stands; at 14:06:00 the minute
    // differs. A change between the 12- and 24-hour form counts through the flags, even within one
    // minute.
    if (shown->mode == mode && shown->flags == localeFlags && shown->hour == desc.hour &&
        shown->minute == desc.minute)
        return nullptr;
    // Stored before the text is made, so a second call with the same values returns null: the
    // caller has to use the text it gets here.
    shown->mode = mode;
    shown->flags = localeFlags;
    shown->hour = desc.hour;
    shown->minute = desc.minute;
    return StClockText(mode, now, serverTime, localeFlags);
}

int32_t StClockProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return StClockOuterProc(hdr, msg, result);
}

void StClockTestSetCalls(const StClockCalls* calls) {
    s_stClockCalls = calls ? calls : &s_stClockRealCalls;
}
