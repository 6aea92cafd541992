// PrefTestSupport.cpp: the recording seams of PrefTest.
#include "Vq/Pref/Tests/PrefTestSupport.h"

#include "Vq/Lang/Lang.h"
#include "Vq/Param/ParamLocal.h"

#include <cstdlib>
#include <filesystem>

// The seam lambdas capture nothing, so they reach the running fixture through this pointer.
PrefTest* PrefTest::s_test;

void PrefTest::SetUp() {
    s_test = this;
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char folder[] = "/tmp/PrefTest.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_folder = folder;
    const std::string path = m_folder + "/Prefs.ini";
    m_localPath.assign(path.begin(), path.end());
    PrefResetForTest();
    ParamResetForTest();
    LangSetSystemLanguageForTest(0);
    m_seams = PrefGetSeams();
    m_seams.broadcast = [](uint32_t msgId, const PrefMsg* msg) {
        s_test->m_broadcasts.push_back({msgId, msg->pref, msg->payload});
    };
    m_seams.setTimer = [](uint32_t delayMs, uint32_t location) {
        s_test->m_timerSet[location] = true;
        // The sum may wrap: 0xFFFFF000 + 30000 gives 0x6530.
        s_test->m_timerDue[location] = s_test->m_nowMs + delayMs;
    };
    m_seams.killTimer = [](uint32_t location) { s_test->m_timerSet[location] = false; };
    m_seams.nowMs = [] { return s_test->m_nowMs; };
    m_seams.isPlayback = [] { return s_test->m_playback; };
    m_seams.sendAccount = [](unsigned bytes, const void* data) {
        auto* b = static_cast<const uint8_t*>(data);
        // Recorded before the result is returned, so failed sends appear in m_sends too.
        s_test->m_sends.push_back({PREF_LOCATION_ACCT, s_test->m_nowMs, {b, b + bytes}});
        return s_test->m_sendResult;
    };
    m_seams.sendCharacter = [](unsigned bytes, const void* data) {
        auto* b = static_cast<const uint8_t*>(data);
        s_test->m_sends.push_back({PREF_LOCATION_CHAR, s_test->m_nowMs, {b, b + bytes}});
        return s_test->m_sendResult;
    };
    m_seams.setKeyRemap = [](const uint32_t*) {};
    m_seams.getAdapter = [](uint32_t* flags, uint32_t* mb) {
        *flags = s_test->m_adapterFlags;
        *mb = s_test->m_adapterMb;
        return s_test->m_hasAdapter;
    };
    m_seams.accountTerritory = [] { return s_test->m_territory; };
    // Points into m_localPath, which must stay unchanged while the seams are in use.
    m_seams.localCopyPath = m_localPath.c_str();
    PrefSetSeams(&m_seams);
}

void PrefTest::TearDown() {
    // The seams are removed before s_test is cleared, because they dereference it.
    PrefSetSeams(nullptr);
    PrefResetForTest();
    ParamResetForTest();
    std::error_code error;
    std::filesystem::remove_all(m_folder, error);
    s_test = nullptr;
}

void PrefTest::Initialize() {
    PrInitialize();
    // Drops broadcasts made during the start, so tests count only their own.
    m_broadcasts.clear();
}

void PrefTest::Advance(uint32_t ms) {
    const uint32_t end = m_nowMs + ms;
    for (;;) {
        int next = -1;
        for (uint32_t location = 0; location < PREF_LOCATION_COUNT; ++location) {
            // The signed difference keeps the order right across the 32-bit wrap; a timer due
            // exactly at the end still fires.
            if (!m_timerSet[location] || (int32_t)(end - m_timerDue[location]) < 0) continue;
            if (next < 0 || (int32_t)(m_timerDue[location] - m_timerDue[next]) < 0) next = (int)location;
        }
        if (next < 0) break;
        // The clock stands at the due time during the flush, so sends record that moment and not
        // the end of the step.
        m_nowMs = m_timerDue[next];
        // Cleared before the flush, so that a timer the flush sets again survives and can fire in
        // this same loop.
        m_timerSet[next] = false;
        PrefFlushTimer((uint32_t)next);
    }
    m_nowMs = end;
}
