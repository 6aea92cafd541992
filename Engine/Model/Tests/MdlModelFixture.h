// MdlModelFixture.h: what the model tests run on: the recording graphics back end, a scratch archive as the
// default one, an interactive context with a clock the tests move, a counting expansion and a recording
// sound engine.
#pragma once

#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Gr/Tests/GrTestSupport.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/MdlInstance.h"
#include "Engine/Model/MdlPreload.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/Tests/MdlWriter.h"

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// Gives each model test a runtime of its own: a graphics device, a temporary archive, a current
// context with its own clock, and hooks for sounds and expansion that note their calls. The hooks
// are plain functions without an object, so what they note is static and shared by the whole
// process; SetUp clears it before registering them. A test writes a model into the archive, drives
// it through its handle and then reads the recorders. TearDown closes the kept models before it
// withdraws the hooks, the context and the archive.
struct MdlSoundCall {
    std::u16string name;
    uint32_t flags;
    MathVec3 position;
    float value;
};

// The sound engine the tests register: records every start and hands out handles of its own.
struct MdlSoundRecorder {
    struct Value {
        HModelSound sound;
        uint32_t key;
        int32_t value;
    };
    struct Move {
        HModelSound sound;
        MathVec3 position;
    };
    static inline std::vector<MdlSoundCall> calls;
    static inline std::vector<HModelSound> sounds; // in the order they started
    static inline std::vector<Value> values;
    static inline std::vector<Move> moves;
    static inline std::vector<HModelSound> ended; // what SetPosition reports gone
    // Copies name and position, so the record does not depend on the caller's memory after the
    // call. Each start gets a new handle, which tells two starts of the same name apart.
    static HModelSound Play(const wchar* name, uint32_t flags, const float position[3], float value) {
        calls.push_back({name, flags, {position[0], position[1], position[2]}, value});
        struct Sound : CRefObject {};
        sounds.push_back(HandleCreate(new Sound, "HSound", 0x736E6420, nullptr, nullptr));
        return sounds.back();
    }
    static void SetValue(HModelSound sound, uint32_t key, int32_t value) {
        values.push_back({sound, key, value});
    }
    // Returns 0 for a sound listed in ended and 1 for others, and notes the move in both cases. A
    // test ends a sound by adding its handle from sounds to ended.
    static int SetPosition(HModelSound sound, const float position[3]) {
        moves.push_back({sound, {position[0], position[1], position[2]}});
        return std::find(ended.begin(), ended.end(), sound) == ended.end();
    }
    static void Clear() {
        calls.clear();
        sounds.clear();
        values.clear();
        moves.clear();
        ended.clear();
    }
};

// The expansion the tests register: counts its calls and writes the streams it holds.
struct MdlBloatRecorder {
    static inline unsigned calls = 0;
    static inline std::vector<uint8_t> expanded, collision;
    // With both streams empty it counts the call and returns 0, so a test that just counts needs
    // no data. Otherwise it writes the streams that have bytes into the file it was asked for and
    // returns 1.
    static unsigned Bloat(uint32_t fileId, const void*, unsigned) {
        ++calls;
        if (expanded.empty() && collision.empty()) return 0;
        for (auto [stream, bytes] :
             {std::pair{MDL_STREAM_EXPANDED, &expanded}, {MDL_STREAM_COLLISION, &collision}}) {
            if (bytes->empty()) continue;
            HFile file = FileOpenId(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
            FileWrite(file, bytes->data(), (unsigned)bytes->size());
            HandleClose(file);
        }
        return 1;
    }
};

class MdlModelFixture : public GrDeviceFixture {
protected:
    void SetUp() override {
        GrDeviceFixture::SetUp();
        // A writable array, because mkdtemp replaces the X characters in place.
        char folder[] = "/tmp/MdlModelTest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        m_archive = ArchiveOpen(Wide(m_folder + "/Test.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        // WriteStream and the expansion open files with a null archive, so the default has to be
        // set before either runs.
        ArchiveSetDefault(m_archive);
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        // The context is made current before the clocks are switched to it and the start time is
        // set. Each test thus begins at the same fixed time.
        PropContextSet(m_context);
        TimeUseContextClocks();
        TimeSetRealTime(0x01D9000000000000ull, 0x1000);
        MdlBloatRecorder::calls = 0;
        MdlBloatRecorder::expanded.clear();
        MdlBloatRecorder::collision.clear();
        MdlSetBloat(MdlBloatRecorder::Bloat);
        MdlSoundRecorder::Clear();
        const ModelSoundCalls calls = {MdlSoundRecorder::Play, MdlSoundRecorder::SetValue,
                                       MdlSoundRecorder::SetPosition};
        ModelSetSoundCalls(&calls);
        ModelSetKeepUnusedFiles(0);
    }
    void TearDown() override {
        // Models go first, while the model system, the context and the archive they came from
        // still exist.
        for (HModel model : m_models) HandleClose(model);
        ModelShutdown();
        MdlPreloadSetReadyCheck(nullptr);
        ModelSetSoundCalls(nullptr);
        MdlSetBloat(nullptr);
        // The context stops being current before it is destroyed, just as the archive below stops
        // being the default before it is closed.
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        TimeUseSystemClock();
        ArchiveSetDefault(nullptr);
        HandleClose(m_archive);
        // With an error code remove_all reports a failed delete instead of throwing, so the base
        // still gets its turn.
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
        GrDeviceFixture::TearDown();
    }
    // Widens byte by byte, which is right for ASCII text such as the paths used here.
    static std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
    static std::u16string IdPath(uint32_t fileId) {
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(fileId, path);
        return path;
    }
    static void WriteStream(uint32_t fileId, unsigned stream, const std::vector<uint8_t>& bytes) {
        HFile file = FileOpenId(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        HandleClose(file);
    }
    // A model of desc written as archive file fileId, created at position with flags; the fixture closes it.
    HModel Create(uint32_t fileId, const MdlDesc& desc, uint32_t flags = 0, MathVec3 position = {0, 0, 0}) {
        WriteStream(fileId, MDL_STREAM_EXPANDED, MdlWriteFile(desc));
        return Keep(ModelCreate(IdPath(fileId).c_str(), &position, flags, nullptr));
    }
    // The fixture closes the model in TearDown, so a test must not close it as well while it is
    // still in m_models.
    HModel Keep(HModel model) {
        m_models.push_back(model);
        return model;
    }
    static MdlInstance* Instance(HModel model) { return MdlInstanceFromHandle(model, "model"); }

    std::string m_folder;
    HArchive m_archive = nullptr;
    PropContext* m_context = nullptr;
    std::vector<HModel> m_models;
};
