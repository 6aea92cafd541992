// PrefTestSupport.h: a fixture that runs the store against recording seams: a hand-driven clock, the
// broadcasts and block sends it made, the flush timers it set, and a local copy in a temporary folder.
#pragma once

#include "Vq/Pref/PrefLocal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct PrefBroadcast {
    uint32_t msgId, pref;
    uintptr_t payload;
};
struct PrefSend {
    uint32_t location, atMs;
    std::vector<uint8_t> block;
};

class PrefTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the store (after the test chose the adapter, flags or the local copy).
    void Initialize();
    // Moves the clock on by ms, firing the flush timers that fall due on the way, in order.
    void Advance(uint32_t ms);

    static PrefTest* s_test;
    uint32_t m_nowMs = 0xFFFFF000; // near the 32-bit wrap
    uint32_t m_adapterFlags = 0, m_adapterMb = 0;
    bool m_hasAdapter = true;
    uint32_t m_sendResult = 1;
    unsigned m_playback = 0;
    uint32_t m_territory = 0;
    std::vector<PrefBroadcast> m_broadcasts;
    std::vector<PrefSend> m_sends;
    bool m_timerSet[PREF_LOCATION_COUNT] = {};
    uint32_t m_timerDue[PREF_LOCATION_COUNT] = {};
    std::u16string m_localPath;
    std::string m_folder;
    PrefSeams m_seams;
};
