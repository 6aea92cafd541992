// AtnMain.cpp: the automatic tournament window's pages, instance choice, refresh timer and way back.
#include "Vq/Ui/Game/AutoTourn/AtnMain.h"

#include "Vq/Ui/Game/AutoTourn/AtnContext.h"
#include "Vq/Ui/Game/AutoTourn/AtnLocal.h"

// ShowPage sets the mode and starts the timer, so nothing else has to run before the first tick.
void CAtnWindow::Create(uint32_t nowMs, bool single) {
    m_single = single;
    m_closed = false;
    m_created = true;
    AtnCallsGet().broadcastOpen(1);
    ShowPage(nowMs);
}

void CAtnWindow::Destroy() {
    // Keeps each closing broadcast paired with an earlier opening one, so a second Destroy
    // announces nothing.
    if (!m_created) return;
    m_created = false;
    AtnCallsGet().broadcastOpen(0);
}

void CAtnWindow::RestartTimer(uint32_t nowMs) {
    m_timerStart = nowMs;
    ++m_restarts;
}

// An instance given by the caller wins unchecked. A remembered one must fit the current count:
// with 4 instances, a remembered 6 gives way to the player's own, and to 1 if there is none. A
// vanished tournament counts 0, so its remembered instance is dropped too.
uint32_t CAtnWindow::ChooseInstance(uint32_t instance) const {
    if (instance) return instance;
    const AtnCalls& calls = AtnCallsGet();
    const AtnTournament* tournament = calls.tournament(m_tournament);
    const uint32_t count = tournament ? tournament->instances : 0;
    uint32_t chosen = AtnContextGetInstance(m_tournament);
    // Instances run 1 to the count: the last one is still valid.
    if (!chosen || chosen > count) chosen = calls.ownInstance(m_tournament);
    return chosen ? chosen : 1;
}

void CAtnWindow::ShowTournament(uint32_t tournamentId, uint32_t instance, uint32_t nowMs) {
    // Must be set first, because ChooseInstance looks up m_tournament.
    m_tournament = tournamentId;
    m_instance = ChooseInstance(instance);
    AtnContextSetInstance(tournamentId, m_instance);
    m_mode = ATN_MODE_PARTIES;
    AtnCallsGet().requestParties(m_tournament, m_instance);
    RestartTimer(nowMs);
}

void CAtnWindow::ShowPage(uint32_t nowMs) {
    m_mode = ATN_MODE_PAGE;
    RestartTimer(nowMs);
}

// Example across the wrap: a start of 4294966296 and a now of 4000 differ by 5000, which is due.
void CAtnWindow::OnTimer(uint32_t nowMs) {
    // Why a signed difference: the millisecond clock wraps.
    if ((int32_t)(nowMs - m_timerStart) < (int32_t)ATN_REFRESH_MS) return;
    OnTick(nowMs);
}

void CAtnWindow::OnTick(uint32_t nowMs) {
    if (m_mode == ATN_MODE_PARTIES) AtnCallsGet().requestParties(m_tournament, m_instance);
    RestartTimer(nowMs);
}

void CAtnWindow::OnTableUpdated(uint32_t nowMs) {
    if (m_mode == ATN_MODE_PARTIES && !AtnCallsGet().tournament(m_tournament)) {
        // Mode and timer stay as they are here; the owner learns of the closing through IsClosed.
        if (m_single) {
            m_closed = true;
            return;
        }
        ShowPage(nowMs);
        return;
    }
    RestartTimer(nowMs);
}

void CAtnWindow::OnPartiesArrived(uint32_t tournamentId, uint32_t instance, uint32_t nowMs) {
    if (m_mode == ATN_MODE_PARTIES && tournamentId == m_tournament && instance == m_instance) RestartTimer(nowMs);
}
