// The sound object: loop ranges, loop counts and mode bits, lengths in each unit, names, clamped defaults,
// null outputs and a second release.
#include "Smx/src/SmxSound.h"

#include "Smx/src/SmxCodec.h"
#include "Smx/src/SmxMemory.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Smx;

namespace {

// A 16-bit stereo sound of 44,100 samples at 44.1 kHz.
struct SmxSoundFixture : testing::Test {
    // A plain member, not allocated, so tests here release it with false, which leaves the object
    // itself standing.
    SoundI sound;
    void SetUp() override {
        sound.format = SAMPLEFORMAT_INT16;
        sound.channels = 2;
        sound.lengthPcm = 44100;
        // Two channels of two bytes make 4 bytes a sample, the factor behind the byte values in
        // the tables below.
        sound.lengthBytes = 44100 * 4;
    }
};

} // namespace

// Both ends are turned into samples first and may be in different units. The end is inclusive, so
// the length is end - start + 1: 10 ms is 441 and 4,000 bytes are sample 1,000, which gives 560. A
// range of a single sample is refused, as is a unit that has no fixed size in samples.
TEST_F(SmxSoundFixture, LoopRanges) {
    const struct {
        unsigned start, startUnit, end, endUnit;
        Result result;
        unsigned loopStart, loopLength;
    } cases[] = {
        {0, UNIT_SAMPLES, 0, UNIT_SAMPLES, RESULT_OK, 0, 44100},       // an end of 0 loops the whole sound
        {100, UNIT_SAMPLES, 199, UNIT_SAMPLES, RESULT_OK, 100, 100},   // the end sample is inside the loop
        {50000, UNIT_SAMPLES, 199, UNIT_SAMPLES, RESULT_OK, 0, 200},   // a start past the end becomes 0
        {10, UNIT_SAMPLES, 90000, UNIT_SAMPLES, RESULT_OK, 10, 44090}, // an end past the end becomes the last
        {10, UNIT_MILLISECONDS, 4000, UNIT_PCM_BYTES, RESULT_OK, 441, 560}, // 441 .. 1,000 samples
        {1000, UNIT_MILLISECONDS, 0, UNIT_SAMPLES, RESULT_OK, 0, 44100},    // 44,100: past the end, so 0
        {300, UNIT_SAMPLES, 300, UNIT_SAMPLES, RESULT_BAD_ARGUMENT, 7, 9},
        {300, UNIT_SAMPLES, 200, UNIT_SAMPLES, RESULT_BAD_ARGUMENT, 7, 9},
        {0, UNIT_LIST_ENTRY, 10, UNIT_SAMPLES, RESULT_BAD_FORMAT, 7, 9},
        {0, UNIT_SAMPLES, 10, UNIT_FILE_BYTES, RESULT_BAD_FORMAT, 7, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.start << "/" << c.startUnit << " .. " << c.end << "/" << c.endUnit);
        // The refused cases expect 7 and 9 again, which shows that a refusal changes neither
        // value.
        sound.loopStart = 7;
        sound.loopLength = 9;
        const Result r = sound.setLoopRange(c.start, c.startUnit, c.end, c.endUnit);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(sound.loopStart, c.loopStart);
        EXPECT_EQ(sound.loopLength, c.loopLength);
    }
}

TEST_F(SmxSoundFixture, LoopRangeOfAnEmptySoundIsRefused) {
    sound.lengthPcm = 0;
    // An end of 0 normally means the whole sound, but with no samples there is no last one to loop
    // to.
    EXPECT_EQ(sound.setLoopRange(0, UNIT_SAMPLES, 0, UNIT_SAMPLES), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(sound.loopLength, 0u);
}

// The reported end is the last sample inside the loop, so a range comes back as it was set: 441 to
// 882 is 442 samples long, and the end is given as 882 and not 883.
TEST_F(SmxSoundFixture, LoopRangeReportedInUnits) {
    ASSERT_EQ(sound.setLoopRange(441, UNIT_SAMPLES, 882, UNIT_SAMPLES), RESULT_OK);
    const struct {
        unsigned unit, start, end;
    } cases[] = {{UNIT_SAMPLES, 441, 882}, {UNIT_MILLISECONDS, 10, 20}, {UNIT_PCM_BYTES, 1764, 3528}};
    for (const auto& c : cases) {
        unsigned start = 0, end = 0;
        ASSERT_EQ(sound.getLoopRange(&start, c.unit, &end, c.unit), RESULT_OK) << c.unit;
        EXPECT_EQ(start, c.start) << c.unit;
        EXPECT_EQ(end, c.end) << c.unit;
    }
    unsigned start = 5, end = 5;
    // The start's unit is valid here, yet start keeps its 5: both units are checked before either
    // output is written.
    EXPECT_EQ(sound.getLoopRange(&start, UNIT_SAMPLES, &end, UNIT_FILE_BYTES), RESULT_BAD_FORMAT);
    EXPECT_EQ(start, 5u);
    EXPECT_EQ(sound.getLoopRange(nullptr, UNIT_SAMPLES, &end, UNIT_SAMPLES), RESULT_BAD_ARGUMENT);
}

TEST_F(SmxSoundFixture, LoopCountsAndModeBits) {
    const struct {
        unsigned before, given, after;
    } modes[] = {
        // Loop bits: the first given of no-loop, forward, ping-pong wins.
        {MODE_LOOP_PINGPONG, MODE_LOOP_FORWARD | MODE_NO_LOOP,
         MODE_NO_LOOP | MODE_WORLD_POSITION | MODE_ROLLOFF_TABLE},
        {MODE_NO_LOOP, MODE_LOOP_PINGPONG, MODE_LOOP_PINGPONG | MODE_WORLD_POSITION | MODE_ROLLOFF_TABLE},
        // Without loop bits the old ones stay; position and roll-off always take one of their bits.
        {MODE_LOOP_FORWARD | MODE_LISTENER_RELATIVE, MODE_ROLLOFF_LINEAR,
         MODE_LOOP_FORWARD | MODE_WORLD_POSITION | MODE_ROLLOFF_LINEAR},
        {0, MODE_LISTENER_RELATIVE | MODE_WORLD_POSITION | MODE_ROLLOFF_INVERSE | MODE_ROLLOFF_LINEAR,
         MODE_LISTENER_RELATIVE | MODE_ROLLOFF_INVERSE},
        // Occlusion and virtual hold follow what is given.
        {MODE_NO_OCCLUSION, MODE_VIRTUAL_HOLD, MODE_VIRTUAL_HOLD | MODE_WORLD_POSITION | MODE_ROLLOFF_TABLE},
        // 2D wins over 3D; device voices keep their dimension.
        {MODE_3D_SOUND, MODE_2D_SOUND | MODE_3D_SOUND,
         MODE_2D_SOUND | MODE_WORLD_POSITION | MODE_ROLLOFF_TABLE},
        {MODE_2D_SOUND, MODE_3D_SOUND, MODE_3D_SOUND | MODE_WORLD_POSITION | MODE_ROLLOFF_TABLE},
        {MODE_DEVICE_VOICES | MODE_2D_SOUND, MODE_3D_SOUND,
         MODE_DEVICE_VOICES | MODE_2D_SOUND | MODE_WORLD_POSITION | MODE_ROLLOFF_TABLE},
    };
    for (const auto& c : modes) {
        // Written directly, so the starting bits are exactly those of the table and not already
        // sorted out by setModeBits.
        sound.mode = c.before;
        ASSERT_EQ(sound.setModeBits(c.given), RESULT_OK);
        unsigned mode = 0;
        ASSERT_EQ(sound.getModeBits(&mode), RESULT_OK);
        EXPECT_EQ(mode, c.after) << std::hex << c.before << " + " << c.given;
    }

    const struct {
        int count;
        unsigned loopBit;
    } counts[] = {{0, MODE_NO_LOOP}, {-1, MODE_LOOP_FORWARD}, {3, MODE_LOOP_FORWARD}};
    for (const auto& c : counts) {
        // Starting from ping-pong shows that a loop count replaces the loop bits: 0 sets no-loop,
        // and -1 and 3 both set forward.
        sound.mode = MODE_LOOP_PINGPONG;
        ASSERT_EQ(sound.setLoopCount(c.count), RESULT_OK);
        int count = 99;
        ASSERT_EQ(sound.getLoopCount(&count), RESULT_OK);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(sound.mode & (MODE_NO_LOOP | MODE_LOOP_FORWARD | MODE_LOOP_PINGPONG), c.loopBit) << c.count;
    }
}

// A time is samples / frequency × 1000, so 44,100 samples at 22,050 Hz last 2,000 ms. A frequency
// of 0 or an unknown length gives SOUND_LENGTH_UNKNOWN with RESULT_OK and not an error. In the
// compressed case, 1,000 samples × 2 channels × 2 bytes make 4,000.
TEST_F(SmxSoundFixture, Lengths) {
    const struct {
        unsigned lengthPcm;
        float frequency;
        unsigned mode;
        unsigned unit, length;
    } cases[] = {
        {44100, 44100.0f, 0, UNIT_SAMPLES, 44100},
        {44100, 44100.0f, 0, UNIT_MILLISECONDS, 1000},
        {44100, 22050.0f, 0, UNIT_MILLISECONDS, 2000},
        {44100, 0.0f, 0, UNIT_MILLISECONDS, SOUND_LENGTH_UNKNOWN},
        {SOUND_LENGTH_UNKNOWN, 44100.0f, 0, UNIT_MILLISECONDS, SOUND_LENGTH_UNKNOWN},
        {SOUND_LENGTH_UNKNOWN, 44100.0f, 0, UNIT_SAMPLES, SOUND_LENGTH_UNKNOWN},
        {44100, 44100.0f, 0, UNIT_PCM_BYTES, 176400},
        {SOUND_LENGTH_UNKNOWN, 44100.0f, 0, UNIT_PCM_BYTES, SOUND_LENGTH_UNKNOWN},
        {1000, 44100.0f, MODE_KEEP_COMPRESSED, UNIT_PCM_BYTES, 4000}, // as 16-bit data, whatever the format
        {44100, 44100.0f, 0, UNIT_LIST_ENTRY, 3},
    };
    sound.playListLength = 3;
    for (const auto& c : cases) {
        sound.lengthPcm = c.lengthPcm;
        sound.defaultFrequency = c.frequency;
        sound.mode = c.mode;
        // The one case with a mode is the compressed one, so it also gets a compressed format.
        sound.format = c.mode ? SAMPLEFORMAT_IMA4 : SAMPLEFORMAT_INT16;
        unsigned length = 0;
        ASSERT_EQ(sound.getLength(&length, c.unit), RESULT_OK) << c.unit;
        EXPECT_EQ(length, c.length) << c.lengthPcm << " at " << c.frequency << " in unit " << c.unit;
    }
    unsigned length = 0;
    EXPECT_EQ(sound.getLength(&length, UNIT_FILE_BYTES), RESULT_BAD_ARGUMENT); // no codec to ask
    EXPECT_EQ(sound.getLength(nullptr, UNIT_SAMPLES), RESULT_BAD_ARGUMENT);
}

TEST_F(SmxSoundFixture, LengthInOtherUnitsIsTheCodecs) {
    // Static because the lambda below becomes a plain function pointer and so can't capture a
    // local.
    static unsigned s_unitAsked;
    // Allocated on its own because the sound's release takes the codec with it.
    Codec* codec = memNew<Codec>(__FILE__, __LINE__, 0);
    codec->description.getLength = [](CodecState*, unsigned* length, unsigned unit) {
        s_unitAsked = unit;
        *length = 1234;
        return RESULT_OK;
    };
    sound.codec = codec;
    unsigned length = 0;
    ASSERT_EQ(sound.getLength(&length, UNIT_FILE_BYTES), RESULT_OK);
    EXPECT_EQ(length, 1234u);
    EXPECT_EQ(s_unitAsked, unsigned(UNIT_FILE_BYTES));
    // The sound is a member of the fixture, so false is needed here: the codec goes but the object
    // stays and can still be looked at.
    EXPECT_EQ(sound.release(false), RESULT_OK); // releases the codec with the sound
    EXPECT_EQ(sound.codec, nullptr);
}

TEST_F(SmxSoundFixture, Names) {
    char buffer[300];
    ASSERT_EQ(sound.getName(buffer, sizeof buffer), RESULT_OK);
    EXPECT_STREQ(buffer, "(null)");
    sound.name.reset(new char[SOUND_NAME_LENGTH]);
    // Leaves no closing zero in the name. getName has to bring its own and gives up the last
    // character for it.
    std::memset(sound.name.get(), 'a', SOUND_NAME_LENGTH); // a name filling its whole buffer
    ASSERT_EQ(sound.getName(buffer, sizeof buffer), RESULT_OK);
    EXPECT_EQ(std::strlen(buffer), size_t(SOUND_NAME_LENGTH - 1));
    std::strcpy(sound.name.get(), "door creak");
    // The size counts the closing zero, so 5 leaves room for four letters.
    ASSERT_EQ(sound.getName(buffer, 5), RESULT_OK);
    EXPECT_STREQ(buffer, "door");
    EXPECT_EQ(sound.getName(nullptr, 5), RESULT_BAD_ARGUMENT);
}

TEST_F(SmxSoundFixture, DefaultsAreClamped) {
    // Volume is held to 0 .. 1, pan to -1 .. 1 and priority to 0 .. 256. Out-of-range values are
    // moved to the nearest limit and the call still succeeds.
    ASSERT_EQ(sound.setPlaybackDefaults(-22050.0f, 2.0f, -3.0f, 300), RESULT_OK);
    float frequency = 0, volume = 0, pan = 0;
    int priority = 0;
    ASSERT_EQ(sound.getPlaybackDefaults(&frequency, &volume, &pan, &priority), RESULT_OK);
    EXPECT_EQ(frequency, -22050.0f); // stored as given
    EXPECT_EQ(volume, 1.0f);
    EXPECT_EQ(pan, -1.0f);
    EXPECT_EQ(priority, 256);
    ASSERT_EQ(sound.setPlaybackDefaults(8000.0f, -1.0f, 0.25f, -5), RESULT_OK);
    ASSERT_EQ(sound.getPlaybackDefaults(nullptr, &volume, nullptr, &priority), RESULT_OK); // each optional
    EXPECT_EQ(volume, 0.0f);
    EXPECT_EQ(priority, 0);

    // Cone angles are held to 0 .. 360 and the outside volume to at most 1.
    ASSERT_EQ(sound.setConeShape(-10.0f, 400.0f, 1.5f), RESULT_OK);
    float inside = 0, outside = 0, outsideVolume = 0;
    ASSERT_EQ(sound.getConeShape(&inside, &outside, &outsideVolume), RESULT_OK);
    EXPECT_EQ(inside, 0.0f);
    EXPECT_EQ(outside, 360.0f);
    EXPECT_EQ(outsideVolume, 1.0f);

    ASSERT_EQ(sound.setRandomVariation(5.0f, -1.0f, 0.5f), RESULT_OK);
    // vv starts at 9 so that the 0 found later is known to come from the sound.
    float fv = 0, vv = 9, pv = 0;
    ASSERT_EQ(sound.getRandomVariation(&fv, &vv, &pv), RESULT_OK);
    EXPECT_EQ(fv, 5.0f);
    EXPECT_EQ(vv, 0.0f); // a negative value leaves the old one
    EXPECT_EQ(pv, 0.5f);
}

TEST_F(SmxSoundFixture, DistanceAndRolloffChecks) {
    const struct {
        float min, max;
        Result result;
    } ranges[] = {{0.0f, 0.0f, RESULT_OK},
                  {2.0f, 50.0f, RESULT_OK},
                  {-1.0f, 5.0f, RESULT_BAD_ARGUMENT},
                  {6.0f, 5.0f, RESULT_BAD_ARGUMENT}};
    for (const auto& c : ranges)
        EXPECT_EQ(sound.setDistanceRange(c.min, c.max), c.result) << c.min << ".." << c.max;
    float min = 0, max = 0;
    ASSERT_EQ(sound.getDistanceRange(&min, &max), RESULT_OK);
    EXPECT_EQ(min, 2.0f); // the refused ranges left the last good one
    EXPECT_EQ(max, 50.0f);

    const RolloffPoint good[] = {{1, 1, 0}, {5, 0.5f, 0}, {20, 0, 0}};
    // The distances, the first value of each point, have to rise strictly, so a second point at 1
    // is refused.
    const RolloffPoint closer[] = {{1, 1, 0}, {1, 0.5f, 0}};
    // A volume above 1 is refused here and not clamped as the default volume is.
    const RolloffPoint loud[] = {{1, 1, 0}, {2, 1.5f, 0}};
    ASSERT_EQ(sound.setRolloffCurve(good, 3), RESULT_OK);
    EXPECT_EQ(sound.setRolloffCurve(closer, 2), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(sound.setRolloffCurve(loud, 2), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(sound.setRolloffCurve(good, -1), RESULT_BAD_ARGUMENT);
    const RolloffPoint* points = nullptr;
    int count = 0;
    ASSERT_EQ(sound.getRolloffCurve(&points, &count), RESULT_OK);
    // The refused curves left this one in place. As the sound holds the caller's pointer, the
    // array has to live as long as the sound uses it.
    EXPECT_EQ(points, good); // kept, not copied
    EXPECT_EQ(count, 3);
}

TEST_F(SmxSoundFixture, NullOutputsAreRefused) {
    EXPECT_EQ(sound.getReadPosition(nullptr), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(sound.getSystem(nullptr), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(sound.getModeBits(nullptr), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(sound.getLoopCount(nullptr), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(sound.getUserData(nullptr), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(sound.getSubSoundCount(nullptr), RESULT_BAD_ARGUMENT);
    float f = 0;
    // One valid output is not enough: unlike the playback defaults, the distances can't be asked
    // for one at a time.
    EXPECT_EQ(sound.getDistanceRange(&f, nullptr), RESULT_BAD_ARGUMENT);
    int kind = 0, format = 0, channels = 0, bits = 0;
    EXPECT_EQ(sound.getFormatInfo(&kind, &format, &channels, nullptr), RESULT_BAD_ARGUMENT);
    ASSERT_EQ(sound.getFormatInfo(&kind, &format, &channels, &bits), RESULT_OK);
    EXPECT_EQ(bits, 16);
    // The base sound has no data to lock.
    void* r1 = nullptr;
    unsigned l1 = 0;
    EXPECT_EQ(sound.lock(0, 4, &r1, nullptr, &l1, nullptr), RESULT_UNSUPPORTED_OPERATION);
}

TEST(SmxSound, SecondReleaseIsRefusedAndFreesNothing) {
    // A class declared inside a function can't use its ordinary locals, so the counter is static.
    static int s_codecReleases;
    struct CountingCodec : Codec {
        Result release() override {
            ++s_codecReleases;
            // Hands on to the base release, so the codec is still cleaned up as usual and the
            // override merely counts.
            return Codec::release();
        }
    };
    SoundI* sound = memNew<SoundI>(__FILE__, __LINE__, 0);
    sound->codec = memNew<CountingCodec>(__FILE__, __LINE__, 0);
    sound->name.reset(new char[SOUND_NAME_LENGTH]);
    // Without freeing the object a second release can be tried on it.
    ASSERT_EQ(sound->release(false), RESULT_OK);
    EXPECT_EQ(s_codecReleases, 1);
    // The refusal comes before the codec is touched again, so the counter stays at 1.
    EXPECT_EQ(sound->release(false), RESULT_BAD_HANDLE);
    EXPECT_EQ(sound->release(true), RESULT_BAD_HANDLE); // nor is the object freed (ASan would see a leak)
    EXPECT_EQ(s_codecReleases, 1);
    // The refused release(true) did not free the object, so the test has to do it.
    memDelete(sound, __FILE__, __LINE__);

    SoundI* freed = memNew<SoundI>(__FILE__, __LINE__, 0);
    EXPECT_EQ(freed->release(true), RESULT_OK); // ASan reports a leak if it is not freed
}
