// DdiDrawConstTest.cpp: the constants of a draw item: key flags, lights stored from SET_LIGHT records,
// colour, time, the transforms checked by transforming points, material constant lookup and the shadow
// filter.
#include "Engine/Gr/DdiDrawConst.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Goes through DdiLightStore instead of filling a DdiLight by hand, so the tests see the stored
// component order. The record is zeroed first, which puts the light in slot 0. The vector is a
// position for type 1 and a direction for type 0.
DdiLight Light(uint32_t type, float r, float g, float b, float x, float y, float z, float far) {
    DdiCmdSetLight cmd = {};
    cmd.bytes = sizeof(cmd);
    cmd.type = DDI_CMD_SET_LIGHT;
    cmd.lightType = type;
    cmd.diffuse[0] = r;
    cmd.diffuse[1] = g;
    cmd.diffuse[2] = b;
    cmd.vector[0] = x;
    cmd.vector[1] = y;
    cmd.vector[2] = z;
    cmd.farDist = far;
    DdiLight lights[DDI_LIGHT_SLOTS] = {};
    DdiLightStore(lights, cmd);
    return lights[0];
}

// Lets EXPECT_EQ compare four floats exactly and print them on failure. v must have at least four
// elements.
std::vector<float> AsVector(const float* v) {
    return {v[0], v[1], v[2], v[3]};
}

// v x M for a row vector.
void Transform(const float v[4], const float m[16], float out[4]) {
    // out must not be the same array as v, because v is still read after out[0] is written. The
    // translation sits in m[12] to m[14].
    for (int c = 0; c < 4; ++c) out[c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c] + v[3] * m[12 + c];
}

// The key packs the directional count in bits 0 to 2, the point count in bits 3 to 5 and the haze
// mode from bit 6. Mode 0 is plain haze, 1 height haze and 2 none.
TEST(DrawConstFlags, HazeModeAndLightCounts) {
    struct Case {
        bool hazeOn, heightOn;
        uint32_t itemFlags, keyInfo, dir, point;
        uint32_t flags;
    };
    const Case cases[] = {
        {true, false, 0, 0, 0, 3, 3 << 3},                   // three point lights, no directional
        {true, true, 0, 0x1, 2, 0, 0x100 | 1 << 6 | 2},      // height haze
        {false, true, 0, 0, 1, 1, 2 << 6 | 1 << 3 | 1},      // haze off
        {true, false, 0x100, 0, 0, 0, 2 << 6},               // the item asks for no haze
        {true, false, 0x800, 0x2, 7, 7, 0xA00 | 7 << 3 | 7}, // wrap bit; seven of each fill the fields
    };
    for (const Case& c : cases) {
        DrawLightList lights = {};
        lights.dirCount = c.dir;
        lights.pointCount = c.point;
        // DrawHazeMode checks the haze switch first: with haze off, height haze alone still gives
        // mode 2.
        EXPECT_EQ(
            DrawShaderFlags(c.keyInfo, c.itemFlags, DrawHazeMode(c.hazeOn, c.heightOn, c.itemFlags), lights),
            c.flags);
    }
}

TEST(DrawConstLights, ConstantsFromStoredLights) {
    // p1's far distance of 1e30 is there to reach the upper limit checked below.
    const DdiLight p0 = Light(1, 0.1f, 0.2f, 0.3f, 1, 2, 3, 64), p1 = Light(1, 1, 0, 0, 4, 5, 6, 1e30f);
    const DdiLight d0 = Light(0, 0.5f, 0.25f, 1, 0, 0, -1, 0);
    // No directional and two point lights; the ambient here is already in red, green, blue order.
    DrawLightList lights = {0, 2, {}, {&p0, &p1}, {0.1f, 0.2f, 0.4f}};
    DrawConstValues values = {};
    DrawLightConstants(lights, &values);
    EXPECT_EQ(AsVector(values.v[SC_LIGHT_AMBIENT]), (std::vector<float>{0.1f, 0.2f, 0.4f, 0}));
    // The position's w is 64 / 32 = 2, while the diffuse w keeps the full far distance of 64.
    EXPECT_EQ(AsVector(values.v[SC_LIGHT_PT_POS0]), (std::vector<float>{1, 2, 3, 2})); // far / 32
    EXPECT_EQ(AsVector(values.v[SC_LIGHT_PT_DIFFUSE0]),
              (std::vector<float>{0.1f, 0.2f, 0.3f, 64})); // r, g, b, far
    // The far distance is capped at 1e19. Its square, about 1e38, still fits a float, whereas the
    // square of 1e30 would overflow.
    EXPECT_EQ(values.v[SC_LIGHT_PT_DIFFUSE0 + 1][3], 1e19f);
    // No directional light: the first one's constants are zero.
    EXPECT_EQ(AsVector(values.v[SC_LIGHT_DIR_DIR0]), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(AsVector(values.v[SC_LIGHT_DIR_DIFFUSE0]), (std::vector<float>{0, 0, 0, 0}));
    // Bit n of set says that constant n has a value. The first directional light is marked even
    // when absent, so its zeros are a value to send; point lights past the count are left
    // unmarked.
    EXPECT_TRUE(values.set >> SC_LIGHT_DIR_DIR0 & 1);
    EXPECT_FALSE(values.set >> (SC_LIGHT_PT_POS0 + 2) & 1);

    lights.dirCount = 1;
    lights.dir[0] = &d0;
    DrawConstValues withDir = {};
    DrawLightConstants(lights, &withDir);
    EXPECT_EQ(AsVector(withDir.v[SC_LIGHT_DIR_DIR0]), (std::vector<float>{0, 0, -1, 0}));
    EXPECT_EQ(AsVector(withDir.v[SC_LIGHT_DIR_DIFFUSE0]), (std::vector<float>{0.5f, 0.25f, 1, 0}));

    // A binary shader's pass: the first light's colour unless the item says no diffuse; its direction always.
    const float haze[4] = {0.5f, 0.5f, 0.5f, 0};
    DrawConstValues pass = {};
    // The list still has two point lights and one directional, but a pass takes only the
    // directional one. The haze w comes out as 1 although the input has 0.
    DrawPassConstants(lights, DRAW_ITEM_NO_DIFFUSE, 0xFF000000, haze, &pass);
    EXPECT_EQ(AsVector(pass.v[SC_LIGHT_DIR_DIFFUSE0]), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(AsVector(pass.v[SC_LIGHT_DIR_DIR0]), (std::vector<float>{0, 0, -1, 0}));
    EXPECT_EQ(AsVector(pass.v[SC_HAZE_COLOR]), (std::vector<float>{0.5f, 0.5f, 0.5f, 1}));
    // Compares the whole set, so a constant added to the pass makes this fail. Ids are used as
    // shift counts and must stay below 64.
    EXPECT_EQ(pass.set, 1ull << SC_LIGHT_AMBIENT | 1ull << SC_LIGHT_DIR_DIFFUSE0 | 1ull << SC_LIGHT_DIR_DIR0 |
                            1ull << SC_MODEL_COLOR | 1ull << SC_HAZE_COLOR);
}

TEST(DrawConstColour, ColourAndTime) {
    float colour[4];
    // The packed colour is alpha, red, green, blue from the top byte down: 0x80, 0xFF, 0x40, 0x00.
    // The output order is red, green, blue, alpha.
    DrawModelColor(0x80FF4000, colour);
    EXPECT_EQ(AsVector(colour), (std::vector<float>{1, 64 / 255.0f, 0, 128 / 255.0f}));
    float a[4], b[4];
    // Time counts in units of 100 ns, so 50,000,000 is 5 s, repeated in all four components.
    DrawTime(50000000, a);
    EXPECT_EQ(AsVector(a), (std::vector<float>{5, 5, 5, 5}));
    const uint64_t t = 1234567890123ull;
    DrawTime(t, a);
    // 288,000,000,000 units are 28,800 s. Equal results show that the time wraps, which keeps the
    // float small enough to hold fractions of a second.
    DrawTime(t + 288000000000ull, b); // 28,800 s later
    EXPECT_EQ(AsVector(a), AsVector(b));
}

TEST(DrawConstTransforms, WorldClipPlaneAndGlDepth) {
    // A bone record: rotation about z by 90 degrees and a translation (5, 6, 7).
    const float bone[12] = {0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 1, 7};
    float world[16];
    DrawWorldFromBone(bone, world);
    const float point[4] = {1, 0, 0, 1};
    float moved[4];
    Transform(point, world, moved);
    // The rotation takes (1, 0, 0) to (0, 1, 0), and adding (5, 6, 7) gives (5, 7, 7). A missing
    // transpose would turn the other way.
    EXPECT_EQ(AsVector(moved), (std::vector<float>{5, 7, 7, 1}));

    // A Direct3D perspective: near 1, far 100, depth 0..1.
    const float n = 1, f = 100;
    // Element 11 is 1, so clip w equals view z. Before the change to GL, clip z is 0 at the near
    // plane and equals w at the far plane.
    const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, f / (f - n), 1, 0, 0, -n * f / (f - n), 0};
    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, -2, 3, 1};
    float gl[16];
    memcpy(gl, projection, sizeof(gl));
    DrawGlDepth(gl);
    const float nearPoint[4] = {0.25f, 0.5f, n, 1}, farPoint[4] = {0, 0, f, 1};
    float clip[4];
    Transform(nearPoint, gl, clip);
    // At the near plane w is 1 and z has to become -1. At the far plane both are about 100, hence
    // the wider tolerance there.
    EXPECT_NEAR(clip[2], -clip[3], 1e-5);
    Transform(farPoint, gl, clip);
    EXPECT_NEAR(clip[2], clip[3], 1e-3);

    // The clip plane: clip-space z becomes the plane's distance; x, y and w stay.
    const float plane[4] = {0, 0.6f, 0.8f, -4};
    float clipped[16];
    memcpy(clipped, projection, sizeof(clipped));
    ASSERT_TRUE(DrawClipPlaneProjection(plane, view, clipped));
    float viewProj[16], viewClipped[16];
    DrawMatMul(view, projection, viewProj);
    DrawMatMul(view, clipped, viewClipped);
    // Distances to the plane are -0.4, 4.3 and 0: one point behind it, one in front and one on it.
    const float points[][4] = {{1, 2, 3, 1}, {-4, 0.5f, 10, 1}, {0, 0, 5, 1}};
    for (const auto& p : points) {
        float before[4], after[4];
        Transform(p, viewProj, before);
        Transform(p, viewClipped, after);
        // With z equal to the plane distance, Direct3D's clipping at z = 0 cuts along this plane
        // instead of the near plane.
        EXPECT_NEAR(after[2], plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3], 1e-4);
        EXPECT_NEAR(after[0], before[0], 1e-5);
        EXPECT_NEAR(after[1], before[1], 1e-5);
        EXPECT_NEAR(after[3], before[3], 1e-5);
    }
    const float singular[16] = {};
    float unchanged[16];
    memcpy(unchanged, projection, sizeof(unchanged));
    // An all-zero view has no inverse. The function reports false and must leave the projection as
    // it was, so a caller can go on with it.
    EXPECT_FALSE(DrawClipPlaneProjection(plane, singular, unchanged));
    EXPECT_EQ(memcmp(unchanged, projection, sizeof(unchanged)), 0);
}

// An item's own value overrides the device's value of the same id; the device array is indexed by
// id, four floats each.
TEST(DrawConstMaterial, ItemBeforeDevice) {
    const DrawItemConst items[] = {{2, {1, 1, 1, 1}}, {5, {2, 2, 2, 2}}, {9, {3, 3, 3, 3}}};
    const float device[4 * 6] = {0,  0,  0,  0,  10, 10, 10, 10, 20, 20, 20, 20,
                                 30, 30, 30, 30, 40, 40, 40, 40, 50, 50, 50, 50};
    struct Case {
        uint32_t m;
        float first; // -1: none
    };
    // Id 5 is in both and gives the item's 2, not the device's 50. Id 9 lies past the device array
    // yet is found in the item. Id 6 is the first beyond the six device values and gives null.
    const Case cases[] = {{5, 2}, {2, 1}, {9, 3}, {3, 30}, {1, 10}, {6, -1}, {100, -1}};
    for (const Case& c : cases) {
        const float* value = DrawMaterialValue(c.m, items, 3, device, 6);
        if (c.first < 0)
            EXPECT_EQ(value, nullptr) << c.m;
        else
            ASSERT_TRUE(value) << c.m;
        if (value) EXPECT_EQ(value[0], c.first) << c.m;
    }
    // With no items and a device count of 0, even id 0 has no value; the count decides, not the
    // pointer.
    EXPECT_EQ(DrawMaterialValue(0, nullptr, 0, device, 0), nullptr);
}

// DrawShadowWrite returns whether the registers have to be sent, and records the new values. Its
// arguments are the shadow, its size in registers, the first register, the values and the register
// count.
TEST(DrawConstShadow, SendsOnlyWhatChanged) {
    float shadow[8][4] = {};
    const float one[4] = {1, 2, 3, 4};
    // The shadow starts at zero, so the first value has to differ from zero to count as a change.
    EXPECT_TRUE(DrawShadowWrite(shadow, 8, 1, one, 1));
    EXPECT_FALSE(DrawShadowWrite(shadow, 8, 1, one, 1));
    float matrix[16] = {};
    for (int i = 0; i < 16; ++i) matrix[i] = (float)i;
    EXPECT_TRUE(DrawShadowWrite(shadow, 8, 4, matrix, 4));
    EXPECT_FALSE(DrawShadowWrite(shadow, 8, 4, matrix, 4));
    matrix[13] = -1; // the last row only
    // Element 13 is component 1 of the fourth register, 4 + 3 = 7. One changed float makes the
    // whole block count as changed.
    EXPECT_TRUE(DrawShadowWrite(shadow, 8, 4, matrix, 4));
    EXPECT_EQ(shadow[7][1], -1);
    // Beyond the shadow: always sent; partly beyond: sent, its inside kept.
    EXPECT_TRUE(DrawShadowWrite(shadow, 8, 8, one, 1));
    EXPECT_TRUE(DrawShadowWrite(shadow, 8, 8, one, 1));
    const float two[8] = {5, 5, 5, 5, 6, 6, 6, 6};
    // Registers 7 and 8 are written, but only 7 is in the shadow. Since 8 cannot be compared, the
    // pair goes out each time, yet 7 is still recorded, so sending it alone afterwards is not
    // needed.
    EXPECT_TRUE(DrawShadowWrite(shadow, 8, 7, two, 2));
    EXPECT_TRUE(DrawShadowWrite(shadow, 8, 7, two, 2));
    EXPECT_FALSE(DrawShadowWrite(shadow, 8, 7, two, 1));
}

} // namespace

namespace {

// ---- Writing an item's built-ins --------------------------------------------------------------------------

struct Written {
    // count is in registers, so values holds 4 x count floats.
    uint32_t location, count;
    std::vector<float> values;
};
// Globals, because the service callback takes no context to count through. They outlive a test, so
// SetUp clears them.
std::vector<Written> s_written;
unsigned s_cameraLoads;

void Record(void*, uint32_t location, const float* values, uint32_t count) {
    // Copies the floats, since the pointer may refer to a buffer that is gone or reused by the
    // time a test looks.
    s_written.push_back({location, count, std::vector<float>(values, values + 4 * count)});
}

DdiServiceTable CameraServices() {
    DdiServiceTable services = {};
    services.cameraGetView = [](uint32_t id, float* view, float* projection, float* eye) {
        ++s_cameraLoads;
        // Indices divisible by 5 are the diagonal, so both matrices start as identity.
        for (int i = 0; i < 16; ++i) view[i] = projection[i] = i % 5 == 0 ? 1.0f : 0.0f;
        view[12] = (float)id; // a translation that tells cameras apart
        projection[10] = 0.5f;
        eye[0] = eye[1] = eye[2] = (float)id;
    };
    return services;
}

class DrawConstItem : public ::testing::Test {
protected:
    void SetUp() override {
        s_written.clear();
        s_cameraLoads = 0;
        // Zeroed registers match zero values, so a constant that is zero on the first draw would
        // not show up in s_written.
        memset(m_shadow, 0, sizeof(m_shadow));
        // All bits set means that the program does not use the constant; Use() then fills in the
        // ones it does.
        for (uint32_t& location : m_locations) location = 0xFFFFFFFF;
        Use(SC_VIEW, 0, 4);
        Use(SC_WORLD, 4, 3);
        Use(SC_MODEL_COLOR, 8, 1);
        Use(SC_LIGHT_AMBIENT, 9, 1);
        // Location 53 is the first register beyond the 53 of the shadow, so bones are sent on each
        // skinned draw.
        Use(SC_BONES, 53, 12);
    }
    // Packs the location into the low 16 bits and the register count into the high ones, so a
    // location must stay below 65536.
    void Use(uint32_t id, uint32_t location, uint32_t count) { m_locations[id] = location | count << 16; }
    void Draw(const DrawItemInputs& item) {
        DrawConstWriteBuiltins(item, m_locations, {m_shadow, 53}, {nullptr, Record});
    }
    // No bones and no lights by default. It points at m_camera, so a test has to call
    // DrawCameraLoad before it draws the item.
    DrawItemInputs Item() {
        DrawItemInputs item = {};
        item.camera = &m_camera;
        item.colour = 0xFF0000FF;
        item.hazeColor = item.haze = item.heightHaze = m_haze;
        return item;
    }
    // Gives the first write at a location, or null. The pointer goes stale as soon as s_written is
    // cleared or grows.
    const Written* At(uint32_t location) {
        for (const Written& w : s_written)
            if (w.location == location) return &w;
        return nullptr;
    }
    float m_shadow[53][4];
    uint32_t m_locations[SC_BUILTIN_COUNT];
    DrawCamera m_camera;
    float m_haze[4] = {};
    DdiServiceTable m_services = CameraServices();
};

// Two separate savings: DrawCameraLoad skips the service when the id is already loaded, and the
// shadow drops constants whose values did not change.
TEST_F(DrawConstItem, SameCameraFetchedOnceAndItsConstantsNotSentAgain) {
    DrawCameraLoad(&m_camera, 3, m_services, nullptr, false);
    Draw(Item());
    ASSERT_TRUE(At(0));
    EXPECT_EQ(At(0)->count, 4u);
    EXPECT_EQ(At(0)->values[3], 3.0f); // the view's translation, transposed into the first register's w
    s_written.clear();
    DrawCameraLoad(&m_camera, 3, m_services, nullptr, false);
    Draw(Item());
    EXPECT_EQ(s_cameraLoads, 1u);
    EXPECT_TRUE(s_written.empty());
    // Another colour: only the model colour is sent.
    DrawItemInputs other = Item();
    other.colour = 0xFF00FF00;
    Draw(other);
    ASSERT_EQ(s_written.size(), 1u);
    EXPECT_EQ(s_written[0].location, 8u);
}

TEST_F(DrawConstItem, PreTransformedSkinnedAndUnlitItems) {
    DrawCameraLoad(&m_camera, 1, m_services, nullptr, false);
    Draw(Item());
    ASSERT_TRUE(At(4));
    // The size the program declares limits the write: the world matrix has four rows, but only
    // three registers go out.
    EXPECT_EQ(At(4)->count, 3u); // grWorld with the three registers the program gave it
    EXPECT_EQ(At(4)->values, (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));
    EXPECT_FALSE(At(53)); // no bones
    EXPECT_FALSE(At(9));  // unlit: no light constants

    s_written.clear();
    float bones[24] = {};
    // An identity rotation for the first bone. Twelve floats make a bone, so the second one stays
    // all zero.
    bones[0] = bones[5] = bones[10] = 1;
    bones[3] = 7; // translation x of the first bone
    DrawLightList lights = {0, 0, {}, {}, {0.5f, 0.5f, 0.5f}};
    DrawItemInputs skinned = Item();
    skinned.bones = bones;
    skinned.boneCount = 2;
    skinned.lights = &lights;
    Draw(skinned);
    ASSERT_TRUE(At(53));
    // 2 bones x 3 registers = 6. Writing the declared 12 would read past the 24 floats of the
    // array.
    EXPECT_EQ(At(53)->count, 6u); // three registers a bone, though the program took 12
    ASSERT_TRUE(At(4));
    // A skinned item takes its world matrix from the first bone, so the translation of 7 appears
    // in the first register's w.
    EXPECT_EQ(At(4)->values[3], 7.0f);
    ASSERT_TRUE(At(9));
    EXPECT_EQ(At(9)->values, (std::vector<float>{0.5f, 0.5f, 0.5f, 0}));
}

TEST_F(DrawConstItem, GlCameraMapsDepth) {
    DrawCamera d3d, gl;
    DrawCameraLoad(&d3d, 2, m_services, nullptr, false);
    // Loaded into a camera of its own, since the same id in d3d would count as already loaded.
    DrawCameraLoad(&gl, 2, m_services, nullptr, true);
    // Depth 0..1 becomes -1..1: z' = 2 z - w.
    EXPECT_EQ(gl.projection[10], 2 * d3d.projection[10] - d3d.projection[11]);
    EXPECT_EQ(gl.projection[14], 2 * d3d.projection[14] - d3d.projection[15]);
}

} // namespace

namespace {

TEST_F(DrawConstItem, MaterialConstantsOfVertexProgramsAndPasses) {
    const DrawItemConst items[] = {{1, {1, 1, 1, 1}}};
    const float device[8] = {5, 5, 5, 5, 6, 6, 6, 6};
    const DrawMaterialSource source = {items, 1, device, 2};
    // Ids 54 + m: m 1 in item and device, m 0 in the device only, m 7 in neither; one built-in.
    const uint32_t map[] = {SC_BUILTIN_COUNT + 1,
                            20,
                            SC_BUILTIN_COUNT + 0,
                            21,
                            SC_BUILTIN_COUNT + 7,
                            22,
                            SC_MODEL_COLOR,
                            2,
                            SC_TIME,
                            3};
    // Ids below SC_BUILTIN_COUNT are skipped here, and a material constant found in neither place
    // is not written, so two of the five entries remain.
    DrawConstWriteMaterial(map, 5, source, {m_shadow, 53}, {nullptr, Record});
    ASSERT_EQ(s_written.size(), 2u);
    EXPECT_EQ(s_written[0].location, 20u);
    EXPECT_EQ(s_written[0].values, (std::vector<float>{1, 1, 1, 1})); // the item's over the device's
    EXPECT_EQ(s_written[1].location, 21u);
    EXPECT_EQ(s_written[1].values, (std::vector<float>{5, 5, 5, 5}));

    // A pass: built-ins of the pass's set only (not grTime), and the unset constant as zero.
    s_written.clear();
    // Bytes of 0xFF read as NaN and match none of the values, so nothing is held back as
    // unchanged.
    memset(m_shadow, 0xFF, sizeof(m_shadow));
    DrawLightList lights = {};
    const float haze[4] = {};
    DrawConstValues pass = {};
    DrawPassConstants(lights, 0, 0xFFFFFFFF, haze, &pass);
    // Only 8 registers are shadowed, so 20 to 22 always go out and location 2 alone is compared.
    // Unlike the call above, m 7 is now sent as zero.
    DrawConstWritePass(map, 5, pass, source, {m_shadow, 8}, {nullptr, Record});
    std::vector<uint32_t> locations;
    for (const Written& w : s_written) locations.push_back(w.location);
    EXPECT_EQ(locations, (std::vector<uint32_t>{20, 21, 22, 2}));
    EXPECT_EQ(s_written[2].values, (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(s_written[3].values, (std::vector<float>{1, 1, 1, 1}));

    // Located by name (GL): a constant the program lacks is skipped.
    s_written.clear();
    // The third member turns a constant id into a location and replaces the one in the map: m 0
    // goes to 40 instead of 21. The answer 0xFFFFFFFF means not present, so m 1 is dropped
    // although it has a value.
    DrawConstSink byName = {nullptr, Record, [](void*, uint32_t id, uint32_t) -> uint32_t {
                                return id == SC_BUILTIN_COUNT + 0 ? 40 : 0xFFFFFFFF;
                            }};
    DrawConstWriteMaterial(map, 5, source, {m_shadow, 8}, byName);
    ASSERT_EQ(s_written.size(), 1u);
    EXPECT_EQ(s_written[0].location, 40u);
}

} // namespace
