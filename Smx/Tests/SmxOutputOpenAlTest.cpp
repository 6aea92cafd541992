// The OpenAL output on a recording fake of the library's entry points: device enumeration, capabilities
// with the reverb extensions, the sources init makes, the mix queued on the first output source by the
// feed, a starved source, the listener, and failures.
#include "Smx/src/SmxChannelPool.h"
#include "Smx/src/SmxOutputOpenAlLocal.h"
#include "Smx/src/SmxOutputOpenAlVoice.h"
#include "Smx/src/SmxReverbProperties.h"
#include "Smx/src/SmxOutputTimer.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxSampleOpenAl.h"
#include "SmxDspTestUnits.h"

#include "Platform/Audio/PlatAudioTimerLocal.h"

#include <cmath>
#include <deque>
#include <map>
#include <string>
#include <tuple>

using namespace SmxTest;

namespace {

struct FakeDevice {
    std::string name;
    bool opens = true;
    int major = 1, minor = 1;
};

struct FakeSource {
    std::deque<ALuint> queued;
    int processed = 0;
    ALint state = AL_INITIAL;
};

// The library's state as the fake keeps it, and the journal of calls that matter to the tests.
struct FakeAl {
    std::vector<FakeDevice> devices;
    std::vector<std::string> extensions;
    bool eaxProcs = true;
    int sourceLimit = 1000;
    ALuint eaxSpeakerWord = 3;
    ALuint eaxRefused = 0; // a property id the fake's EAXSet refuses
    std::map<std::tuple<uint32_t, ALuint, ALuint>, std::vector<uint8_t>> eaxStore;
    std::string deviceList;
    std::map<ALuint, FakeSource> sources;
    ALuint nextName = 1; // sources
    ALuint nextBuffer = 1000;
    ALenum error = AL_NO_ERROR;
    ALCenum alcError = ALC_NO_ERROR;
    std::vector<std::string> journal;
    std::vector<float> listener;
    std::map<ALuint, std::vector<float>> positions;
    std::map<ALuint, std::vector<float>> velocities;

    int count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& line : journal) n += line.rfind(prefix, 0) == 0;
        return n;
    }
};
FakeAl* g = nullptr;

ALCdevice* DeviceHandle(size_t index) {
    return reinterpret_cast<ALCdevice*>(index + 1);
}
FakeDevice& DeviceOf(ALCdevice* device) {
    return g->devices[reinterpret_cast<size_t>(device) - 1];
}

ALenum EaxSet(const EaxGuid* set, ALuint property, ALuint source, ALvoid* value, ALuint size) {
    g->journal.push_back("EAXSet " + std::to_string(set->data1) + " " + std::to_string(property) + " " +
                         std::to_string(size));
    if (property == g->eaxRefused) return AL_INVALID_OPERATION;
    const uint8_t* bytes = static_cast<const uint8_t*>(value);
    g->eaxStore[{set->data1, property, source}] = std::vector<uint8_t>(bytes, bytes + size);
    return AL_NO_ERROR;
}
// What was set last under the same set, property and source; else zeros (the speaker configuration word
// for property 7).
ALenum EaxGet(const EaxGuid* set, ALuint property, ALuint source, ALvoid* value, ALuint size) {
    auto it = g->eaxStore.find({set->data1, property, source});
    if (it != g->eaxStore.end()) {
        memset(value, 0, size);
        memcpy(value, it->second.data(), std::min<size_t>(size, it->second.size()));
    } else {
        memset(value, 0, size);
        if (property == 7 && size >= 4) *(ALuint*)value = g->eaxSpeakerWord;
    }
    return AL_NO_ERROR;
}
ALboolean EaxSetBufferMode(ALsizei, const ALuint*, ALint mode) {
    g->journal.push_back("EAXSetBufferMode " + std::to_string(mode));
    return AL_TRUE;
}
ALenum EaxGetBufferMode(ALuint, ALint*) {
    return 0;
}

OpenALFunctions Functions() {
    OpenALFunctions f = {};
    void** slots = reinterpret_cast<void**>(&f);
    // Entry points the output never calls are never called through this one; each still has to exist.
    for (int i = 0; i < OPENAL_FUNCTION_COUNT; ++i)
        slots[i] = (void*)+[] { ADD_FAILURE() << "unexpected call"; };
    f.alcDestroyContext = [](ALCcontext*) {};
    f.alDopplerFactor = [](ALfloat) {};
    f.alSpeedOfSound = [](ALfloat value) { g->journal.push_back("speed " + std::to_string(value)); };
    f.alGetError = [] {
        ALenum e = g->error;
        g->error = AL_NO_ERROR;
        return e;
    };
    f.alIsExtensionPresent = [](const ALchar* name) -> ALboolean {
        for (const std::string& e : g->extensions)
            if (e == name) return AL_TRUE;
        return AL_FALSE;
    };
    f.alGetProcAddress = [](const ALchar* name) -> void* {
        const std::string n = name;
        if (!g->eaxProcs) return nullptr;
        if (n == "EAXSet") return (void*)EaxSet;
        if (n == "EAXGet") return (void*)EaxGet;
        if (n == "EAXSetBufferMode") return (void*)EaxSetBufferMode;
        if (n == "EAXGetBufferMode") return (void*)EaxGetBufferMode;
        return nullptr;
    };
    f.alGetEnumValue = [](const ALchar* name) -> ALenum {
        const std::string n = name;
        return n == "AL_FORMAT_STEREO16"      ? 0x1103
               : n == "AL_FORMAT_51CHN16"     ? 0x120B
               : n == "AL_STORAGE_ACCESSIBLE" ? 0x20003
                                              : 0x1101;
    };
    f.alListenerfv = [](ALenum param, const ALfloat* v) {
        const int n = param == AL_ORIENTATION ? 6 : 3;
        g->listener.insert(g->listener.end(), v, v + n);
    };
    f.alSourcef = [](ALuint source, ALenum param, ALfloat value) {
        g->journal.push_back("sourcef " + std::to_string(source) + " " + std::to_string(param) + " " +
                             std::to_string(value));
    };
    f.alSourcei = [](ALuint source, ALenum param, ALint value) {
        if (param == AL_BUFFER && value == 0) g->sources[source].queued.clear();
    };
    f.alGenSources = [](ALsizei n, ALuint* names) {
        for (ALsizei i = 0; i < n; ++i) {
            if (int(g->sources.size()) >= g->sourceLimit) {
                g->error = AL_OUT_OF_MEMORY;
                return;
            }
            names[i] = g->nextName++;
            g->sources[names[i]];
        }
    };
    f.alDeleteSources = [](ALsizei, const ALuint* names) {
        g->journal.push_back("delete source " + std::to_string(names[0]));
    };
    f.alGenBuffers = [](ALsizei n, ALuint* names) {
        for (ALsizei i = 0; i < n; ++i) names[i] = g->nextBuffer++;
    };
    f.alDeleteBuffers = [](ALsizei n, const ALuint*) {
        g->journal.push_back("delete buffers " + std::to_string(n));
    };
    f.alBufferData = [](ALuint buffer, ALenum format, const ALvoid* data, ALsizei size, ALsizei rate) {
        const int16_t first = data ? *(const int16_t*)data : -1;
        g->journal.push_back("data " + std::to_string(buffer) + " " + std::to_string(format) + " " +
                             std::to_string(size) + " " + std::to_string(rate) + " " + std::to_string(first));
    };
    f.alSourceQueueBuffers = [](ALuint source, ALsizei n, const ALuint* buffers) {
        for (ALsizei i = 0; i < n; ++i) g->sources[source].queued.push_back(buffers[i]);
        g->journal.push_back("queue " + std::to_string(source));
    };
    f.alSourceUnqueueBuffers = [](ALuint source, ALsizei n, ALuint* buffers) {
        FakeSource& s = g->sources[source];
        if (s.processed < n) {
            g->error = AL_INVALID_VALUE;
            return;
        }
        for (ALsizei i = 0; i < n; ++i) buffers[i] = s.queued.front(), s.queued.pop_front(), --s.processed;
    };
    f.alGetSourcei = [](ALuint source, ALenum param, ALint* value) {
        FakeSource& s = g->sources[source];
        *value = param == AL_BUFFERS_PROCESSED ? s.processed : param == AL_SOURCE_STATE ? s.state : 0;
    };
    f.alSourcePlay = [](ALuint source) {
        g->sources[source].state = AL_PLAYING;
        g->journal.push_back("play " + std::to_string(source));
    };
    f.alSourceStop = [](ALuint source) { g->sources[source].state = AL_STOPPED; };
    f.alSource3f = [](ALuint source, ALenum param, ALfloat x, ALfloat y, ALfloat z) {
        if (param == AL_POSITION) g->positions[source] = {x, y, z};
    };
    f.alSourcefv = [](ALuint source, ALenum param, const ALfloat* v) {
        if (param == AL_POSITION) g->positions[source] = {v[0], v[1], v[2]};
        if (param == AL_VELOCITY) g->velocities[source] = {v[0], v[1], v[2]};
    };
    f.alSourcePlayv = [](ALsizei n, const ALuint* names) {
        std::string line = "playv";
        for (ALsizei i = 0; i < n; ++i) line += " " + std::to_string(names[i]);
        g->journal.push_back(line);
    };
    f.alSourcePausev = [](ALsizei n, const ALuint*) { g->journal.push_back("pausev " + std::to_string(n)); };
    f.alcGetString = [](ALCdevice* device, ALCenum) -> const ALCchar* {
        return device ? DeviceOf(device).name.c_str() : g->deviceList.c_str();
    };
    f.alcGetIntegerv = [](ALCdevice* device, ALCenum param, ALCsizei, ALCint* value) {
        *value = param == ALC_MAJOR_VERSION ? DeviceOf(device).major : DeviceOf(device).minor;
    };
    f.alcOpenDevice = [](const ALCchar* name) -> ALCdevice* {
        for (size_t i = 0; i < g->devices.size(); ++i)
            if (g->devices[i].name == name && g->devices[i].opens) return DeviceHandle(i);
        return nullptr;
    };
    f.alcCloseDevice = [](ALCdevice*) -> ALCboolean {
        g->journal.push_back("close device");
        return ALC_TRUE;
    };
    f.alcCreateContext = [](ALCdevice* device, const ALCint*) {
        return reinterpret_cast<ALCcontext*>(device);
    };
    f.alcMakeContextCurrent = [](ALCcontext*) -> ALCboolean { return ALC_TRUE; };
    f.alcGetError = [](ALCdevice*) {
        ALCenum e = g->alcError;
        g->alcError = ALC_NO_ERROR;
        return e;
    };
    return f;
}

} // namespace

class SmxOutputOpenAl : public GraphFixture {
protected:
    void SetUp() override {
        GraphFixture::SetUp();
        system.dspHead = root;
        system.outputFormat = SAMPLEFORMAT_INT16;
        system.dspBufferCount = 4;
        system.outputRate = 44100;
        g = &fake;
        setDevices({{"Generic Software"}});
        functions = Functions();
        openAlUseFunctions(&functions);
        factory.setSystem(&system);
        PlatAudioTimerSetManual(true);
    }
    void TearDown() override {
        if (output) {
            output->descriptor.stop(&output->state);
            output->descriptor.close(&output->state);
            output->release();
        }
        PlatAudioTimerSetManual(false);
        openAlUseFunctions(nullptr);
        g = nullptr;
        GraphFixture::TearDown();
    }
    void setDevices(std::vector<FakeDevice> devices) {
        fake.devices = std::move(devices);
        fake.deviceList.clear();
        for (const FakeDevice& d : fake.devices) fake.deviceList += d.name + '\0';
    }
    void make() {
        ASSERT_EQ(factory.createOutput(outputOpenAlDescriptor(), &output), RESULT_OK);
        output->system = &system;
    }
    const OutputDescriptor& d() { return output->descriptor; }
    Result init(int channels = 2) {
        int rate = 48000, format = SAMPLEFORMAT_FLOAT32;
        Result result = d().init(&output->state, 0, 0, &rate, channels, &format, 16, 4, nullptr);
        if (result == RESULT_OK) {
            EXPECT_EQ(rate, 44100);
            EXPECT_EQ(format, SAMPLEFORMAT_INT16);
        }
        return result;
    }

    FakeAl fake;
    OpenALFunctions functions;
    PluginFactory factory;
    Output* output = nullptr;
};

TEST_F(SmxOutputOpenAl, Description) {
    const OutputDescriptor* o = outputOpenAlDescriptor();
    EXPECT_STREQ(o->name, "SMX OpenAL Output");
    EXPECT_EQ(o->version, 0x00010100u);
    EXPECT_EQ(o->polled, 1);
    EXPECT_EQ(o->outputType, OUTPUT_OPENAL);
    EXPECT_EQ(o->getSampleMaxChannels(nullptr, 0, SAMPLEFORMAT_INT16), 16);
}

// A device that does not open and one below version 1.1 are left out; a name is listed once.
TEST_F(SmxOutputOpenAl, EnumerationSkipsDevicesThatFailOrAreOld) {
    FakeDevice broken{"Broken"}, old{"Old", true, 2, 0};
    broken.opens = false;
    setDevices({broken, old, {"Card"}, {"Card"}, {"Other"}});
    make();
    int count = 0;
    ASSERT_EQ(d().getDriverCount(&output->state, &count), RESULT_OK);
    EXPECT_EQ(count, 2);
    char name[8];
    ASSERT_EQ(d().getDriverName(&output->state, 1, name, 4), RESULT_OK);
    EXPECT_STREQ(name, "Oth");
    EXPECT_EQ(d().getDriverName(&output->state, 2, name, sizeof(name)), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(d().getDriverCount(&output->state, nullptr), RESULT_BAD_ARGUMENT);
}

TEST_F(SmxOutputOpenAl, ALibraryWithoutAnEntryPointIsUnavailable) {
    functions.alSpeedOfSound = nullptr; // the last of the names
    make();
    int count = -1;
    EXPECT_EQ(d().getDriverCount(&output->state, &count), RESULT_DEVICE_UNAVAILABLE);
    EXPECT_EQ(count, 0);
}

TEST_F(SmxOutputOpenAl, CapsByReverbExtension) {
    struct Case {
        const char* extension;
        const char* device;
        unsigned caps;
        int voices, mode;
    };
    for (Case c :
         {Case{"", "Generic Software", DRIVERCAP_EMULATED | DRIVERCAP_PCM16, 8, -1},
          Case{"EAX2.0", "Card", DRIVERCAP_HARDWARE | DRIVERCAP_PCM16 | DRIVERCAP_EAX2, 32, -1},
          Case{"EAX4.0", "Card", DRIVERCAP_HARDWARE | DRIVERCAP_PCM16 | DRIVERCAP_EAX4, 64, -1},
          Case{"EAX5.0", "Card", DRIVERCAP_HARDWARE | DRIVERCAP_PCM16 | DRIVERCAP_EAX5, 128, SPEAKERS_6}}) {
        SCOPED_TRACE(c.extension);
        setDevices({{c.device}});
        fake.extensions = {c.extension};
        make();
        unsigned caps = 0;
        int minRate = 0, maxRate = 0, mode = -1, hw2D = 0, hw3D = 0, total = 0;
        ASSERT_EQ(
            d().getDriverCapsFull(&output->state, 0, &caps, &minRate, &maxRate, &mode, &hw2D, &hw3D, &total),
            RESULT_OK);
        EXPECT_EQ(caps, c.caps);
        EXPECT_EQ(total, c.voices);
        EXPECT_EQ(hw3D, c.voices);
        EXPECT_EQ(minRate, 44100);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(d().getDriverCapsFull(&output->state, 1, &caps, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr),
                  RESULT_BAD_ARGUMENT);
        d().close(&output->state);
        output->release();
        output = nullptr;
    }
}

// The last sources carry the mix: with the second reverb extension 30 exist, 28 for voices and 2 output.
TEST_F(SmxOutputOpenAl, InitMakesTheSourcesOfItsExtensionLevel) {
    struct Case {
        const char* extension;
        bool procs;
        int sources;
    };
    for (Case c :
         {Case{"", true, 8}, Case{"EAX2.0", true, 30}, Case{"EAX2.0", false, 30}, Case{"EAX4.0", true, 60}}) {
        SCOPED_TRACE(c.extension);
        fake = {};
        setDevices({{"Card"}});
        fake.extensions = {c.extension};
        fake.eaxProcs = c.procs;
        make();
        ASSERT_EQ(init(), RESULT_OK);
        EXPECT_EQ(int(fake.sources.size()), c.sources);
        ASSERT_EQ(d().start(&output->state), RESULT_OK);
        // The first output source is the one after the voices' sources: its four buffers are queued.
        const ALuint firstOutput = ALuint(c.sources - 1);
        EXPECT_EQ(fake.sources[firstOutput].queued.size(), 4u);
        EXPECT_EQ(fake.sources[firstOutput].state, AL_PLAYING);
        EXPECT_EQ(fake.count("data "), 4 * c.sources + 4);
        d().stop(&output->state);
        d().close(&output->state);
        EXPECT_EQ(fake.count("delete source"), c.sources);
        output->release();
        output = nullptr;
    }
}

TEST_F(SmxOutputOpenAl, InitRefusals) {
    make();
    EXPECT_EQ(init(5), RESULT_DEVICE_CALL_FAILED); // no multichannel format for 5
    d().close(&output->state);
    fake.sources.clear();
    fake.sourceLimit = 1; // fewer sources than output channels
    EXPECT_EQ(init(2), RESULT_DEVICE_UNAVAILABLE);
    d().close(&output->state);
    fake.sources.clear();
    fake.sourceLimit = 1000;
    EXPECT_EQ(init(9), RESULT_DEVICE_UNAVAILABLE); // more output channels than sources
    setDevices({});
    EXPECT_EQ(init(2), RESULT_DEVICE_UNAVAILABLE);
}

TEST_F(SmxOutputOpenAl, TheFeedQueuesEachPlayedBlockOnTheOutputSource) {
    ASSERT_EQ(root->addInputNow(source(1), true, nullptr, nullptr, false), RESULT_OK);
    make();
    ASSERT_EQ(init(), RESULT_OK);
    ASSERT_EQ(d().start(&output->state), RESULT_OK);
    const ALuint out = 7; // 8 sources, 2 output: the first output source is the seventh made
    unsigned position = 99;
    ASSERT_EQ(d().getPlayPosition(&output->state, &position), RESULT_OK);
    EXPECT_EQ(position, 0u);
    fake.sources[out].processed = 2; // the device played two blocks
    fake.journal.clear();
    EXPECT_EQ(PlatAudioTimerStepAll(), 1);
    EXPECT_EQ(fake.count("queue 7"), 2);
    EXPECT_EQ(fake.count("data "), 2);
    EXPECT_NE(fake.journal[0].find(" 4355 64 44100 "), std::string::npos)
        << fake.journal[0]; // a stereo block
    ASSERT_EQ(d().getPlayPosition(&output->state, &position), RESULT_OK);
    EXPECT_EQ(position, 32u); // two blocks queued since the start
    // An unlock with nothing played has no buffer to take: an error, and nothing is written.
    void* p1 = nullptr;
    unsigned l1 = 0;
    ASSERT_EQ(d().lockBuffer(&output->state, 0, 64, &p1, nullptr, &l1, nullptr), RESULT_OK);
    EXPECT_EQ(d().unlockBuffer(&output->state, p1, nullptr, l1, 0), RESULT_DEVICE_CALL_FAILED);
    EXPECT_EQ(d().lockBuffer(&output->state, 4 * 64, 64, &p1, nullptr, &l1, nullptr), RESULT_BAD_ARGUMENT);
}

// With every buffer played the source has stopped: the position query starts it again, and the position is
// where the mix stands.
TEST_F(SmxOutputOpenAl, AStarvedOutputSourceIsRestarted) {
    make();
    ASSERT_EQ(init(), RESULT_OK);
    ASSERT_EQ(d().start(&output->state), RESULT_OK);
    fake.sources[7].processed = 4;
    fake.sources[7].state = AL_STOPPED;
    fake.journal.clear();
    unsigned position = 99;
    ASSERT_EQ(d().getPlayPosition(&output->state, &position), RESULT_OK);
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(fake.count("play 7"), 1);
    EXPECT_EQ(fake.sources[7].state, AL_PLAYING);
}

TEST_F(SmxOutputOpenAl, TheListenerIsSetWhenItChanges) {
    make();
    ASSERT_EQ(init(), RESULT_OK);
    const float position[3] = {1, 2, 3}, forward[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    system.set3DListenerAttributes(0, position, nullptr, forward, up);
    system.rolloffScale = 0.5f;
    ASSERT_EQ(d().update(&output->state), RESULT_OK);
    ASSERT_EQ(fake.listener.size(), 12u);
    EXPECT_EQ(fake.listener[2], -3.0f); // depth runs the other way
    EXPECT_EQ(fake.listener[8], -1.0f);
    EXPECT_EQ(fake.count("sourcef 1 4129 0.5"), 1); // the roll-off on every source
    fake.listener.clear();
    system.listeners[0].moved = system.listeners[0].turned = false;
    ASSERT_EQ(d().update(&output->state), RESULT_OK); // nothing changed: nothing set
    EXPECT_TRUE(fake.listener.empty());
}

// The voices on the sources left for them (6 of 8 in stereo), each rendering its sample into mono blocks.
class SmxOutputOpenAlVoices : public SmxOutputOpenAl {
protected:
    void SetUp() override {
        SmxOutputOpenAl::SetUp();
        make();
        ASSERT_EQ(init(), RESULT_OK);
        ASSERT_EQ(d().start(&output->state), RESULT_OK);
    }
    void TearDown() override {
        for (SoundI* s : samples) s->release(true);
        SmxOutputOpenAl::TearDown();
    }
    OutputOpenAL& al() { return openAlOf(output); }
    // A sample of frames frames in which channel c holds values[c] throughout.
    SoundI* sample(int channels, std::vector<int16_t> values = {}, unsigned frames = 64) {
        WaveFormat w = {};
        w.format = SAMPLEFORMAT_INT16;
        w.channels = channels;
        w.frequency = 44100;
        w.lengthPcm = frames;
        SoundI* made = nullptr;
        EXPECT_EQ(d().createSample(&output->state, MODE_2D_SOUND | MODE_NO_LOOP, &w, &made), RESULT_OK);
        SampleOpenAL* s = static_cast<SampleOpenAL*>(made->softwareSample());
        int16_t* pcm = reinterpret_cast<int16_t*>(s->data);
        for (unsigned f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
                pcm[f * unsigned(channels) + unsigned(c)] = c < int(values.size()) ? values[size_t(c)] : 0;
        made->defaultFrequency = 44100.0f;
        made->loopStart = 0;
        made->loopLength = frames;
        samples.push_back(made);
        return made;
    }
    ChannelOpenAL& play(int voice, SoundI* sound, unsigned mode = MODE_2D_SOUND) {
        ChannelOpenAL& v = al().voices[voice];
        v.sound = sound;
        v.mode = mode;
        v.length = sound->lengthPcm;
        EXPECT_EQ(v.allocForSound(), RESULT_OK);
        EXPECT_EQ(v.start(), RESULT_OK);
        return v;
    }
    std::vector<SoundI*> samples;
};

TEST_F(SmxOutputOpenAlVoices, OneVoicePerSourceLeftForVoices) {
    EXPECT_EQ(al().voiceCount, 6);
    int free = 0;
    ASSERT_EQ(output->channelPool->getVoiceCount(&free), RESULT_OK);
    EXPECT_EQ(free, 6);
    EXPECT_EQ(output->channelPool, output->channelPool3D);
}

// 2D sounds stand at the speaker places of their channel count; a voice takes one source per speaker of
// the system's mode, at most one per channel of its sound.
TEST_F(SmxOutputOpenAlVoices, SourcesAndPlacesBySoundAndSpeakerMode) {
    struct Case {
        int channels, speakerMode, sources;
        std::vector<std::vector<float>> places;
    };
    const std::vector<float> left = {-0.5f, 0, -0.866f}, right = {0.5f, 0, -0.866f}, centre = {0, 0, 0};
    for (const Case& c : {Case{2, SPEAKERS_2, 2, {left, right}}, Case{1, SPEAKERS_2, 1, {centre}},
                          Case{6, SPEAKERS_2, 2, {left, right}}, Case{2, SPEAKERS_1, 1, {left}}}) {
        SCOPED_TRACE(c.channels);
        system.speakerMode = c.speakerMode;
        fake.positions.clear();
        ChannelOpenAL& v = play(0, sample(c.channels));
        ASSERT_EQ(v.sourceCount, c.sources);
        for (int i = 0; i < c.sources; ++i) {
            EXPECT_EQ(v.sources[i], &al().sources[i]);
            EXPECT_EQ(fake.positions[v.sources[i]->source], c.places[size_t(i)]);
        }
        ASSERT_EQ(v.stop(false, true, true), RESULT_OK);
        EXPECT_EQ(v.sourceCount, 0);
        for (int i = 0; i < 6; ++i) EXPECT_FALSE(al().sources[i].inUse);
    }
}

// The first fill queues every buffer of each source and starts them together; later refills replace what
// the sources have played, as many blocks as the slowest source has played.
TEST_F(SmxOutputOpenAlVoices, RefillQueuesEachChannelOnItsSource) {
    ChannelOpenAL& v = play(0, sample(2, {16384, -8192}));
    const ALuint l = v.sources[0]->source, r = v.sources[1]->source;
    fake.journal.clear();
    ASSERT_EQ(v.refill(), RESULT_OK);
    EXPECT_EQ(fake.sources[l].queued.size(), 4u);
    EXPECT_EQ(fake.sources[r].queued.size(), 4u);
    EXPECT_EQ(fake.count("data "), 8);
    EXPECT_EQ(fake.count("data 1000 4353 32 44100 16384"), 1) << fake.journal[0]; // left of block 0
    EXPECT_EQ(fake.count("data 1004 4353 32 44100 -8192"), 1);                    // right of block 0
    EXPECT_EQ(fake.count("playv " + std::to_string(l) + " " + std::to_string(r)), 1);

    fake.journal.clear();
    fake.sources[l].processed = 2;
    fake.sources[r].processed = 1;
    ASSERT_EQ(v.refill(), RESULT_OK);
    EXPECT_EQ(fake.count("data "), 2); // one block: the right source played only one
    EXPECT_EQ(fake.count("playv"), 0);
    EXPECT_EQ(fake.sources[l].processed, 1);
}

// With the table exhausted a voice gets fewer sources, or none, and its refill then does nothing.
TEST_F(SmxOutputOpenAlVoices, AnExhaustedSourceTableLeavesVoicesShort) {
    system.speakerMode = SPEAKERS_6;
    ChannelOpenAL& first = play(0, sample(4));
    EXPECT_EQ(first.sourceCount, 4);
    ChannelOpenAL& second = play(1, sample(6));
    EXPECT_EQ(second.sourceCount, 2);
    ChannelOpenAL& third = play(2, sample(2));
    EXPECT_EQ(third.sourceCount, 0);
    fake.journal.clear();
    EXPECT_EQ(third.refill(), RESULT_OK);
    EXPECT_TRUE(fake.journal.empty());
    EXPECT_FALSE(al().sources[6].inUse && &al().sources[6] == second.sources[1]); // output sources stay out
}

TEST_F(SmxOutputOpenAlVoices, PanPlacesTheSourcesOfA2DSound) {
    ChannelOpenAL& flat = play(0, sample(1));
    ASSERT_EQ(flat.setPan(1.0f, 0.0f), RESULT_OK);
    const std::vector<float>& p = fake.positions[flat.sources[0]->source];
    EXPECT_NEAR(p[0], 0.5f, 1e-6);
    EXPECT_EQ(p[1], 0.0f);
    EXPECT_NEAR(p[2], -0.866f, 1e-4);
    ChannelOpenAL& spatial = play(1, sample(1), MODE_3D_SOUND);
    EXPECT_EQ(spatial.setPan(1.0f, 0.0f), RESULT_BAD_ARGUMENT);
}

TEST_F(SmxOutputOpenAlVoices, PauseStopsAndResumesTheSourcesTogether) {
    ChannelOpenAL& v = play(0, sample(2));
    fake.journal.clear();
    ASSERT_EQ(v.setPaused(true), RESULT_OK);
    ASSERT_EQ(v.setPaused(true), RESULT_OK); // already paused: nothing more
    EXPECT_EQ(fake.count("pausev 2"), 1);
    EXPECT_EQ(v.refill(), RESULT_OK); // a paused voice is not refilled
    EXPECT_EQ(fake.count("data "), 0);
    ASSERT_EQ(v.setPaused(false), RESULT_OK);
    EXPECT_EQ(fake.count("playv"), 1);
}

// Each mixed block refills half of the voices, in turn.
TEST_F(SmxOutputOpenAlVoices, PostMixRefillsHalfOfTheVoicesInTurn) {
    play(4, sample(1));
    fake.journal.clear();
    ASSERT_EQ(d().postMix(&output->state), RESULT_OK); // voices 0-2
    EXPECT_EQ(fake.count("data "), 0);
    ASSERT_EQ(d().postMix(&output->state), RESULT_OK); // voices 3-5
    EXPECT_EQ(fake.count("data "), 4);
    ASSERT_EQ(d().postMix(&output->state), RESULT_OK);
    EXPECT_EQ(fake.count("data "), 4);
}

TEST_F(SmxOutputOpenAlVoices, CreateSampleRefusesWhatItCannotPlay) {
    WaveFormat w = {};
    w.channels = 1;
    w.lengthPcm = 64;
    struct Case {
        int format;
        Result result;
    };
    for (Case c :
         {Case{SAMPLEFORMAT_IMA4, RESULT_BAD_FORMAT}, Case{SAMPLEFORMAT_PASSTHROUGH_A, RESULT_BAD_FORMAT},
          Case{SAMPLEFORMAT_FLOAT32, RESULT_OK}}) {
        SCOPED_TRACE(c.format);
        w.format = c.format;
        SoundI* made = nullptr;
        EXPECT_EQ(d().createSample(&output->state, 0, &w, &made), c.result);
        EXPECT_EQ(made != nullptr, c.result == RESULT_OK);
        if (made) samples.push_back(made);
    }
    EXPECT_EQ(d().createSample(&output->state, 0, &w, nullptr), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(d().setReverb(&output->state, nullptr), RESULT_BAD_ARGUMENT);
}

// A 3D voice stands at its channel's place in the library's axes; a linear roll-off puts it one unit from
// the listener so that the library does not attenuate a second time; a spread turns the sources apart.
TEST_F(SmxOutputOpenAlVoices, ThreeDPlacement) {
    struct Case {
        unsigned rolloff;
        float spread;
        std::vector<float> first, second;
    };
    for (const Case& c :
         {Case{0, 0, {3, 0, -4}, {3, 0, -4}},
          Case{MODE_ROLLOFF_LINEAR, 0, {0.6f, 0, -0.8f}, {0.6f, 0, -0.8f}}, Case{0, 90, {}, {}}}) {
        SCOPED_TRACE(c.rolloff);
        VoiceParent parent;
        parent.position[0] = 3, parent.position[2] = 4;
        parent.spreadAngle = c.spread;
        SoundI* s = sample(2);
        ChannelOpenAL& v = al().voices[0];
        v.parent = &parent;
        play(0, s, MODE_3D_SOUND | c.rolloff);
        ASSERT_EQ(v.set3DAttributes(), RESULT_OK);
        ASSERT_EQ(v.sourceCount, 2);
        const std::vector<float>& a = fake.positions[v.sources[0]->source];
        const std::vector<float>& b = fake.positions[v.sources[1]->source];
        if (c.spread == 0) {
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[size_t(i)], c.first[size_t(i)], 1e-5);
            EXPECT_EQ(a, b);
        } else {
            // Turned by -45 and +45 degrees about the up axis: the same distance, on either side of it.
            EXPECT_NEAR(std::hypot(a[0], a[2]), 5.0f, 1e-4);
            EXPECT_NEAR(std::hypot(b[0], b[2]), 5.0f, 1e-4);
            EXPECT_NEAR(a[0] * b[0] + a[2] * b[2], 0.0f, 1e-3); // 90 degrees apart
        }
        ASSERT_EQ(v.stop(false, true, true), RESULT_OK);
        v.parent = nullptr;
    }
    ChannelOpenAL& flat = play(1, sample(1));
    EXPECT_EQ(flat.set3DAttributes(), RESULT_BAD_ARGUMENT);
}

// One listener: the sources move with the channel's velocity; several: the channel stands ahead at its
// distance from the nearest listener, still (z turned into the library's axes either way).
TEST_F(SmxOutputOpenAlVoices, ThreeDVelocityAndSeveralListeners) {
    struct Case {
        int listeners;
        std::vector<float> place, velocity;
    };
    for (const Case& c : {Case{1, {3, 0, -4}, {1, 2, -3}}, Case{2, {0, 0, -7}, {0, 0, 0}}}) {
        SCOPED_TRACE(c.listeners);
        system.listenerCount = c.listeners;
        VoiceParent parent;
        parent.position[0] = 3, parent.position[2] = 4;
        parent.velocity[0] = 1, parent.velocity[1] = 2, parent.velocity[2] = 3;
        parent.distance = 7;
        ChannelOpenAL& v = al().voices[0];
        v.parent = &parent;
        play(0, sample(1), MODE_3D_SOUND);
        ASSERT_EQ(v.set3DAttributes(), RESULT_OK);
        EXPECT_EQ(fake.positions[v.sources[0]->source], c.place);
        EXPECT_EQ(fake.velocities[v.sources[0]->source], c.velocity);
        ASSERT_EQ(v.stop(false, true, true), RESULT_OK);
        v.parent = nullptr;
    }
    system.listenerCount = 1;
}

// The sources' gain: the volume with the group's, the fade, and without the reverb extension the occlusion;
// a 3D voice adds its cone, and its distance when the library does not attenuate (linear roll-off).
TEST_F(SmxOutputOpenAlVoices, VolumeGainOnEverySource) {
    struct Case {
        unsigned mode;
        float gain;
    };
    for (Case c : {Case{MODE_2D_SOUND, 0.5f * 0.8f * 0.9f * 0.5f},
                   Case{MODE_3D_SOUND, 0.5f * 0.8f * 0.9f * 0.5f * 0.7f},
                   Case{MODE_3D_SOUND | MODE_ROLLOFF_LINEAR, 0.5f * 0.8f * 0.9f * 0.5f * 0.7f * 0.25f}}) {
        SCOPED_TRACE(c.mode);
        VoiceParent parent;
        parent.groupVolume = 0.8f;
        parent.fadeVolume = 0.9f;
        parent.occlusionGain = 0.5f;
        parent.coneGain = 0.7f;
        parent.distanceGain = 0.25f;
        ChannelOpenAL& v = al().voices[0];
        v.parent = &parent;
        play(0, sample(2), c.mode);
        fake.journal.clear();
        ASSERT_EQ(v.setVolume(0.5f), RESULT_OK);
        EXPECT_EQ(
            fake.count("sourcef " + std::to_string(v.sources[0]->source) + " 4106 " + std::to_string(c.gain)),
            1);
        EXPECT_EQ(
            fake.count("sourcef " + std::to_string(v.sources[1]->source) + " 4106 " + std::to_string(c.gain)),
            1);
        ASSERT_EQ(v.stop(false, true, true), RESULT_OK);
        v.parent = nullptr;
    }
}

// Positions in the units of the sound: a looping sound may not be sent past its loop, a sound that does
// not loop not past its end.
TEST_F(SmxOutputOpenAlVoices, PositionInTheSoundsUnits) {
    SoundI* s = sample(2, {}, 4410); // 100 ms
    ChannelOpenAL& v = play(0, s, MODE_2D_SOUND | MODE_NO_LOOP);
    struct Case {
        unsigned position, unit;
        Result result;
        unsigned samples;
    };
    for (Case c :
         {Case{50, UNIT_MILLISECONDS, RESULT_OK, 2205}, Case{100, UNIT_SAMPLES, RESULT_OK, 100},
          Case{400, UNIT_PCM_BYTES, RESULT_OK, 100}, Case{4409, UNIT_SAMPLES, RESULT_OK, 4409},
          Case{4410, UNIT_SAMPLES, RESULT_BAD_ARGUMENT, 4409}, Case{1, 3, RESULT_BAD_FORMAT, 4409}}) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(v.setPosition(c.position, c.unit), c.result);
        unsigned got = 0;
        ASSERT_EQ(v.getPosition(&got, UNIT_SAMPLES), RESULT_OK);
        EXPECT_EQ(got, c.samples);
    }
    unsigned ms = 0;
    ASSERT_EQ(v.getPosition(&ms, UNIT_MILLISECONDS), RESULT_OK);
    EXPECT_EQ(ms, 99u);
    EXPECT_EQ(v.getPosition(nullptr, UNIT_SAMPLES), RESULT_BAD_ARGUMENT);
}

// Without the reverb extension a device voice has no reverb mix of its own.
TEST_F(SmxOutputOpenAlVoices, WithoutTheExtensionAVoiceHasNoReverbMix) {
    ChannelReverbProperties p = channelReverbDefaults(0);
    ChannelOpenAL& flat = play(0, sample(1), MODE_2D_SOUND);
    EXPECT_EQ(flat.setReverbMix(&p), RESULT_NOT_3D);
    EXPECT_EQ(flat.getReverbMix(&p), RESULT_NOT_3D);
    ChannelOpenAL& placed = play(1, sample(1), MODE_3D_SOUND);
    EXPECT_EQ(placed.setReverbMix(&p), RESULT_NO_PLUGIN_CALLBACK);
    EXPECT_EQ(fake.count("EAXSet"), 0);
}

// The output and its voices on a device offering one of the reverb extensions.
class SmxOutputOpenAlEax : public SmxOutputOpenAlVoices {
protected:
    void SetUp() override {
        SmxOutputOpenAlVoices::SetUp();
        openAlForgetEaxSlots();
    }
    void TearDown() override {
        SmxOutputOpenAlVoices::TearDown();
        openAlForgetEaxSlots();
    }
    // Starts the output again on a device offering the extension.
    void restart(const char* extension) {
        for (SoundI* s : samples) s->release(true);
        samples.clear();
        d().stop(&output->state);
        d().close(&output->state);
        output->release();
        output = nullptr;
        fake = {};
        setDevices({{"Card"}});
        fake.extensions = {extension};
        make();
        ASSERT_EQ(init(), RESULT_OK);
        ASSERT_EQ(d().start(&output->state), RESULT_OK);
    }
    const std::vector<uint8_t>& stored(const EaxGuid& set, ALuint id, ALuint source) {
        return fake.eaxStore[{set.data1, id, source}];
    }
    template <class T> T word(const EaxGuid& set, ALuint id, ALuint source, size_t index) {
        const std::vector<uint8_t>& b = stored(set, id, source);
        T v{};
        if (b.size() >= 4 * index + 4) memcpy(&v, b.data() + 4 * index, 4);
        return v;
    }
    // The EAXSet calls of the journal as "property size", in order.
    std::vector<std::string> eaxCalls(const EaxGuid& set) {
        std::vector<std::string> calls;
        const std::string prefix = "EAXSet " + std::to_string(set.data1) + " ";
        for (const std::string& line : fake.journal)
            if (line.rfind(prefix, 0) == 0) calls.push_back(line.substr(prefix.size()));
        return calls;
    }
};

// Each level writes its own default mix to every source a voice takes, and reads it back.
TEST_F(SmxOutputOpenAlEax, VoicesStartFromTheLevelsDefaultMix) {
    struct Case {
        const char* extension;
        const EaxGuid* set;
        std::vector<std::string> perSource;
        float roomRatio, doppler;
        unsigned flags;
    };
    for (const Case& c : {Case{"EAX5.0", &EAX5_SOURCE, {"29 64", "27 64", "1 76"}, 1.5f, 1.0f, 0x0F},
                          Case{"EAX4.0", &EAX4_SOURCE_AL, {"27 32", "1 72"}, 1.5f, 1.0f, 0x0F},
                          Case{"EAX3.0", &EAX3_BUFFER_AL, {"1 72"}, 1.5f, 0.0f, 0x07},
                          Case{"EAX2.0", &EAX2_BUFFER_AL, {"1 52"}, 0.5f, 0.0f, 0x07}}) {
        SCOPED_TRACE(c.extension);
        restart(c.extension);
        fake.journal.clear();
        ChannelOpenAL& v = play(0, sample(2));
        std::vector<std::string> expected = c.perSource;
        expected.insert(expected.end(), c.perSource.begin(), c.perSource.end());
        EXPECT_EQ(eaxCalls(*c.set), expected);
        ChannelReverbProperties p = {};
        ASSERT_EQ(v.getReverbMix(&p), RESULT_OK);
        EXPECT_EQ(p.occlusionRoomRatio, c.roomRatio);
        EXPECT_EQ(p.occlusionLFRatio, 0.25f);
        EXPECT_EQ(p.dopplerFactor, c.doppler);
        EXPECT_EQ(p.flags, c.flags);
        if (c.set == &EAX5_SOURCE)
            for (size_t i = 0; i < 8; ++i)
                EXPECT_EQ(word<int32_t>(EAX5_SOURCE, 29, v.sources[1]->source, 2 * i + 1), -10000);
    }
}

// A voice feeds at most two FX slots: the lowest selected first, read back as the record's slot bits; a
// third leaves the sources as they were. The record's low flags replace those of the source.
TEST_F(SmxOutputOpenAlEax, ReverbMixSelectsAtMostTwoFxSlots) {
    struct Case {
        const char* extension;
        const EaxGuid* set;
        const EaxGuid* slots;
        unsigned bits, refused;
        int first, second;
    };
    for (const Case& c : {Case{"EAX4.0", &EAX4_SOURCE_AL, EAX4_FXSLOTS, 0x28, 0x38, 0, 2},
                          Case{"EAX5.0", &EAX5_SOURCE, EAX5_FXSLOTS, 0x50, 0x58, 1, 3}}) {
        SCOPED_TRACE(c.extension);
        restart(c.extension);
        ChannelOpenAL& v = play(0, sample(2));
        const ALuint first = v.sources[0]->source, second = v.sources[1]->source;
        const uint32_t sourceFlags = 0x20 | 0x2;
        fake.eaxStore[{c.set->data1, 22, first}] = {uint8_t(sourceFlags), 0, 0, 0};
        ChannelReverbProperties p = channelReverbDefaults(c.bits | 0x1);
        p.room = -1234;
        ASSERT_EQ(v.setReverbMix(&p), RESULT_OK);
        for (ALuint s : {first, second}) {
            const std::vector<uint8_t>& active = stored(*c.set, 27, s);
            ASSERT_GE(active.size(), 32u);
            EXPECT_EQ(memcmp(active.data(), &c.slots[c.first], 16), 0);
            EXPECT_EQ(memcmp(active.data() + 16, &c.slots[c.second], 16), 0);
            EXPECT_EQ(word<uint32_t>(*c.set, 1, s, 17), 0x21u); // source flags with the record's low bits
        }
        ChannelReverbProperties back = {};
        ASSERT_EQ(v.getReverbMix(&back), RESULT_OK);
        EXPECT_EQ(back.room, -1234);
        EXPECT_EQ(back.flags, 0x1 | c.bits);

        p.flags = c.refused;
        p.room = -5;
        EXPECT_EQ(v.setReverbMix(&p), RESULT_NO_PLUGIN_CALLBACK);
        ASSERT_EQ(v.getReverbMix(&back), RESULT_OK);
        EXPECT_EQ(back.room, -1234);
        EXPECT_EQ(v.setReverbMix(nullptr), RESULT_BAD_ARGUMENT);

        fake.eaxRefused = 1;
        p.flags = c.bits;
        EXPECT_EQ(v.setReverbMix(&p), RESULT_DEVICE_CALL_FAILED);
        fake.eaxRefused = 0;
    }
}

// The output's reverb goes to the level's listener or FX slot. The first call switches off the output
// sources' own sends; an FX slot other than the fourth level's first is loaded with the reverb once.
TEST_F(SmxOutputOpenAlEax, SetReverbByLevel) {
    const EaxGuid listener3 = {0xA8FA6882, 0, 0, {}}, listener2 = {0x0306A6A8, 0, 0, {}};
    struct Case {
        const char* extension;
        int instance;
        const EaxGuid* target;
        const EaxGuid* muteSet;
        std::string mute, all, setup;
    };
    for (const Case& c :
         {Case{"EAX5.0", 0, &EAX5_FXSLOTS[0], &EAX5_SOURCE, "7 4", "1 112", "65537 36"},
          Case{"EAX5.0", 3, &EAX5_FXSLOTS[3], &EAX5_SOURCE, "7 4", "1 112", "65537 36"},
          Case{"EAX4.0", 0, &EAX4_FXSLOTS[0], &EAX4_SOURCE_AL, "7 4", "1 112", ""},
          Case{"EAX4.0", 2, &EAX4_FXSLOTS[2], &EAX4_SOURCE_AL, "7 4", "1 112", "65537 28"},
          Case{"EAX3.0", 1, &listener3, &EAX3_BUFFER_AL, "7 4", "1 112", ""},
          Case{"EAX2.0", 0, &listener2, &EAX2_BUFFER_AL, "4 4", "1 56", ""}}) {
        SCOPED_TRACE(std::string(c.extension) + " instance " + std::to_string(c.instance));
        restart(c.extension);
        openAlForgetEaxSlots();
        fake.journal.clear();
        ReverbProperties r = reverbOffProperties(c.instance);
        ASSERT_EQ(d().setReverb(&output->state, &r), RESULT_OK);
        EXPECT_EQ(eaxCalls(*c.muteSet), (std::vector<std::string>{c.mute, c.mute})); // both output sources
        std::vector<std::string> expected;
        if (!c.setup.empty()) expected.push_back(c.setup);
        expected.push_back(c.all);
        EXPECT_EQ(eaxCalls(*c.target), expected);

        fake.journal.clear();
        ASSERT_EQ(d().setReverb(&output->state, &r), RESULT_OK);
        EXPECT_TRUE(eaxCalls(*c.muteSet).empty());
        EXPECT_EQ(eaxCalls(*c.target), std::vector<std::string>{c.all});
    }
}

TEST_F(SmxOutputOpenAlEax, SetReverbFailures) {
    restart("EAX4.0");
    ReverbProperties r = reverbOffProperties(1);
    // A locked slot holding another effect cannot take the reverb.
    fake.eaxStore[{EAX4_FXSLOTS[1].data1, 0x10004, 0}] = {1, 0, 0, 0};
    fake.eaxStore[{EAX4_FXSLOTS[1].data1, 0x10002, 0}] = std::vector<uint8_t>(16, 0xAB);
    EXPECT_EQ(d().setReverb(&output->state, &r), RESULT_BAD_REVERB_SLOT);
    // Locked with the reverb already in it: used as it is.
    const uint8_t effect[16] = {0x8F, 0x5C, 0xF9, 0x0C, 0xCC, 0xA3, 0x49, 0x48,
                                0xB0, 0xB6, 0x83, 0x2E, 0xCC, 0x18, 0x22, 0xDF};
    fake.eaxStore[{EAX4_FXSLOTS[1].data1, 0x10002, 0}] = std::vector<uint8_t>(effect, effect + 16);
    fake.journal.clear();
    EXPECT_EQ(d().setReverb(&output->state, &r), RESULT_OK);
    EXPECT_EQ(eaxCalls(EAX4_FXSLOTS[1]), std::vector<std::string>{"1 112"});
    fake.eaxRefused = 1;
    EXPECT_EQ(d().setReverb(&output->state, &r), RESULT_DEVICE_CALL_FAILED);

    restart("EAX3.0");
    fake.eaxRefused = 7;
    EXPECT_EQ(d().setReverb(&output->state, &r), RESULT_NOT_CREATED);
}

// The fifth level places a voice among the speakers itself: eight speaker levels in millibels, or one per
// source, with the source's 3D speaker flag following the channel's 3D pan level.
TEST_F(SmxOutputOpenAlEax, FifthLevelSpeakerMixAndLevels) {
    restart("EAX5.0");
    VoiceParent parent;
    ChannelOpenAL& v = al().voices[0];
    v.parent = &parent;
    play(0, sample(2));
    const ALuint a = v.sources[0]->source, b = v.sources[1]->source;
    ASSERT_EQ(v.setSpeakerMix(1.0f, 0.1f, 0.0f, 0.5f, 1, 1, 1, 1), RESULT_OK);
    const int32_t pairs[16] = {1, 0, 2, -10000, 3, -2000, 4, 0, 5, 0, 7, 0, 8, 0, 9, -602};
    for (ALuint s : {a, b}) {
        for (size_t i = 0; i < 16; ++i) EXPECT_EQ(word<int32_t>(EAX5_SOURCE, 29, s, i), pairs[i]) << i;
        EXPECT_EQ(word<uint32_t>(EAX5_SOURCE, 22, s, 0) & 0x20, 0x20u);
    }
    parent.panLevel3D = 0.25f;
    const float levels[3] = {0.5f, 1.0f, 1.0f};
    ASSERT_EQ(v.setSpeakerLevels(SPK_FR, levels, 3), RESULT_OK);
    EXPECT_EQ(stored(EAX5_SOURCE, 29, a), (std::vector<uint8_t>{3, 0, 0, 0, 0xA6, 0xFD, 0xFF, 0xFF})); // -602
    EXPECT_EQ(stored(EAX5_SOURCE, 29, b).size(), 8u);
    EXPECT_EQ(word<int32_t>(EAX5_SOURCE, 29, b, 1), 0);
    EXPECT_EQ(word<uint32_t>(EAX5_SOURCE, 22, a, 0) & 0x20, 0u);
    EXPECT_EQ(v.setSpeakerLevels(11, levels, 1), RESULT_BAD_ARGUMENT);
    v.stop(false, true, true);
    v.parent = nullptr;

    // The fourth level leaves the speakers to the voice's pan: no property is written.
    restart("EAX4.0");
    ChannelOpenAL& w = play(0, sample(2));
    fake.journal.clear();
    ASSERT_EQ(w.setSpeakerMix(1, 0, 0, 0, 0, 0, 0, 0), RESULT_OK);
    EXPECT_EQ(fake.count("EAXSet"), 0);
}

// With an extension, occlusion lowers the direct path (a quarter of it at low frequencies) and the room.
TEST_F(SmxOutputOpenAlEax, OcclusionLowersTheDirectAndRoomPaths) {
    restart("EAX4.0");
    VoiceParent parent;
    ChannelOpenAL& v = al().voices[0];
    v.parent = &parent;
    play(0, sample(1), MODE_3D_SOUND);
    ASSERT_EQ(v.set3DOcclusion(0.5f, 0.75f), RESULT_OK);
    ChannelReverbProperties p = {};
    ASSERT_EQ(v.getReverbMix(&p), RESULT_OK);
    EXPECT_EQ(p.directHF, -602);
    EXPECT_EQ(p.direct, -151);
    EXPECT_EQ(p.room, -1204);
    EXPECT_EQ(p.occlusionRoomRatio, 1.5f); // the rest of the mix stays
    v.stop(false, true, true);
    v.parent = nullptr;
}

// A DSP unit plays on a device voice through a resampler of its own, one source per channel it makes;
// stopping frees the resampler and detaches the unit.
TEST_F(SmxOutputOpenAlVoices, ADspUnitPlaysThroughItsOwnResampler) {
    DSPFilter* unit = GraphFixture::make(SourceRead, 2, 1);
    ChannelOpenAL& v = al().voices[0];
    v.mode = MODE_2D_SOUND;
    ASSERT_EQ(v.allocForDsp(unit), RESULT_OK);
    ASSERT_NE(v.resampler, nullptr);
    EXPECT_STREQ(v.resampler->description.name, "SMX Resampler Unit");
    ASSERT_EQ(v.sourceCount, 2);
    EXPECT_FALSE(unit->hasFlag(DSP_FLAG_ACTIVE));
    ASSERT_EQ(v.setFrequency(44100.0f), RESULT_OK);
    ASSERT_EQ(v.start(), RESULT_OK);
    EXPECT_TRUE(unit->hasFlag(DSP_FLAG_ACTIVE));
    system.flushDSPRequests(false);
    fake.journal.clear();
    ASSERT_EQ(v.refill(), RESULT_OK);
    for (int j = 0; j < 2; ++j)
        EXPECT_EQ(fake.count("data " + std::to_string(v.sources[j]->buffers[0]) + " 4353 32 44100 32767"), 1);
    bool playing = false;
    ASSERT_EQ(v.isPlaying(&playing), RESULT_OK);
    EXPECT_TRUE(playing);
    unsigned position = 1;
    ASSERT_EQ(v.getPosition(&position, UNIT_SAMPLES), RESULT_OK);
    EXPECT_EQ(position, 0u);

    ASSERT_EQ(v.stop(false, true, true), RESULT_OK);
    EXPECT_EQ(v.resampler, nullptr);
    EXPECT_EQ(v.sourceCount, 0);
    system.flushDSPRequests(false);
    int outputs = -1;
    unit->getOutputCount(&outputs, true);
    EXPECT_EQ(outputs, 0);
}

// The system's 3D voice limit caps the sources: the voices are what is left after the output sources, and
// a 3D sound past them gets no device voice (the system then plays it virtually). A limit below the
// output channels leaves no room for the mix.
TEST_F(SmxOutputOpenAl, TheSystems3DVoiceLimitCapsTheSources) {
    struct Case {
        int limit, sources, voices;
    };
    for (Case c : {Case{1 << 30, 60, 58}, Case{20, 20, 18}}) {
        SCOPED_TRACE(c.limit);
        fake = {};
        setDevices({{"Card"}});
        fake.extensions = {"EAX4.0"};
        system.maxHardware3D = c.limit;
        make();
        ASSERT_EQ(init(), RESULT_OK);
        EXPECT_EQ(int(fake.sources.size()), c.sources);
        std::vector<ChannelReal*> voices(size_t(c.voices) + 1);
        int got = 0;
        ASSERT_EQ(output->getFreeChannel(MODE_3D_SOUND, voices.data(), c.voices, &got), RESULT_OK);
        EXPECT_EQ(got, c.voices);
        ChannelReal* extra = nullptr;
        got = -1;
        output->getFreeChannel(MODE_3D_SOUND, &extra, 1, &got);
        EXPECT_EQ(got, 0);
        EXPECT_EQ(extra, nullptr);
        d().close(&output->state);
        output->release();
        output = nullptr;
    }
    system.maxHardware3D = 1;
    make();
    EXPECT_EQ(init(2), RESULT_DEVICE_UNAVAILABLE);
    system.maxHardware3D = 1 << 30;
}
