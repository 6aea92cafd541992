// SmxOpenThreadTest.cpp: opens in the background: the placeholder handed back at once, the order of the
// queue, failures reported to the completion callback, a queued sound refusing use, the thread's life with
// the last system, the placeholder an output makes for its own voices, and sounds with sub-sounds. The open
// thread really runs: the tests wait for its callbacks, never for time.
#include "Smx/SmxApi.h"
#include "Smx/Tests/SmxTestSystem.h"
#include "Smx/Tests/SmxWavBytes.h"

#include "Smx/src/SmxChannelPool.h"
#include "Smx/src/SmxCodec.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxOpenThread.h"
#include "Smx/src/SmxStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace SmxTest {
namespace {

// What the completion callbacks saw, and a gate that holds a file open until the test lets it go.
struct Seen {
    // Guards every field below: Done and GatedOpen write them on the open thread while a test
    // reads them from its own.
    std::mutex lock;
    // One condition serves three events (an open finished, the gate was reached, the gate was
    // opened), so each notify must wake all waiters and each wait must test its own predicate.
    std::condition_variable changed;
    // sounds, results and threads grow together in Done, so the same index in all three describes
    // one finished open.
    std::vector<SoundI*> sounds;
    std::vector<int> results;
    std::vector<std::thread::id> threads;
    bool gateOpen = true;
    bool gateReached = false;
} s_seen;

// The completion callback that open() puts into each request. It fills all three vectors under a
// single lock, so a waiter that sees the new sound also finds its result and thread.
int Done(SoundI* sound, int result) {
    std::lock_guard<std::mutex> guard(s_seen.lock);
    s_seen.sounds.push_back(sound);
    s_seen.results.push_back(result);
    s_seen.threads.push_back(std::this_thread::get_id());
    s_seen.changed.notify_all();
    return 0;
}

// The count is the total since the vectors were last cleared, not the number of further opens, so
// a test that opens twice waits for 1 and then for 2. There is no timeout: an open that never
// calls Done hangs the test.
void WaitForOpens(size_t count) {
    std::unique_lock<std::mutex> guard(s_seen.lock);
    s_seen.changed.wait(guard, [&] { return s_seen.sounds.size() >= count; });
}

// Read by the gated callbacks without any lock of its own, so a test must fill it before it queues
// the open and leave it alone until that open has finished.
Bytes s_gatedFile;

// Stands in for a slow file. The handle it gives out is a heap-allocated read position, which
// GatedRead advances, GatedSeek sets and GatedClose frees.
int GatedOpen(const char*, int, unsigned* size, void** handle, void**) {
    std::unique_lock<std::mutex> guard(s_seen.lock);
    s_seen.gateReached = true;
    s_seen.changed.notify_all();
    // The wait gives up the mutex while it sleeps, which is what lets the test thread take the
    // same lock to see gateReached and later open the gate.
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
    // A read near the end is cut to what is left: with 10 bytes remaining, a request for 16 copies
    // 10 and reports the end of the data, while a request for exactly 10 succeeds.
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

// Sample i holds i * 3, so a test can tell from one value whether the right sample arrived: sample
// 1 is 3 and sample 119 is 357.
Bytes Wav(unsigned frames) {
    Bytes data;
    for (unsigned i = 0; i < frames; ++i) Add16(data, i * 3);
    return Riff({Chunk("fmt ", Fmt(1, 1, 8000, 16)), Chunk("data", data)});
}

// Installed as the log handler for the length of each test; TearDown puts the handler back to
// null.
void DropLogLine(const char*) {}

// A codec of two mono 16-bit sub-sounds of 30 and 50 samples at 8 kHz, behind the four bytes "SUBS": sample
// i of sub-sound k holds k * 1000 + i. Reads of sub-sound s_failSub fail.
constexpr unsigned SUB_LENGTHS[2] = {30, 50};
// With -1 no read fails, because the current sub-sound is 0 or 1. SubRead looks at it on the open
// thread, so it has to be set before the open is queued.
int s_failSub = -1;

struct SubFields {
    // SubOpen points the codec state's waveFormat at this array, so it has to live inside the
    // codec instance and not on SubOpen's stack.
    WaveFormat wave[2];
    int current;
    // Counted in samples within the current sub-sound, not in bytes and not from the start of the
    // file.
    unsigned position;
};

// Accepts a file only by its first four bytes and answers RESULT_BAD_FORMAT for anything else,
// such as the WAV files built above. Nothing more is read from the file: SubRead computes the
// samples.
Result SubOpen(CodecState* state, unsigned, CreateSoundInfo*) {
    char tag[4] = {};
    unsigned got = 0;
    // Seeking to the start first keeps the check independent of where the file position was left.
    if (state->fileSeek(state->file, 0) != RESULT_OK ||
        state->fileRead(state->file, tag, 4, &got) != RESULT_OK || got != 4 || memcmp(tag, "SUBS", 4) != 0)
        return RESULT_BAD_FORMAT;
    SubFields* f = codecFields<SubFields>(state);
    for (int k = 0; k < 2; ++k) {
        WaveFormat& w = f->wave[k];
        w = {};
        w.format = SAMPLEFORMAT_INT16;
        w.channels = 1;
        w.frequency = 8000;
        w.lengthPcm = SUB_LENGTHS[k];
        w.lengthBytes = SUB_LENGTHS[k] * 2;
    }
    f->current = 0;
    f->position = 0;
    state->waveFormat = f->wave;
    state->numSubsounds = 2;
    return RESULT_OK;
}
// Reports the end of the data whenever it delivers less than was asked for. For sub-sound 0 at
// position 0, a request for 100 bytes finds 30 samples left, writes 60 bytes and returns
// RESULT_END_OF_DATA; a request for 60 bytes returns RESULT_OK.
Result SubRead(CodecState* state, void* buffer, unsigned bytes, unsigned* read) {
    SubFields* f = codecFields<SubFields>(state);
    if (f->current == s_failSub) return RESULT_FILE_FAILED;
    const unsigned left = SUB_LENGTHS[f->current] - f->position;
    const unsigned frames = std::min(bytes / 2, left);
    for (unsigned i = 0; i < frames; ++i)
        static_cast<int16_t*>(buffer)[i] = int16_t(f->current * 1000 + int(f->position + i));
    f->position += frames;
    *read = frames * 2;
    return frames * 2 < bytes ? RESULT_END_OF_DATA : RESULT_OK;
}
Result SubSeek(CodecState* state, int subSound, unsigned position, unsigned) {
    SubFields* f = codecFields<SubFields>(state);
    // An index outside 0 and 1 keeps the current sub-sound, and only the position moves.
    if (subSound >= 0 && subSound < 2) f->current = subSound;
    f->position = position;
    return RESULT_OK;
}
CodecDescription SubCodec() {
    CodecDescription d = {};
    d.name = "two sub-sounds";
    d.timeUnits = UNIT_SAMPLES;
    d.open = SubOpen;
    d.read = SubRead;
    d.setPosition = SubSeek;
    d.type = 21;
    // The instance size must cover SubFields, since SubOpen, SubRead and SubSeek all keep their
    // state there.
    d.size = codecInstanceSize<SubFields>();
    return d;
}
// The array is five bytes long with its terminator; the test passes a length of 4 so that the
// codec sees the tag alone.
const char SUB_FILE[] = "SUBS";

// An output with four voices of its own that makes its samples itself (software samples, filled in when
// handed one); it counts the calls made without a format (placeholders).
int s_formatless = 0;

// Gives the output a pool of four channels of its own. The output holds the pool until DeviceClose
// releases it and clears the pointer.
Result DeviceInit(OutputState* state, int, unsigned, int*, int, int*, int, int, void*) {
    ChannelPool* pool = memNew<ChannelPool>(__FILE__, __LINE__, 0);
    pool->init(state->output->system, state->output, 4);
    state->output->channelPool = pool;
    return RESULT_OK;
}
Result DeviceClose(OutputState* state) {
    state->output->channelPool->release();
    state->output->channelPool = nullptr;
    return RESULT_OK;
}
// Handles both halves of a background open. Called without a format it makes an empty placeholder
// and counts it; called again with the format and that same sample it fills the sample in, so the
// caller's pointer stays valid.
Result DeviceSample(OutputState* state, unsigned mode, const void* format, SoundI** sample) {
    if (!format) ++s_formatless;
    // A null sample on entry leaves made null, which asks createSoftwareSample for a new one.
    SampleSoftware* made = *sample ? (*sample)->softwareSample() : nullptr;
    const Result r =
        createSoftwareSample(state->output->system, mode, static_cast<const WaveFormat*>(format), &made);
    *sample = made;
    return r;
}

class SmxOpenThreadFixture : public SystemFixture {
protected:
    // Each sound that open() returned, for TearDown to release before the system goes. A test that
    // releases them itself must also clear this, or they would be released twice.
    std::vector<SoundI*> made;
    unsigned voices = MODE_SOFTWARE_MIX; // the voices the tests' sounds ask for

    void SetUp() override {
        logSetHandler(DropLogLine);
        // s_seen outlives the fixture, so what an earlier test recorded is wiped here. The guard
        // is held to the end of SetUp, so nothing called below may wait for a completion callback.
        std::lock_guard<std::mutex> guard(s_seen.lock);
        s_seen.sounds.clear();
        s_seen.results.clear();
        s_seen.threads.clear();
        s_seen.gateOpen = true;
        s_seen.gateReached = false;
        start(4, 4);
        s_failSub = -1;
        s_formatless = 0;
        CodecDescription c = SubCodec();
        ASSERT_EQ(system->pluginFactory->registerCodec(&c, nullptr), RESULT_OK);
    }
    // The system again, on the output that makes its own samples.
    void startOnDevice() {
        // Any sounds of the first system must already be released when this is called, because
        // that system ends here.
        EXPECT_EQ(system->release(), RESULT_OK);
        system = memNew<SystemI>(__FILE__, __LINE__, 0);
        ASSERT_EQ(systemListAdd(system), RESULT_OK);
        ASSERT_EQ(system->createPluginFactory(), RESULT_OK);
        OutputDescriptor d = {};
        d.name = "device voices";
        d.outputType = TEST_OUTPUT_TYPE;
        d.init = DeviceInit;
        d.close = DeviceClose;
        d.createSample = DeviceSample;
        // The output has to be registered before setOutput can select it by type, and the
        // selection has to come before init.
        ASSERT_EQ(system->pluginFactory->registerOutput(&d, nullptr), RESULT_OK);
        CodecDescription c = SubCodec();
        // The codec registered in SetUp went to the previous system's plugin factory, so the new
        // one needs it again.
        ASSERT_EQ(system->pluginFactory->registerCodec(&c, nullptr), RESULT_OK);
        ASSERT_EQ(system->setOutput(TEST_OUTPUT_TYPE), RESULT_OK);
        ASSERT_EQ(system->setSoftwareChannels(4), RESULT_OK);
        ASSERT_EQ(system->init(4, 0, nullptr), RESULT_OK);
    }
    void TearDown() override {
        // A test that stopped early may have left the open thread blocked in GatedOpen; the gate
        // is opened first so that its open can finish before the sounds and the system are
        // released.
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
    // Queues a background open and returns the placeholder. Creation is expected to succeed even
    // for a file that does not exist, because the open's own failure arrives later through Done.
    SoundI* open(const void* name, unsigned mode, CreateSoundInfo info = {}) {
        info.size = sizeof(info);
        info.openDoneCallback = Done;
        SoundI* sound = nullptr;
        EXPECT_EQ(system->createSound(name, mode | MODE_ASYNC_OPEN | voices, &info, &sound), RESULT_OK);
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
    // Checked before any wait: the placeholder is already of the stream kind, whether or not its
    // open has run.
    EXPECT_TRUE(two->isStream());
    WaitForOpens(2);
    std::lock_guard<std::mutex> guard(s_seen.lock);
    // Done appends in the order the opens finish, so this equality shows that the first sound
    // queued was also the first one opened.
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
    WaitForOpens(1);
    EXPECT_EQ(sound->openState, int(OPEN_FAILED));
    {
        std::lock_guard<std::mutex> guard(s_seen.lock);
        EXPECT_EQ(s_seen.results[0], int(RESULT_NO_SUCH_FILE));
    }
    unsigned handle = 0;
    // A failed open is refused with the same code as an unfinished one; the real reason was given
    // only to the callback.
    EXPECT_EQ(system->playSound(CHANNEL_PICK, sound, false, &handle), RESULT_STILL_OPENING);
}

// Holds the open thread inside a first, gated open so that a second sound is certain to be still
// in the queue while it is examined.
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
        // Once the gate has been reached the thread is busy with the first file, so the
        // OPEN_QUEUED check below does not depend on timing.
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
    // The return code is ignored on purpose; what matters is that the file's 100 samples do not
    // show yet.
    queued->getLength(&length, UNIT_SAMPLES);
    EXPECT_NE(length, 100u); // nothing of the file yet
    openGate();
    WaitForOpens(2);
    EXPECT_EQ(busy->openState, int(OPEN_DONE));
    EXPECT_EQ(queued->openState, int(OPEN_DONE));
    EXPECT_EQ(SmxSoundLock(queued, 0, 16, &r1, &r2, &l1, &l2), RESULT_OK);
    ASSERT_NE(r1, nullptr);
    // Sample 1 of Wav is 1 * 3, so the locked memory holds the decoded file.
    EXPECT_EQ(static_cast<int16_t*>(r1)[1], 3);
    EXPECT_EQ(SmxSoundUnlock(queued, r1, r2, l1, l2), RESULT_OK);
}

TEST_F(SmxOpenThreadFixture, ClosingTheLastSystemEndsTheThreadAndALaterOpenMakesANewOne) {
    const Bytes wav = Wav(50);
    CreateSoundInfo info = {};
    info.length = unsigned(wav.size());
    open(wav.data(), MODE_FROM_MEMORY, info);
    WaitForOpens(1);
    EXPECT_TRUE(asyncThreadExists());
    for (SoundI* s : made) EXPECT_EQ(s->release(true), RESULT_OK);
    // The sounds have just been released, so the list is emptied to keep TearDown from releasing
    // them again.
    made.clear();
    EXPECT_EQ(system->release(), RESULT_OK);
    system = nullptr;
    EXPECT_FALSE(asyncThreadExists());
    start(4, 4);
    open(wav.data(), MODE_FROM_MEMORY, info);
    // Checked without waiting: the new thread exists as soon as the open has been queued.
    EXPECT_TRUE(asyncThreadExists());
    // The first open's entry is still recorded, so the second one brings the count to 2.
    WaitForOpens(2);
}

TEST_F(SmxOpenThreadFixture, TheOutputMakesThePlaceholderForItsOwnVoicesAndTheOpenFillsItIn) {
    startOnDevice();
    const Bytes wav = Wav(120);
    struct Case {
        const char* what;
        unsigned voices;
        int formatless; // placeholders the output made
        bool deviceMade;
    } cases[] = {
        {"no voice bits: the device's", 0, 1, true},
        {"device voices", MODE_DEVICE_VOICES, 1, true},
        {"software voices: a software sample", MODE_SOFTWARE_MIX, 0, false},
    };
    size_t done = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_formatless = 0;
        // open() adds these bits to the mode, so each case asks for its own kind of voices.
        voices = c.voices;
        CreateSoundInfo info = {};
        info.length = unsigned(wav.size());
        SoundI* sound = open(wav.data(), MODE_FROM_MEMORY, info);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(s_formatless, c.formatless); // at once, before the open ran
        WaitForOpens(++done);
        {
            std::lock_guard<std::mutex> guard(s_seen.lock);
            EXPECT_EQ(s_seen.sounds.back(), sound); // filled in, not replaced
            EXPECT_EQ(s_seen.results.back(), int(RESULT_OK));
        }
        EXPECT_EQ(sound->openState, int(OPEN_DONE));
        ASSERT_NE(sound->asSample(), nullptr);
        EXPECT_EQ(sound->asSample()->deviceMade, c.deviceMade);
        // The placeholder's mode names the voices it really got: the first case asked for none and
        // still ends with the device bit set.
        EXPECT_EQ((sound->mode & MODE_DEVICE_VOICES) != 0, c.deviceMade);
        SampleSoftware* data = sound->softwareSample();
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(sound->lengthPcm, 120u);
        EXPECT_EQ(reinterpret_cast<int16_t*>(data->data)[119], int16_t(119 * 3));
    }
    EXPECT_TRUE(system->hardwareSampleMade);
}

TEST_F(SmxOpenThreadFixture, ABackgroundOpenOfSubSoundsFillsThePlaceholderAsTheirParent) {
    struct Case {
        const char* what;
        bool device;
        int failSub;
        int result;
    } cases[] = {
        {"software", false, -1, RESULT_OK},
        {"the output's own samples", true, -1, RESULT_OK},
        {"the second sub-sound fails to read", false, 1, RESULT_FILE_FAILED},
    };
    size_t done = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The move to the device output happens once, since voices becomes 0 with it. The third
        // case therefore runs on that output too, and it leaves the loop body before deviceMade is
        // compared.
        if (c.device && voices != 0) {
            for (SoundI* s : made) EXPECT_EQ(s->release(true), RESULT_OK);
            made.clear();
            // WaitForOpens counts recorded entries, so this counter has to restart together with
            // the cleared vectors.
            done = 0;
            {
                std::lock_guard<std::mutex> guard(s_seen.lock);
                s_seen.sounds.clear();
                s_seen.results.clear();
            }
            startOnDevice();
            voices = 0;
        }
        s_failSub = c.failSub;
        CreateSoundInfo info = {};
        info.length = 4;
        SoundI* parent = open(SUB_FILE, MODE_FROM_MEMORY, info);
        ASSERT_NE(parent, nullptr);
        WaitForOpens(++done);
        {
            std::lock_guard<std::mutex> guard(s_seen.lock);
            EXPECT_EQ(s_seen.sounds.back(), parent);
            EXPECT_EQ(s_seen.results.back(), c.result);
        }
        if (c.result != RESULT_OK) {
            // The placeholder stays as it was queued: no sub-sounds, no codec, refusing use.
            EXPECT_EQ(parent->openState, int(OPEN_FAILED));
            EXPECT_EQ(parent->subSoundCount, 0);
            EXPECT_EQ(parent->subSounds, nullptr);
            EXPECT_EQ(parent->codec, nullptr);
            unsigned handle = 0;
            EXPECT_EQ(system->playSound(CHANNEL_PICK, parent, false, &handle), RESULT_STILL_OPENING);
            continue;
        }
        EXPECT_EQ(parent->openState, int(OPEN_DONE));
        // The parent is not a sub-sound itself, so it has no index.
        EXPECT_EQ(parent->subSoundIndex, -1);
        ASSERT_EQ(parent->subSoundCount, 2);
        EXPECT_EQ(parent->subSoundsSet, 2);
        for (int k = 0; k < 2; ++k) {
            SoundI* sub = parent->subSounds[k];
            ASSERT_NE(sub, nullptr);
            EXPECT_NE(sub, parent);
            EXPECT_EQ(sub->parent, parent);
            // Both sub-sounds share the parent's codec instead of opening the file again.
            EXPECT_EQ(sub->codec, parent->codec);
            EXPECT_EQ(sub->asSample()->deviceMade, c.device);
            ASSERT_EQ(sub->lengthPcm, SUB_LENGTHS[k]);
            const int16_t* data = reinterpret_cast<int16_t*>(sub->softwareSample()->data);
            // The first and last samples identify the sub-sound and its full length: 0 and 29 for
            // the first, 1000 and 1049 for the second.
            EXPECT_EQ(data[0], int16_t(k * 1000));
            EXPECT_EQ(data[SUB_LENGTHS[k] - 1], int16_t(k * 1000 + int(SUB_LENGTHS[k]) - 1));
        }
    }
}

} // namespace SmxTest
