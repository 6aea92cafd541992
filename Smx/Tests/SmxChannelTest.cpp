// Channels on a live system with a test output: handle generations and their checks, playing with every
// kind of channel choice, the sort key and the priority list, the settings passed to the voices, groups,
// and the move between software and emulated voices when voices run out and come free again.
#include "SmxTestSystem.h"

#include "Smx/src/SmxChannelGroup.h"
#include "Smx/src/SmxChannelPool.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxOutputVoices.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

using namespace SmxTest;

namespace {

// Adds nothing to the base fixture: it names the suite, while start, sound, play, channel and mix,
// the helpers used throughout, are inherited.
class SmxChannel : public SystemFixture {};

// The low 16 bits of a handle count generations; the slot starts at bit 16 and the system index at
// bit 28. With system 0, slot 5 and generation 1 the handle is 0x00050001, and this returns 1.
unsigned Generation(unsigned handle) {
    return handle & 0xFFFF;
}

} // namespace

TEST_F(SmxChannel, HandleGenerations) {
    start(4, 8);
    ChannelI& c = system->channels[5];
    // A channel that has not been played yet already stands at generation 1, with its current and
    // issued handles equal, so the first play hands out generation 2.
    EXPECT_EQ(c.handle, (unsigned(system->systemIndex) << 28) | (5u << 16) | 1u);
    EXPECT_EQ(c.issuedHandle, c.handle);
    struct Case {
        unsigned handle, issued;
        bool issue;
        unsigned wantHandle, wantIssued;
    } cases[] = {
        {1, 1, true, 2, 2},
        {0xFFFF, 0xFFFF, true, 1, 1}, // 65,535 wraps to 1, never 0
        {7, 3, false, 4, 3},          // a final stop counts from the issued handle
        {0xFFFF, 0xFFFF, false, 1, 0xFFFF},
    };
    // With issue true both handles move on together. With issue false only the current handle
    // moves, to one past the issued generation: from 7 and 3 it becomes 4 while the issued one
    // stays 3.
    for (const Case& k : cases) {
        // Only the generation is overwritten. The system and slot bits stay, so the last check of
        // the loop can show that a wrap from 0xFFFF does not carry into the slot.
        c.handle = (c.handle & 0xFFFF0000u) | k.handle;
        c.issuedHandle = (c.issuedHandle & 0xFFFF0000u) | k.issued;
        c.newHandle(k.issue);
        EXPECT_EQ(Generation(c.handle), k.wantHandle) << k.handle;
        EXPECT_EQ(Generation(c.issuedHandle), k.wantIssued) << k.handle;
        EXPECT_EQ(c.handle >> 16, c.issuedHandle >> 16);
    }
}

TEST_F(SmxChannel, HandleChecks) {
    start(4, 8);
    ChannelI& c = system->channels[2];
    const unsigned base = c.handle & 0xFFFF0000u;
    // Both handles are put at generation 10, which leaves room for cases behind and ahead of it;
    // at generation 1, two behind could not be written without borrowing from the slot bits.
    c.handle = c.issuedHandle = base | 10;
    const unsigned system15 = 15u << 28;
    struct Case {
        unsigned handle;
        Result result;
    } cases[] = {
        {base | 10, RESULT_OK},
        {base | 9, RESULT_BAD_HANDLE},                              // one behind: the channel stopped
        {base | 8, RESULT_CHANNEL_REUSED},                          // two behind: played again since
        {base | 11, RESULT_CHANNEL_REUSED},                         // ahead: forged
        {base, RESULT_OK},                                          // generation 0 reaches the slot
        {(base & 0xF0000000u) | (8u << 16) | 1, RESULT_BAD_HANDLE}, // slot past the count
        {(base & 0xF0000000u) | (0xFFFu << 16), RESULT_BAD_HANDLE},
        {system15 | (2u << 16) | 1, RESULT_BAD_HANDLE}, // no such system
        {0, RESULT_BAD_HANDLE},
    };
    for (const Case& k : cases) {
        // The result pointer starts as a non-null dummy, so the null expected for a refused handle
        // must have been written by the call and not merely left there.
        ChannelI* out = reinterpret_cast<ChannelI*>(1);
        EXPECT_EQ(validateChannel(k.handle, &out), k.result) << std::hex << k.handle;
        EXPECT_EQ(out, k.result == RESULT_OK ? &c : nullptr);
    }
    // The handle is live here, so the refusal can only come from the missing result pointer.
    EXPECT_EQ(validateChannel(base | 10, nullptr), RESULT_BAD_ARGUMENT);
}

// Runs twice, before init and after an init with no channels. Both must answer that the system is
// not started, instead of treating slot 0 as merely out of range.
TEST(SmxChannelNoArray, AChannelOfASystemWithoutChannelsIsNotStarted) {
    for (bool initialise : {false, true}) {
        SystemI* system = memNew<SystemI>(__FILE__, __LINE__, 0);
        ASSERT_EQ(systemListAdd(system), RESULT_OK);
        ASSERT_EQ(UseTestOutput(system), RESULT_OK);
        if (initialise) {
            ASSERT_EQ(system->init(0, 0, nullptr), RESULT_OK);
        }
        ChannelI* out = nullptr;
        EXPECT_EQ(validateChannel((unsigned(system->systemIndex) << 28) | 1, &out), RESULT_NOT_STARTED);
        if (initialise) {
            // Starts non-zero so the later check proves that the failed play wrote 0 over it.
            unsigned handle = 77;
            WaveFormat d = {};
            d.format = SAMPLEFORMAT_INT16;
            d.channels = 1;
            d.lengthPcm = 10;
            SampleSoftware* s = nullptr;
            ASSERT_EQ(createSoftwareSample(system, MODE_SOFTWARE_MIX, &d, &s), RESULT_OK);
            EXPECT_EQ(system->playSound(CHANNEL_PICK, s, false, &handle), RESULT_NO_FREE_CHANNEL);
            EXPECT_EQ(handle, 0u);
            s->release(true);
        }
        EXPECT_EQ(system->release(), RESULT_OK);
    }
}

TEST_F(SmxChannel, PlayTakesTheHighestSlotFirstAndIssuesTheNextGeneration) {
    start(4, 128);
    SoundI* s = sound();
    const unsigned handle = play(s);
    EXPECT_EQ(channelHandleSlot(handle), 127);
    // Slots begin at generation 1, so the first play of this one issues 2.
    EXPECT_EQ(Generation(handle), 2u);
    ChannelI* c = channel(handle);
    EXPECT_EQ(c->currentSound(), s);
    EXPECT_EQ(s->playingCount, 1);
    EXPECT_FALSE(isVirtual(c));
    EXPECT_EQ(c->channelGroup, system->masterGroup);
    bool playing = false;
    EXPECT_EQ(c->isPlaying(&playing), RESULT_OK);
    EXPECT_TRUE(playing);
    unsigned slot126 = 0;
    EXPECT_EQ(channelHandleSlot(play(s)), 126);
    EXPECT_EQ(system->getChannel(126, &slot126), RESULT_OK);
    // The handle from getChannel carries generation 0, which HandleChecks shows is accepted
    // whatever generation the slot has reached. It therefore names the slot and not one particular
    // play.
    EXPECT_EQ(slot126, (unsigned(system->systemIndex) << 28) | (126u << 16));
    // Slots run from 0 to 127 here, so 128 is the first one refused.
    EXPECT_EQ(system->getChannel(128, &slot126), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(system->getChannel(0, nullptr), RESULT_BAD_ARGUMENT);
}

TEST_F(SmxChannel, PlayRefusals) {
    start(4, 8);
    SampleSoftware* s = sound();
    // Refilled with a non-zero value before the next refusal too, so that each 0 seen afterwards
    // was written by that refusal.
    unsigned handle = 123;
    EXPECT_EQ(system->playSound(CHANNEL_PICK, nullptr, false, &handle), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(handle, 0u);
    // The open state and the sound kind are set by hand to reach each refusal without a real load,
    // and put back afterwards because the same sound has to play at the end.
    s->openState = OPEN_QUEUED;
    handle = 123;
    EXPECT_EQ(system->playSound(CHANNEL_PICK, s, false, &handle), RESULT_STILL_OPENING);
    EXPECT_EQ(handle, 0u);
    s->openState = OPEN_DONE;
    s->soundKind = SOUNDKIND_LIST;
    EXPECT_EQ(system->playSound(CHANNEL_PICK, s, false, &handle), RESULT_BAD_FORMAT);
    s->soundKind = SOUNDKIND_RAW;
    // The slot 8 is the first past the count, and 4096 is one more than the 12 slot bits of a
    // handle can hold.
    for (int bad : {-3, 8, 4096})
        EXPECT_EQ(system->playSound(bad, s, false, &handle), RESULT_BAD_ARGUMENT) << bad;
    // A refused play must leave neither a count on the sound nor a channel taken from the free
    // list; the eight plays that follow would come up short otherwise.
    EXPECT_EQ(s->playingCount, 0);
    // Every channel is still there to be played.
    for (int i = 0; i < 8; ++i) play(s);
    EXPECT_EQ(s->playingCount, 8);
}

// Four voices but only two channels, so it is the channels that run out and a third play has to
// take one over.
TEST_F(SmxChannel, WithEveryChannelPlayingTheLeastImportantIsStolen) {
    start(4, 2);
    SampleSoftware* important = sound();
    SampleSoftware* minor = sound();
    // A larger number means less important: 200 gives way to the default of 128.
    minor->defaultPriority = 200;
    const unsigned first = play(important);
    const unsigned second = play(minor);
    const unsigned third = play(important);
    EXPECT_EQ(channelHandleSlot(third), channelHandleSlot(second));
    ChannelI* out = nullptr;
    // The stolen handle answers as one generation behind. A channel that stopped and was then
    // played again answers RESULT_CHANNEL_REUSED instead, as AStopAnswersBadHandleAndAReplayReused
    // shows.
    EXPECT_EQ(validateChannel(second, &out), RESULT_BAD_HANDLE);
    EXPECT_EQ(validateChannel(first, &out), RESULT_OK);
    EXPECT_EQ(minor->playingCount, 0);
    EXPECT_EQ(important->playingCount, 2);
    bool playing = true;
    // Asked of the slot directly, because the old handle no longer reaches it: the channel is
    // playing the third sound now.
    EXPECT_EQ(system->channels[channelHandleSlot(second)].isPlaying(&playing), RESULT_OK);
    EXPECT_TRUE(playing);
}

TEST_F(SmxChannel, PlayOnAGivenSlotOrTheSameChannel) {
    start(4, 4);
    SampleSoftware* s = sound();
    const unsigned onSlot = play(s, 1);
    EXPECT_EQ(channelHandleSlot(onSlot), 1);
    // Live: the sound starts again on the same channel, under the same handle.
    unsigned same = onSlot;
    // The handle argument is read as well as written here: on the way in it says which channel to
    // reuse.
    ASSERT_EQ(system->playSound(CHANNEL_SAME, s, false, &same), RESULT_OK);
    EXPECT_EQ(same, onSlot);
    EXPECT_EQ(s->playingCount, 1);
    // Starts at 99 so that the 0 read back shows a real restart position.
    unsigned position = 99;
    channel(same)->getPosition(&position, UNIT_SAMPLES);
    EXPECT_EQ(position, 0u);
    // Stale: a channel is picked as usual and the handle is its issued one, not a new generation.
    ASSERT_EQ(channel(same)->stop(), RESULT_OK);
    unsigned stale = onSlot;
    ASSERT_EQ(system->playSound(CHANNEL_SAME, s, false, &stale), RESULT_OK);
    EXPECT_EQ(stale, system->channels[channelHandleSlot(stale)].issuedHandle);
    EXPECT_EQ(stale, onSlot); // slot 1 went back to the front of the free list
    // No handle pointer: picks, writes nothing.
    EXPECT_EQ(system->playSound(CHANNEL_SAME, s, false, nullptr), RESULT_OK);
    // One count comes from the stale replay and one from the play without a handle, so the latter
    // did start a channel of its own.
    EXPECT_EQ(s->playingCount, 2);
}

TEST_F(SmxChannel, AFullSoundGroup) {
    start(4, 4);
    SampleSoftware* s = sound();
    SoundGroupI* group = memNew<SoundGroupI>(__FILE__, __LINE__, 0);
    // With room for one audible channel, the first play fills the group and each later play meets
    // the limit; the behaviour value then decides what happens.
    group->maxAudible = 1;
    system->soundGroups.pushFront(&group->groupListLink);
    s->soundGroup = group;
    group->sounds.pushFront(&s->groupLink);
    const unsigned first = play(s);

    unsigned handle = 555;
    EXPECT_EQ(system->playSound(CHANNEL_PICK, s, false, &handle), RESULT_GROUP_FULL);
    // Unlike the refusals in PlayRefusals, a full group leaves the caller's handle untouched.
    EXPECT_EQ(handle, 555u);
    // Behaviour 1 lets the play through but silences the newcomer with a fade volume of 0, leaving
    // the first channel at 1.
    group->behaviour = 1;
    handle = play(s);
    EXPECT_EQ(channel(handle)->fadeVolume, 0.0f);
    EXPECT_EQ(channel(first)->fadeVolume, 1.0f);
    // Behaviour 2 takes over a channel of the group. The silenced one goes, not the audible first
    // one.
    group->behaviour = 2;
    const unsigned taken = play(s);
    EXPECT_EQ(channelHandleSlot(taken), channelHandleSlot(handle)); // the least important of the group
    // The sound is taken out by hand, as it was put in, so it holds no pointer to the group once
    // that is released.
    s->groupLink.detach();
    s->soundGroup = nullptr;
    group->release();
}

TEST_F(SmxChannel, EqualSortKeysKeepTheirOrderOfArrival) {
    start(8, 8);
    SampleSoftware* s = sound();
    std::vector<ChannelI*> played;
    for (int i = 0; i < 3; ++i) played.push_back(channel(play(s)));
    SampleSoftware* louder = sound();
    // What moves this sound ahead is its priority of 10, not its volume. It arrives last and must
    // still come first in the list.
    louder->defaultPriority = 10;
    ChannelI* first = channel(play(louder));
    std::vector<ChannelI*> order;
    // The list is a ring closed by its head node, so the walk ends on meeting the head again, and
    // the head's prev is the last channel.
    for (ListNode* n = system->priorityList.next; n != &system->priorityList; n = n->next)
        order.push_back(static_cast<ChannelI*>(n->data));
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], first);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(order[1 + i], played[i]) << i;
    // The two thousands cancel, so a channel of priority 128 at full volume has the key 128 * 1001
    // = 128,128. One step of priority is worth 1001 in this sum.
    EXPECT_EQ(played[0]->sortKey, 128u * 1001 - 1000 + 1000);
    // A quieter channel falls behind those of its priority.
    played[0]->setVolume(0.5f, false);
    EXPECT_EQ(static_cast<ChannelI*>(system->priorityList.prev->data), played[0]);
}

TEST_F(SmxChannel, SettingsAreClampedBeforeTheyReachTheVoices) {
    start(4, 4);
    ChannelI* c = channel(play(sound()));
    struct Case {
        float given, volume;
    } volumes[] = {{-1.0f, 0.0f}, {0.25f, 0.25f}, {7.0f, 1.0f}};
    for (const Case& k : volumes) {
        EXPECT_EQ(c->setVolume(k.given, false), RESULT_OK);
        EXPECT_EQ(c->volume, k.volume) << k.given;
    }
    // A NaN cannot be clamped into the range, so it is refused and the volume stays at 1, left by
    // the clamped 7.
    EXPECT_EQ(c->setVolume(std::nanf(""), false), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(c->volume, 1.0f);
    EXPECT_EQ(c->setPan(-3.0f, true), RESULT_OK);
    EXPECT_EQ(c->pan, -1.0f);
    // The speaker mix is held between 0 and 5, a wider range than the volume's: 6 becomes 5, 4.5
    // passes and -1 becomes 0.
    const float mix[8] = {6, 5, 4.5f, -1, 0, 0, 0, 0};
    EXPECT_EQ(c->setSpeakerMix(mix, true), RESULT_OK);
    EXPECT_EQ(c->speakerMix[0], 5.0f);
    EXPECT_EQ(c->speakerMix[2], 4.5f);
    EXPECT_EQ(c->speakerMix[3], 0.0f);
    EXPECT_EQ(c->speakerMode, 1);
    // Speaker levels stop at 1, so 3 becomes 1 while 0.5 passes.
    const float levels[2] = {3.0f, 0.5f};
    EXPECT_EQ(c->setSpeakerLevels(1, levels, 2, true), RESULT_OK);
    float row[2] = {};
    c->getSpeakerLevels(1, row, 2);
    EXPECT_EQ(row[0], 1.0f);
    EXPECT_EQ(row[1], 0.5f);
    // The latest kind of setting decides the mode: 1 after a speaker mix, 2 after speaker levels.
    EXPECT_EQ(c->speakerMode, 2);
    EXPECT_EQ(c->setFrequency(2000.0f), RESULT_OK);
    EXPECT_EQ(c->frequency, 2000.0f);
    EXPECT_EQ(c->setFrequency(2.0e7f), RESULT_OK);
    // The upper limit is taken from the voice the channel plays on, not from a fixed number.
    EXPECT_EQ(c->frequency, c->voices[0]->maxFrequency);
    // Out-of-range volumes and pans are pulled into range, but this first argument is refused
    // outright.
    EXPECT_EQ(c->setDelay(3, 0, 0), RESULT_BAD_ARGUMENT);
}

TEST_F(SmxChannel, SpeakerLevelRowsBySpeakerMode) {
    start(4, 4, 0, SPEAKERS_4);
    ChannelI* c = channel(play(sound()));
    const float one[1] = {0.75f};
    struct Case {
        int speaker;
        Result result;
        int row;
    } cases[] = {{0, RESULT_OK, 0},
                 {1, RESULT_OK, 1},
                 {4, RESULT_OK, 2},
                 {5, RESULT_OK, 3},
                 {2, RESULT_SPEAKER_ABSENT, -1},
                 {3, RESULT_SPEAKER_ABSENT, -1},
                 {8, RESULT_BAD_ARGUMENT, -1},
                 {-1, RESULT_BAD_ARGUMENT, -1}};
    // Rows are packed by the speakers the mode has, so with four speakers the numbers 4 and 5 land
    // in rows 2 and 3. Speakers 2 and 3 are valid numbers that this mode lacks, which is a
    // different answer from 8 or -1.
    for (const Case& k : cases) {
        EXPECT_EQ(c->setSpeakerLevels(k.speaker, one, 1, true), k.result) << k.speaker;
        if (k.row >= 0) {
            // Each row is maxInputChannels wide however many levels were given, so speaker 4 has
            // its first level at 2 * maxInputChannels.
            EXPECT_EQ(c->levelBlock[k.row * system->maxInputChannels], 0.75f) << k.speaker;
        }
    }
    float many[16] = {};
    EXPECT_EQ(c->setSpeakerLevels(0, many, system->maxInputChannels + 1, true), RESULT_CHANNELS_OVER_LIMIT);
    EXPECT_EQ(c->setSpeakerLevels(0, nullptr, 1, true), RESULT_BAD_ARGUMENT);
}

TEST_F(SmxChannel, AStopAnswersBadHandleAndAReplayReused) {
    start(0, 4); // no software voices: every play keeps time on an emulated voice
    SampleSoftware* s = sound(MODE_SOFTWARE_MIX | MODE_2D_SOUND, 500);
    const unsigned old = play(s);
    ChannelI* c = channel(old);
    EXPECT_TRUE(isVirtual(c));
    // This first update does not advance the position: after 100 and then 300 the channel stands
    // at 300, not 400.
    system->updateChannels(100); // the start-virtual mark goes
    system->updateChannels(300);
    unsigned position = 0;
    c->getPosition(&position, UNIT_SAMPLES);
    EXPECT_EQ(position, 300u);
    // 300 + 300 is beyond the 500 samples of the sound, so the channel ends by itself, without a
    // stop call.
    system->updateChannels(300); // past the end
    ChannelI* out = nullptr;
    EXPECT_EQ(validateChannel(old, &out), RESULT_BAD_HANDLE);
    EXPECT_EQ(s->playingCount, 0);
    EXPECT_EQ(c->sortKey, CHANNEL_KEY_NOT_PLAYING);
    EXPECT_EQ(channelHandleSlot(play(s)), channelHandleSlot(old));
    // The stop and the new play have each moved the generation on, which leaves the old handle two
    // behind.
    EXPECT_EQ(validateChannel(old, &out), RESULT_CHANNEL_REUSED);
}

TEST_F(SmxChannel, AnEndDelayKeepsTheChannelUntilItRunsOut) {
    start(0, 4);
    SampleSoftware* s = sound();
    const unsigned handle = play(s);
    ChannelI* c = channel(handle);
    // The second argument is the end delay: 200 has not used up the 250, while 200 + 100 has.
    c->setDelay(0, 250, 0);
    ASSERT_EQ(c->stop(), RESULT_OK);
    // The stop succeeds at once but is only noted; the channel goes on reporting that it plays and
    // keeps its handle until an update sees the delay run out.
    EXPECT_TRUE(c->flags & CHANNEL_FLAG_STOP_DEFERRED);
    bool playing = false;
    system->updateChannels(200);
    EXPECT_EQ(c->isPlaying(&playing), RESULT_OK);
    EXPECT_TRUE(playing);
    system->updateChannels(100);
    ChannelI* out = nullptr;
    EXPECT_EQ(validateChannel(handle, &out), RESULT_BAD_HANDLE);
    EXPECT_EQ(s->playingCount, 0);
}

TEST_F(SmxChannel, WithEverySoftwareVoiceBusyAPlayGoesVirtualAndComesBack) {
    // One software voice for four channels: the first play takes it and the second has to start
    // virtual.
    start(1, 4);
    SampleSoftware* s = sound(MODE_SOFTWARE_MIX | MODE_2D_SOUND, 10000);
    ChannelI* real = channel(play(s));
    ChannelI* late = channel(play(s));
    EXPECT_FALSE(isVirtual(real));
    ASSERT_TRUE(isVirtual(late));
    EXPECT_TRUE(late->flags & CHANNEL_FLAG_VIRTUAL_BEFORE_START);
    const float levels[2] = {0.25f, 0.5f};
    ASSERT_EQ(late->setSpeakerLevels(1, levels, 2, true), RESULT_OK);
    // Remembered to show later that the levels set while virtual move to the real voice in the
    // same block.
    float* block = late->levelBlock;

    system->updateChannels(10); // no voice yet; the start-virtual mark goes
    EXPECT_TRUE(isVirtual(late));
    system->updateChannels(400);
    unsigned position = 0;
    late->getPosition(&position, UNIT_SAMPLES);
    EXPECT_EQ(position, 400u); // kept time on the emulated voice

    ASSERT_EQ(real->stop(), RESULT_OK);
    // A stopped voice is not free for another channel until a block has been mixed, so this must
    // come before the update that moves the waiting channel.
    mix();
    // Updating by 0 allows the move without letting time pass, so any change in the position would
    // come from the move itself.
    system->updateChannels(0);
    EXPECT_FALSE(isVirtual(late));
    late->getPosition(&position, UNIT_SAMPLES);
    EXPECT_EQ(position, 400u);
    EXPECT_EQ(late->levelBlock, block);
    float row[2] = {};
    late->getSpeakerLevels(1, row, 2);
    EXPECT_EQ(row[0], 0.25f);
    EXPECT_EQ(row[1], 0.5f);
    EXPECT_EQ(late->speakerMode, 2);
    // The stopped channel has dropped its count, and the move must not count the surviving one a
    // second time.
    EXPECT_EQ(s->playingCount, 1);
    // The block still counts as in use: another channel gets another one.
    ChannelI* other = channel(play(s));
    ASSERT_EQ(other->setSpeakerLevels(0, levels, 2, true), RESULT_OK);
    EXPECT_NE(other->levelBlock, block);
}

TEST_F(SmxChannel, AMoreImportantVirtualChannelTakesTheVoiceOfALessImportantOne) {
    start(1, 4);
    SampleSoftware* minor = sound(MODE_SOFTWARE_MIX | MODE_2D_SOUND, 10000);
    minor->defaultPriority = 200;
    SampleSoftware* major = sound(MODE_SOFTWARE_MIX | MODE_2D_SOUND, 10000);
    ChannelI* low = channel(play(minor));
    ChannelI* high = channel(play(major));
    // Playing does not take a voice from a less important channel; the important one waits,
    // virtual, for an update to sort it out.
    ASSERT_TRUE(isVirtual(high));
    system->updateChannels(0); // the low channel gives its voice up and goes virtual
    EXPECT_TRUE(isVirtual(low));
    // The exchange takes two updates with a mixed block between them. After the first, neither
    // channel has the voice: one has given it up and it is not yet free for the other.
    EXPECT_TRUE(isVirtual(high));
    mix();
    system->updateChannels(0); // the voice is free for the important one
    EXPECT_FALSE(isVirtual(high));
    EXPECT_TRUE(isVirtual(low));
    bool playing = false;
    // Losing the voice is not a stop: the less important channel still counts as playing.
    EXPECT_EQ(low->isPlaying(&playing), RESULT_OK);
    EXPECT_TRUE(playing);
}

TEST_F(SmxChannel, Groups) {
    start(4, 4);
    ChannelGroupI* parent = nullptr;
    ChannelGroupI* child = nullptr;
    ASSERT_EQ(system->createChannelGroup("parent", &parent), RESULT_OK);
    ASSERT_EQ(system->createChannelGroup("child", &child), RESULT_OK);
    ASSERT_EQ(system->masterGroup->addGroup(parent), RESULT_OK);
    ChannelI* c = channel(play(sound()));
    // The channel joins the child while the child is not yet under the parent, so what the parent
    // holds has to reach it when the groups are joined.
    ASSERT_EQ(c->setChannelGroup(child, true), RESULT_OK);
    EXPECT_EQ(child->channelCount, 1);
    EXPECT_EQ(c->groupUnit, child->dspHead);

    parent->volume = 0.5f;
    parent->updateVolume();
    child->volume = 0.5f;
    child->updateVolume();
    // Paused before the child is added, so joining the groups must pass on the pause as well as
    // the volume.
    parent->updatePaused(true, true);
    ASSERT_EQ(parent->addGroup(child), RESULT_OK);
    float audibility = 0;
    c->getAudibility(&audibility, true);
    // The volumes multiply down the tree: 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(audibility, 0.25f);
    // An inherited pause shows on the voice only. The channel's and the child's own pause states
    // stay clear, so resuming the parent does not have to guess which of them were paused
    // themselves.
    EXPECT_TRUE(c->voices[0]->voiceFlags & VOICE_PAUSED);
    EXPECT_FALSE(c->flags & CHANNEL_FLAG_PAUSED);
    EXPECT_FALSE(child->paused);

    parent->updateMute(true, true);
    // Muting works differently from pausing here: it does set the channel's own flag, and unmuting
    // the parent clears it.
    EXPECT_TRUE(c->flags & CHANNEL_FLAG_MUTED);
    parent->updateMute(false, true);
    EXPECT_FALSE(c->flags & CHANNEL_FLAG_MUTED);
    parent->updatePaused(false, true);
    EXPECT_FALSE(c->voices[0]->voiceFlags & VOICE_PAUSED);

    ASSERT_EQ(child->release(), RESULT_OK);
    // Releasing a group hands its channels to the master group and leaves them playing.
    EXPECT_EQ(c->channelGroup, system->masterGroup);
    bool playing = false;
    c->isPlaying(&playing);
    EXPECT_TRUE(playing);
    // The master group takes in the channels of released groups, so a caller's release of it is
    // refused.
    EXPECT_EQ(system->masterGroup->release(), RESULT_BAD_HANDLE);
}

namespace {

// The host's free, watching one block: whether the watched channel was still live when the block went.
struct SmxChannelFreeWatch {
    // The address as the host's free receives it, which includes the memory header in front of the
    // data.
    const void* block;
    unsigned channel;
    bool freed, channelLiveAtFree;
};
// Kept at file level because the free function is given only the block and a number, with no room
// for the test's own data.
SmxChannelFreeWatch s_smxChannelFreeWatch;

// Called for every block freed while installed. Only the watched one is recorded, but each is
// still passed on to free.
void SmxChannelWatchFree(void* block, unsigned) {
    if (block == s_smxChannelFreeWatch.block) {
        ChannelI* out = nullptr;
        s_smxChannelFreeWatch.freed = true;
        s_smxChannelFreeWatch.channelLiveAtFree =
            validateChannel(s_smxChannelFreeWatch.channel, &out) == RESULT_OK;
    }
    free(block);
}

} // namespace

TEST_F(SmxChannel, ReleasingASoundStopsItsChannels) {
    start(2, 4);
    SampleSoftware* s = sound();
    const unsigned a = play(s);
    const unsigned b = play(s, CHANNEL_PICK, true);
    // The test releases this sound itself, so the fixture's record of it is dropped first.
    sounds.clear();
    // Why watched: the mixer's thread reads a playing channel's sample data, so the data may go only once
    // the channels have stopped.
    ASSERT_NE(s->dataMemory, nullptr);
    // The live mark starts true and is cleared only by the watching function, so a release that
    // never freed the block would fail the check and not pass unseen.
    s_smxChannelFreeWatch = {(const uint8_t*)s->dataMemory - MEM_HEADER_BYTES, a, false, true};
    memSetHostFunctions(nullptr, nullptr, SmxChannelWatchFree);
    const Result released = s->release(true);
    // The default functions come back before the result is asserted, since a failed ASSERT leaves
    // the test at once and would leave the watcher installed for the tests after it.
    memSetHostFunctions(nullptr, nullptr, nullptr);
    ASSERT_EQ(released, RESULT_OK);
    EXPECT_TRUE(s_smxChannelFreeWatch.freed);
    EXPECT_FALSE(s_smxChannelFreeWatch.channelLiveAtFree);
    ChannelI* out = nullptr;
    EXPECT_EQ(validateChannel(a, &out), RESULT_BAD_HANDLE);
    EXPECT_EQ(validateChannel(b, &out), RESULT_BAD_HANDLE);
    int inUse = -1;
    // No block is mixed first, so the release alone must have brought the voices in use down to 0.
    system->softwareOutput->channelPool->getInUse(&inUse);
    EXPECT_EQ(inUse, 0);
}

// A device's feed pulling blocks on its own thread while the host plays, changes, stops and updates
// channels: every call succeeds and, once everything has stopped and a block has passed, every software
// voice is free again.
TEST_F(SmxChannel, ThreadAFeedPullsBlocksWhileTheHostPlaysAndStops) {
    // Four voices for sixteen channels and 300 plays, so channels go virtual and are stolen while
    // the feed is pulling.
    start(4, 16);
    SampleSoftware* flat = sound(MODE_SOFTWARE_MIX | MODE_2D_SOUND | MODE_LOOP_FORWARD, 2000);
    SampleSoftware* placed = sound(MODE_SOFTWARE_MIX | MODE_3D_SOUND, 2000);
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::atomic<int> hostSteps{0};
    std::thread feed([&] {
        std::vector<int16_t> block(size_t(system->dspBufferLength) * 2);
        // Differs from the first host step count of 0, so the feed pulls a block without waiting
        // for the host.
        int seen = -1;
        while (!done.load()) {
            // Why one block a host step: a feed that takes the DSP lock again at once starves the host (the
            // lock is not fair), which under ThreadSanitizer made the test run for minutes.
            if (hostSteps.load() == seen) {
                std::this_thread::yield();
                continue;
            }
            // Holds the latest count and not a running one: if the host made several steps
            // meanwhile, they share one block.
            seen = hostSteps.load();
            if (Output::readFromMixer(&system->output->state, block.data(),
                                      unsigned(system->dspBufferLength)) != RESULT_OK)
                ++failures;
        }
    });
    std::vector<unsigned> handles;
    for (int i = 0; i < 300; ++i) {
        unsigned handle = 0;
        ASSERT_EQ(system->playSound(CHANNEL_PICK, i % 2 ? flat : placed, false, &handle), RESULT_OK);
        handles.push_back(handle);
        ChannelI* c = nullptr;
        // Looks back to the play halfway: step 100 works on the handle from step 50. That channel
        // may have been stolen or stopped by then, hence the check before use.
        if (validateChannel(handles[size_t(i / 2)], &c) == RESULT_OK) {
            c->setVolume(float(i % 5) * 0.25f, false);
            const float at[3] = {float(i % 7), 0, 1};
            c->set3DAttributes(at, nullptr);
            if (i % 3 == 0) c->stop();
        }
        system->updateChannels(5);
        // Counted at the end of the step; this is what lets the feed pull its next block.
        ++hostSteps;
    }
    for (unsigned handle : handles) {
        ChannelI* c = nullptr;
        if (validateChannel(handle, &c) == RESULT_OK) c->stop();
    }
    // The feed is ended and joined before the failures are read and before the last mix, so that
    // block is pulled with no other thread in the mixer.
    done = true;
    feed.join();
    EXPECT_EQ(failures.load(), 0);
    mix();
    // The block just mixed frees the stopped voices and this update settles the channels, so the
    // count of voices in use is read only after both.
    system->updateChannels(0);
    int inUse = -1;
    system->softwareOutput->channelPool->getInUse(&inUse);
    EXPECT_EQ(inUse, 0);
    EXPECT_TRUE(system->playingChannels.empty());
}
