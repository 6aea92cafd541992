// GrEffectFuzz.cpp: clouds, lightning and streaks made from fuzzer-made parameter records as model files
// would give them (any floats, counts and codes), then updated and drawn. A record the effects refuse must be
// refused with an Error line; nothing may assert, crash or write outside the buffers it is given.
#include "Base/Rtl/Random.h"
#include "Engine/Gr/GrEffectLocal.h"

#include <cstring>
#include <vector>

namespace {

// Turns the input bytes into a stream of values. Reading past the end yields zeros instead of
// failing, so a record cut short by the end of the input still gets all its fields, and callers
// need to test More() only between records.
class Reader {
public:
    // Borrows the buffer without copying it, so the data must outlive the reader.
    Reader(const uint8_t* data, size_t size) : m_data(data), m_left(size) {}
    bool More() const { return m_left > 0; }
    uint8_t Byte() {
        if (!m_left) return 0;
        --m_left;
        return *m_data++;
    }
    // Builds the word low byte first on any host: bytes 01 02 00 00 give 0x201.
    uint32_t Word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w |= (uint32_t)Byte() << (8 * i);
        return w;
    }
    // A value a model file might hold: mostly small numbers, sometimes any bit pattern (NaN, infinities).
    float Float() {
        // Kinds 0 to 15, one value in sixteen, take the next four bytes as a raw bit pattern. On
        // exhausted input the kind is 0 and the word is 0, so the result is 0.0.
        const uint8_t kind = Byte();
        if (kind < 16) {
            const uint32_t bits = Word();
            float f;
            memcpy(&f, &bits, 4);
            return f;
        }
        // A signed 16-bit count of 64ths, so about -512 to 512 in steps of 1/64: the stored value
        // 96 gives 1.5.
        return (int16_t)(Byte() | Byte() << 8) / 64.0f;
    }
    // Braced lists evaluate left to right, so the two floats are read in a fixed order. The same
    // holds for the three in Vec().
    GrMinMax Range() { return {Float(), Float()}; }
    MathVec3 Vec() { return {Float(), Float(), Float()}; }
    // A frame time as the model engine passes it: 0 to 0.25 s, now and then a long frame.
    float FrameTime() {
        const uint8_t b = Byte();
        return b == 255 ? 10.0f : b / 1024.0f;
    }

private:
    const uint8_t* m_data;
    size_t m_left;
};

constexpr size_t MAX_OBJECTS = 3;

// Owns the handles made during one input and closes them when the run's scope ends, on whichever
// path it leaves.
struct Effects {
    std::vector<HGrCloud> clouds;
    std::vector<HGrLightning> lightnings;
    std::vector<HGrStreak> streaks;
    ~Effects() {
        for (HGrCloud h : clouds) HandleClose(h);
        for (HGrLightning h : lightnings) HandleClose(h);
        for (HGrStreak h : streaks) HandleClose(h);
    }
};

// Asks the effect how much it will write and sizes both buffers to exactly that, so a write beyond
// the announced counts leaves the allocation, where a memory checker can see it.
void Draw(CIGrDynamic* effect, uint32_t flags) {
    static const uint32_t FLAGS[4] = {0, 0x2000, 0x20000, 0x82000};
    std::vector<CloudVertex> vertices(effect->GetVertexCount());
    std::vector<uint16_t> indices(effect->GetIndexCount());
    GrMatrix model;
    GrMatrixIdentity(&model);
    uint32_t written = 0;
    effect->Output((unsigned)vertices.size(), vertices.data(), effect->GetFvf(), (unsigned)indices.size(),
                   indices.data(), &model, nullptr, &written, FLAGS[flags & 3]);
    // The vector starts zeroed, so an index the effect left unwritten reads as 0 and passes
    // whenever there is at least one vertex.
    for (uint16_t i : indices) ASSERT(i < vertices.size());
}

// Op 0 makes a cloud; any other op first picks an existing one by a byte. Ops 1 to 7 change,
// advance or stop it, and 8 to 15 draw it.
void CloudRecord(Reader& in, uint8_t op, Effects& fx) {
    if (op == 0) {
        if (fx.clouds.size() >= MAX_OBJECTS) return;
        const float scale = in.Float();
        const MathVec3 force = in.Vec(), acceleration = in.Vec();
        const float drag = in.Float();
        const GrMinMax lifetime = in.Range();
        const uint32_t flags = in.Byte();
        // A refused record gives a null handle, which is not kept, so later ops and the destructor
        // see only clouds that were made.
        if (HGrCloud c = GrCloudCreate(0, scale, &force, &acceleration, drag, &lifetime, 0, nullptr, flags))
            fx.clouds.push_back(c);
        return;
    }
    if (fx.clouds.empty()) return;
    HGrCloud cloud = fx.clouds[in.Byte() % fx.clouds.size()];
    switch (op) {
    case 1: {
        const unsigned shape = in.Byte() % 7;
        const float period = in.Float();
        const GrMinMax size = in.Range(), inherit = in.Range(), radial = in.Range(), random = in.Range(),
                       mass = in.Range();
        const MathVec3 velocity = in.Vec();
        // The parameters are read before this test, so a full cloud consumes the same bytes as one
        // with room. The limit of four matches the four-entry enabled array in op 6; raise them
        // together.
        if (IGrCloudFromHandle(cloud)->m_emitters.size() < 4)
            GrCloudAddEmitter(cloud, shape == 2 ? 5 : shape, period, &size, &velocity, &inherit, &radial,
                              &random, &mass);
        break;
    }
    case 2: {
        // At most 3 obstacles, within arrays that hold 4. Each plane takes four floats in a row,
        // so obstacle 2 fills planes[8] to planes[11].
        const unsigned count = in.Byte() % 4;
        float planes[16];
        uint32_t types[4];
        float frictions[4];
        for (unsigned i = 0; i < count; ++i) {
            for (unsigned k = 0; k < 4; ++k) planes[4 * i + k] = in.Float();
            types[i] = in.Byte() % 6;
            frictions[i] = in.Float();
        }
        GrCloudSetObstacles(cloud, count, planes, types, frictions);
        break;
    }
    case 3:
    case 4: {
        const unsigned count = in.Byte() % 6;
        float times[5], scales[5];
        uint32_t colors[5];
        // Times, scales and colors are all read whichever ramp is set, so ops 3 and 4 share one
        // input layout. The times are not sorted and may come in any order.
        for (unsigned i = 0; i < count; ++i)
            times[i] = in.Float(), scales[i] = in.Float(), colors[i] = in.Word();
        if (op == 3)
            GrCloudSetColorRamp(cloud, count, times, colors);
        else
            GrCloudSetScaleRamp(cloud, count, times, scales);
        break;
    }
    case 5:
        GrCloudSetTextureFrames(cloud, in.Byte() % 9, in.Byte() % 9, in.Word(),
                                in.Byte() == 0 ? in.Word() : in.Byte(), in.Float());
        break;
    case 6: {
        GrMatrix at;
        GrMatrixIdentity(&at);
        // Only the x and y translation vary. The world transform is global and must be set before
        // the emitter calls below, which are given no matrix; it stays in force after this op
        // until it is set again or the run ends.
        at.m[0][3] = in.Float(), at.m[1][3] = in.Float();
        GrTransformSetMatrix(GR_TRANSFORM_WORLD, &at);
        const unsigned emitters = (unsigned)IGrCloudFromHandle(cloud)->m_emitters.size();
        for (unsigned e = 0; e < emitters; ++e) GrCloudSetEmitterTransform(cloud, e);
        // Only the second emitter's switch comes from the input; the others stay on.
        const uint32_t enabled[4] = {1, in.Byte() & 1u, 1, 1};
        GrCloudUpdate(cloud, in.FrameTime(), nullptr, 4, enabled);
        break;
    }
    case 7:
        GrCloudStopEmitters(cloud);
        break;
    default:
        Draw(IGrCloudFromHandle(cloud), in.Byte());
    }
}

// Same scheme as CloudRecord: op 0 creates, 1 to 5 change or advance a chosen lightning, 6 to 15
// draw it.
void LightningRecord(Reader& in, uint8_t op, Effects& fx) {
    if (op == 0) {
        if (fx.lightnings.size() >= MAX_OBJECTS) return;
        const GrMinMax lifetime = in.Range();
        const float frequency = in.Float(), scroll = in.Float(), length = in.Float(), width = in.Float(),
                    jitter = in.Float();
        const uint8_t segments = in.Byte();
        // Small counts as model files hold them, and the bad ones the checks must catch.
        const unsigned n = segments == 255 ? 0xFFFFFFFF : segments == 254 ? 40000 : segments % 24;
        if (HGrLightning l =
                GrLightningCreate(0, &lifetime, frequency, n, scroll, length, width, jitter, in.Byte()))
            fx.lightnings.push_back(l);
        return;
    }
    if (fx.lightnings.empty()) return;
    HGrLightning lightning = fx.lightnings[in.Byte() % fx.lightnings.size()];
    CGrLightning* object = IGrLightningFromHandle(lightning);
    // Read for each op past creation, even those that ignore it, so the byte is always consumed
    // here.
    const unsigned shape = in.Byte() % 4;
    switch (op) {
    case 1: {
        const float period = in.Float();
        const GrMinMax radius = in.Range();
        const MathVec3 position = in.Vec();
        if (object->m_sources.size() < 4)
            GrLightningAddSource(lightning, shape, period, &radius, &position, in.Word());
        break;
    }
    case 2: {
        const GrMinMax radius = in.Range();
        const MathVec3 position = in.Vec();
        if (object->m_targets.size() < 40) GrLightningAddTarget(lightning, shape, &radius, &position);
        break;
    }
    case 3: {
        const GrMinMax radius = in.Range();
        const MathVec3 position = in.Vec();
        // The emptiness tests here and below also guard the modulo, which would otherwise divide
        // by zero. One radius and position serve both the target and the source.
        if (!object->m_targets.empty())
            GrLightningSetTarget(lightning, in.Byte() % object->m_targets.size(), shape, &radius, &position);
        if (!object->m_sources.empty())
            GrLightningSetSource(lightning, in.Byte() % object->m_sources.size(), shape, in.Float(), &radius,
                                 &position, in.Word());
        break;
    }
    case 4: {
        const unsigned count = in.Byte() % 6;
        float times[5];
        uint32_t colors[5];
        for (unsigned i = 0; i < count; ++i) times[i] = in.Float(), colors[i] = in.Word();
        GrLightningSetColorRamp(lightning, count, times, colors);
        break;
    }
    case 5:
        GrLightningUpdate(lightning, in.FrameTime(), in.Word(), in.Word());
        break;
    default:
        Draw(object, in.Byte());
    }
}

// Same scheme again: op 0 creates, 1 to 4 work on a chosen streak, 5 to 15 draw it.
void StreakRecord(Reader& in, uint8_t op, Effects& fx) {
    if (op == 0) {
        if (fx.streaks.size() < MAX_OBJECTS) fx.streaks.push_back(GrStreakCreate(0));
        return;
    }
    if (fx.streaks.empty()) return;
    HGrStreak streak = fx.streaks[in.Byte() % fx.streaks.size()];
    CGrStreak* object = IGrStreakFromHandle(streak);
    switch (op) {
    case 1: {
        const float life = in.Float(), period = in.Float(), repeat = in.Float();
        if (object->m_emitters.size() < 4) GrStreakAddEmitter(streak, life, period, repeat, in.Byte() & 7);
        break;
    }
    case 2: {
        // An update or color needs an existing emitter; leaving here also avoids a modulo by zero.
        if (object->m_emitters.empty()) break;
        const unsigned e = in.Byte() % object->m_emitters.size();
        const MathVec3 a = in.Vec(), va = in.Vec(), b = in.Vec(), vb = in.Vec();
        // Written straight into the object before the update, with only the third component taken
        // from the input.
        object->m_acceleration = {0, 0, in.Float()};
        GrStreakUpdate(streak, e, in.FrameTime(), &a, &va, &b, &vb);
        break;
    }
    case 3: {
        if (object->m_emitters.empty()) break;
        const uint32_t color = in.Word();
        GrStreakSetEmitterColor(streak, in.Byte() % object->m_emitters.size(), &color);
        break;
    }
    case 4:
        GrStreakUpdateBound(streak);
        break;
    default:
        Draw(object, in.Byte());
    }
}

} // namespace

int GrEffectFuzzOneInput(const uint8_t* data, size_t size) {
    // A fixed seed at the start of each run keeps random draws from depending on earlier inputs,
    // so a failing input can be replayed.
    RandomRandSeed(1);
    Reader in(data, size);
    Effects fx;
    // Each record consumes at least its code byte, so the loop ends with the input; the cap of 200
    // bounds the time one long input can take.
    for (unsigned records = 0; in.More() && records < 200; ++records) {
        const uint8_t code = in.Byte();
        const uint8_t op = code & 15;
        // The high four bits modulo 3 choose the effect family and the low four the op: 0x47 gives
        // 4 % 3 = 1, lightning, with op 7, a draw.
        switch ((code >> 4) % 3) {
        case 0:
            CloudRecord(in, op, fx);
            break;
        case 1:
            LightningRecord(in, op, fx);
            break;
        default:
            StreakRecord(in, op, fx);
        }
    }
    // Draws each surviving effect once more, so even an input without a draw op exercises Output
    // on the state it built.
    for (HGrCloud h : fx.clouds) Draw(IGrCloudFromHandle(h), 3);
    for (HGrLightning h : fx.lightnings) Draw(IGrLightningFromHandle(h), 1);
    for (HGrStreak h : fx.streaks) Draw(IGrStreakFromHandle(h), 0);
    // Cloud op 6 may have moved the world transform, which outlives this call; resetting it keeps
    // one input from affecting the next.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    return 0;
}
