// CpsModelTestSupport.h: what the composite model tests run on: the recording back end, a scratch archive as
// the default one with the fixture's data file, textures and model files written into it (or only some of
// them), the module started, items made through the item module's receivers, and every log line kept.
#pragma once

#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Gr/Tests/GrTestSupport.h"
#include "Engine/Model/Model.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackComposite.h"
#include "Tools/Pack/PackCompositeModels.h"
#include "Vq/Composite/CpsApi.h"
#include "Vq/Composite/CpsCache.h"
#include "Vq/Composite/CpsLocal.h"
#include "Vq/Composite/Data/CpsData.h"
#include "Vq/Composite/Tests/CpsDataTestSupport.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Item/Cli/ItCliRecv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Every line logged between construction and destruction, with its severity.
class CCpsLogLines {
public:
    CCpsLogLines() {
        s_lines.clear();
        LogAddHandler(Collect);
    }
    ~CCpsLogLines() { LogRemoveHandler(Collect); }
    CCpsLogLines(const CCpsLogLines&) = delete;
    CCpsLogLines& operator=(const CCpsLogLines&) = delete;

    unsigned Count(unsigned severity, const std::string& text) const {
        unsigned count = 0;
        for (const auto& [lineSeverity, line] : s_lines)
            count += lineSeverity == severity && line.find(text) != std::string::npos;
        return count;
    }
    unsigned Errors() const {
        unsigned count = 0;
        for (const auto& line : s_lines) count += line.first == LOG_ERROR;
        return count;
    }
    void Clear() { s_lines.clear(); }
    std::string All() const {
        std::string all;
        for (const auto& line : s_lines) all += line.second + "\n";
        return all;
    }

private:
    static unsigned Collect(unsigned severity, const wchar* text) {
        std::string line;
        for (; *text; ++text) line += (char)*text;
        s_lines.push_back({severity, line});
        return 0;
    }
    static inline std::vector<std::pair<unsigned, std::string>> s_lines;
};

// An appearance word: profession, race, sex, height (-8..7) and the colour, face and hair fields.
inline uint32_t CpsTestAppearance(unsigned profession, unsigned race = PACK_CPS_RACE, unsigned sex = 0,
                                  int height = 0, unsigned face = 0, unsigned hairColor = 0,
                                  unsigned hairstyle = 0, unsigned skinColor = 0) {
    return (uint32_t)face << 15 | (uint32_t)hairColor << 10 | (uint32_t)hairstyle << 24 |
           (uint32_t)profession << 20 | (uint32_t)race << 30 | (uint32_t)(height & 0xF) << 1 | sex |
           (uint32_t)skinColor << 5;
}

// Writes the fixture's textures into the default archive. Why: encoding them takes most of a test's time, so
// the first call encodes them (PackCpsFixture) and keeps their bytes, and later calls write those bytes.
inline void CpsTestWriteTextures() {
    struct File {
        uint32_t fileId;
        std::vector<uint8_t> bytes;
    };
    static std::vector<File> s_files;
    if (!s_files.empty()) {
        for (const File& file : s_files) PackWriteArchiveFile(nullptr, file.fileId, file.bytes);
        return;
    }
    std::string error;
    ASSERT_TRUE(PackCpsFixture(nullptr, &error)) << error;
    const uint32_t textures[] = {PACK_CPS_TEX_FACE_SKIN,        PACK_CPS_TEX_HAIR,
                                 PACK_CPS_TEX_BODY_ARMOR,       PACK_CPS_TEX_BODY_SKIN,
                                 PACK_CPS_TEX_ITEM_ARMOR,       PACK_CPS_TEX_ITEM_MASK,
                                 PACK_CPS_TEX_COSTUME,          PACK_CPS_TEX_EMBLEM_PART,
                                 PACK_CPS_TEX_SHAPE_BASE[0],    PACK_CPS_TEX_SHAPE_BASE[1],
                                 PACK_CPS_TEX_SHAPE_PATTERN[0], PACK_CPS_TEX_SHAPE_PATTERN[1],
                                 PACK_CPS_TEX_TRIM,             PACK_CPS_TEX_GUILD_EMBLEM};
    for (const uint32_t texture : textures) {
        for (const uint32_t fileId : {texture, texture + 1}) {
            HFile file = FileOpenId(nullptr, fileId, 0, FILE_OPEN_READ, nullptr);
            ASSERT_TRUE(file) << fileId;
            unsigned bytes = 0;
            const uint8_t* data = static_cast<const uint8_t*>(FileLock(file, &bytes));
            s_files.push_back({fileId, std::vector<uint8_t>(data, data + bytes)});
            FileUnlock(file, data);
            HandleClose(file);
        }
    }
}

// The composite scene on a device fixture (Device: the recording back end's, or a GL ES 3 one).
template <class Device> class TCpsModelFixture : public Device {
protected:
    // With textures false the fixture's textures are left out (a test writes what it needs).
    void Start(const PackCpsDesc& desc, bool textures = true) {
        ASSERT_NO_FATAL_FAILURE(m_scratch.OpenAsDefault(m_name));
        TimeSetRealTime(0x01D9000000000000ull, 0xFFFFF000u); // a fake clock, near its wrap
        std::string error;
        if (textures) {
            ASSERT_NO_FATAL_FAILURE(CpsTestWriteTextures());
        }
        ASSERT_TRUE(PackCpsModels(nullptr, &error)) << error;
        PackWriteArchiveFile(nullptr, CPS_DATA_FILE_ID, PackCpsDataFile(desc));
        ASSERT_TRUE(CpsStartup());
    }
    void SetUp() override {
        Device::SetUp();
        // Four hair and four skin colours for every profession of race 0.
        for (CCpsConstRows* rows : {&m_hairLists, &m_skinLists}) {
            for (unsigned profession = 0; profession < 11; ++profession)
                rows->Set(PACK_CPS_RACE * 11 + profession, 0, 0).Set(PACK_CPS_RACE * 11 + profession, 1, 4);
            rows->Load();
        }
    }
    void TearDown() override {
        Stop();
        Device::TearDown();
    }
    // Undoes Start: the handles kept, the module, the tables and the archive.
    void Stop() {
        for (HHandle handle : m_handles) HandleClose(handle);
        m_handles.clear();
        CpsShutdown();
        CpsDataClear();
        m_scratch.Close();
    }
    // Keeps a handle until the end of the test.
    template <class H> H Keep(H handle) {
        if (handle) m_handles.push_back(handle);
        return handle;
    }
    HCompositePlayer Player(uint32_t appearance, uint32_t flags = 0, uint32_t resolution = 0) {
        const MathVec3 origin = {0, 0, 0};
        HModel model = nullptr;
        HCompositePlayer player =
            Keep(CpsCreatePlayer(flags, resolution, appearance, &origin, &model, nullptr));
        Keep(model);
        return player;
    }
    static CICompositePlayer* Object(HComposite composite) {
        return static_cast<CIComposite*>(HandleGetObject(composite, CPS_HANDLE_KEY))->AsPlayer();
    }
    static CIComposite* Base(HComposite composite) {
        return static_cast<CIComposite*>(HandleGetObject(composite, CPS_HANDLE_KEY));
    }
    // An item of the item module with its general data.
    static void MakeItem(uint32_t itemId, uint32_t fileId, uint32_t type, uint32_t flags,
                         uint32_t dyeColor = ITEM_COLOR_DEFAULT, uint32_t dyeByte = 0) {
        const ItemCliGeneral general = {itemId, fileId, type, dyeByte, dyeColor, 0, 0, flags, 0};
        ItemCliOnGeneral(general, true);
    }

    CCpsConstRows m_hairLists{CCpsConstRows::Find(ConstAppearanceTables(), CONST_CHUNK_APPEARANCE + 2)};
    CCpsConstRows m_skinLists{CCpsConstRows::Find(ConstAppearanceTables(), CONST_CHUNK_APPEARANCE + 4)};
    const char* m_name = "CpsModelTest";
    CExeScratchArchive m_scratch;
    std::vector<HHandle> m_handles;
};

using CpsModelFixture = TCpsModelFixture<GrDeviceFixture>;
