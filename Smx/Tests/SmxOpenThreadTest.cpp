// SmxOpenThreadTest.cpp: opens in the background: the placeholder handed back at once, the order of the
// queue, failures reported to the completion callback, a queued sound refusing use, and the thread's life
// with the last system. The open thread really runs: the tests wait for its callbacks, never for time.
#include "Smx/SmxApi.h"
#include "Smx/Tests/SmxTestSystem.h"
#include "Smx/Tests/SmxWavBytes.h"

#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxOpenThread.h"
#include "Smx/src/SmxStream.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace SmxTest {
namespace {

// What the completion callbacks saw, and a gate that holds a file open until the test lets it go.
struct Seen {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<SoundI*> sounds;
    std::vector<int> results;
    std::vector<std::thread::id> threads;
    bool gateOpen = true;
    bool gateReached = false;
} s_seen;

int Done(SoundI* sound, int result) {
    std::lock_guard<std::mutex> guard(s_seen.lock);
    s_seen.sounds.push_back(sound);
    s_seen.results.push_back(result);
    s_seen.threads.push_back(std::this_thread::get_id());
    s_seen.changed.notify_all();
    return 0;
}

void WaitForDone(size_t count) {
    std::unique_lock<std::mutex> guard(s_seen.lock);
    s_seen.changed.wait(guard, [&] { return s_seen.sounds.size() >= count; });
}

Bytes s_gatedFile;

int GatedOpen(const char*, int, unsigned* size, void** handle, void**) {
    std::unique_lock<std::mutex> guard(s_seen.lock);
    s_seen.gateReached = true;
    s_seen.changed.notify_all();
    s_seen.changed.wait(guard, [] { return s_seen.gateOpen; });
    *size = unsigned(s_gatedFile.size());
    *handle = new unsigned(0);
    return 0;
}
int GatedClose(void* handle, void*) {
    delete static_cast<unsigned*>(handle);
    return 0;
}
int GatedRead(void* handle, void* buffer, unsigned bytes, unsigned* read, void*) {
    unsigned& at = *static_cast<unsigned*>(handle);
    const unsigned n = std::min<unsigned>(bytes, unsigned(s_gatedFile.size()) - at);
    std::memcpy(buffer, s_gatedFile.data() + at, n);
    at += n;
    *read = n;
    return n < bytes ? RESULT_END_OF_DATA : 0;
}
int GatedSeek(void* handle, unsigned position, void*) {
    *static_cast<unsigned*>(handle) = position;
    return 0;
}

Bytes Wav(unsigned frames) {
    Bytes data;
    for (unsigned i = 0; i < frames; ++i) Add16(data, i * 3);
    return Riff({Chunk("fmt ", Fmt(1, 1, 8000, 16)), Chunk("data", data)});
}

void Quiet(const char*) {}

class SmxOpenThreadFixture : public SystemFixture {
protected:
    std::vector<SoundI*> made;

    void SetUp() override {
        logSetHandler(Quiet);
        std::lock_guard<std::mutex> guard(s_seen.lock);
        s_seen.sounds.clear();
        s_seen.results.clear();
        s_seen.threads.clear();
        s_seen.gateOpen = true;
        s_seen.gateReached = false;
        start(4, 4);
    }
    void TearDown() override {
        openGate();
        for (SoundI* s : made) EXPECT_EQ(s->release(true), RESULT_OK);
        SystemFixture::TearDown();
        logSetHandler(nullptr);
    }
    void openGate() {
        std::lock_guard<std::mutex> guard(s_seen.lock);
        s_seen.gateOpen = true;
        s_seen.changed.notify_all();
    }
    SoundI* open(const void* name, unsigned mode, CreateSoundInfo info = {}) {
        info.size = sizeof(info);
        info.openDoneCallback = Done;
        SoundI* sound = nullptr;
        EXPECT_EQ(system->createSound(name, mode | MODE_ASYNC_OPEN | MODE_SOFTWARE_MIX, &info, &sound),
                  RESULT_OK);
        if (sound) made.push_back(sound);
        return sound;
    }
};

} // namespace

TEST_F(SmxOpenThreadFixture, TwoSoundsOpenInTheOrderQueuedOnOneThread) {
    const Bytes first = Wav(400), second = Wav(300);
    CreateSoundInfo a = {}, b = {};
    a.length = unsigned(first.size());
    b.length = unsigned(second.size());
    SoundI* one = open(first.data(), MODE_FROM_MEMORY, a);
    SoundI* two = open(second.data(), MODE_FROM_MEMORY | MODE_STREAMED, b);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_TRUE(two->isStream());
    WaitForDone(2);
    std::lock_guard<std::mutex> guard(s_seen.lock);
    EXPECT_EQ(s_seen.sounds, (std::vector<SoundI*>{one, two}));
    EXPECT_EQ(s_seen.results, (std::vector<int>{RESULT_OK, RESULT_OK}));
    EXPECT_EQ(s_seen.threads[0], s_seen.threads[1]);
    EXPECT_NE(s_seen.threads[0], std::this_thread::get_id());
    EXPECT_EQ(one->openState, int(OPEN_DONE));
    EXPECT_EQ(two->openState, int(OPEN_DONE));
    unsigned length = 0;
    EXPECT_EQ(one->getLength(&length, UNIT_SAMPLES), RESULT_OK);
    EXPECT_EQ(length, 400u);
    EXPECT_EQ(two->getLength(&length, UNIT_SAMPLES), RESULT_OK);
    EXPECT_EQ(length, 300u);
    unsigned handle = 0;
    EXPECT_EQ(system->playSound(CHANNEL_PICK, one, false, &handle), RESULT_OK);
    EXPECT_EQ(system->playSound(CHANNEL_PICK, two, false, &handle), RESULT_OK);
}

TEST_F(SmxOpenThreadFixture, AMissingFileFailsTheOpenAndTheSoundRefusesPlay) {
    SoundI* sound = open("no such file here.wav", 0);
    ASSERT_NE(sound, nullptr);
    WaitForDone(1);
    EXPECT_EQ(sound->openState, int(OPEN_FAILED));
    {
        std::lock_guard<std::mutex> guard(s_seen.lock);
        EXPECT_EQ(s_seen.results[0], int(RESULT_NO_SUCH_FILE));
    }
    unsigned handle = 0;
    EXPECT_EQ(system->playSound(CHANNEL_PICK, sound, false, &handle), RESULT_STILL_OPENING);
}

TEST_F(SmxOpenThreadFixture, AQueuedSoundRefusesLocksAndStaysUntouched) {
    s_gatedFile = Wav(200);
    {
        std::lock_guard<std::mutex> guard(s_seen.lock);
        s_seen.gateOpen = false;
    }
    CreateSoundInfo gated = {};
    gated.fileOpen = GatedOpen;
    gated.fileClose = GatedClose;
    gated.fileRead = GatedRead;
    gated.fileSeek = GatedSeek;
    SoundI* busy = open("gated.wav", 0, gated);
    {
        std::unique_lock<std::mutex> guard(s_seen.lock);
        s_seen.changed.wait(guard, [] { return s_seen.gateReached; });
    }
    const Bytes wav = Wav(100);
    CreateSoundInfo info = {};
    info.length = unsigned(wav.size());
    SoundI* queued = open(wav.data(), MODE_FROM_MEMORY, info);
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(queued->openState, int(OPEN_QUEUED));
    void *r1 = nullptr, *r2 = nullptr;
    unsigned l1 = 0, l2 = 0;
    EXPECT_EQ(SmxSoundLock(queued, 0, 16, &r1, &r2, &l1, &l2), RESULT_STILL_OPENING);
    EXPECT_EQ(r1, nullptr);
    EXPECT_EQ(l1, 0u);
    unsigned length = 0;
    queued->getLength(&length, UNIT_SAMPLES);
    EXPECT_NE(length, 100u); // nothing of the file yet
    openGate();
    WaitForDone(2);
    EXPECT_EQ(busy->openState, int(OPEN_DONE));
    EXPECT_EQ(queued->openState, int(OPEN_DONE));
    EXPECT_EQ(SmxSoundLock(queued, 0, 16, &r1, &r2, &l1, &l2), RESULT_OK);
    ASSERT_NE(r1, nullptr);
    EXPECT_EQ(static_cast<int16_t*>(r1)[1], 3);
    EXPECT_EQ(SmxSoundUnlock(queued, r1, r2, l1, l2), RESULT_OK);
}

TEST_F(SmxOpenThreadFixture, ClosingTheLastSystemEndsTheThreadAndALaterOpenMakesANewOne) {
    const Bytes wav = Wav(50);
    CreateSoundInfo info = {};
    info.length = unsigned(wav.size());
    open(wav.data(), MODE_FROM_MEMORY, info);
    WaitForDone(1);
    EXPECT_TRUE(asyncThreadExists());
    for (SoundI* s : made) EXPECT_EQ(s->release(true), RESULT_OK);
    made.clear();
    EXPECT_EQ(system->release(), RESULT_OK);
    system = nullptr;
    EXPECT_FALSE(asyncThreadExists());
    start(4, 4);
    open(wav.data(), MODE_FROM_MEMORY, info);
    EXPECT_TRUE(asyncThreadExists());
    WaitForDone(2);
}

} // namespace SmxTest
