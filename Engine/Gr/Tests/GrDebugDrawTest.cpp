// GrDebugDrawTest.cpp: the debug draw modes: the overlay switch every mode change sends, the debug object
// each mode builds, the clears it changes and the replacement draw state it answers.
#include "Engine/Gr/Tests/GrTestSupport.h"

#include "Engine/Gr/DdiServiceLocal.h"
#include "Engine/Gr/GrDebugDraw.h"
#include "Engine/Gr/GrDeviceLocal.h"

using GrDebugDraw = GrDeviceFixture;

namespace {

// Switches the fixture's device between debug modes and checks both what reaches the driver and
// what the debug object holds. Device calls are queued, so the tests flush before reading the
// recorded text, and clear the recording first where only the next call's output matters. DebugOf
// resolves the handle to the device's current debug object, which is null in modes that need none.
// A mode change can replace that object, so the tests fetch it again after each one.
GrDebug* DebugOf(HGrDevice device) {
    return GrDeviceResolve(device)->m_debug;
}

} // namespace

TEST_F(GrDebugDraw, EveryModeChangeSwitchesTheOverlayAndOnlyModesTwoToFiveMakeAnObject) {
    const unsigned before = IGrMaterialLiveCount();
    const struct {
        // The rows run in order on one device, so each starts from the mode before it. Going from
        // 2 to 5 replaces one object with another, and going from 5 to 1 drops it.
        unsigned mode;
        const char* overlay;
        unsigned entries; // 0: no object
    } cases[] = {
        {1, "SHOW_PERF_HUD 0x00000001\n", 0}, {0, "SHOW_PERF_HUD 0x00000000\n", 0},
        {2, "SHOW_PERF_HUD 0x00000000\n", 2}, {5, "SHOW_PERF_HUD 0x00000000\n", 6},
        {1, "SHOW_PERF_HUD 0x00000001\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        DdiRecordClearCalls();
        GrDeviceSetDebugMode(m_device, c.mode);
        GrDeviceFlush(m_device);
        const std::string text = RecordedText();
        EXPECT_NE(text.find(c.overlay), std::string::npos) << text;
        // The first and last match being the same shows that the switch was sent exactly once for
        // this change.
        EXPECT_EQ(text.find("SHOW_PERF_HUD"), text.rfind("SHOW_PERF_HUD")) << text;
        EXPECT_EQ(GrDeviceGetDebugMode(m_device), c.mode);
        GrDebug* debug = DebugOf(m_device);
        ASSERT_EQ(debug != nullptr, c.entries != 0);
        if (debug) {
            EXPECT_EQ(debug->m_entries.Count(), c.entries);
        }
    }
    // The last change dropped the object and its materials.
    EXPECT_EQ(IGrMaterialLiveCount(), before);
}

TEST_F(GrDebugDraw, ModesTwoAndThreePaintClearsDarkBlue) {
    const struct {
        // In modes 2 and 3 bit 0 is added to the caller's flags and the colour is replaced: 2
        // becomes 3, while 5 already has the bit and stays 5. The other modes tested pass flags
        // and white through unchanged.
        unsigned mode;
        uint32_t flags;
        const char* cleared;
    } cases[] = {
        {0, 2, "CLEAR 0x00000002 0xffffffff\n"}, {2, 2, "CLEAR 0x00000003 0x00000080\n"},
        {3, 2, "CLEAR 0x00000003 0x00000080\n"}, {3, 5, "CLEAR 0x00000005 0x00000080\n"},
        {4, 2, "CLEAR 0x00000002 0xffffffff\n"}, {5, 6, "CLEAR 0x00000006 0xffffffff\n"},
    };
    const uint32_t white = 0xFFFFFFFF;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        GrDeviceSetDebugMode(m_device, c.mode);
        // The mode change has its own driver calls, so it is flushed before the recording is
        // emptied, leaving just the clear to search.
        GrDeviceFlush(m_device);
        DdiRecordClearCalls();
        GrDeviceClear(m_device, c.flags, &white);
        GrDeviceFlush(m_device);
        EXPECT_NE(RecordedText().find(c.cleared), std::string::npos) << RecordedText();
    }
}

TEST_F(GrDebugDraw, ModeFiveAnswersByMaterialFlagsAndTranslucency) {
    GrDeviceSetDebugMode(m_device, 5);
    GrDebug* debug = DebugOf(m_device);
    ASSERT_TRUE(debug);
    const struct {
        // Flag 0x80 picks the odd entry of a pair. Translucency picks the pair 2 and 3, and the
        // rows with 0x40000 or 0x20000 use 4 and 5, even when translucent: 0x20080 gives 4 + 1 =
        // 5.
        uint32_t materialFlags, shaderValue;
        unsigned entry;
    } cases[] = {
        {0, 0, 0},
        {0x80, 0, 1},
        {0, GR_SHADER_TRANSLUCENT, 2},
        {0x80, GR_SHADER_TRANSLUCENT, 3},
        {0x40000, 0, 4},
        {0x20080, GR_SHADER_TRANSLUCENT, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // The values are passed by pointer and overwritten. 77 and 78 are markers, so an id left
        // untouched would show up in the comparison.
        uint32_t shaderId = 77, shaderValue = c.shaderValue, dataId = 78, flags = c.materialFlags;
        debug->GetDrawState(&shaderId, &shaderValue, &dataId, &flags);
        const GrDebug::Entry& e = debug->m_entries[c.entry];
        EXPECT_EQ(shaderId, e.shaderId);
        EXPECT_EQ(shaderValue, e.shaderValue);
        EXPECT_EQ(dataId, e.materialDataId);
        // The material's own flags don't survive: 0x20080 comes back as 0x180, which is 0x100 with
        // 0x80 kept for the odd entry.
        EXPECT_EQ(flags, c.entry & 1 ? 0x180u : 0x100u);
    }
    // Each entry is a material of its own colour; entries 2 and 3 (red) and 4 and 5 (magenta) share theirs.
    const auto texel = [&](unsigned entry) {
        const CIGrTexture* texture = debug->m_entries[entry].material->m_textures->m_texture[0];
        // Room for the 4 by 4 texels of one DXT1 block; the first stands for the whole entry.
        uint32_t argb[16] = {};
        DdiTextureBlt(texture->m_data->m_id, argb, GR_FORMAT_ARGB8888, 16, 0);
        return argb[0];
    };
    // Within the 565 quantisation of a DXT1 block.
    const uint32_t expected[6] = {0xFFE0E0E0, 0xFF00A0FF, 0xFFFF0000, 0xFFFF0000, 0xFFE000E0, 0xFFE000E0};
    for (unsigned i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const uint32_t got = texel(i);
        // Channels are compared one by one, because 565 storage shifts each by its own amount. A
        // red of 0xE0 (224) is stored as 27 of 31 and reads back as 222, within the allowed 8.
        for (unsigned shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR((double)(got >> shift & 0xFF), (double)(expected[i] >> shift & 0xFF), 8) << shift;
    }
}

TEST_F(GrDebugDraw, TwoEntryModesAlwaysUseTheirOnePair) {
    for (unsigned mode = 2; mode <= 4; ++mode) {
        SCOPED_TRACE(mode);
        GrDeviceSetDebugMode(m_device, mode);
        GrDebug* debug = DebugOf(m_device);
        ASSERT_TRUE(debug);
        // In mode 5 these inputs would pick entry 5. An object with two entries has to ignore
        // translucency and 0x20000 and go by 0x80 alone, giving entry 1.
        uint32_t shaderId = 0, shaderValue = GR_SHADER_TRANSLUCENT, dataId = 0, flags = 0x20080;
        debug->GetDrawState(&shaderId, &shaderValue, &dataId, &flags);
        EXPECT_EQ(shaderId, debug->m_entries[1].shaderId);
        EXPECT_EQ(flags, 0x180u);
    }
    // Mode 3's two layers are two passes; mode 4's loading second layer hides the first.
    GrDeviceSetDebugMode(m_device, 3);
    EXPECT_EQ(DebugOf(m_device)->m_entries[0].material->m_textures->m_texture.Count(), 2u);
    EXPECT_NE(DebugOf(m_device)->m_entries[0].shaderValue & 0x40000000, 0u);
    GrDeviceSetDebugMode(m_device, 4);
    EXPECT_EQ(DebugOf(m_device)->m_entries[0].material->m_textures->m_texture.Count(), 1u);
    // Mode 0 has no debug object, so this drops the one built for mode 4 before the fixture is
    // torn down.
    GrDeviceSetDebugMode(m_device, 0);
}
