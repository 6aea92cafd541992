// UiIconCaptureTest.cpp: composed skill icons drawn by the GL ES 3 back end headless over flat art: the
// empty slot, the locked art whatever the skill, the elite mark, and the grey flag desaturating the marks
// over the icon too.
#include "Vq/Ui/Controls/UiIcon.h"

#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Ui/UiServices.h"
#include "Engine/Frame/FrameLocal.h" // before the capture support, which draws through it
#include "Vq/Ui/Tests/UiCaptureSupport.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Controls/CtlImg.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t ICON_CAPTURE_OVERLAYS = 104946;
constexpr uint32_t ICON_CAPTURE_LOCKED = 122685;
constexpr uint32_t ICON_CAPTURE_PLAIN_ART = 300101, ICON_CAPTURE_ELITE_ART = 300102, ICON_CAPTURE_FILE = 300103;
constexpr unsigned ICON_CAPTURE_PLAIN = 10, ICON_CAPTURE_ELITE = 11; // skills
constexpr unsigned ICON_CAPTURE_NO_ICON = 12;                       // a placeholder row: no icon file
constexpr unsigned ICON_CAPTURE_TOLERANCE = 2;

const PackFlatArtDesc ICON_CAPTURE_ART[] = {
    {ICON_CAPTURE_OVERLAYS, 256, 128, 56, 56}, // five 56 x 56 overlays, four to a row
    {ICON_CAPTURE_LOCKED, 64, 64, 0, 0},
    {ICON_CAPTURE_PLAIN_ART, 64, 64, 0, 0},
    {ICON_CAPTURE_ELITE_ART, 64, 64, 0, 0},
    {ICON_CAPTURE_FILE, 64, 64, 0, 0},
};

// The skill table from its placeholder rows, with the two test skills written in when testRows: their icon
// files, and the elite flag on one.
void IconCaptureLoadSkills(bool testRows) {
    constexpr unsigned FLAGS_AT = 16, ICON_AT = 136; // bytes into a skill record
    const ConstTableList list = ConstSkillTables();
    for (unsigned n = 0; n < list.count; ++n) {
        TArray<uint8_t> bytes;
        ConstWriter writer(&bytes);
        list.tables[n].writePlaceholder(writer);
        if (n == 0 && testRows) {
            ASSERT_EQ(list.tables[n].recordBytes, 160u);
            const struct {
                unsigned skill;
                uint32_t flags, icon;
            } rows[] = {{ICON_CAPTURE_PLAIN, 0, ICON_CAPTURE_PLAIN_ART},
                        {ICON_CAPTURE_ELITE, SKILLFLAG_ELITE, ICON_CAPTURE_ELITE_ART}};
            for (const auto& row : rows) {
                uint8_t* record = bytes.Ptr() + row.skill * list.tables[n].recordBytes;
                memcpy(record + FLAGS_AT, &row.flags, 4);
                memcpy(record + ICON_AT, &row.icon, 4);
            }
        }
        ConstReader reader(bytes.Ptr(), bytes.Count());
        ASSERT_TRUE(list.tables[n].read(reader));
    }
    for (unsigned n = 0; n < list.count; ++n) list.tables[n].commit();
}

class UiIconCapture : public UiCaptureFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UiCaptureFixture::SetUp());
        std::string error;
        for (const PackFlatArtDesc& art : ICON_CAPTURE_ART)
            ASSERT_TRUE(PackWriteFlatArt(m_archive.Archive(), art, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(IconCaptureLoadSkills(true));
        ASSERT_EQ(ConstSkillGetData(ICON_CAPTURE_ELITE)->flags & SKILLFLAG_ELITE, (uint32_t)SKILLFLAG_ELITE);
        UiIconInit();
        m_list = UiIconCreateImage(9, UI_ICON_IMAGE_OPAQUE);
    }
    void TearDown() override {
        if (m_list) HandleClose(m_list);
        UiIconShutdown();
        IconCaptureLoadSkills(false);
        UiCaptureFixture::TearDown();
    }
    // Composes skill with flags (or, with a file name, that file) into the next slot and shows it in a 56 x 56
    // image control; its centre.
    MathVec2 Slot(unsigned skill, uint32_t flags, const wchar* fileName = nullptr) {
        const unsigned index = m_next++;
        if (fileName)
            UiIconSetFileImage(m_list, index, fileName);
        else
            UiIconSetSkillImage(m_list, index, skill, flags);
        const uint32_t frame = FrameCreate(0, 0, 0, CtlImageListProc, 0, nullptr);
        CtlImageListSetImage(frame, m_list, (int32_t)index);
        const MathVec2 at = {20.0f + 64 * index, 200};
        FrameSetRect(frame, at, {UI_ICON_SIDE, UI_ICON_SIDE});
        return {at.x + UI_ICON_SIDE / 2, at.y + UI_ICON_SIDE / 2};
    }
    // A picture once every texture has loaded and every queued change ran.
    GlPicture Settled() {
        GlPicture picture;
        for (unsigned i = 0; i < 8; ++i) {
            m_tick.Advance(16);
            picture = Draw();
        }
        return picture;
    }
    static uint32_t At(const GlPicture& picture, const MathVec2& point) {
        MathVec2 root;
        FrameGetRootSize(&root);
        const float scale = (float)picture.width / root.x;
        const int x = (int)(point.x * scale), y = (int)picture.height - 1 - (int)(point.y * scale);
        const uint8_t* got = picture.At((unsigned)x, (unsigned)y);
        return 0xFF000000u | (uint32_t)got[0] << 16 | (uint32_t)got[1] << 8 | got[2];
    }
    static int Spread(uint32_t argb) {
        const int r = argb >> 16 & 0xFF, g = argb >> 8 & 0xFF, b = argb & 0xFF;
        return std::max({r, g, b}) - std::min({r, g, b});
    }

    HFrameImageList m_list = nullptr;
    unsigned m_next = 0;
};

} // namespace

TEST_F(UiIconCapture, SlotsShowTheFrameAndMarksTheirSkillAndFlagsAsk) {
    struct Case {
        const char* name;
        unsigned skill;
        uint32_t flags;
        unsigned overlay; // the overlay that shows on top
    };
    const Case cases[] = {
        {"empty slot", 0, 0, 1},
        {"plain skill", ICON_CAPTURE_PLAIN, 0, 0},
        {"elite skill", ICON_CAPTURE_ELITE, 0, 2},
        {"locked plain", ICON_CAPTURE_PLAIN, UI_ICON_SKILL_LOCKED, 0},
        {"locked elite: the skill is ignored", ICON_CAPTURE_ELITE, UI_ICON_SKILL_LOCKED, 0},
        {"mark 4", ICON_CAPTURE_PLAIN, UI_ICON_SKILL_MARK_4, 4},
        {"marks 3 and 4: 3 goes last", ICON_CAPTURE_PLAIN, UI_ICON_SKILL_MARK_3 | UI_ICON_SKILL_MARK_4, 3},
        {"a skill row without an icon file: an empty slot", ICON_CAPTURE_NO_ICON, 0, 1},
    };
    ASSERT_EQ(UiGetSkillIconFile(ICON_CAPTURE_NO_ICON, 0), 0u);
    std::vector<MathVec2> centres;
    for (const Case& c : cases) centres.push_back(Slot(c.skill, c.flags));
    // The locked slots loaded no skill icon: only the two unlocked skills are cached.
    EXPECT_EQ(UiIconGetCache(UI_ICON_CACHE_SKILLS).Count(), 2u);
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(ICON_CAPTURE_FILE, path);
    const MathVec2 file = Slot(0, 0, path);
    const GlPicture picture = Settled();
    EXPECT_FALSE(picture.SavePng("UiIconCapture").empty());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        UiCaptureExpectPixel(picture, centres[i], PackFlatArtColor(ICON_CAPTURE_OVERLAYS, cases[i].overlay),
                             ICON_CAPTURE_TOLERANCE, ICON_CAPTURE_OVERLAYS, cases[i].overlay);
    }
    // A file's icon under the skill frame.
    UiCaptureExpectPixel(picture, file, PackFlatArtColor(ICON_CAPTURE_OVERLAYS, 0), ICON_CAPTURE_TOLERANCE,
                         ICON_CAPTURE_OVERLAYS, 0);
}

TEST_F(UiIconCapture, TheGreyFlagDesaturatesTheOverlaysToo) {
    const MathVec2 coloured = Slot(ICON_CAPTURE_ELITE, 0);
    const MathVec2 grey = Slot(ICON_CAPTURE_ELITE, UI_ICON_SKILL_GREY);
    const MathVec2 greyEmpty = Slot(0, UI_ICON_SKILL_GREY);
    const GlPicture picture = Settled();
    const uint32_t elite = PackFlatArtColor(ICON_CAPTURE_OVERLAYS, 2);
    const uint32_t empty = PackFlatArtColor(ICON_CAPTURE_OVERLAYS, 1);
    ASSERT_GT(Spread(elite), 40) << std::hex << elite; // the art's colour is far from grey
    ASSERT_GT(Spread(empty), 40) << std::hex << empty;
    UiCaptureExpectPixel(picture, coloured, elite, ICON_CAPTURE_TOLERANCE, ICON_CAPTURE_OVERLAYS, 2);
    // The mark on top of the grey slots keeps a quarter of its saturation at most.
    for (const auto& [point, art] : {std::pair{grey, elite}, std::pair{greyEmpty, empty}}) {
        const uint32_t got = At(picture, point);
        EXPECT_LE(Spread(got), Spread(art) / 3 + ICON_CAPTURE_TOLERANCE) << std::hex << got << " from " << art;
    }
}
