// The silent outputs and the WAV writer driven through the registry's output objects over a small graph:
// the real-time ring on the fake clock, one block per update offline, the WAV file's header and data, its
// 32-bit limit, and the automatic output choice.
#include "Smx/src/SmxOutputNoSound.h"
#include "Smx/src/SmxOutputWavWriter.h"

#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxSoundCard.h"
#include "Smx/win32/src/SmxOsLocal.h"
#include "SmxDspTestUnits.h"

#include "Platform/Clock/PlatClockFake.h"

#include <cstdio>
#include <string>

using namespace SmxTest;

namespace {

// These tests call each output through the function pointers in its descriptor, passing the
// output's own state, as the sound system would. The usual order is: build a graph, create the
// output from a descriptor, init it, then mix through update or mixerPass, and read back the
// result. RunsOf(src) tells how often the graph was pulled, so it shows how many blocks were
// mixed, while the ring memory or the finished file shows what was written. The fixture holds the
// system settings, the current output and the source, and it closes and releases whatever output
// is left at the end.
typedef std::vector<uint8_t> Bytes;

// The log handler takes only the text, with no context argument, so the count has to live at file
// level; SetUp sets it back to 0 for each test.
int s_outputErrors = 0;
void CountOutputErrors(const char*) {
    ++s_outputErrors;
}

// A file that cannot be opened gives an empty vector, which the two header tests catch by
// asserting the size before they read at fixed offsets.
Bytes ReadFile(const std::string& path) {
    Bytes data;
    // Binary mode matters on Windows: text mode would alter line-end bytes inside the sample data
    // and change the size.
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return data;
    uint8_t buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) data.insert(data.end(), buffer, buffer + n);
    fclose(f);
    return data;
}

// RIFF numbers are little-endian. Building them from single bytes works whatever the host's byte
// order or the alignment of the offset. The range is not checked: at + 1 must lie inside the
// vector.
unsigned U16(const Bytes& b, size_t at) {
    return unsigned(b[at]) | unsigned(b[at + 1]) << 8;
}

// The upper half is widened before the shift. Bytes 3C A0 00 00 give 0xA03C and 0, so 41020.
uint32_t U32(const Bytes& b, size_t at) {
    return U16(b, at) | uint32_t(U16(b, at + 2)) << 16;
}

struct OutputFixture : GraphFixture {
    PluginFactory factory;
    // Null until create() succeeds. A test that releases the output itself sets this back to null,
    // or TearDown would release it a second time.
    Output* output = nullptr;
    DSPFilter* src = nullptr;

    void SetUp() override {
        GraphFixture::SetUp();
        s_outputErrors = 0;
        logSetHandler(CountOutputErrors);
        factory.setSystem(&system);
    }
    // The output goes before the base fixture is torn down, because it was made for that fixture's
    // system. Close runs before release since the descriptor and the state are both part of the
    // output object.
    void TearDown() override {
        if (output) {
            if (output->descriptor.close) output->descriptor.close(&output->state);
            output->release();
        }
        logSetHandler(nullptr);
        GraphFixture::TearDown();
    }
    // A float graph: the root takes one constant source.
    void floatGraph(int channels, float value) {
        system.outputFormat = SAMPLEFORMAT_FLOAT32;
        system.outputChannels = channels;
        system.dspHead = root;
        // The cast drops any fraction: 1.5 would become a source of 1.
        src = source(int(value));
        ASSERT_EQ(root->addInputNow(src, true, nullptr, nullptr, false), RESULT_OK);
    }
    // A failed ASSERT leaves only this helper, not the test that called it.
    void create(const OutputDescriptor* d) { ASSERT_EQ(factory.createOutput(d, &output), RESULT_OK); }
    // Format, channels and rate come from the system, so a test sets them before this call. Rate
    // and format are passed as local copies, so anything the output writes back does not reach the
    // system. The WAV writer takes its file name through extra.
    Result init(int blockLength, int blockCount, void* extra = nullptr) {
        int rate = system.outputRate, format = system.outputFormat;
        return output->descriptor.init(&output->state, 0, 0, &rate, system.outputChannels, &format,
                                       blockLength, blockCount, extra);
    }
    std::string path(const char* name) { return testing::TempDir() + name; }
};

} // namespace

TEST_F(OutputFixture, DescriptionsAndDrivers) {
    struct Case {
        const OutputDescriptor* d;
        const char* name;
        int type;
        int polled;
        const char* driver;
    } cases[] = {
        {outputNoSoundDescriptor(), "SMX NoSound Output", OUTPUT_SILENT, 1, "NoSound Driver"},
        {outputNoSoundOfflineDescriptor(), "SMX NoSound Output - Non real-time", OUTPUT_SILENT_OFFLINE, 0,
         "NoSound Driver"},
        {outputWavWriterDescriptor(), "SMX WavWriter Output - Non real-time", OUTPUT_WAVE_FILE_OFFLINE, 0,
         "smxoutput.wav"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.d->name, c.name);
        EXPECT_EQ(c.d->version, 0x00010100u);
        EXPECT_EQ(c.d->outputType, c.type);
        EXPECT_EQ(c.d->polled, c.polled);
        int count = 0;
        // The driver queries get a null state: these outputs must answer them before any instance
        // exists.
        ASSERT_EQ(c.d->getDriverCount(nullptr, &count), RESULT_OK);
        EXPECT_EQ(count, 1);
        char name[64];
        ASSERT_EQ(c.d->getDriverName(nullptr, 0, name, sizeof name), RESULT_OK);
        EXPECT_STREQ(name, c.driver);
        unsigned caps = DRIVERCAP_HARDWARE;
        ASSERT_EQ(c.d->getDriverCaps(nullptr, 0, &caps), RESULT_OK);
        EXPECT_EQ(caps, 0xFDu); // the output's bits are added to what is there
    }
}

TEST(SmxOutputDefault, FollowsTheSystemVersion) {
    int type = 0;
    // WASAPI does not exist on this Windows version, so DirectSound has to be the choice.
    osSetWindowsVersion(5, 1);
    EXPECT_EQ(defaultOutputType(&type), RESULT_OK);
    EXPECT_EQ(type, OUTPUT_DIRECTSOUND);
    osSetWindowsVersion(6, 1);
    EXPECT_EQ(defaultOutputType(&type), RESULT_OK);
    EXPECT_EQ(type, OUTPUT_WASAPI);
    EXPECT_EQ(defaultOutputType(nullptr), RESULT_BAD_ARGUMENT);
}

// The silent output plays in real time: the fake clock's position, past the point where a 32-bit product
// would wrap, decides how many ring blocks the mixer thread's pass fills.
TEST_F(OutputFixture, SilentOutputMixesInRealTime) {
    floatGraph(2, 1);
    system.outputRate = 1600; // a block of 16 samples is 10 ms
    system.dspBufferCount = 4;
    create(outputNoSoundDescriptor());
    ASSERT_EQ(init(16, 4), RESULT_OK);
    PlatClockFakeStart(90000, 0);
    unsigned position = 0;
    ASSERT_EQ(output->descriptor.getPlayPosition(&output->state, &position), RESULT_OK);
    EXPECT_EQ(position, 144000u); // 1600 x 90 s
    // The test runs the pass by hand and never calls start, so the run counts depend on the fake
    // clock alone.
    OutputPolled* polled = static_cast<OutputPolled*>(output);
    ASSERT_EQ(polled->mixerPass(), RESULT_OK); // on a block boundary: nothing played yet
    EXPECT_EQ(RunsOf(src), 0);
    PlatClockFakeAdvance(10);
    ASSERT_EQ(polled->mixerPass(), RESULT_OK);
    EXPECT_EQ(RunsOf(src), 1);
    // 35 ms have now passed, which is 56 samples: three whole blocks of 16 and 8 samples over.
    // Only whole blocks are filled, so the count rises from 1 to 3.
    PlatClockFakeAdvance(25);
    ASSERT_EQ(polled->mixerPass(), RESULT_OK);
    EXPECT_EQ(RunsOf(src), 3);
    PlatClockFakeStop();
    void *p1 = nullptr, *p2 = nullptr;
    unsigned l1 = 0, l2 = 0;
    // 128 bytes are one block: 16 frames of two 4-byte floats. The range ends inside the ring, so
    // there is no second part.
    ASSERT_EQ(output->descriptor.lockBuffer(&output->state, 0, 128, &p1, &p2, &l1, &l2), RESULT_OK);
    EXPECT_EQ(l1, 128u);
    EXPECT_EQ(p2, nullptr);
    EXPECT_EQ(((float*)p1)[0], 1.0f); // block 0 was mixed into the ring
    // A lock across the ring's end is split; offsets wrap round the ring of 4 x 16 x 8 bytes.
    ASSERT_EQ(output->descriptor.lockBuffer(&output->state, 512 + 500, 24, &p1, &p2, &l1, &l2), RESULT_OK);
    // Offset 1012 wraps to 500 in the 512-byte ring. 12 bytes remain before the end, and the other
    // 12 come from the ring's start, which is where p2 points.
    EXPECT_EQ(l1, 12u);
    EXPECT_EQ(l2, 12u);
    EXPECT_EQ((uint8_t*)p1 - (uint8_t*)p2, 500);
}

TEST_F(OutputFixture, OfflineSilentOutputMixesOneBlockPerUpdate) {
    floatGraph(2, 1);
    create(outputNoSoundOfflineDescriptor());
    ASSERT_EQ(init(32, 4), RESULT_OK);
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(output->descriptor.update(&output->state), RESULT_OK);
        EXPECT_EQ(RunsOf(src), 2 * i); // 32 samples: two graph blocks of 16
    }
    // The DSP clock counts samples, not blocks: 3 updates of 32.
    EXPECT_EQ(system.dspClock, 96u);
}

TEST_F(OutputFixture, WavWriterWritesSixteenBitStereo) {
    system.outputFormat = SAMPLEFORMAT_INT16;
    system.outputRate = 48000;
    DSPSoundCard* card = memNew<DSPSoundCard>(__FILE__, __LINE__, 0);
    card->system = &system;
    units.push_back(card);
    DSPDescriptor d = {};
    strcpy(d.name, "sound card");
    d.unitKind = DSP_UNIT_SOUNDCARD;
    d.format = SAMPLEFORMAT_INT16;
    d.channels = 2;
    ASSERT_EQ(card->setDescription(&d), RESULT_OK);
    card->setFlag(DSP_FLAG_ACTIVE);
    src = source(0);
    src->userData = 0; // silence is exact in any conversion
    ASSERT_EQ(card->addInputNow(src, false, nullptr, nullptr, true), RESULT_OK);
    // The sound card unit is the head here instead of root, so the graph ends in 16-bit samples,
    // matching the output format.
    system.dspHead = card;

    std::string file = path("smx_writer_16.wav");
    create(outputWavWriterDescriptor());
    ASSERT_EQ(init(1024, 4, (void*)file.c_str()), RESULT_OK);
    ASSERT_EQ(output->descriptor.start(&output->state), RESULT_OK);
    void* handle = nullptr;
    ASSERT_EQ(output->descriptor.getHandle(&output->state, &handle), RESULT_OK);
    EXPECT_NE(handle, nullptr);
    // Each update appends 1024 frames of 4 bytes, so ten of them make the 40960 data bytes checked
    // below.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(output->descriptor.update(&output->state), RESULT_OK);
    // Stop writes the final sizes into the header, so the file is read only after it.
    ASSERT_EQ(output->descriptor.stop(&output->state), RESULT_OK);
    const Bytes bytes = ReadFile(file);
    // The 68 header bytes are 12 for RIFF and WAVE, 48 for the format chunk with its own 8-byte
    // head, and 8 for the data chunk's head. The RIFF size leaves out its first 8 bytes: 68 +
    // 40960 - 8 = 41020.
    ASSERT_EQ(bytes.size(), 68u + 40960u);
    EXPECT_EQ(0, memcmp(bytes.data(), "RIFF", 4));
    EXPECT_EQ(U32(bytes, 4), 41020u);
    EXPECT_EQ(0, memcmp(bytes.data() + 8, "WAVEfmt ", 8));
    // The format chunk has the 40-byte extended length even for plain PCM; the extra size at
    // offset 36 is then 0.
    EXPECT_EQ(U32(bytes, 16), 40u);
    EXPECT_EQ(U16(bytes, 20), 1u);
    EXPECT_EQ(U16(bytes, 22), 2u);
    EXPECT_EQ(U32(bytes, 24), 48000u);
    EXPECT_EQ(U32(bytes, 28), 192000u);
    EXPECT_EQ(U16(bytes, 32), 4u);
    EXPECT_EQ(U16(bytes, 34), 16u);
    EXPECT_EQ(U16(bytes, 36), 0u);
    EXPECT_EQ(0, memcmp(bytes.data() + 60, "data", 4));
    EXPECT_EQ(U32(bytes, 64), 40960u);
    EXPECT_EQ(RunsOf(src), 10 * 1024 / 16);                                  // graph blocks of 16
    EXPECT_EQ(output->descriptor.stop(&output->state), RESULT_BAD_ARGUMENT); // no file: no header
    remove(file.c_str());
}

TEST_F(OutputFixture, WavWriterFloatHeaders) {
    struct Case {
        int channels;
        unsigned tag;
        unsigned extra;
    } cases[] = {{2, 3, 0}, {6, 0xFFFE, 22}};
    for (const Case& c : cases) {
        // The second case needs a fresh output, and create() would overwrite the pointer to the
        // first.
        if (output) {
            output->descriptor.close(&output->state);
            output->release();
            output = nullptr;
        }
        system.outputFormat = SAMPLEFORMAT_FLOAT32;
        system.outputChannels = c.channels;
        std::string file = path("smx_writer_float.wav");
        create(outputWavWriterDescriptor());
        ASSERT_EQ(init(64, 4, (void*)file.c_str()), RESULT_OK);
        ASSERT_EQ(output->descriptor.start(&output->state), RESULT_OK);
        ASSERT_EQ(output->descriptor.stop(&output->state), RESULT_OK);
        const Bytes bytes = ReadFile(file);
        // No update ran between start and stop, so the file is the header alone.
        ASSERT_EQ(bytes.size(), 68u);
        EXPECT_EQ(U16(bytes, 20), c.tag);
        EXPECT_EQ(U16(bytes, 22), unsigned(c.channels));
        EXPECT_EQ(U16(bytes, 34), 32u);
        EXPECT_EQ(U16(bytes, 36), c.extra);
        if (c.tag == 0xFFFE) {
            EXPECT_EQ(U16(bytes, 38), 32u);
            const uint8_t floatGuid[16] = {3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
            EXPECT_EQ(0, memcmp(bytes.data() + 44, floatGuid, 16));
        } else {
            // In the stereo case the 22 extension bytes, 38 to 59, are still present but zero,
            // which keeps the data chunk at offset 60.
            for (int i = 38; i < 60; ++i) EXPECT_EQ(bytes[size_t(i)], 0) << i;
        }
        remove(file.c_str());
    }
}

TEST_F(OutputFixture, WavWriterNamesAndFailures) {
    floatGraph(2, 1);
    create(outputWavWriterDescriptor());
    ASSERT_EQ(init(16, 4), RESULT_OK);
    // The writer's own record is reached through the plugin data. It is fetched again after a
    // later init, because close ends the use of the earlier one.
    WavWriter* w = (WavWriter*)output->state.pluginData;
    EXPECT_STREQ(w->fileName, "smxoutput.wav"); // the working folder's default; not opened here
    output->descriptor.close(&output->state);

    std::string missing = path("no/such/folder/out.wav");
    // Init accepts a path in a missing folder, since the file is opened only by start, which then
    // fails and logs one error.
    ASSERT_EQ(init(16, 4, (void*)missing.c_str()), RESULT_OK);
    EXPECT_EQ(output->descriptor.start(&output->state), RESULT_NO_SUCH_FILE);
    EXPECT_EQ(s_outputErrors, 1);
    output->descriptor.close(&output->state);

    // The header's sizes are 32-bit: the writer stops appending before they would pass them.
    std::string file = path("smx_writer_full.wav");
    ASSERT_EQ(init(16, 4, (void*)file.c_str()), RESULT_OK);
    w = (WavWriter*)output->state.pluginData;
    ASSERT_EQ(output->descriptor.start(&output->state), RESULT_OK);
    // Setting the count by hand avoids writing 4 GB. With 128-byte blocks the limit is 4294967235
    // and the count starts at 4294966980. One block brings it to 4294967108, which fits; a second
    // would reach 4294967236, one byte too many.
    w->dataBytes = 0xFFFFFFFFu - 60 - 2 * w->blockBytes + 1;
    EXPECT_EQ(output->descriptor.update(&output->state), RESULT_OK);
    const unsigned full = w->dataBytes;
    EXPECT_EQ(output->descriptor.update(&output->state), RESULT_FILE_FAILED);
    EXPECT_EQ(w->dataBytes, full);
    EXPECT_EQ(s_outputErrors, 2);
    // The refused update leaves the file open, so stop still succeeds and writes the count reached
    // before the refusal.
    ASSERT_EQ(output->descriptor.stop(&output->state), RESULT_OK);
    const Bytes bytes = ReadFile(file);
    EXPECT_EQ(U32(bytes, 64), full);
    EXPECT_EQ(U32(bytes, 4), full + 60);
    remove(file.c_str());
}
