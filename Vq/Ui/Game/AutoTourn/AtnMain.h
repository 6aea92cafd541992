// AtnMain.h: the automatic tournament window's rules: its open state announced, the tournament page or the
// parties view of one tournament and instance, the instance chosen (given, remembered, own, or 1), the party
// list asked again on a 5-second timer while the parties view is shown, and the way back when the tournament
// vanishes. The frame drives it with its messages and its timer's ticks (millisecond clock). The game thread.
#pragma once

#include <cstdint>

enum : uint32_t { ATN_MODE_PARTIES = 0, ATN_MODE_PAGE = 1, ATN_MODE_NONE = 2 };
constexpr uint32_t ATN_REFRESH_MS = 5000;

class CAtnWindow {
public:
    // Created (announces 1) and showing the tournament page; single: opened for one tournament (no way back
    // to the list: its vanishing closes the window).
    void Create(uint32_t nowMs, bool single);
    void Destroy(); // announces 0
    // The parties view of a tournament, at the given instance (0: the remembered one, else the own, else 1).
    void ShowTournament(uint32_t tournamentId, uint32_t instance, uint32_t nowMs);
    void ShowPage(uint32_t nowMs);
    // Timer 0's tick: asks the party list again in the parties view when the 5 seconds are up.
    void OnTimer(uint32_t nowMs);
    // Timer 0 fired (its 5 seconds counted by the frame's timer): asks again in the parties view, restarts.
    void OnTick(uint32_t nowMs);
    // The 5 seconds begin again (a UI message or a sort change refreshed the view).
    void RestartTimer(uint32_t nowMs);
    // Opened for one tournament alone (no way back to the list) or not.
    void SetSingle(bool single) {
        m_single = single;
    }
    // The tournament table changed: the view re-reads its tournament (gone: back to the list, or closed).
    void OnTableUpdated(uint32_t nowMs);
    // An instance's party list arrived: the timer restarts when it is the one shown.
    void OnPartiesArrived(uint32_t tournamentId, uint32_t instance, uint32_t nowMs);

    uint32_t GetMode() const {
        return m_mode;
    }
    uint32_t GetTournament() const {
        return m_tournament;
    }
    uint32_t GetInstance() const {
        return m_instance;
    }
    bool IsClosed() const {
        return m_closed;
    }
    bool IsSingle() const {
        return m_single;
    }
    // Counts the restarts of the timer, so that the frame sets its own timer again after one.
    unsigned GetRestarts() const {
        return m_restarts;
    }

private:
    uint32_t ChooseInstance(uint32_t instance) const;

    uint32_t m_mode = ATN_MODE_NONE;
    uint32_t m_tournament = 0, m_instance = 0;
    uint32_t m_timerStart = 0;
    unsigned m_restarts = 0;
    bool m_single = false, m_closed = false, m_created = false;
};
