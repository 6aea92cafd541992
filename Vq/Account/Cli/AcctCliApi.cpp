// AcctCliApi.cpp: the account counters and timers: their accessors and the handlers of messages 15 and 19 to
// 22 (a counter's values, a timer's start, shortening and removal with the countdown warnings, and a text
// for the interface).
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Time.h"
#include "Vq/Account/Cli/AccountCliLocal.h"
#include "Vq/Account/Cli/AccountCliMsg.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>
#include <cstring>

namespace {

// The decoded records (id, then each field widened to 32 bits).
struct AcctCliMsgCounter {
    uint32_t id, counterId, total, used;
};
struct AcctCliMsgTimerType {
    uint32_t id, type;
};
struct AcctCliMsgTimerStart {
    uint32_t id, type, duration, secondDuration;
};
struct AcctCliMsgTimerShorten {
    uint32_t id, type, duration;
};
struct AcctCliMsgText {
    uint32_t id;
    wchar text[ACCOUNT_TEXT_CHARS];
};

// Why: the server's durations are 32-bit; an end past the last calendar second stays at it instead of
// wrapping to a time long gone.
uint32_t AcctCliEndAfter(uint32_t now, uint32_t seconds) {
    return seconds > UINT32_MAX - now ? UINT32_MAX : now + seconds;
}

const AccountCounter* AcctCliCounterFind(uint32_t counterId) {
    AcctCliContext* context = AcctCliGetContext();
    return context ? context->m_counters.FindSorted(counterId, nullptr) : nullptr;
}

// The timer of type, or null; *index (may be null) its position.
AccountTimer* AcctCliTimerFind(AcctCliContext* context, uint32_t type, unsigned* index) {
    for (unsigned i = 0; i < context->m_timers.Count(); ++i) {
        if (context->m_timers[i].type != type) continue;
        if (index) *index = i;
        return &context->m_timers[i];
    }
    return nullptr;
}

// Seconds left of the timer at position index at time now: the leading timer runs to the earlier of its
// ends; the others run to the secondary end, capped at their duration.
uint32_t AcctCliTimerRemaining(const AccountTimer& timer, unsigned index, uint32_t now) {
    if (index == 0) {
        const uint32_t end = timer.endPrimary < timer.endSecondary ? timer.endPrimary : timer.endSecondary;
        return end > now ? end - now : 0;
    }
    const uint32_t left = now < timer.endSecondary ? timer.endSecondary - now : 0;
    return left < timer.duration ? left : timer.duration;
}

} // namespace

uint32_t AccountCliGetCounterTotal(uint32_t counterId) {
    const AccountCounter* counter = AcctCliCounterFind(counterId);
    return counter ? counter->total : 0;
}

uint32_t AccountCliGetCounterAvailable(uint32_t counterId) {
    const AccountCounter* counter = AcctCliCounterFind(counterId);
    return counter && counter->used < counter->total ? counter->total - counter->used : 0;
}

uint32_t AccountCliGetTimerType() {
    AcctCliContext* context = AcctCliGetContext();
    return context && context->m_timers.Count() ? context->m_timers[0].type : ACCOUNT_TIMER_TYPE_NONE;
}

int AcctCliRecvCounter(const void* msg, void*) {
    const AcctCliMsgCounter* m = (const AcctCliMsgCounter*)msg;
    AcctCliContext* context = AcctCliGetContext();
    if (!context) return 1;
    unsigned index = 0;
    if (AccountCounter* counter = context->m_counters.FindSorted(m->counterId, &index)) {
        counter->total = m->total;
        counter->used = m->used;
    } else {
        context->m_counters.Insert({m->counterId, m->total, m->used}, index);
    }
    const uint32_t record[3] = {m->counterId, m->total, m->used};
    AcctCliPost(UI_MSG_ACCOUNT_COUNTER, record);
    return 1;
}

int AcctCliRecvTimerStart(const void* msg, void*) {
    const AcctCliMsgTimerStart* m = (const AcctCliMsgTimerStart*)msg;
    AcctCliContext* context = AcctCliGetContext();
    if (!context) return 1;
    const uint32_t now = TimeGetSeconds();
    unsigned index = 0;
    AccountTimer* timer = AcctCliTimerFind(context, m->type, &index);
    if (!timer) {
        index = context->m_timers.Count();
        timer = context->m_timers.New();
    }
    *timer = {m->type, m->duration, AcctCliEndAfter(now, m->duration),
              AcctCliEndAfter(now, m->secondDuration), 0};
    const uint32_t remaining = AcctCliTimerRemaining(*timer, index, now);
    for (unsigned j = 0; j < ACCOUNT_TIMER_WARNINGS && remaining < ACCOUNT_TIMER_WARNING_SECONDS[j]; ++j)
        timer->warned |= 1u << j;
    if (index == 0) {
        const uint32_t record[4] = {timer->type, remaining, m->secondDuration, timer->endSecondary};
        AcctCliPost(UI_MSG_ACCOUNT_TIMER, record);
    }
    return 1;
}

int AcctCliRecvTimerShorten(const void* msg, void*) {
    const AcctCliMsgTimerShorten* m = (const AcctCliMsgTimerShorten*)msg;
    AcctCliContext* context = AcctCliGetContext();
    if (!context) return 1;
    unsigned index = 0;
    AccountTimer* timer = AcctCliTimerFind(context, m->type, &index);
    if (!timer) return 1;
    const uint32_t now = TimeGetSeconds();
    const uint32_t end = AcctCliEndAfter(now, m->duration);
    if (end < timer->endPrimary) {
        timer->duration = m->duration;
        timer->endPrimary = end;
    }
    const uint32_t remaining = AcctCliTimerRemaining(*timer, index, now);
    for (unsigned j = 0; j < ACCOUNT_TIMER_WARNINGS; ++j) {
        if (timer->warned & (1u << j)) continue;
        if (remaining >= ACCOUNT_TIMER_WARNING_SECONDS[j]) break;
        timer->warned |= 1u << j;
        const uint32_t record[3] = {timer->type, remaining, 0};
        AcctCliPost(UI_MSG_ACCOUNT_TIMER_WARNING, record);
        // Why: a window may answer the broadcast with a message that changes the list.
        timer = AcctCliTimerFind(context, m->type, &index);
        if (!timer) break;
    }
    return 1;
}

int AcctCliRecvTimerRemove(const void* msg, void*) {
    const AcctCliMsgTimerType* m = (const AcctCliMsgTimerType*)msg;
    AcctCliContext* context = AcctCliGetContext();
    if (!context) return 1;
    unsigned index = 0;
    if (!AcctCliTimerFind(context, m->type, &index)) return 1;
    TArray<AccountTimer>& timers = context->m_timers;
    const unsigned count = timers.Count();
    memmove(timers.Ptr() + index, timers.Ptr() + index + 1, (count - index - 1) * sizeof(AccountTimer));
    timers.Trim(count - 1);
    const uint32_t removed[1] = {m->type};
    AcctCliPost(UI_MSG_ACCOUNT_TIMER_REMOVED, removed);
    if (!timers.Count()) return 1;
    const uint32_t now = TimeGetSeconds();
    AccountTimer& lead = timers[0];
    lead.endPrimary = AcctCliEndAfter(now, lead.duration);
    const uint32_t secondaryLeft = lead.endSecondary > now ? lead.endSecondary - now : 0;
    const uint32_t record[4] = {lead.type, lead.duration, secondaryLeft, lead.endSecondary};
    AcctCliPost(UI_MSG_ACCOUNT_TIMER, record);
    return 1;
}

int AcctCliRecvText(const void* msg, void*) {
    const AcctCliMsgText* m = (const AcctCliMsgText*)msg;
    wchar text[ACCOUNT_TEXT_CHARS];
    // Why: the broadcast hands the text on as a terminated string; the block's last character is forced to
    // the terminator whatever came.
    MemCopy(text, m->text, sizeof(text));
    text[ACCOUNT_TEXT_CHARS - 1] = 0;
    const AccountCliUiText record = {text};
    AcctCliPost(UI_MSG_ACCOUNT_TEXT, &record);
    return 1;
}
