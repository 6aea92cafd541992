// SndTestSupport.cpp: the sound tests' fixture.
#include "Engine/Sound/Tests/SndTestSupport.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Sound/Mp3/Tests/Mp3TestSupport.h"
#include "Engine/Sound/SndDecode.h"
#include "Engine/Sound/SndDevice.h"
#include "Engine/Sound/SndLocal.h"
#include "Engine/Sound/SndSound.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

constexpr uint64_t SOME_FILETIME = 0x01D9000000000000ull;

// RecordLine is a plain function without a parameter of its own, so the lines live in static
// storage that the handler and the fixture both reach. They outlast a test, which is why SetUp
// clears them.
std::vector<std::u16string>& ErrorLines() {
    static std::vector<std::u16string> s_lines;
    return s_lines;
}

// The file layer's and the profile reader's own lines about the same failures are left out.
unsigned RecordLine(unsigned severity, const wchar* text) {
    const std::u16string line = text;
    // rfind with position 0 can match only at the start of the line, so each of these is a "starts
    // with" test.
    if (severity == LOG_ERROR &&
        (line.rfind(u"Sound", 0) == 0 || line.rfind(u"Music", 0) == 0 || line.rfind(u"A ", 0) == 0 ||
         line.rfind(u"COpenALDevice", 0) == 0 || line.rfind(u"OpenAL", 0) == 0))
        ErrorLines().push_back(line);
    return 0;
}

// Forwards to the mute device, with the failures a test asks for.
class CFailingDevice final : public CSoundDevice {
public:
    // While this is set, Open returns 0 without calling the mute device.
    bool openFails = false;
    // HasFailed reports this until the engine calls ClearFailure, which resets it.
    bool failsLater = false;
    CSoundDevice* m = SndGetMuteDevice();

    void AddRef(CDeviceSound* s) override { m->AddRef(s); }
    CDeviceSound* CreateSound(uint32_t f, const SndWaveFormat* w, uint32_t b, const void* d) override {
        CDeviceSound* sound = m->CreateSound(f, w, b, d);
        // Only streaming sounds are remembered, and the byte count starts again at 0 with each, so
        // it belongs to the newest stream alone.
        if (f & SND_FLAG_STREAMING) {
            stream.store(sound);
            streamWritten.store(0);
        }
        return sound;
    }
    // The last stream's device sound and the bytes written into its ring (from the decode thread).
    std::atomic<CDeviceSound*> stream{nullptr};
    // Atomic because Unlock can add to it on the decode thread while the test reads it.
    std::atomic<uint64_t> streamWritten{0};
    void Close() override { m->Close(); }
    CDeviceSound* DuplicateSound(CDeviceSound* s) override { return m->DuplicateSound(s); }
    int HasFailed() override { return failsLater; }
    unsigned GetSoundCount() override { return 0; }
    const char* GetDeviceName() override { return "Test Device"; }
    unsigned GetEaxLevel() override { return 0; }
    unsigned Get2dChannels() override { return 0; }
    unsigned Get3dChannels() override { return 0; }
    int GetPosition(CDeviceSound* s, uint32_t* p) override { return m->GetPosition(s, p); }
    unsigned GetSpeakerClass() override { return 0; }
    const char* GetVendorName() override { return "Test Vendor"; }
    int Open() override { return openFails ? 0 : m->Open(); }
    int Lock(CDeviceSound* s, uint32_t o, uint32_t b, void** p1, uint32_t* b1, void** p2, uint32_t* b2) override {
        return m->Lock(s, o, b, p1, b1, p2, b2);
    }
    // Only x is kept, as the tests tell their sounds apart by their place on the x axis.
    void Play(const SndInfo* i, const SndWaveFormat* w, CDeviceSound* s) override {
        played.push_back(i->pos[0]);
        m->Play(i, w, s);
    }
    std::vector<float> played;
    int IsPlaying(CDeviceSound* s) override { return m->IsPlaying(s); }
    void Release(CDeviceSound* s) override { m->Release(s); }
    void SetMaxEaxLevel(unsigned) override {}
    void SetMaxHardwareBuffers(unsigned) override {}
    void SetForceStereo(int) override {}
    void Set3dParams(float, float, float, float) override {}
    void ClearFailure() override { failsLater = false; }
    void StopLooping(CDeviceSound* s) override { m->StopLooping(s); }
    void Update() override {}
    void SetFrequency(CDeviceSound*, uint32_t) override {}
    void UpdateListener(const float* p, const float* f) override { m->UpdateListener(p, f); }
    void SetReverb(const SndReverbPreset*) override {}
    void SetPan(CDeviceSound*, float) override {}
    // Positions and volumes are recorded and go no further; the mute device does not receive them.
    void SetPosition(CDeviceSound*, const float* p) override { moved.push_back(p[0]); }
    std::vector<float> moved;
    void SetOcclusion(CDeviceSound*, const SndOcclusion*) override {}
    void SetVolume(CDeviceSound*, int32_t mb) override { volumes.push_back(mb); }
    std::vector<int32_t> volumes;
    // This counts w, the bytes reported as written, and not the locked lengths b1 and b2. Writes
    // into other sounds stay out of the sum.
    void Unlock(CDeviceSound* s, void* p1, uint32_t b1, void* p2, uint32_t b2, uint32_t w) override {
        if (s == stream.load())
            streamWritten += w;
        m->Unlock(s, p1, b1, p2, b2, w);
    }
};

CFailingDevice s_failing;

} // namespace

// One static device serves all tests, so each call sets both failure switches and empties the
// records. The caller does not own the pointer. The written-byte count is reset later, when the
// next streaming sound is created.
CSoundDevice* SndTestScriptedDevice(bool openFails, bool failsLater) {
    s_failing.openFails = openFails;
    s_failing.failsLater = failsLater;
    s_failing.played.clear();
    s_failing.moved.clear();
    s_failing.volumes.clear();
    s_failing.stream.store(nullptr);
    return &s_failing;
}

uint64_t SndTestStreamWritten() {
    return s_failing.streamWritten.load();
}

// The result is 0 while no stream has been created. The device sound is only remembered, without a
// reference of its own, so ask while the stream still exists.
uint32_t SndTestStreamPosition() {
    uint32_t position = 0;
    if (CDeviceSound* sound = s_failing.stream.load())
        s_failing.m->GetPosition(sound, &position);
    return position;
}

// The result is a copy, so sounds that start later do not change a list the test already holds.
std::vector<float> SndTestPlayedX() {
    return s_failing.played;
}

std::vector<int32_t> SndTestVolumes() {
    return s_failing.volumes;
}

std::vector<float> SndTestMovedX() {
    return s_failing.moved;
}

void SndTest::SetUp() {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/SndTest.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_folder = folder;
    const std::u16string archive = Wide("Test.dat");
    m_archive = ArchiveOpen(archive.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_NE(m_archive, nullptr);
    ArchiveSetDefault(m_archive);
    m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(m_context);
    TimeUseContextClocks();
    // The tick starts 4,096 ms below its 32-bit limit, so a test that advances the clock further
    // than that crosses the wrap.
    TimeSetRealTime(SOME_FILETIME, 0xFFFFF000u); // the tick wraps during the tests
    ErrorLines().clear();
    LogAddHandler(RecordLine);
    SndLoadCategories(nullptr); // every category plays 8 sounds unless a test loads a file
    SndSetLoadFactorForTest(1.0f);
    // From here on decode passes run when Frames or Load ask for them, which makes the order of
    // decoding and updating repeatable.
    SndDecodeSetStepModeForTest(true);
}

void SndTest::TearDown() {
    // The engine shuts down first, while its device, clock, files and archive still exist. The
    // calls after it put back process-wide settings that a test may have changed, so that the next
    // test starts from the defaults.
    SndDestroy();
    SndDecodeSetStepModeForTest(false);
    SndSetDeviceOverrideForTest(nullptr);
    SndCacheSetReadyCheckForTest(nullptr);
    SndResetOptions();
    SndSetMasterVolume(1.0f);
    SndSetAppActive(1);
    SndSetDeviceSetting(SND_DEVICE_DEFAULT);
    LogRemoveHandler(RecordLine);
    for (HFile file : m_resident)
        HandleClose(file);
    // The context is taken out of use before it is destroyed, so the current context is never a
    // dead one.
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
    TimeUseSystemClock();
    ArchiveSetDefault(nullptr);
    HandleClose(m_archive);
    std::error_code error;
    // The form with an error code does not throw, so a folder that cannot be removed does not fail
    // the test.
    std::filesystem::remove_all(m_folder, error);
}

std::u16string SndTest::Wide(const std::string& name) const {
    const std::string path = m_folder + "/" + name;
    // Each byte becomes one UTF-16 unit, which is right for ASCII only; file names given to the
    // fixture must keep to that.
    return std::u16string(path.begin(), path.end());
}

std::u16string SndTest::WriteFile(const std::string& name, const std::string& bytes) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before FileOpen reads it.
    std::ofstream(m_folder + "/" + name, std::ios::binary) << bytes;
    const std::u16string path = Wide(name);
    HFile file = FileOpen(path.c_str(), FILE_OPEN_READ, nullptr);
    EXPECT_NE(file, nullptr);
    unsigned size = 0;
    // The inner FileLock runs first and brings the content in. The handle then stays open in
    // m_resident until TearDown, because the cache has to find the data ready.
    FileUnlock(file, FileLock(file, &size));
    m_resident.push_back(file);
    return path;
}

// The same silent frame is repeated, so the frame count sets the length: 400 frames are 460,800
// samples, about 10.4 seconds at 44.1 kHz. Any channel count other than 1 gives the stereo form.
std::u16string SndTest::WriteSound(const std::string& name, uint16_t channels, uint32_t frames) {
    const Bytes frame = WriteFrame(SilentFrame(3, 0, channels == 1 ? 3 : 0));
    const std::vector<Bytes> all(frames, frame);
    const Bytes mp3 = Concat(all);
    return WriteFile(name, std::string(mp3.begin(), mp3.end()));
}

std::u16string SndTest::WriteMp3(const std::string& name, const std::string& soundArgs,
                                 const std::string& encoderArgs) {
    const Bytes mp3 = MakeFixture("snd-" + name, soundArgs, encoderArgs);
    return mp3.empty() ? std::u16string() : WriteFile(name, std::string(mp3.begin(), mp3.end()));
}

std::u16string SndTest::WriteProfile(uint32_t fileId, const std::u16string& text) {
    // The byte order mark for little-endian UTF-16, so each unit below goes out low byte first:
    // '[' becomes 5B 00.
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes += char(unit & 0xFF);
        bytes += char(unit >> 8);
    }
    HFile file = FileOpenId(fileId, FILE_OPEN_WRITE, nullptr);
    EXPECT_NE(file, nullptr);
    FileWrite(file, bytes.data(), unsigned(bytes.size()));
    HandleClose(file);
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return path;
}

// The number of frames is rounded up: 100 ms in steps of 30 gives four frames and moves the clock
// by 120. A step of 0 would never end. As the decode pass comes last, its results reach SndUpdate
// in the next frame.
void SndTest::Frames(uint32_t totalMs, uint32_t stepMs) {
    const float ahead[3] = {0, 1, 0};
    for (uint32_t done = 0; done < totalMs; done += stepMs) {
        TimeAdvance(stepMs);
        SndSetListener(m_listener, ahead);
        SndUpdate();
        SndDecodeRunPassForTest();
    }
}

void SndTest::Load() {
    // The limit of 1,000 rounds turns a file that never loads into a failed check instead of a
    // hanging test. Here the pass comes before the update, so each round's update can take up what
    // was just decoded.
    for (int round = 0; round < 1000 && SndCachePendingCount(); ++round) {
        SndDecodeRunPassForTest();
        SndUpdate();
    }
    EXPECT_EQ(SndCachePendingCount(), 0u) << "a sound file did not load";
}

void SndTest::StartMute() {
    SndSetDeviceSetting(SND_DEVICE_MUTE);
    SndInitialize(1);
    // A failed ASSERT leaves only this function; the test that called StartMute carries on.
    ASSERT_FALSE(SndIsNullDevice());
    SndUpdate();
}

std::vector<std::u16string> SndTest::Errors() const {
    return ErrorLines();
}

void SndTest::ClearLog() {
    ErrorLines().clear();
}
