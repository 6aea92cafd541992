// SndDsTest.cpp: the DirectSound device on the scripted machine: what it opens with, where its buffers
// live, the records its reverb and occlusion write, and the engine leaving it when the driver goes.
#include "Engine/Sound/Ds/SndDs.h"
#include "Engine/Sound/SndCategory.h"
#include "Engine/Sound/SndReverb.h"
#include "Engine/Sound/Tests/SndTestSupport.h"
#include "Platform/Audio/PlatDsoundFake.h"
#include "Platform/Kernel/PlatThread.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr PlatGuid EAX20_LISTENER = {
    0x0306A6A8, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
constexpr PlatGuid EAX20_BUFFER = {
    0x0306A6A7, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
constexpr PlatGuid EAX30_LISTENER = {
    0xA8FA6882, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
constexpr PlatGuid EAX30_BUFFER = {
    0xA8FA6881, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
const std::vector<PlatDsFakeSupport> EAX5_SETS = {
    {{0x57E13437, 0xB932, 0x4AB2, {0xB8, 0xBD, 0x52, 0x66, 0xC1, 0xA8, 0x87, 0xEE}}, 1, 3},
    {{0x91F9590F, 0xC388, 0x407A, {0x84, 0xB0, 0x1B, 0xAE, 0x0E, 0xF7, 0x1A, 0xBC}}, 0x10001, 3},
    {{0x8F5F7ACA, 0x9608, 0x4965, {0x81, 0x37, 0x82, 0x13, 0xC7, 0xB9, 0xD9, 0xDE}}, 0x10001, 3},
    {{0x3C0F5252, 0x9834, 0x46F0, {0xA1, 0xD8, 0x5B, 0x95, 0xC4, 0xA0, 0x0A, 0x30}}, 0x10001, 3},
    {{0xE2EB0EAA, 0xE806, 0x45E7, {0x9F, 0x86, 0x06, 0xC1, 0x57, 0x1A, 0x6F, 0xA3}}, 0x10001, 3},
    {{0x5EDF82F0, 0x24A7, 0x4F38, {0x8E, 0x64, 0x2F, 0x09, 0xCA, 0x05, 0xDE, 0xE1}}, 1, 3}};

int s_window; // the engine's window token: only its address counts

// Little-endian bytes of a list of 32-bit fields, as the records are laid out.
struct Fields {
    std::vector<uint8_t> bytes;
    Fields& I(int32_t v) { return Put(&v); }
    Fields& F(float v) { return Put(&v); }

private:
    Fields& Put(const void* p) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + 4);
        return *this;
    }
};

const SndReverbPreset REVERB = {-1000, -200, -30,  0.5f, 1.5f, 0.8f,  1.1f,      -400, 0.01f, {1, 2, 3},
                                0.2f,  0.3f, 0.4f, 0.6f, -300, 0.02f, {4, 5, 6}, 0.9f, -5.0f};
const SndOcclusion OCCLUSION = {-100, -200, -300, -400, 0.7f, -500, 0.9f, 0.25f, -600, 0.35f, -700, 0.45f};

class SndDsTest : public SndTest {
protected:
    void SetUp() override {
        SndTest::SetUp();
        m_machine.devices = {{"Card One", {1, 2, 3, {4}}}};
        SndSetWindow(&s_window);
    }
    void TearDown() override {
        for (CDeviceSound* sound : m_sounds) m_device->Release(sound);
        SndTest::TearDown();
        m_device->Close();
        m_device->SetMaxEaxLevel(5);
        m_device->SetMaxHardwareBuffers(256);
        PlatDsFakeUninstall();
        SndSetWindow(nullptr);
    }
    // Starts the engine on the device with the machine as set; hardware 3D puts it in mix mode 0 or 1.
    void Start(bool hardware3d = false) {
        PlatDsFakeInstall(m_machine);
        SndSetDeviceSetting(SND_DEVICE_DSOUND);
        SndInitialize(1);
        ASSERT_EQ(SndGetDevice(), m_device);
        if (hardware3d) SndSetHardware3d(1);
        ASSERT_EQ(SndGetDevice(), m_device);
    }
    CDeviceSound* Sound(uint32_t flags, uint32_t bytes = 64) {
        const SndWaveFormat format = {1, 1, 22050, 44100, 2, 16, 0};
        std::vector<uint8_t> data(bytes, 0x11);
        CDeviceSound* sound = m_device->CreateSound(flags, &format, bytes, data.data());
        if (sound) m_sounds.push_back(sound);
        return sound;
    }
    CDeviceSound* Keep(CDeviceSound* sound) {
        if (sound) m_sounds.push_back(sound);
        return sound;
    }
    static std::vector<PlatDsFakeProperty> Written(const PlatGuid& set) {
        std::vector<PlatDsFakeProperty> out;
        for (const PlatDsFakeProperty& p : PlatDsFakePropertiesSet())
            if (PlatGuidEqual(p.set, set)) out.push_back(p);
        return out;
    }

    CSoundDevice* m_device = SndGetDsDevice();
    PlatDsFakeMachine m_machine;
    std::vector<CDeviceSound*> m_sounds;
};

TEST_F(SndDsTest, OpenMeasuresTheCardAndNeedsAWindowAndTheLibrary) {
    m_machine.hardwareVoices = 40;
    m_machine.speakerConfig = 6;
    Start();
    EXPECT_EQ(m_device->Get3dChannels(), 40u);
    EXPECT_EQ(m_device->Get2dChannels(), 40u);
    EXPECT_EQ(m_device->GetSpeakerClass(), 3u);
    EXPECT_EQ(m_device->GetSoundCount(), 0u);
    EXPECT_EQ(PlatDsFakeLiveBuffers(), 1); // the EAX probe
    m_device->Close();

    struct Case {
        const char* what;
        bool window;
        const char* missing;
    };
    for (const Case& c :
         {Case{"no window", false, nullptr}, Case{"no library", true, "DirectSoundCreate8"}}) {
        SCOPED_TRACE(c.what);
        PlatDsFakeMachine machine = m_machine;
        if (c.missing) machine.missingEntries = {c.missing};
        PlatDsFakeInstall(machine);
        SndSetWindow(c.window ? &s_window : nullptr);
        EXPECT_EQ(m_device->Open(), 0);
        m_device->Close();
    }
}

TEST_F(SndDsTest, SpeakerClassesFollowTheConfiguration) {
    const std::pair<uint32_t, unsigned> table[] = {{3, 1}, {5, 2},      {6, 3}, {7, 4},
                                                   {4, 0}, {0x0105, 2}, {8, 0}};
    for (auto [config, expected] : table) {
        m_machine.speakerConfig = config;
        PlatDsFakeInstall(m_machine);
        ASSERT_EQ(m_device->Open(), 1);
        EXPECT_EQ(m_device->GetSpeakerClass(), expected) << config;
        m_device->Close();
    }
}

TEST_F(SndDsTest, HardwareVoicesAreCountedUpTo256) {
    Start();
    EXPECT_EQ(m_device->Get3dChannels(), 256u);
    EXPECT_EQ(m_device->Get2dChannels(), 256u);
    EXPECT_EQ(PlatDsFakeLiveBuffers(), 1);
}

TEST_F(SndDsTest, ADriverOfOldDescriptorsGetsThemForEveryBuffer) {
    m_machine.only20ByteDescriptors = true;
    Start();
    ASSERT_NE(Sound(SND_FLAG_3D | SND_FLAG_FREQUENCY), nullptr);
    ASSERT_FALSE(PlatDsFakeBuffersCreated().empty());
    for (const PlatDsFakeCreated& created : PlatDsFakeBuffersCreated()) EXPECT_EQ(created.desc.size, 20u);
}

TEST_F(SndDsTest, BufferFlagsFollowTheSoundAndTheMixMode) {
    struct Case {
        const char* what;
        uint32_t flags;
        bool hardware3d;
        uint32_t expected;
    };
    const Case cases[] = {
        {"plain", 0, false, 0x8088},
        {"pan", SND_FLAG_PAN, false, 0x80C8},
        {"pitch and 3D", SND_FLAG_FREQUENCY | SND_FLAG_3D, false, 0x280B8},
        {"3D wins over pan", SND_FLAG_3D | SND_FLAG_PAN, false, 0x28098},
        {"software stream", SND_FLAG_STREAMING, false, 0x18088},
        {"hardware stream", SND_FLAG_STREAMING | SND_FLAG_3D, true, 0x38094},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.hardware3d);
        const size_t before = PlatDsFakeBuffersCreated().size();
        const SndWaveFormat format = {1, 1, 22050, 44100, 2, 16, 0};
        CDeviceSound* sound = Keep(m_device->CreateSound(c.flags, &format, 64, nullptr));
        ASSERT_NE(sound, nullptr);
        ASSERT_EQ(PlatDsFakeBuffersCreated().size(), before + 1);
        EXPECT_EQ(PlatDsFakeBuffersCreated().back().desc.flags, c.expected);
        EXPECT_EQ(m_device->GetSoundCount(), c.hardware3d ? 1u : 0u);
        for (CDeviceSound* s : m_sounds) m_device->Release(s);
        m_sounds.clear();
        EXPECT_EQ(m_device->GetSoundCount(), 0u);
        SndDestroy();
        SndSetHardware3d(0);
    }
}

TEST_F(SndDsTest, VolumeIsRaisedToSilenceAndPlayLoopsRepeatingSounds) {
    Start();
    CDeviceSound* sound = Sound(SND_FLAG_PAN | SND_FLAG_FREQUENCY);
    ASSERT_NE(sound, nullptr);
    m_device->SetVolume(sound, -12000);
    SndInfo info = {};
    info.flags = SND_FLAG_PAN | SND_FLAG_FREQUENCY | SND_FLAG_LOOPING;
    info.effVolume = -700;
    info.pan = -0.55555f;
    info.frequency = 1.5f;
    const SndWaveFormat format = {1, 1, 22050, 44100, 2, 16, 0};
    m_device->Play(&info, &format, sound);
    info.flags = 0;
    m_device->Play(&info, &format, sound);
    EXPECT_EQ(PlatDsFakeBufferCalls("SetVolume"), (std::vector<int64_t>{-10000, -700, -700}));
    EXPECT_EQ(PlatDsFakeBufferCalls("SetPan"), (std::vector<int64_t>{-5555}));
    EXPECT_EQ(PlatDsFakeBufferCalls("SetFrequency"), (std::vector<int64_t>{33075}));
    EXPECT_EQ(PlatDsFakeBufferCalls("Play"), (std::vector<int64_t>{PLAT_DSBPLAY_LOOPING, 0}));
    EXPECT_EQ(m_device->IsPlaying(sound), 1);
}

TEST_F(SndDsTest, DuplicatesGoToHardwareUntilTheLimit) {
    // Mix mode 0: no software fallback once the hardware buffers run out.
    Start(true);
    ASSERT_EQ(SndGetMixMode(), 0u);
    CDeviceSound* source = Sound(0);
    for (unsigned i = 0; i < 256; ++i) ASSERT_NE(Keep(m_device->DuplicateSound(source)), nullptr) << i;
    EXPECT_EQ(m_device->GetSoundCount(), 256u);
    EXPECT_EQ(m_device->DuplicateSound(source), nullptr);
    EXPECT_EQ(PlatDsFakeDuplicates(), 0);
    m_device->Release(m_sounds.back());
    m_sounds.pop_back();
    EXPECT_EQ(m_device->GetSoundCount(), 255u);
    SndDestroy();
    for (CDeviceSound* s : m_sounds) m_device->Release(s);
    m_sounds.clear();
    SndSetHardware3d(0);

    // Mix mode 1: the card has too few voices; past the limit a software duplicate shares the data.
    m_machine.hardwareVoices = 20;
    Start(true);
    ASSERT_EQ(SndGetMixMode(), 1u);
    m_device->SetMaxHardwareBuffers(2);
    CDeviceSound* positioned = Sound(SND_FLAG_3D);
    CDeviceSound* flat = Sound(0);
    EXPECT_NE(Keep(m_device->DuplicateSound(positioned)), nullptr);
    EXPECT_NE(Keep(m_device->DuplicateSound(flat)), nullptr); // no 3D control: software in this mode
    EXPECT_EQ(PlatDsFakeDuplicates(), 1);
    EXPECT_NE(Keep(m_device->DuplicateSound(positioned)), nullptr);
    EXPECT_EQ(m_device->GetSoundCount(), 2u);
    EXPECT_NE(Keep(m_device->DuplicateSound(positioned)), nullptr);
    EXPECT_EQ(PlatDsFakeDuplicates(), 2);
    EXPECT_EQ(m_device->GetSoundCount(), 2u);
}

TEST_F(SndDsTest, EaxGenerationIsDetectedAndCappedAtTheThreeSets) {
    struct Case {
        const char* what;
        std::vector<PlatDsFakeSupport> sets;
        unsigned maxEax, detected;
        PlatGuid expectedSet;
        size_t bytes;
    };
    std::vector<PlatDsFakeSupport> eax5 = EAX5_SETS;
    eax5.push_back({EAX30_LISTENER, 1, 3});
    eax5.push_back({EAX30_BUFFER, 1, 3});
    const Case cases[] = {
        {"EAX 5 driver", eax5, 5, 5, EAX30_LISTENER, 112},
        {"EAX 5 driver held to 2",
         [&] {
             auto v = eax5;
             v.push_back({EAX20_LISTENER, 1, 3});
             v.push_back({EAX20_BUFFER, 1, 3});
             return v;
         }(),
         2, 2, EAX20_LISTENER, 56},
        {"get only", {{EAX30_LISTENER, 1, 1}, {EAX30_BUFFER, 1, 3}}, 5, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_machine.support = c.sets;
        m_device->SetMaxEaxLevel(c.maxEax);
        Start();
        EXPECT_EQ(m_device->GetEaxLevel(), c.detected);
        const size_t before = PlatDsFakePropertiesSet().size(); // the engine's default reverb went first
        EXPECT_EQ(before, c.bytes ? 1u : 0u);
        m_device->SetReverb(&REVERB);
        const auto& written = PlatDsFakePropertiesSet();
        ASSERT_EQ(written.size(), before + (c.bytes ? 1u : 0u));
        if (c.bytes) {
            EXPECT_TRUE(PlatGuidEqual(written.back().set, c.expectedSet));
            EXPECT_EQ(written.back().data.size(), c.bytes);
        }
        SndDestroy();
    }
}

TEST_F(SndDsTest, ReverbAndOcclusionRecordsHoldTheFieldsInOrder) {
    const SndReverbPreset& r = REVERB;
    const SndOcclusion& o = OCCLUSION;
    const std::vector<uint8_t> listener2 = Fields()
                                               .I(r.room)
                                               .I(r.roomHF)
                                               .F(r.roomRolloffFactor)
                                               .F(r.decayTime)
                                               .F(r.decayHFRatio)
                                               .I(r.reflections)
                                               .F(r.reflectionsDelay)
                                               .I(r.reverb)
                                               .F(r.reverbDelay)
                                               .I(0)
                                               .F(7.5f)
                                               .F(r.environmentDiffusion)
                                               .F(r.airAbsorptionHF)
                                               .I(0x20)
                                               .bytes;
    const std::vector<uint8_t> listener3 = Fields()
                                               .I(0)
                                               .F(7.5f)
                                               .F(r.environmentDiffusion)
                                               .I(r.room)
                                               .I(r.roomHF)
                                               .I(r.roomLF)
                                               .F(r.decayTime)
                                               .F(r.decayHFRatio)
                                               .F(r.decayLFRatio)
                                               .I(r.reflections)
                                               .F(r.reflectionsDelay)
                                               .F(r.reflectionsPan[0])
                                               .F(r.reflectionsPan[1])
                                               .F(r.reflectionsPan[2])
                                               .I(r.reverb)
                                               .F(r.reverbDelay)
                                               .F(r.reverbPan[0])
                                               .F(r.reverbPan[1])
                                               .F(r.reverbPan[2])
                                               .F(r.echoTime)
                                               .F(r.echoDepth)
                                               .F(r.modulationTime)
                                               .F(r.modulationDepth)
                                               .F(r.airAbsorptionHF)
                                               .F(5000.0f)
                                               .F(250.0f)
                                               .F(r.roomRolloffFactor)
                                               .I(0x20)
                                               .bytes;
    const std::vector<uint8_t> buffer2 = Fields()
                                             .I(o.direct)
                                             .I(o.directHF)
                                             .I(o.room)
                                             .I(o.roomHF)
                                             .F(o.roomRolloffFactor)
                                             .I(o.obstruction)
                                             .F(o.obstructionLFRatio)
                                             .I(o.occlusion)
                                             .F(o.occlusionLFRatio)
                                             .F(0.5f)
                                             .I(0)
                                             .F(0.0f)
                                             .I(7)
                                             .bytes;
    const std::vector<uint8_t> buffer3 = Fields()
                                             .I(o.direct)
                                             .I(o.directHF)
                                             .I(o.room)
                                             .I(o.roomHF)
                                             .I(o.obstruction)
                                             .F(o.obstructionLFRatio)
                                             .I(o.occlusion)
                                             .F(o.occlusionLFRatio)
                                             .F(1.5f)
                                             .F(1.0f)
                                             .I(o.exclusion)
                                             .F(o.exclusionLFRatio)
                                             .I(0)
                                             .F(0.0f)
                                             .F(0.0f)
                                             .F(0.0f)
                                             .F(1.0f)
                                             .I(7)
                                             .bytes;
    struct Case {
        unsigned generation;
        PlatGuid listenerSet, bufferSet;
        const std::vector<uint8_t>& listener;
        const std::vector<uint8_t>& buffer;
    };
    const Case cases[] = {{2, EAX20_LISTENER, EAX20_BUFFER, listener2, buffer2},
                          {3, EAX30_LISTENER, EAX30_BUFFER, listener3, buffer3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.generation);
        m_machine.support = {{c.listenerSet, 1, 3}, {c.bufferSet, 1, 3}};
        Start(true);
        ASSERT_EQ(m_device->GetEaxLevel(), c.generation);
        m_device->SetReverb(&REVERB);
        CDeviceSound* source = Sound(SND_FLAG_3D);
        m_device->SetOcclusion(source, &OCCLUSION); // in software: no EAX on it
        CDeviceSound* hardware = Keep(m_device->DuplicateSound(source));
        ASSERT_NE(hardware, nullptr);
        m_device->SetOcclusion(hardware, &OCCLUSION);
        const auto listener = Written(c.listenerSet);
        const auto buffer = Written(c.bufferSet);
        ASSERT_EQ(listener.size(), 2u); // the engine's default reverb, then this one
        ASSERT_EQ(buffer.size(), 1u);
        EXPECT_EQ(listener[1].id, 1u);
        EXPECT_EQ(listener[1].data, c.listener);
        EXPECT_EQ(buffer[0].data, c.buffer);
        for (CDeviceSound* s : m_sounds) m_device->Release(s);
        m_sounds.clear();
        SndDestroy();
        SndSetHardware3d(0);
    }
}

TEST_F(SndDsTest, ARefusedReverbTurnsEaxOffUntilTheNextOpen) {
    m_machine.support = {{EAX30_LISTENER, 1, 3}, {EAX30_BUFFER, 1, 3}};
    Start();
    ASSERT_EQ(PlatDsFakePropertiesSet().size(), 1u); // the engine's default reverb
    PlatDsFakeFail("PropertySet", PLAT_E_FAIL);
    m_device->SetReverb(&REVERB);
    m_device->SetReverb(&REVERB);
    EXPECT_EQ(PlatDsFakePropertiesSet().size(), 1u);
    EXPECT_EQ(m_device->GetEaxLevel(), 3u); // what the driver offered stays on record
    m_device->Close();
    ASSERT_EQ(m_device->Open(), 1);
    m_device->SetReverb(&REVERB);
    EXPECT_EQ(PlatDsFakePropertiesSet().size(), 2u);
}

TEST_F(SndDsTest, ALostBufferIsRestoredOnceWhenLocked) {
    Start();
    CDeviceSound* stream = Keep(m_device->CreateSound(
        SND_FLAG_STREAMING,
        []() {
            static const SndWaveFormat f = {1, 1, 22050, 44100, 2, 16, 0};
            return &f;
        }(),
        64, nullptr));
    ASSERT_NE(stream, nullptr);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    PlatDsFakeLoseBuffers();
    ASSERT_EQ(m_device->Lock(stream, 48, 32, &p1, &n1, &p2, &n2), 1);
    EXPECT_EQ(n1, 16u);
    EXPECT_EQ(n2, 16u);
    m_device->Unlock(stream, p1, n1, p2, n2, 32);
    PlatDsFakeFail("Lock", PLAT_DSERR_BUFFERLOST, 2);
    EXPECT_EQ(m_device->Lock(stream, 0, 16, &p1, &n1, &p2, &n2), 0);
}

TEST_F(SndDsTest, ListenerCommitsAndTheSecondRefusalFailsTheDevice) {
    Start();
    const float pos[3] = {1, 2, 3}, fwd[3] = {0, 1, 0};
    const int commits = PlatDsFakeCommits();
    m_device->UpdateListener(pos, fwd);
    EXPECT_EQ(PlatDsFakeCommits(), commits + 1);
    const PlatDs3DListener last = PlatDsFakeListenerPushes().back();
    EXPECT_FLOAT_EQ(last.position.z, 3.0f);
    EXPECT_FLOAT_EQ(last.top.z, -1.0f);
    EXPECT_FLOAT_EQ(last.distanceFactor, 0.0254001f);
    PlatDsFakeFail("Commit", PLAT_E_FAIL, 2);
    m_device->UpdateListener(pos, fwd);
    EXPECT_EQ(m_device->HasFailed(), 0);
    m_device->UpdateListener(pos, fwd);
    EXPECT_EQ(m_device->HasFailed(), 1);
    m_device->ClearFailure();
}

TEST_F(SndDsTest, ALostDriverPutsTheEngineOnTheNullDevice) {
    Start();
    PlatDsFakeFail("CreateSoundBuffer", PLAT_DSERR_NODRIVER);
    EXPECT_EQ(Sound(0), nullptr);
    EXPECT_EQ(m_device->HasFailed(), 1);
    Frames(20);
    EXPECT_TRUE(SndIsNullDevice());
    EXPECT_EQ(PlatDsFakeLiveBuffers(), 0);
}

TEST_F(SndDsTest, PositionedSoundsGetTheirDistancesDeferred) {
    Start();
    m_device->Set3dParams(1.5f, 0.5f, 10.0f, 100.0f);
    CDeviceSound* sound = Sound(SND_FLAG_3D);
    SndInfo info = {};
    info.flags = SND_FLAG_3D | SND_FLAG_OWN_DISTANCE;
    info.distanceScale = 40.0f;
    info.pos[0] = 7;
    const SndWaveFormat format = {1, 1, 22050, 44100, 2, 16, 0};
    m_device->Play(&info, &format, sound);
    PlatDs3DBuffer last = PlatDsFakeLast3DParameters();
    EXPECT_FLOAT_EQ(last.minDistance, 20.0f);
    EXPECT_FLOAT_EQ(last.maxDistance, 400.0f);
    EXPECT_FLOAT_EQ(last.position.x, 7.0f);
    EXPECT_EQ(PlatDsFakeDeferred3DSets(), 3);
}

} // namespace

namespace {

// The layer without the fake mixes into SDL, whose disk driver writes the mix (stereo float) to a file:
// a looping tone played at -6 dB and panned right comes out at half its level on the right only.
TEST(SndDsSoundTest, AToneReachesTheDiskDriverAtItsVolume) {
    const std::string path = testing::TempDir() + "snd-ds-disk.raw";
    remove(path.c_str());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    SndSetWindow(&s_window);
    CSoundDevice* device = SndGetDsDevice();
    ASSERT_EQ(device->Open(), 1);

    constexpr unsigned RATE = 44100;
    std::vector<int16_t> tone(RATE / 10); // 441 Hz: whole periods
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(16000.0 * std::sin(2.0 * M_PI * 441.0 * double(i) / RATE));
    const SndWaveFormat format = {1, 1, RATE, RATE * 2, 2, 16, 0};
    CDeviceSound* sound = device->CreateSound(SND_FLAG_PAN, &format, uint32_t(tone.size() * 2), tone.data());
    ASSERT_NE(sound, nullptr);
    SndInfo info = {};
    info.flags = SND_FLAG_PAN | SND_FLAG_LOOPING;
    info.effVolume = -602;
    info.pan = 1.0f;
    device->Play(&info, &format, sound);

    // Wait for a second of output; what is measured is the file's content, not the time it took.
    constexpr size_t WANTED = RATE * 8;
    std::vector<float> samples;
    for (int tries = 0; tries < 2000 && samples.size() * 4 < WANTED; ++tries) {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        const size_t size = in ? size_t(in.tellg()) : 0;
        if (size >= WANTED) {
            samples.resize(size / 4);
            in.seekg(0);
            in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size() * 4));
        } else {
            PlatThreadSleepUs(5000);
        }
    }
    device->Release(sound);
    device->Close();
    SndSetWindow(nullptr);
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_GE(samples.size() * 4, WANTED);
    double left = 0, right = 0;
    const size_t from = samples.size() / 2 & ~size_t(1);
    for (size_t i = from; i + 1 < samples.size(); i += 2) {
        left += double(samples[i]) * samples[i];
        right += double(samples[i + 1]) * samples[i + 1];
    }
    const double frames = double(samples.size() - from) / 2;
    const double expected = 16000.0 / 32768.0 / std::sqrt(2.0) * 0.5;
    EXPECT_NEAR(std::sqrt(right / frames), expected, expected * 0.05);
    EXPECT_LT(std::sqrt(left / frames), expected * 0.01);
}

} // namespace
