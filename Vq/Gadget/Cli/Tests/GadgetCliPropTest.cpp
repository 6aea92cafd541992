// GadgetCliPropTest.cpp: the server's operations on the props of the loaded map (messages 270 to 273): the
// animation table and its flags, colours and their reset, the team texture's procedure and the openings of
// path blocks with their sight state, both as the calls the module makes and as what reaches a keyed prop
// of the map; and the team texture the map asks the module for.
#include "Vq/Gadget/Cli/Tests/GadgetCliTestContext.h"

#include "Engine/Gr/GrNull.h"
#include "Engine/Map/MapPropLocal.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Map/Tests/MapFakeLayers.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Mission/Cli/MissionCliLocal.h"

#include <string>
#include <vector>

namespace {

// The colour tints with a brightness of its own for each colour, for the test's life; the placeholder rows
// (no change) again at the end.
class GadgetTestTints {
public:
    GadgetTestTints() { Load(true); }
    ~GadgetTestTints() { Load(false); }

private:
    static void Load(bool distinct) {
        const ConstTableList list = ConstCharTables();
        for (unsigned i = 0; i < list.count; ++i) {
            const ConstTable& table = list.tables[i];
            if (table.chunkId != CONST_CHUNK_CHAR + 16) continue; // 7 x {5 floats}
            TArray<uint8_t> bytes;
            ConstWriter writer(&bytes);
            if (distinct) {
                for (unsigned color = 1; color <= COLOR_ID_LAST; ++color)
                    for (float value : {0.1f * (float)color, 1.0f, 0.0f, 1.0f, 1.0f}) writer.F32(value);
            } else {
                table.writePlaceholder(writer);
            }
            ConstReader reader(bytes.Ptr(), bytes.Count());
            ASSERT_TRUE(table.read(reader));
            table.commit();
            return;
        }
        FAIL() << "no colour tint table";
    }
};

class GadgetCliPropTest : public GadgetCliTestContext {
protected:
    static std::string Animate(uint32_t prop, uint32_t index, uint32_t flags) {
        return MsgTestWire(GADGET_SRV_PROP_ANIMATE).U16(prop).U8(index).U32(flags);
    }
    static std::string Color(uint32_t prop, uint32_t color) {
        return MsgTestWire(GADGET_SRV_PROP_COLOR).U16(prop).U8(color);
    }
    static std::string Team(uint32_t prop, uint32_t token) {
        return MsgTestWire(GADGET_SRV_PROP_TEAM).U16(prop).U32(token);
    }
    static std::string Open(uint32_t prop, uint32_t value, uint32_t mask) {
        return MsgTestWire(GADGET_SRV_PROP_OPEN).U16(prop).U32(value).U32(mask);
    }
    // The call the recorder writes for a tint of colour.
    static std::string SetColorCall(uint32_t prop, unsigned color) {
        const ConstColorTint t = ConstColorGetTint(color);
        std::string call = "propSetColor " + std::to_string(prop);
        for (float v : {t.brightness, t.contrast, t.hue, t.saturation, t.lightness})
            call += " " + std::to_string(v);
        return call;
    }
    // A grey texture (4 x 4, the least a texture may be) that colour adjustments may change.
    static HGrTexture Grey() {
        const std::vector<uint32_t> texels(16, 0xFF808080);
        const GrImageDims dims = {4, 4};
        return GrTextureCreate(texels.data(), GR_FORMAT_ARGB8888, &dims, 1, GR_TEXTURE_ENABLE_MODIFICATION);
    }
    // The grey texel adjusted with colour's tint.
    static uint32_t GreyTinted(unsigned color) {
        const HGrTexture texture = Grey();
        const ConstColorTint t = ConstColorGetTint(color);
        GrTextureAdjustColor(texture, t.brightness, t.contrast, t.hue, t.saturation, t.lightness);
        const uint32_t texel = GrNullTextureTexel(texture, 0, 0);
        HandleClose(texture);
        return texel;
    }
};

TEST_F(GadgetCliPropTest, AnimationsComeFromTheTableWithTheirFlags) {
    const struct {
        uint32_t index, flags, key, sequenceFlags;
    } cases[] = {
        {0, 0, 0, 0},                                            // index 0: none
        {1, 1, 0x35E6AE29, 3},                                   // bit 0: 3
        {13, 2, 0x6EBF21C4, 4},                                  // the launch; bit 1: 4
        {14, 0, 0x3036B0EC, 0},                                  // 14 and 15 name one sequence
        {15, 0, 0x3036B0EC, 0}, {25, 0xFFFFFFFF, 0x4312F307, 7}, // bits 0 and 1 only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        Send(Animate(300, c.index, c.flags));
        EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"propPlaySequence 300 " + std::to_string(c.key) +
                                                         " " + std::to_string(c.sequenceFlags)}));
    }
    for (uint32_t index : {26u, 255u}) {
        SCOPED_TRACE(index);
        Send(Animate(300, index, 1));
        EXPECT_TRUE(TakeCalls().empty());
        EXPECT_EQ(TakeErrors("animation"), 1u);
    }
}

TEST_F(GadgetCliPropTest, ColoursTintAndColourZeroResetsBothChannels) {
    GadgetTestTints tints;
    Send(Color(300, 0));
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"propResetColor 300 1", "propResetColor 300 2"}));
    for (uint32_t color : {1u, 3u, 7u}) {
        Send(Color(65535, color));
        EXPECT_EQ(TakeCalls(), (std::vector<std::string>{SetColorCall(65535, color)}));
    }
}

TEST_F(GadgetCliPropTest, TeamTokensInstallAndRemoveTheTextureProcedure) {
    Send(Team(300, 0x77));
    Send(Team(300, 0));
    EXPECT_EQ(TakeCalls(),
              (std::vector<std::string>{"propSetTextureProc 300 119 1", "propSetTextureProc 300 0 0"}));
}

TEST_F(GadgetCliPropTest, OpeningsFollowTheMaskLowestBitFirst) {
    const struct {
        uint32_t value, mask;
        std::vector<std::string> calls;
    } cases[] = {
        {0b001,
         0b101,
         {"propSetPathBlock 300 0 1", "propSetSightState 300 2", "propSetPathBlock 300 2 0",
          "propSetSightState 300 1"}},
        {0xFFFFFFFF, 0, {}},
        {0x80000000, 0x80000000, {"propSetPathBlock 300 31 1", "propSetSightState 300 2"}},
        {0b10,
         0b110,
         {"propSetPathBlock 300 1 1", "propSetSightState 300 2", "propSetPathBlock 300 2 0",
          "propSetSightState 300 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        Send(Open(300, c.value, c.mask));
        EXPECT_EQ(TakeCalls(), c.calls);
    }
}

// The messages reach the prop with the key on the loaded map and its path planes; a key without a prop
// changes nothing.
TEST_F(GadgetCliPropTest, MessagesReachTheKeyedPropOfTheLoadedMap) {
    Props* props = MapGetContext()->props;
    ASSERT_NE(props, nullptr);
    const PropRecord record = {0, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}, 1, 0, 0, 0};
    IProps::Prop* other = PropsAdd(props, record, u"a.mdl");
    IProps::Prop* keyed = PropsAdd(props, record, u"b.mdl");
    props->keys.emplace(300, keyed->index);
    keyed->hasKey = true;
    keyed->key = 300;
    for (uint32_t prop : {301u, 300u}) {
        Send(Animate(prop, 9, 1));
        Send(Color(prop, 2));
        Send(Team(prop, 0x77));
    }
    EXPECT_EQ(keyed->animId, 0x36F05E31u);
    EXPECT_EQ(keyed->animFlags, 3u);
    EXPECT_NE(keyed->colorIndex, 0u);
    EXPECT_NE(keyed->callbackIndex, 0u);
    EXPECT_EQ(props->callbacks[keyed->callbackIndex].key, 0x77u);
    EXPECT_EQ(props->callbacks[keyed->callbackIndex].callback, GadgetCliTeamTextureProc);
    EXPECT_EQ(other->animId, 0u);
    EXPECT_EQ(other->colorIndex, 0u);
    EXPECT_EQ(other->callbackIndex, 0u);
    Send(Color(300, 0));
    Send(Team(300, 0));
    EXPECT_EQ(keyed->colorIndex, 0u);
    EXPECT_EQ(keyed->callbackIndex, 0u);

    MapFakeGetCalls().clear();
    Send(Open(301, 1, 1));
    EXPECT_TRUE(MapFakeGetCalls().empty());
    Send(Open(300, 0b001, 0b101));
    EXPECT_EQ(MapFakeGetCalls(), (std::vector<std::string>{"PathGetMapIndex 1 0", "PathUnblockMap 3",
                                                           "PathGetMapIndex 1 2", "PathBlockMap 3"}));
    EXPECT_EQ(TakeErrors(""), 0u);
}

TEST_F(GadgetCliPropTest, TeamTextureTakesTheMatchTeamsColour) {
    GadgetTestTints tints;
    ASSERT_NO_FATAL_FAILURE(AddTeam(0x77, 1, 2));
    ASSERT_NO_FATAL_FAILURE(AddTeam(0x88, 2, 5));
    ASSERT_NO_FATAL_FAILURE(AddTeam(0x99, 3, 0)); // a party without a colour
    const uint32_t grey = 0xFF808080;
    ASSERT_NE(GreyTinted(2), grey) << "the tint must show";
    ASSERT_NE(GreyTinted(2), GreyTinted(5)) << "the colours must tell the teams apart";
    const struct {
        uint32_t token;
        bool gameMap;
        uint32_t texel;
        const char* error;
    } cases[] = {
        {0x77, true, GreyTinted(2), nullptr},
        {0x88, true, GreyTinted(5), nullptr},
        {0x99, true, grey, nullptr},
        {0x66, true, grey, "team 102 is not in the match"},
        {0x77, false, grey, "outside a game map"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        MissionCliGetContext()->map = c.gameMap ? MISSION_MAP_GAME : MISSION_MAP_OUTPOST;
        for (unsigned useEmblem : {0u, 1u}) {
            const HGrTexture texture = Grey();
            GadgetCliTeamTextureProc(texture, c.token, useEmblem);
            EXPECT_EQ(GrNullTextureTexel(texture, 0, 0), c.texel);
            HandleClose(texture);
            EXPECT_EQ(TakeErrors(c.error ? c.error : ""), c.error ? 1u : 0u);
        }
    }
}

} // namespace
