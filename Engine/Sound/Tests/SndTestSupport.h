// SndTestSupport.h: the sound tests' fixture: a context clock the tests move by hand, the decode thread in
// step mode (one pass per frame), a scratch archive and folder for sound files and profiles, and a record of
// the Error log lines.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Sound/Snd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

constexpr uint32_t SND_TEST_FRAME_BYTES = 2304; // 1,152 samples of 16 bits

class SndTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // An MP3 file of silent 44.1 kHz frames (SND_TEST_FRAME_BYTES of PCM per frame and channel); like every
    // file written here, its content is made resident so that the cache finds it ready.
    std::u16string WriteSound(const std::string& name, uint16_t channels, uint32_t frames);
    // An MP3 file encoded from a generated sound (MakeFixture's arguments); empty when the tools fail.
    std::u16string WriteMp3(const std::string& name, const std::string& soundArgs, const std::string& encoderArgs);
    std::u16string WriteFile(const std::string& name, const std::string& bytes);
    // A UTF-16 text profile stored as archive file id; returns its archive path.
    std::u16string WriteProfile(uint32_t fileId, const std::u16string& text);
    std::u16string MissingPath() const { return Wide("missing.snd"); }

    // Frames of stepMs each, for totalMs: the clock moves, the listener is set where it is, SndUpdate runs,
    // then the decode thread runs one pass.
    void Frames(uint32_t totalMs, uint32_t stepMs = 20);
    // Decode passes and updates without moving the clock until no cache entry waits for its data.
    void Load();
    void StartMute(); // device setting 3, started

    // The engine's own Error lines (they start with "Sound", "Music", "A " or name the OpenAL device).
    std::vector<std::u16string> Errors() const;
    void ClearLog();

    float m_listener[3] = {0, 0, 0};

private:
    std::u16string Wide(const std::string& name) const;

    std::string m_folder;
    HArchive m_archive = nullptr;
    PropContext* m_context = nullptr;
    std::vector<HFile> m_resident;
};

// A device that answers from the test: Open fails or HasFailed reports on request; otherwise the mute
// device.
CSoundDevice* SndTestScriptedDevice(bool openFails, bool failsLater);
std::vector<float> SndTestPlayedX(); // x of every position that device's Play was given, in order
std::vector<float> SndTestMovedX();  // x of every position that device's SetPosition was given
std::vector<int32_t> SndTestVolumes(); // every volume that device's SetVolume was given
// That device's last streamed sound: the bytes written into its ring so far, and its play position.
uint64_t SndTestStreamWritten();
uint32_t SndTestStreamPosition();
