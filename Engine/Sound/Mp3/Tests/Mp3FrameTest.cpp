// Mp3FrameTest.cpp: the frame layer on hand-built streams: search, header checks, side information, the
// reservoir, the destination size and reopening.
#include "Engine/Sound/Mp3/Mp3Local.h"
#include "Engine/Sound/Mp3/Tests/Mp3TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// Builds short streams mostly from silent frames, varies or cuts them, and checks what opening and
// decoding report. Frames repeats one frame, so the length and PCM size of a stream follow from
// its count. Tests of single calls run Mp3Open and then Mp3Decode on the fixture's decoder,
// handing over a write pointer and the room left, which a successful call moves on. Tests of whole
// streams take their frame and sample totals from DecodeAll instead.
Bytes Frames(int count, TestFrame frame = SilentFrame(3, 0, 0)) {
    std::vector<Bytes> parts;
    for (int i = 0; i < count; ++i)
        parts.push_back(WriteFrame(frame));
    return Concat(parts);
}

class Mp3FrameTest : public testing::Test {
protected:
    void SetUp() override { Mp3Start(); }
    std::unique_ptr<Mp3Decoder> m_mp = std::make_unique<Mp3Decoder>();
};

// 4093 is the largest count of leading bytes at which the first frame is still found. With one
// zero more the open fails and logs exactly one error, although three good frames follow. 1 -
// opened turns the expected result into the expected error count.
TEST_F(Mp3FrameTest, LeadingBytesWithinTheSearchDistanceOpen) {
    struct Case {
        int zeros;
        int opened;
        int frames;
    };
    for (const Case c : {Case{0, 1, 3}, Case{4093, 1, 3}, Case{4094, 0, 0}}) {
        Bytes data(size_t(c.zeros), 0);
        const Bytes frames = Frames(3);
        data.insert(data.end(), frames.begin(), frames.end());
        ErrorLog errors;
        EXPECT_EQ(Mp3Open(m_mp.get(), data.data(), int(data.size()), nullptr), c.opened) << c.zeros;
        EXPECT_EQ(errors.Count(), 1 - c.opened) << c.zeros;
        EXPECT_EQ(DecodeAll(data).frames, c.frames) << c.zeros;
    }
}

TEST_F(Mp3FrameTest, FramesThatDoNotMatchTheFirstAreSkipped) {
    TestFrame layer2 = SilentFrame(3, 0, 0);
    layer2.layer = 2;
    // Rate index 1 is 48000 Hz against the 44100 Hz of its neighbours: a valid frame, refused
    // because it differs from the first one.
    TestFrame otherRate = SilentFrame(3, 1, 0);
    TestFrame reserved = SilentFrame(3, 0, 0);
    reserved.version = 1;
    TestFrame freeFormat = SilentFrame(3, 0, 0);
    freeFormat.bitrateIndex = 0;
    // The odd frame sits between two good pairs, so four of five frames must decode. The PCM
    // total, 4 x 1152 samples x 2 channels, shows that the skipped frame leaves no gap of silence
    // in its place.
    for (const TestFrame* odd : {&layer2, &otherRate, &reserved, &freeFormat}) {
        const Bytes data = Concat({Frames(2), WriteFrame(*odd), Frames(2)});
        const Decoded decoded = DecodeAll(data);
        EXPECT_EQ(decoded.frames, 4);
        EXPECT_EQ(decoded.pcm.size(), 4u * 2304u);
    }
}

TEST_F(Mp3FrameTest, StreamsOfOnlyRefusedFramesDoNotOpen) {
    TestFrame layer2 = SilentFrame(3, 0, 0);
    layer2.layer = 2;
    TestFrame reserved = SilentFrame(3, 0, 0);
    reserved.version = 1;
    TestFrame freeFormat = SilentFrame(3, 0, 0);
    freeFormat.bitrateIndex = 0;
    // The 48000 Hz frame of the test above is left out here, because a stream made of such frames
    // alone is consistent and opens.
    for (const TestFrame* odd : {&layer2, &reserved, &freeFormat}) {
        const Bytes data = Frames(3, *odd);
        ErrorLog errors;
        EXPECT_EQ(Mp3Open(m_mp.get(), data.data(), int(data.size()), nullptr), 0);
        EXPECT_EQ(errors.Count(), 1);
    }
}

TEST_F(Mp3FrameTest, FormatAndBytesPerCallFollowTheStreamKind) {
    struct Case {
        int version, rateIndex, mode;
        int channels, rate, bytesPerCall;
    };
    // Bytes per call are samples x channels x 2. The version 3 rows have 1152 samples a channel
    // and the others 576, so 44100 Hz stereo gives 1152 x 2 x 2 = 4608 and 22050 Hz mono gives 576
    // x 1 x 2 = 1152. Mode 3 is the one with a single channel.
    const Case cases[] = {
        {3, 0, 0, 2, 44100, 4608}, {3, 1, 1, 2, 48000, 4608}, {3, 2, 3, 1, 32000, 2304},
        {2, 0, 3, 1, 22050, 1152}, {2, 1, 0, 2, 24000, 2304}, {0, 2, 3, 1, 8000, 1152},
        {0, 0, 2, 2, 11025, 2304},
    };
    for (const Case& c : cases) {
        const Bytes data = Frames(2, SilentFrame(c.version, c.rateIndex, c.mode));
        SndWaveFormat format{};
        ASSERT_EQ(Mp3Open(m_mp.get(), data.data(), int(data.size()), &format), 1);
        EXPECT_EQ(format.formatTag, 1);
        EXPECT_EQ(format.channels, c.channels);
        EXPECT_EQ(int(format.samplesPerSec), c.rate);
        EXPECT_EQ(int(format.avgBytesPerSec), c.rate * c.channels * 2);
        EXPECT_EQ(format.blockAlign, c.channels * 2);
        EXPECT_EQ(format.bitsPerSample, 16);
        EXPECT_EQ(Mp3GetFrameBytes(c.rate, c.channels, 2), c.bytesPerCall);
        uint8_t buffer[MP3_MAX_FRAME_PCM_BYTES];
        uint8_t* dst = buffer;
        int room = sizeof(buffer);
        EXPECT_EQ(Mp3Decode(m_mp.get(), &dst, &room), 1);
        // The pointer advances and the room shrinks by the same amount, so a caller can decode
        // into one buffer call after call.
        EXPECT_EQ(dst - buffer, c.bytesPerCall);
        EXPECT_EQ(room, int(sizeof(buffer)) - c.bytesPerCall);
    }
    // These two rates lie on either side of the step from 576 to 1152 samples a frame.
    EXPECT_EQ(Mp3GetFrameBytes(32000, 2, 2), 4608);
    EXPECT_EQ(Mp3GetFrameBytes(24000, 1, 2), 1152);
}

TEST_F(Mp3FrameTest, TooSmallDestinationDropsTheFrameAndCopiesNothing) {
    const Bytes data = Frames(3);
    ASSERT_EQ(Mp3Open(m_mp.get(), data.data(), int(data.size()), nullptr), 1);
    uint8_t buffer[MP3_MAX_FRAME_PCM_BYTES] = {};
    // A silent frame would write zeros over a zeroed buffer unnoticed; the nonzero marker makes
    // such a write visible.
    buffer[0] = 0x5A;
    uint8_t* dst = buffer;
    // One byte less than the 4608 that a 44100 Hz stereo frame needs.
    int room = 4607;
    EXPECT_EQ(Mp3Decode(m_mp.get(), &dst, &room), -2);
    EXPECT_EQ(dst, buffer);
    EXPECT_EQ(room, 4607);
    EXPECT_EQ(buffer[0], 0x5A);
    room = sizeof(buffer);
    // The refused frame is used up: two of the three frames are left, so two calls succeed and the
    // one after them reports the end.
    EXPECT_EQ(Mp3Decode(m_mp.get(), &dst, &room), 1);
    room = sizeof(buffer);
    dst = buffer;
    EXPECT_EQ(Mp3Decode(m_mp.get(), &dst, &room), 1);
    EXPECT_EQ(Mp3Decode(m_mp.get(), &dst, &room), 0); // the third frame was the last
}

TEST_F(Mp3FrameTest, MainDataBeforeTheStreamGivesNoPcm) {
    TestFrame first = SilentFrame(3, 0, 0);
    // The frame claims that its main data starts 10 bytes back, but as the first of the stream it
    // has nothing before it.
    first.mainDataBegin = 10;
    const Bytes data = Concat({WriteFrame(first), Frames(2)});
    ASSERT_EQ(Mp3Open(m_mp.get(), data.data(), int(data.size()), nullptr), 1);
    uint8_t buffer[MP3_MAX_FRAME_PCM_BYTES];
    uint8_t* dst = buffer;
    int room = sizeof(buffer);
    // 0 is also the result at the end of the stream, so here it does not mean that no frames are
    // left.
    EXPECT_EQ(Mp3Decode(m_mp.get(), &dst, &room), 0);
    EXPECT_EQ(dst, buffer);
    EXPECT_EQ(Mp3Decode(m_mp.get(), &dst, &room), 1); // the caller may go on; the next frame has its data
}

TEST_F(Mp3FrameTest, EndRepeatsAndReopeningStartsOver) {
    const Bytes data = Frames(2);
    ASSERT_EQ(Mp3Open(m_mp.get(), data.data(), int(data.size()), nullptr), 1);
    uint8_t buffer[MP3_MAX_FRAME_PCM_BYTES];
    // Each round reads two frames and then asks twice more, since the end must be reported again
    // and not just once. The second round repeats this after a reopen, which would fail if the
    // position or the end state survived Mp3Open.
    for (int round = 0; round < 2; ++round) {
        int results[4];
        for (int& r : results) {
            uint8_t* dst = buffer;
            int room = sizeof(buffer);
            r = Mp3Decode(m_mp.get(), &dst, &room);
        }
        EXPECT_EQ(results[0], 1);
        EXPECT_EQ(results[1], 1);
        EXPECT_EQ(results[2], 0);
        EXPECT_EQ(results[3], 0);
        ASSERT_EQ(Mp3Open(m_mp.get(), data.data(), int(data.size()), nullptr), 1);
    }
}

TEST_F(Mp3FrameTest, ProtectedFramesDecodeLikeUnprotectedOnes) {
    TestFrame protectedFrame = SilentFrame(3, 0, 0);
    // In the header a protection bit of 0 means that a CRC follows, which shifts the side
    // information by two bytes.
    protectedFrame.protection = 0;
    const Decoded plain = DecodeAll(Frames(3)), crc = DecodeAll(Frames(3, protectedFrame));
    EXPECT_EQ(crc.frames, 3);
    EXPECT_EQ(crc.pcm, plain.pcm);

    // Silence would hide many errors, so a real encoded signal is also compared with a second
    // decoder. Samples may differ by one step, which leaves room for different rounding.
    const Bytes encoded = MakeFixture("crc44k", "rate 44100 channels 2 synth 1 sine 440 sine 660 gain -3",
                                      "--cbr -b 128 -m j -p");
    ASSERT_FALSE(encoded.empty());
    const Decoded ours = DecodeAll(encoded), peer = PeerDecodeAll(encoded);
    EXPECT_EQ(ours.frames, peer.frames);
    ASSERT_EQ(ours.pcm.size(), peer.pcm.size());
    for (size_t i = 0; i < ours.pcm.size(); ++i)
        ASSERT_LE(std::abs(ours.pcm[i] - peer.pcm[i]), 1) << i;
}

TEST_F(Mp3FrameTest, CutStreamsEndCleanly) {
    const Bytes whole = Frames(3);
    // Exact, because the three frames are copies of one another.
    const int frame = int(whole.size()) / 3;
    struct Case {
        int bytes;
        int frames;
    };
    // Cut inside the side information: that frame is not found. Cut inside the main data: the missing bytes
    // read as zeros and the frame still decodes.
    for (const Case c : {Case{2 * frame + 10, 2}, Case{2 * frame + 40, 3}, Case{3, 0}, Case{0, 0}}) {
        // A frame here has a 4-byte header and 32 bytes of side information, 36 in all: 10 bytes
        // end inside that part and 40 just behind it. A cut of 3 bytes is too short even for a
        // header.
        const Bytes cut(whole.begin(), whole.begin() + c.bytes);
        EXPECT_EQ(DecodeAll(cut).frames, c.frames) << c.bytes;
    }
}

TEST(Mp3Bits, ReadsStopAtTheBufferEnd) {
    const uint8_t buffer[3] = {0xA5, 0xFF, 0x81};
    struct Case {
        int32_t pos;
        int count;
        uint32_t value;
    };
    // Bits past the end read as 0. From bit 4, A5 FF gives the nibbles 5 and F, so 0x5F; from bit
    // 23, the last 1 of 0x81 is followed by eight missing bits, so 0x100.
    const Case cases[] = {{0, 8, 0xA5}, {4, 8, 0x5F}, {0, 24, 0xA5FF81}, {16, 16, 0x8100}, {23, 9, 0x100},
                          {24, 32, 0}, {1000, 32, 0}, {0, 32, 0xA5FF8100}};
    for (const Case& c : cases) {
        int32_t pos = c.pos;
        EXPECT_EQ(Mp3GetBits(buffer, 3, &pos, c.count), c.value) << c.pos << " " << c.count;
        // The position moves by the full count even when part or all of the read lies past the
        // end.
        EXPECT_EQ(pos, c.pos + c.count);
    }
    // Bit 12 starts the low nibble of 0xFF, and the high nibble of 0x81 follows: F and 8.
    EXPECT_EQ(Mp3PeekBits8(buffer, 3, 12), 0xF8u);
}

} // namespace
