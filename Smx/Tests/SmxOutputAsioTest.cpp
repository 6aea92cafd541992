// The ASIO output on a scripted registry view and scripted drivers: which drivers the scan lists and how
// their names are cut, loading a driver again after a failed one, the buffers and channels init sets up,
// the buffer step's writes and recording, and every sample type converted both ways.
#include "Smx/src/SmxOutputAsio.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxSound.h"
#include "SmxDspTestUnits.h"

#include "Platform/Audio/PlatAsioFake.h"

#include <cstring>
#include <memory>

using namespace SmxTest;

namespace {

constexpr const char* CLSID_A = "{11111111-2222-3333-4455-66778899AABB}";
constexpr const char* CLSID_B = "{A0000000-0000-0000-0000-00000000000B}";
constexpr const char* CLSID_BROKEN = "{B0000000-0000-0000-0000-00000000000C}";
// The length is chosen for the cutting test: with its terminator the name needs 41 bytes, so 41
// holds it whole and 40 does not.
const std::string LONG_NAME = "A Forty Character Description Of Device!"; // 40 characters

// Counts the scripted drivers let go; SetUp resets it for each test.
int s_released = 0;

// A driver whose channels, answers and failures the test scripts; its buffers start as 0xAB bytes.
struct Script {
    long inputs = 2, outputs = 8, preferred = 16;
    // Differs from the 48000 that the fixture's init asks for, so a test can see that the driver's
    // rate wins.
    double rate = 44100;
    std::vector<int> types; // per channel, inputs first; missing: float32
    bool initOk = true, outputReadyOk = true, createOk = true;
};

// Takes a copy of the script when it is made, so later changes to the fixture's script reach only
// the next driver.
class FakeDriver final : public CPlatAsioDriver, public Script {
public:
    explicit FakeDriver(const Script& script) : Script(script) {}
    int outputReadyCalls = 0;
    // Kept from createBuffers so that a test can play the driver's part and call bufferSwitch
    // itself.
    PlatAsioCallbacks callbacks = {};
    std::vector<PlatAsioBufferInfo> infos;
    // Owns the sample memory that infos points into, two halves for each channel. It goes with the
    // driver, so those pointers must not be used after release.
    std::vector<std::unique_ptr<uint8_t[]>> memory;

    int32_t init(void*) override { return initOk; }
    void getDriverName(char name[32]) override { strcpy(name, "Fake"); }
    long getDriverVersion() override { return 2; }
    void getErrorMessage(char text[124]) override { strcpy(text, "scripted refusal"); }
    PlatAsioError start() override { return PLAT_ASE_OK; }
    PlatAsioError stop() override { return PLAT_ASE_OK; }
    PlatAsioError getChannels(long* in, long* out) override {
        *in = inputs;
        *out = outputs;
        return PLAT_ASE_OK;
    }
    PlatAsioError getBufferSize(long* minimum, long* maximum, long* pref, long* granularity) override {
        *minimum = 8, *maximum = 64, *pref = preferred, *granularity = 8;
        return PLAT_ASE_OK;
    }
    PlatAsioError getSampleRate(double* r) override {
        *r = rate;
        return PLAT_ASE_OK;
    }
    PlatAsioError getSamplePosition(int64_t* samples, int64_t* stamp) override {
        *samples = *stamp = 0;
        return PLAT_ASE_OK;
    }
    PlatAsioError getChannelInfo(PlatAsioChannelInfo* info) override {
        // types lists the inputs first and then the outputs: with 2 inputs, output 1 is found at
        // index 3. An index past the end of the list reads as float32.
        const size_t at = size_t(info->isInput ? info->channel : inputs + info->channel);
        info->type = at < types.size() ? types[at] : PLAT_ASIO_FLOAT32_LSB;
        strcpy(info->name, "ch");
        return PLAT_ASE_OK;
    }
    PlatAsioError createBuffers(PlatAsioBufferInfo* in, long count, long size,
                                const PlatAsioCallbacks* cb) override {
        if (!createOk) return PLAT_ASE_INVALID_MODE;
        callbacks = *cb;
        for (long i = 0; i < count; ++i)
            for (int half = 0; half < 2; ++half) {
                // Eight bytes for each frame are enough for the widest sample type, a double; 16
                // frames take 128 bytes.
                memory.emplace_back(new uint8_t[size_t(size) * 8]);
                memset(memory.back().get(), 0xAB, size_t(size) * 8);
                in[i].buffers[half] = memory.back().get();
            }
        // Copied only after the loop has filled in the buffer pointers, so the copy holds them
        // too.
        infos.assign(in, in + count);
        return PLAT_ASE_OK;
    }
    PlatAsioError disposeBuffers() override { return PLAT_ASE_OK; }
    PlatAsioError outputReady() override {
        // Counted even when the script refuses the call, so the probe during init shows up as
        // well.
        ++outputReadyCalls;
        return outputReadyOk ? PLAT_ASE_OK : PLAT_ASE_NOT_PRESENT;
    }
    void release() override {
        ++s_released;
        // The driver deletes itself here, so neither the caller nor a test may use its pointer
        // afterwards.
        delete this;
    }
};

// Writes the parsed id back out as text and compares without regard to case, so the constants
// above can be used directly.
bool SameClsid(const PlatAsioClsid& c, const char* text) {
    char made[64];
    snprintf(made, sizeof(made), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", c.data1, c.data2,
             c.data3, c.data4[0], c.data4[1], c.data4[2], c.data4[3], c.data4[4], c.data4[5], c.data4[6],
             c.data4[7]);
    return strcasecmp(made, text) == 0;
}

// A driver entry under "software\asio" and, when server is given, its class with that in-process file.
void AddDriver(PlatAsioFakeView* view, const char* subkey, const char* clsid, const char* description,
               const char* server) {
    PlatAsioFakeKey key = {PLAT_HKEY_LOCAL_MACHINE, std::string("software\\asio\\") + subkey, {}};
    // A null clsid or description leaves that value out of the entry entirely, which is different
    // from storing an empty one.
    if (clsid) key.values.push_back({"clsid", clsid});
    if (description) key.values.push_back({"description", description});
    view->keys.push_back(key);
    if (clsid && server) {
        std::string lower = clsid;
        // The class key is stored in small letters while the driver's entry keeps the text as
        // given, so the two spellings differ for CLSID_A and CLSID_B.
        for (char& c : lower) c = char(tolower((unsigned char)c));
        view->keys.push_back(
            {PLAT_HKEY_CLASSES_ROOT, "clsid\\" + lower + "\\InprocServer32", {{"", server}}});
    }
}

} // namespace

class SmxOutputAsio : public GraphFixture {
protected:
    void SetUp() override {
        GraphFixture::SetUp();
        s_released = 0;
        system.dspHead = root;
        system.outputFormat = SAMPLEFORMAT_FLOAT32;
        // This source is the whole mix; the buffer step test expects to find it at full level in
        // both written outputs.
        ASSERT_EQ(root->addInputNow(source(1), true, nullptr, nullptr, false), RESULT_OK);
        view.files = {"c:\\drivers\\a.dll", "c:\\drivers\\b.dll"};
        AddDriver(&view, "Card A", CLSID_A, nullptr, "c:\\drivers\\a.dll");
        AddDriver(&view, "Card B", CLSID_B, LONG_NAME.c_str(), "c:\\drivers\\b.dll");
        // refuseB and script are read when a driver is created, so a test can change them between
        // two loads.
        view.create = [this](const PlatAsioClsid& clsid) -> CPlatAsioDriver* {
            // Returns before driver is assigned, so after a refusal driver still points at the
            // last one really made.
            if (SameClsid(clsid, CLSID_B) && refuseB) return nullptr;
            driver = new FakeDriver(script);
            return driver;
        };
    }
    void TearDown() override {
        // InitFailures closes and releases its outputs itself and leaves this null, so they are
        // not closed twice.
        if (output) {
            d().close(&output->state);
            output->release();
        }
        PlatAsioFakeUninstall();
        GraphFixture::TearDown();
    }
    void make() {
        // Tests that add or clear registry keys do so before calling make(), which installs the
        // view as it stands.
        PlatAsioFakeInstall(view);
        factory.setSystem(&system);
        ASSERT_EQ(factory.createOutput(outputAsioDescriptor(), &output), RESULT_OK);
    }
    const OutputDescriptor& d() { return output->descriptor; }
    // Rate and format go in as wishes and come back as what the driver uses: 48000 becomes 44100
    // and 16-bit becomes float.
    Result init(int driverIndex = 0) {
        int rate = 48000, format = SAMPLEFORMAT_INT16;
        Result r = d().init(&output->state, driverIndex, 0, &rate, system.outputChannels, &format,
                            system.dspBufferLength, 4, nullptr);
        if (r == RESULT_OK) {
            EXPECT_EQ(format, SAMPLEFORMAT_FLOAT32);
            EXPECT_EQ(rate, 44100);
            // The output reports the rate only through its argument, so the fixture passes it on
            // to the system.
            system.outputRate = rate;
        }
        return r;
    }
    AsioDriverList* list() {
        int count = 0;
        EXPECT_EQ(d().getDriverCount(&output->state, &count), RESULT_OK); // made on first use
        void* handle = nullptr;
        // The handle is the output's own driver list, so callers must not free it.
        EXPECT_EQ(d().getHandle(&output->state, &handle), RESULT_OK);
        return (AsioDriverList*)handle;
    }

    PlatAsioFakeView view;
    Script script;
    FakeDriver* driver = nullptr; // the last one made
    bool refuseB = false;
    PluginFactory factory;
    Output* output = nullptr;
};

TEST_F(SmxOutputAsio, Description) {
    const OutputDescriptor* a = outputAsioDescriptor();
    EXPECT_STREQ(a->name, "SMX ASIO Output");
    EXPECT_EQ(a->version, 0x00010100u);
    EXPECT_EQ(a->polled, 0);
    EXPECT_EQ(a->outputType, OUTPUT_ASIO);
    EXPECT_EQ(a->getPlayPosition, nullptr);
}

TEST_F(SmxOutputAsio, WithoutTheKeyThereAreNoDrivers) {
    view.keys.clear();
    make();
    int count = -1;
    // A missing registry key is not an error for the count, which is 0; asking for a driver's
    // details or starting one fails.
    ASSERT_EQ(d().getDriverCount(&output->state, &count), RESULT_OK);
    EXPECT_EQ(count, 0);
    unsigned caps = 0;
    EXPECT_EQ(d().getDriverCaps(&output->state, 0, &caps), RESULT_NO_DRIVER);
    EXPECT_EQ(init(), RESULT_DEVICE_UNAVAILABLE);
}

// Only an entry with a "clsid" whose class has an existing in-process file is listed.
TEST_F(SmxOutputAsio, TheScanListsDriversWhoseFileExists) {
    // No class key comes with this entry. The next line adds one that has no file beneath it, so
    // the entry is still left out.
    AddDriver(&view, "No Server", CLSID_BROKEN, nullptr, nullptr);
    view.keys.push_back({PLAT_HKEY_CLASSES_ROOT, "clsid\\{b0000000-0000-0000-0000-00000000000c}", {}});
    // The class names a file that is not among the view's files.
    AddDriver(&view, "Missing File", "{C0000000-0000-0000-0000-00000000000D}", nullptr, "c:\\gone.dll");
    AddDriver(&view, "No Clsid", nullptr, "described", nullptr);
    // The text is no valid id, but its class key, added next, names an existing file. That is
    // enough to be listed, with an id of zeroes.
    AddDriver(&view, "Card C", "not a guid", "Third", nullptr);
    view.keys.push_back(
        {PLAT_HKEY_CLASSES_ROOT, "clsid\\not a guid\\InprocServer32", {{"", "c:\\drivers\\a.dll"}}});
    make();
    int count = 0;
    ASSERT_EQ(d().getDriverCount(&output->state, &count), RESULT_OK);
    ASSERT_EQ(count, 3);
    AsioDriverList* l = list();
    struct Case {
        int id;
        const char* name;
    };
    // The description is the name when there is one, otherwise the entry's key: "Third" stands for
    // Card C, while Card A has no description.
    for (const Case& c : {Case{0, "Card A"}, Case{1, LONG_NAME.c_str()}, Case{2, "Third"}}) {
        char name[ASIO_NAME_CHARS] = {};
        ASSERT_EQ(l->getName(c.id, name, sizeof(name)), 0);
        EXPECT_STREQ(name, c.name);
    }
    EXPECT_TRUE(SameClsid(l->head->clsid, CLSID_A));
    const PlatAsioClsid zero = {};
    EXPECT_EQ(memcmp(&l->head->next->next->clsid, &zero, sizeof(zero)), 0); // a text that does not parse
    unsigned caps = 0;
    EXPECT_EQ(d().getDriverCaps(&output->state, 0, &caps), RESULT_OK);
}

TEST_F(SmxOutputAsio, NamesAreCutToTheirSize) {
    make();
    AsioDriverList* l = list();
    struct Case {
        int size;
        std::string expected;
    };
    // A name that does not fit keeps size - 4 characters and gets three dots: 28 + 3 + the
    // terminator fill 32 bytes. At size 4 only the dots remain, and below 4 the name is simply
    // cut, so size 3 gives "A ".
    for (const Case& c :
         {Case{32, LONG_NAME.substr(0, 28) + "..."}, Case{41, LONG_NAME},
          Case{40, LONG_NAME.substr(0, 36) + "..."}, Case{4, "..."}, Case{3, "A "}, Case{1, ""}}) {
        char name[64];
        memset(name, 'x', sizeof(name));
        ASSERT_EQ(l->getName(1, name, c.size), 0);
        EXPECT_EQ(std::string(name), c.expected) << c.size;
        // One byte past the given size still holds the filler.
        EXPECT_EQ(name[c.size], 'x') << c.size; // nothing past the size
    }
    char name[8];
    EXPECT_EQ(l->getName(1, nullptr, 8), ASIO_E_NULL_ARGUMENT);
    EXPECT_EQ(l->getName(2, name, 8), ASIO_E_NO_SUCH_DRIVER);
    char out[ASIO_NAME_CHARS] = {};
    ASSERT_EQ(d().getDriverName(&output->state, 1, out, 32), RESULT_OK);
    EXPECT_EQ(std::string(out), LONG_NAME.substr(0, 28) + "...");
}

TEST_F(SmxOutputAsio, AFailedLoadReloadsThePreviousDriver) {
    make();
    AsioDriverList* l = list();
    ASSERT_TRUE(l->loadDriver("Card A"));
    // Kept only to compare addresses while the driver lives; the failed load below deletes it.
    FakeDriver* first = driver;
    EXPECT_EQ(asioCurrentDriver(), first);
    refuseB = true;
    // loadDriver looks a driver up by its name as cut to 32 bytes, not by the full description.
    EXPECT_FALSE(l->loadDriver(LONG_NAME.substr(0, 28).append("...").c_str()));
    EXPECT_EQ(s_released, 1); // the first was let go before trying
    EXPECT_EQ(l->current, 0);
    ASSERT_NE(asioCurrentDriver(), nullptr);
    EXPECT_EQ(asioCurrentDriver(), driver); // made again
    EXPECT_FALSE(l->loadDriver("Nobody"));
    EXPECT_EQ(l->current, 0);
    CPlatAsioDriver* made = nullptr;
    // This answer shows that Card A is still loaded after the load by an unknown name.
    EXPECT_EQ(l->createDriver(0, &made), ASIO_E_ALREADY_CREATED);
    EXPECT_EQ(l->createDriver(5, &made), ASIO_E_NO_SUCH_DRIVER);
    EXPECT_EQ(l->createDriver(0, nullptr), ASIO_E_NULL_ARGUMENT);
}

TEST_F(SmxOutputAsio, InitFailures) {
    struct Case {
        const char* what;
        bool initOk, createOk, refuse;
        Result result;
    };
    for (const Case& c : {Case{"driver refuses init", false, true, false, RESULT_DEVICE_UNAVAILABLE},
                          Case{"buffers refused", true, false, false, RESULT_DEVICE_OPEN_FAILED},
                          Case{"class not made", true, true, true, RESULT_DEVICE_UNAVAILABLE}}) {
        SCOPED_TRACE(c.what);
        script.initOk = c.initOk;
        script.createOk = c.createOk;
        refuseB = c.refuse;
        make();
        // Only Card B can be refused by the create function, so that case has to ask for index 1.
        EXPECT_EQ(init(c.refuse ? 1 : 0), c.result);
        // close is called although init failed, and must leave no current driver behind.
        d().close(&output->state);
        output->release();
        output = nullptr;
        EXPECT_EQ(asioCurrentDriver(), nullptr);
    }
}

// With 8 device outputs and a stereo mix only outputs 0 and 1 are written; 2 to 7 keep the driver's bytes.
TEST_F(SmxOutputAsio, TheBufferStepWritesTheMixedChannels) {
    // Two 16-bit inputs, then output 0 as 16-bit and output 1 as float; the outputs not listed are
    // float. One step thus converts to two formats.
    script.types = {PLAT_ASIO_INT16_LSB, PLAT_ASIO_INT16_LSB, PLAT_ASIO_INT16_LSB, PLAT_ASIO_FLOAT32_LSB};
    make();
    ASSERT_EQ(init(), RESULT_OK);
    ASSERT_EQ(driver->infos.size(), 10u);
    // Buffers are requested with the inputs first, and the outputs are numbered from 0 again, so
    // entry 2 is output 0.
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(driver->infos[i].isInput, i < 2);
        EXPECT_EQ(driver->infos[i].channelNum, int(i < 2 ? i : i - 2));
    }
    driver->callbacks.bufferSwitch(1, 1);
    const int16_t* out0 = (const int16_t*)driver->infos[2].buffers[1];
    const float* out1 = (const float*)driver->infos[3].buffers[1];
    for (int f = 0; f < 16; ++f) {
        // Full level 1.0 times 32768 is one more than 16 bits can hold, so it is clipped to 32767.
        EXPECT_EQ(out0[f], 32767) << f;
        EXPECT_EQ(out1[f], 1.0f) << f;
    }
    for (size_t o = 4; o < 10; ++o) EXPECT_EQ(((const uint8_t*)driver->infos[o].buffers[1])[0], 0xAB) << o;
    EXPECT_EQ(((const uint8_t*)driver->infos[2].buffers[0])[0], 0xAB); // the other half is untouched
    EXPECT_EQ(driver->outputReadyCalls, 2);                            // the probe at init and this step
    EXPECT_EQ(driver->callbacks.asioMessage(1, 7, nullptr, nullptr), 1);
    EXPECT_EQ(driver->callbacks.asioMessage(1, 4, nullptr, nullptr), 0);
    EXPECT_EQ(driver->callbacks.asioMessage(2, 0, nullptr, nullptr), 2);
    EXPECT_EQ(driver->callbacks.asioMessage(9, 0, nullptr, nullptr), 0);
    EXPECT_EQ(d().start(&output->state), RESULT_OK);
    EXPECT_EQ(d().stop(&output->state), RESULT_OK);
}

TEST_F(SmxOutputAsio, ARecordingFillsTwoBlocksAndStopsUnlessItLoops) {
    script.types = {PLAT_ASIO_INT16_LSB, PLAT_ASIO_INT16_LSB};
    make();
    ASSERT_EQ(init(), RESULT_OK);
    // Each input sample encodes where it came from as (half * 100 + channel * 10 + frame) * 64.
    // The largest, 125 * 64 = 8000, fits in 16 bits.
    for (int half = 0; half < 2; ++half)
        for (int c = 0; c < 2; ++c)
            for (int f = 0; f < 16; ++f)
                ((int16_t*)driver->infos[c].buffers[half])[f] = int16_t((half * 100 + c * 10 + f) * 64);
    SoundI sound;
    sound.channels = 2;
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop);
        ASSERT_EQ(d().recordStart(&output->state, 0, &sound, loop), RESULT_OK);
        output->recording = true; // what the system's record start sets
        driver->callbacks.bufferSwitch(0, 1);
        driver->callbacks.bufferSwitch(1, 1);
        // Two steps of 16 frames fill the 32-frame recording: without looping the second one
        // clears the flag, with looping it goes on.
        EXPECT_EQ(output->recording, loop);
        unsigned position = 99;
        ASSERT_EQ(d().getRecordPosition(&output->state, &position), RESULT_OK);
        // The position stays at the end, 32, when the recording stops, and wraps to 0 when it
        // loops.
        EXPECT_EQ(position, loop ? 0u : 32u);
        void *p1 = nullptr, *p2 = nullptr;
        unsigned l1 = 0, l2 = 0;
        // 32 frames of two float channels take 8 bytes each, 256 in all.
        ASSERT_EQ(d().lockRecordBuffer(&output->state, 0, 32 * 8, &p1, &p2, &l1, &l2), RESULT_OK);
        ASSERT_EQ(l1, 256u);
        const float* record = (const float*)p1;
        EXPECT_EQ(record[0], 0.0f);
        // Frame 3 of channel 1 from the first half, found in the interleaved record at index 7.
        EXPECT_EQ(record[3 * 2 + 1], (10 + 3) * 64 / 32768.0f);
        // Frame 21 of the record is frame 5 of the second half, which shows that the blocks follow
        // each other.
        EXPECT_EQ(record[(16 + 5) * 2], (100 + 5) * 64 / 32768.0f);
        // An offset of 256 is just past the end; the lock is refused and the pointer is cleared,
        // not left at its former value.
        EXPECT_EQ(d().lockRecordBuffer(&output->state, 256, 4, &p1, &p2, &l1, &l2), RESULT_BAD_ARGUMENT);
        EXPECT_EQ(p1, nullptr);
    }
    EXPECT_EQ(d().recordStart(&output->state, 0, nullptr, false), RESULT_BAD_ARGUMENT);
    int count = 0;
    ASSERT_EQ(d().getRecordDriverCount(&output->state, &count), RESULT_OK);
    EXPECT_EQ(count, 1);
    char name[16] = {};
    EXPECT_EQ(d().getRecordDriverInfo(&output->state, 1, name, sizeof(name), nullptr), RESULT_BAD_ARGUMENT);
    ASSERT_EQ(d().getRecordDriverInfo(&output->state, 0, name, sizeof(name), nullptr), RESULT_OK);
    EXPECT_STREQ(name, "Card A");
}

// Each type both ways, little-endian whatever the type's byte order; silence types give and take zeroes.
TEST(SmxAsioConvert, EverySampleTypeBothWays) {
    // 1.0 is included because the integer formats cannot hold it, while -1.0 fits exactly.
    const float mix[5] = {0.5f, -0.25f, 1.0f, -1.0f, 0.0f};
    struct Case {
        std::vector<int> types;
        int bits; // 0: float, -1: double, 99: silence
    };
    // The two types in each of the first five cases must produce the same bytes.
    for (const Case& c : {Case{{16, 0}, 16}, Case{{17, 1}, 24}, Case{{18, 2}, 32}, Case{{19, 3}, 0},
                          Case{{20, 4}, -1}, Case{{8, 9, 10, 11, 24, 25, 26, 27}, 99}}) {
        for (int type : c.types) {
            SCOPED_TRACE(type);
            uint8_t buffer[5 * 8];
            memset(buffer, 0xAB, sizeof(buffer));
            asioWriteChannel(buffer, type, mix, 1, 5);
            float back[10] = {};
            // The marker 7 is outside the range of the samples, so a channel the reader should
            // skip shows at once if it is written.
            std::fill(back, back + 10, 7.0f);
            asioReadChannel(back, 2, buffer, type, 5);
            for (int i = 0; i < 5; ++i) {
                SCOPED_TRACE(i);
                float expected = 0;
                if (c.bits == 16 || c.bits == 24 || c.bits == 32) {
                    const int bytes = c.bits / 8;
                    const double scale = double(1ll << (c.bits - 1));
                    // At 16 bits 0.5 becomes 16384 and -0.25 becomes -8192, while 1.0 would be
                    // 32768 and is held to 32767.
                    const int64_t want = std::min<int64_t>(int64_t(mix[i] * scale), int64_t(scale) - 1);
                    int64_t got = 0;
                    memcpy(&got, buffer + i * bytes, size_t(bytes));
                    // Only the low bytes were copied in. Moving them to the top and back spreads
                    // the sign bit, so 24-bit values compare correctly as negative numbers.
                    got = (got << (64 - c.bits)) >> (64 - c.bits); // sign from the top bit
                    EXPECT_EQ(got, want);
                    // Calculated from the clipped integer, because 1.0 comes back as slightly less
                    // than 1.0 from the integer types.
                    expected = float(double(want) / scale);
                } else if (c.bits == 0) {
                    float got = 0;
                    memcpy(&got, buffer + i * 4, 4);
                    EXPECT_EQ(got, mix[i]);
                    expected = mix[i];
                } else if (c.bits == -1) {
                    double got = 0;
                    memcpy(&got, buffer + i * 8, 8);
                    EXPECT_EQ(got, double(mix[i]));
                    expected = mix[i];
                } else {
                    // Starts at 1, so a zero here really came from the buffer, which held 0xAB
                    // before the write.
                    uint32_t got = 1;
                    memcpy(&got, buffer + i * 4, 4);
                    EXPECT_EQ(got, 0u);
                }
                EXPECT_FLOAT_EQ(back[i * 2], expected);
                EXPECT_EQ(back[i * 2 + 1], 7.0f); // the stride's other channel is untouched
            }
        }
    }
    // A type this output does not know is left alone both ways.
    uint8_t buffer[8];
    memset(buffer, 0xAB, sizeof(buffer));
    asioWriteChannel(buffer, 5, mix, 1, 2);
    EXPECT_EQ(buffer[0], 0xAB);
    float back[2] = {7.0f, 7.0f};
    asioReadChannel(back, 1, buffer, 12, 2);
    EXPECT_EQ(back[0], 7.0f);
}

// Without a scripted view only the built-in class makes a driver: a class the registry names is never
// loaded from its file.
TEST(SmxAsioBuiltin, OnlyTheBuiltInClassIsCreated) {
    AsioDriverList list;
    ASSERT_EQ(list.count, 1);
    EXPECT_STREQ(list.head->name, "Built-in ASIO Driver");
    EXPECT_EQ(memcmp(&list.head->clsid, &PLAT_ASIO_BUILTIN_CLSID, sizeof(PlatAsioClsid)), 0);
    CPlatAsioDriver* made = nullptr;
    PlatAsioClsid other = PLAT_ASIO_BUILTIN_CLSID;
    // Changing a single bit is enough to make it a different class.
    other.data1 ^= 1;
    EXPECT_EQ(PlatAsioCreateDriver(other, &made), PLAT_ASIO_REGDB_E_CLASSNOTREG);
    EXPECT_EQ(made, nullptr);
    // Creating by list index takes the id from the list's entry, so the listed driver and the
    // built-in class are shown to be the same.
    ASSERT_EQ(list.createDriver(0, &made), 0);
    long inputs = -1, outputs = -1;
    EXPECT_EQ(made->getChannels(&inputs, &outputs), PLAT_ASE_OK);
    EXPECT_EQ(inputs, 0);
    EXPECT_EQ(outputs, 2);
}
