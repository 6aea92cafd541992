// SndTestSupport.h: the sound tests' fixture: a context clock the tests move by hand, a scratch archive and
// folder for sound files and profiles, and a record of the Error log lines.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Sound/Snd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class SndTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A raw PCM sound file (wave format record + samples) of the given sample bytes, every sample = value;
    // its content is made resident so that the cache finds it ready.
    std::u16string WriteSound(const std::string& name, uint16_t channels, uint32_t rate, uint32_t sampleBytes,
                              int16_t value = 1000);
    std::u16string WriteFile(const std::string& name, const std::string& bytes);
    // A UTF-16 text profile stored as archive file id; returns its archive path.
    std::u16string WriteProfile(uint32_t fileId, const std::u16string& text);
    std::u16string MissingPath() const { return Wide("missing.snd"); }

    // Frames of stepMs each, for totalMs: the clock moves, the listener is set where it is, SndUpdate runs.
    void Frames(uint32_t totalMs, uint32_t stepMs = 20);
    void StartMute(); // device setting 3, started

    std::vector<std::u16string> Errors() const; // the engine's own Error lines (they start with "Sound" or "A ")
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
