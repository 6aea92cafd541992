// SmxApiFuzz.cpp: sequences of the sound library's public calls chosen by the input, on a system with a
// quiet test output: plays, stops and channel settings with handles kept from earlier plays or forged from
// the input (system, slot and generation bits), sounds released and used again, out-of-range indices and
// extreme floats, with updates and mixed blocks in between.
//
// Input: byte 0: channels (0 to 15); byte 1: software voices (0 to 3); then operations of a byte each, with
// their arguments in the bytes after it.
#include "Smx/SmxApi.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxOutput.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxSampleSoftware.h"
#include "Smx/src/SmxSystem.h"

#include "Platform/Clock/PlatClockFake.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace Smx;

namespace {

// Runs a list of input-chosen calls on one sound system whose output opens no device. The entry
// point creates the system, registers the output, makes three short samples and then decodes up to
// 256 operations from a single byte reader. Handles from successful plays and lookups gather in a
// list together with forged ones, and later operations draw from it, so a handle can be used long
// after its sound has ended. Error results are accepted, as bad arguments are part of the test.
// Sounds still held are released before the system, and the fake clock stops last.
void Quiet(const char*) {}

// Agrees to whatever rate, format and buffer sizes it is offered, so starting the system does not
// depend on the machine's sound hardware.
Result QuietInit(OutputState*, int, unsigned, int*, int, int*, int, int, void*) {
    return RESULT_OK;
}

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    // Gives zeros past the end, so an operation cut off by the end of the input still gets all its
    // arguments.
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // The first byte is the highest: 00 00 01 02 gives 258. With only 12 left, the missing bytes
    // become zeros and the result is 0x12000000.
    unsigned word() {
        unsigned w = 0;
        for (int i = 0; i < 4; ++i) w = (w << 8) | byte();
        return w;
    }
    float value() {
        // Sixteen entries, so the byte's low four bits choose: 0x1C gives index 12, infinity. The
        // 1e-40 is below the smallest normal float and so a denormal.
        static const float table[] = {0.0f,
                                      -0.0f,
                                      1.0f,
                                      -1.0f,
                                      0.5f,
                                      2.0f,
                                      1e30f,
                                      -1e30f,
                                      1e-40f,
                                      44100.0f,
                                      -44100.0f,
                                      1e9f,
                                      std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::quiet_NaN(),
                                      340.0f};
        return table[byte() % (sizeof table / sizeof table[0])];
    }
    void vector(float* v) {
        for (int i = 0; i < 3; ++i) v[i] = value();
    }
};

// Builds a mono 16-bit sample straight from the software sample code, without the public create
// call. Returns null on failure, and callers pass that on like any other sound.
HSmxSound MakeSound(HSmxSystem system, unsigned mode, unsigned frames) {
    WaveFormat d = {};
    d.format = SAMPLEFORMAT_INT16;
    d.channels = 1;
    d.lengthPcm = frames;
    SampleSoftware* made = nullptr;
    if (createSoftwareSample(system, mode, &d, &made) != RESULT_OK) return nullptr;
    // The loop covers the whole sample, which matters for the one made with a looping mode.
    made->loopLength = frames;
    // The system has to be told of the sample by hand because it was not made through the system's
    // own call.
    system->addSound(made);
    return made;
}

} // namespace

int SmxApiFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    logSetHandler(Quiet);
    Input in{data, size};
    // Both counts may be zero, so a system without channels or software voices is tested too.
    const int channels = in.byte() % 16;
    const int voices = in.byte() % 4;

    HSmxSystem system = nullptr;
    if (SmxSystemCreate(&system) != RESULT_OK) return 0;
    // From here on each way out must stop the fake clock again, as the failed start below does.
    PlatClockFakeStart(1000000, 0); // update's elapsed time comes from the input, not the machine
    system->createPluginFactory();
    OutputDescriptor d = {};
    d.name = "fuzz output";
    d.outputType = 1; // a type no built-in output registers
    d.init = QuietInit;
    // The output must be registered before its type is selected, and the settings that follow are
    // made before the system is started.
    system->pluginFactory->registerOutput(&d, nullptr);
    SmxSystemSetOutput(system, 1);
    SmxSystemSetDSPBufferSize(system, 64, 2);
    SmxSystemSetSoftwareChannels(system, voices);
    if (SmxSystemInit(system, channels, 0, nullptr) != RESULT_OK) {
        SmxSystemRelease(system);
        PlatClockFakeStop();
        return 0;
    }

    // Two samples, of 50 and 30 frames, are shorter than the 64-frame block mixed below, so at
    // normal speed an end or a loop falls inside one block.
    HSmxSound sounds[3] = {
        MakeSound(system, MODE_SOFTWARE_MIX | MODE_2D_SOUND, 100),
        MakeSound(system, MODE_SOFTWARE_MIX | MODE_3D_SOUND | MODE_ROLLOFF_LINEAR, 50),
        MakeSound(system, MODE_SOFTWARE_MIX | MODE_2D_SOUND | MODE_LOOP_FORWARD, 30),
    };
    // Tells the final cleanup which sounds the operations have not released yet.
    bool live[3] = {true, true, true};
    std::vector<HSmxChannel> handles;
    SystemI stranger; // never in the list of systems
    std::vector<int16_t> block(64 * 8);

    // A top bit set, or an empty list, makes a handle from the next four bytes. Otherwise the byte
    // wraps over the list: 5 with three handles picks index 2. Old handles are not removed, so
    // stale ones keep coming up.
    auto channel = [&]() -> HSmxChannel {
        const uint8_t pick = in.byte();
        if (pick & 0x80 || handles.empty()) return in.word(); // forged
        return handles[pick % handles.size()];
    };

    for (int steps = 0; in.more() && steps < 256; ++steps) {
        const uint8_t op = in.byte();
        switch (op % 20) {
        case 0: {
            const int index = int(in.byte()) - 3; // CHANNEL_SAME, CHANNEL_PICK, -3 and slots up to 252
            const uint8_t which = in.byte();
            HSmxSound sound = which % 4 == 3 ? nullptr : sounds[which % 4];
            // Goes into the call holding the newest known handle rather than zero. When bit 0x20
            // withholds the pointer, a successful play leaves it unchanged and the same handle is
            // pushed once more.
            HSmxChannel handle = handles.empty() ? 0 : handles.back();
            const bool paused = which & 0x10;
            if (SmxSystemPlaySound(system, index, sound, paused, (which & 0x20) ? nullptr : &handle) ==
                RESULT_OK)
                handles.push_back(handle);
            break;
        }
        case 1:
            SmxChannelStop(channel());
            break;
        case 2:
            SmxChannelSetVolume(channel(), in.value());
            break;
        case 3:
            SmxChannelSetFrequency(channel(), in.value());
            break;
        case 4:
            SmxChannelSetPan(channel(), in.value());
            break;
        case 5: {
            float position[3], velocity[3];
            // Taken before the vectors so that the handle's bytes always come first in the input.
            const HSmxChannel c = channel();
            in.vector(position);
            in.vector(velocity);
            const uint8_t given = in.byte();
            SmxChannelSet3DAttributes(c, given & 1 ? position : nullptr, given & 2 ? velocity : nullptr);
            break;
        }
        case 6:
            SmxChannelSet3DMinMaxDistance(channel(), in.value(), in.value());
            break;
        case 7: {
            bool playing = false;
            SmxChannelIsPlaying(channel(), (in.byte() & 1) ? &playing : nullptr);
            break;
        }
        case 8: {
            unsigned position = 0;
            const HSmxChannel c = channel();
            SmxChannelGetPosition(c, (in.byte() & 1) ? &position : nullptr, in.word());
            break;
        }
        case 9:
            // The cast turns words with the top bit set into negative counts.
            SmxChannelSetLoopCount(channel(), int(in.word()));
            break;
        case 10:
            SmxChannelSetPaused(channel(), in.byte() & 1);
            break;
        case 11:
            // Moves the clock by 0 to 2040 in steps of 8 before the update, so an update with no
            // time passed is possible.
            PlatClockFakeAdvance(unsigned(in.byte()) * 8);
            SmxSystemUpdate(system);
            break;
        case 12: {
            const int i = in.byte() % 3;
            // The pointer stays in the array, so later plays and locks may name a sound that is
            // already released.
            SmxSoundRelease(sounds[i]); // a second release finds the sound gone
            live[i] = false;
            break;
        }
        case 13: {
            void* a = nullptr;
            void* b = nullptr;
            unsigned la = 0, lb = 0;
            HSmxSound s = sounds[in.byte() % 3];
            // Offsets reach 1020 and lengths 510, while the samples hold 200, 100 and 60 bytes, so
            // many ranges start or end outside the data.
            const unsigned offset = in.byte() * 4u, length = in.byte() * 2u;
            if (SmxSoundLock(s, offset, length, &a, &b, &la, &lb) == RESULT_OK) {
                // Only the first part is written. The second pointer and length go back to the
                // unlock call just as the lock gave them.
                if (a) memset(a, 0x11, la);
                SmxSoundUnlock(s, a, b, la, lb);
            }
            break;
        }
        case 14: {
            float v[4][3];
            // Gives -1 to 4, so a negative listener index occurs as well.
            const int listener = int(in.byte() % 6) - 1;
            for (auto& x : v) in.vector(x);
            // All four vectors have been read by now, so leaving some out does not shift the bytes
            // of the next operation.
            const uint8_t given = in.byte();
            SmxSystemSet3DListener(system, listener, given & 1 ? v[0] : nullptr, given & 2 ? v[1] : nullptr,
                                   given & 4 ? v[2] : nullptr, given & 8 ? v[3] : nullptr);
            break;
        }
        case 15:
            SmxSystemSet3DSettings(system, in.value(), in.value(), in.value());
            break;
        case 16: {
            HSmxChannel handle = 0;
            if (SmxSystemGetChannel(system, int(in.byte()) - 1, &handle) == RESULT_OK)
                handles.push_back(handle);
            break;
        }
        case 17:
            handles.push_back(in.word());
            break;
        case 18: {
            HSmxChannel handle = 0;
            int count = 0;
            SmxSystemGetNumDrivers(&stranger, &count);
            // The sound belongs to the other system, so this call mixes an unlisted system with a
            // sound that may itself have been released.
            SmxSystemPlaySound(&stranger, CHANNEL_PICK, sounds[0], false, &handle);
            SmxSystemUpdate(&stranger);
            HSmxSound made = nullptr;
            SmxSystemCreateSound(&stranger, block.data(), MODE_FROM_MEMORY, nullptr, &made);
            SmxSystemRelease(&stranger);
            break;
        }
        default:
            // Asks the mixer for 64 frames by hand, as the quiet output has no device that would
            // ask for them.
            Output::readFromMixer(&system->output->state, block.data(), 64);
            break;
        }
    }
    for (int i = 0; i < 3; ++i)
        if (live[i]) SmxSoundRelease(sounds[i]);
    SmxSystemRelease(system);
    PlatClockFakeStop();
    return 0;
}
