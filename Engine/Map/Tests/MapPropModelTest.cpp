// MapPropModelTest.cpp: what props ask of their models: animation once per map update however often they are
// drawn, the diagnostic views the vis mode cycles through, texture callbacks and colour adjustments on the
// model's blit texture, the nearest cube map and the scene surface in their blit slots.
#include "Engine/Map/MapPropLocal.h"

#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/GrTextureLocal.h"
#include "Engine/Model/Tests/MdlModelFixture.h"
#include "Engine/Services/PostProc/PostProcFrame.h"

#include <gtest/gtest.h>

#include <vector>

// The post-processing surfaces (PostProcTargets.h), declared here: that header's format constant clashes with
// the image library's, which the model fixture brings in.
unsigned PostProcTargetsInit(HGrDevice device, uint32_t request);
HGrTexture PostProcGetRenderTarget(unsigned slot);
void PostProcTargetsRelease();

namespace {

const MathRect RECT = {-6144, -6144, 6144, 6144};

// A texture of one colour in ARGB 8888.
HGrTexture ArgbTexture(uint32_t width, uint32_t height, uint32_t argb, uint32_t flags) {
    std::vector<uint32_t> texels(width * height, argb);
    const GrImageDims dims = {width, height};
    return GrTextureCreate(texels.data(), GR_FORMAT_ARGB8888, &dims, 1, flags);
}

struct CallbackCall {
    void* texture; // the texture object: the handle is closed after the call
    uint32_t key;
    unsigned secondSlot;
};
std::vector<CallbackCall> s_calls;

void RecordCallback(HGrTexture texture, uint32_t key, unsigned secondSlot) {
    s_calls.push_back({HandleGetObject(texture, GR_TEXTURE_HANDLE_KEY), key, secondSlot});
}

HGrTexture s_cubeMap = nullptr;
MathVec3 s_cubeMapAt = {};

HGrTexture CubeMapSource(const MathVec3& position) {
    s_cubeMapAt = position;
    return HandleCast<HGrTexture>(HandleDuplicate(s_cubeMap));
}

class MapPropModelTest : public MdlModelFixture {
protected:
    void SetUp() override {
        MdlModelFixture::SetUp();
        WriteStream(FILE_ID, MDL_STREAM_EXPANDED, MdlWriteFile(MdlFixtureModel()));
        m_props = PrCreate(RECT);
        s_calls.clear();
    }
    void TearDown() override {
        PrDestroy(m_props);
        PrSetCubeMapSource(nullptr);
        PostProcTargetsRelease();
        MdlModelFixture::TearDown();
    }
    IProps::Prop* Add(float x, float y, uint8_t flags = 0) {
        const PropRecord record = {0, {x, y, 0}, {0, 0, -1}, {0, 1, 0}, 1, 0, flags, 0};
        return PropsAdd(m_props, record, IdPath(FILE_ID).c_str());
    }
    // Every partition cell visible; the eye in the middle of the map.
    void View() {
        static uint32_t words[2][100];
        for (uint32_t& word : words[0]) word = 0xFFFFFFFF;
        for (uint32_t& word : words[1]) word = 0xFFFFFFFF;
        const uint32_t* const maps[2] = {words[0], words[1]};
        PrUpdateView(m_props, {0, 0, -100}, {0, 100, -100}, 30000, maps);
    }
    void Draw(unsigned pass, float seconds, uint32_t counter) {
        TArray<HGrModel> drawn;
        PrRender(m_props, pass, seconds, counter, &drawn, nullptr);
    }
    static const MdlInstance* InstanceOf(const IProps::Prop* prop) { return Instance(prop->model); }

    static constexpr uint32_t FILE_ID = 0x610;
    Props* m_props = nullptr;
};

} // namespace

TEST_F(MapPropModelTest, DrawingTwiceInOneUpdateAnimatesOnce) {
    IProps::Prop* prop = Add(100, 100);
    View();
    Draw(0, 0.25f, 1);
    ASSERT_TRUE(prop->model);
    const int32_t first = InstanceOf(prop)->m_seqSlot.time;
    Draw(1, 0.25f, 1); // the reflection of the same update
    Draw(0, 0.25f, 1); // a second draw of the same update
    EXPECT_EQ(InstanceOf(prop)->m_seqSlot.time, first);
    Draw(1, 0.25f, 2); // the next update, reflection first
    const int32_t second = InstanceOf(prop)->m_seqSlot.time;
    EXPECT_NE(second, first);
    Draw(0, 0.25f, 2);
    EXPECT_EQ(InstanceOf(prop)->m_seqSlot.time, second);
}

TEST_F(MapPropModelTest, VisModesCycleTheModelsDiagnosticViews) {
    // Modes 0 to 6 after the start at 6: the effect-model kind each prop gets, and mode 5's flat colours.
    IProps::Prop* plain = Add(0, 0);
    IProps::Prop* noFootprint = Add(100, 0, PROP_FLAG_NO_FOOTPRINT);
    IProps::Prop* seeThrough = Add(200, 0, PROP_FLAG_SEE_THROUGH);
    View();
    Draw(0, 0, 1);
    ASSERT_TRUE(plain->model && noFootprint->model && seeThrough->model);
    IProps::Prop* unseen = Add(300, 0); // not drawn yet: no model to change
    EXPECT_EQ(m_props->visMode, PR_VIS_MODE_NONE);
    EXPECT_EQ(InstanceOf(plain)->m_effectModelKind, 0u);
    const struct {
        unsigned mode;
        uint32_t plain, noFootprint, seeThrough;
        unsigned debugMode;
    } steps[] = {
        {0, 2, 0, 2, 0},    {1, 1, 1, 0, 0}, {2, 3, 0, 0, 0}, {3, 9, 9, 9, 0},
        {4, 10, 10, 10, 0}, {5, 0, 0, 0, 2}, {6, 0, 0, 0, 0}, {0, 2, 0, 2, 0},
    };
    for (const auto& step : steps) {
        PrCycleVisMode(m_props);
        EXPECT_EQ(m_props->visMode, step.mode);
        EXPECT_EQ(InstanceOf(plain)->m_effectModelKind, step.plain) << step.mode;
        EXPECT_EQ(InstanceOf(noFootprint)->m_effectModelKind, step.noFootprint) << step.mode;
        EXPECT_EQ(InstanceOf(seeThrough)->m_effectModelKind, step.seeThrough) << step.mode;
        EXPECT_EQ(InstanceOf(plain)->m_debugMode, step.debugMode) << step.mode;
    }
    // A model made while a mode is on shows it at once.
    ASSERT_FALSE(unseen->model);
    PrCycleVisMode(m_props); // 1
    View();
    Draw(0, 0, 2);
    ASSERT_TRUE(unseen->model);
    EXPECT_EQ(InstanceOf(unseen)->m_effectModelKind, 1u);
}

TEST_F(MapPropModelTest, CallbacksAndColourAdjustmentsWorkOnTheBlitTexture) {
    IProps::Prop* second = Add(0, 0);
    IProps::Prop* first = Add(100, 0);
    IProps::Prop* bare = Add(200, 0);
    View();
    Draw(0, 0, 1);
    HGrTexture textures[2] = {ArgbTexture(4, 4, 0xFF808080, GR_TEXTURE_ENABLE_MODIFICATION),
                              ArgbTexture(4, 4, 0xFF808080, GR_TEXTURE_ENABLE_MODIFICATION)};
    ModelSetBlitTexture(second->model, 2, textures[0]);
    ModelSetBlitTexture(first->model, 1, textures[1]);

    // The callback gets the texture of slot 2 when there is one, else that of slot 1; a model without either
    // is skipped. Setting it again with the same key reuses the entry.
    for (const IProps::Prop* prop : {second, first, bare})
        PrSetTextureCallback(m_props, prop->index, 7, RecordCallback);
    ASSERT_EQ(s_calls.size(), 2u);
    EXPECT_EQ(s_calls[0].texture, HandleGetObject(textures[0], GR_TEXTURE_HANDLE_KEY));
    EXPECT_EQ(s_calls[0].secondSlot, 1u);
    EXPECT_EQ(s_calls[1].secondSlot, 0u);
    for (const CallbackCall& call : s_calls) EXPECT_EQ(call.key, 7u);
    EXPECT_EQ(m_props->callbacks.Count(), 2u);
    EXPECT_EQ(second->callbackIndex, first->callbackIndex);

    // A callback comes before the colour (a new colour runs the callback again); once the callback is
    // cleared (key 0) the colour is applied.
    const float darker[5] = {0.25f, 1, 0, 1, 1};
    s_calls.clear();
    PrSetColorAdjust(m_props, first->index, darker);
    EXPECT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(GrNullTextureTexel(textures[1], 0, 0), 0xFF808080u);
    s_calls.clear();
    PrSetTextureCallback(m_props, first->index, 0, nullptr);
    EXPECT_TRUE(s_calls.empty());
    const uint32_t adjusted = GrNullTextureTexel(textures[1], 0, 0);
    EXPECT_NE(adjusted, 0xFF808080u);
    // The same values again: the same entry, nothing applied twice.
    PrSetColorAdjust(m_props, first->index, darker);
    EXPECT_EQ(GrNullTextureTexel(textures[1], 0, 0), adjusted);
    EXPECT_EQ(m_props->colors.Count(), 2u);

    // A prop whose model is made later gets its colour with the model.
    IProps::Prop* late = Add(300, 0);
    PrSetColorAdjust(m_props, late->index, darker);
    EXPECT_EQ(late->colorIndex, first->colorIndex);
    for (HGrTexture texture : textures) HandleClose(texture);
}

TEST_F(MapPropModelTest, CubeMapsAndTheSceneSurfaceFillTheirSlots) {
    s_cubeMap = ArgbTexture(4, 4, 0xFF0000FF, 0);
    PrSetCubeMapSource(CubeMapSource);
    IProps::Prop* cubed = Add(100, 200, PROP_FLAG_CUBE_MAP);
    IProps::Prop* post = Add(200, 0, PROP_FLAG_POST_SURFACE);
    IProps::Prop* plain = Add(300, 0);
    GrDeviceSetMode(m_device, GR_MODE_FULLSCREEN);
    GrDeviceSetMetric(m_device, GR_MODE_FULLSCREEN, 10, 64);
    GrDeviceSetMetric(m_device, GR_MODE_FULLSCREEN, 11, 32);
    ASSERT_EQ(PostProcTargetsInit(m_device, 1u << POST_SURFACE_SCENE), 1u);
    const HGrTexture scene = PostProcGetRenderTarget(POST_SURFACE_SCENE);
    ASSERT_TRUE(scene);
    View();
    Draw(0, 0, 1);
    auto object = [](HGrTexture texture) {
        return texture ? HandleGetObject(texture, GR_TEXTURE_HANDLE_KEY) : nullptr;
    };
    auto slot = [&](const IProps::Prop* prop, unsigned index) {
        return object(InstanceOf(prop)->m_blitTexs[index]);
    };
    EXPECT_EQ(slot(cubed, 4), object(s_cubeMap));
    EXPECT_EQ(s_cubeMapAt.x, 100.0f);
    EXPECT_EQ(s_cubeMapAt.y, 200.0f);
    EXPECT_EQ(slot(post, 5), object(scene));
    EXPECT_EQ(slot(plain, 4), nullptr);
    EXPECT_EQ(slot(plain, 5), nullptr);

    // The surfaces go: the props' models follow at the next draw.
    PostProcTargetsRelease();
    Draw(0, 0, 2);
    EXPECT_EQ(slot(post, 5), nullptr);
    EXPECT_EQ(slot(cubed, 4), object(s_cubeMap));
    HandleClose(s_cubeMap);
    s_cubeMap = nullptr;
}
