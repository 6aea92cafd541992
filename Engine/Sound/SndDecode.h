// SndDecode.h: the decode thread and its tasks (engine-internal). Compressed sound data becomes device sounds
// off the game thread: whole sounds are decoded in slices, long ones stream through a ring buffer that the
// thread keeps filled, and stopped sounds fade out there. The game thread queues tasks, polls them through
// an HDecodeTask and collects the finished ones once in a while.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/SndDevice.h"

#include <cstdint>
#include <vector>

HANDLE_DECLARE(HDecodeTask);

struct SndFilter;

constexpr uint32_t SND_DECODE_STREAM_ABOVE = 0x40000; // larger sources stream
constexpr uint32_t SND_DECODE_COLLECT_MS = 166;
constexpr uint32_t SND_AMP_HEADER_BYTES = 11;         // "AMP", leading trim u32, trailing trim u32 (LE)

// Queues a decode of data (bytes long, kept alive by file's data lock, of which the task keeps a duplicate
// handle; file may be null when the caller keeps data alive itself). With SND_FLAG_STREAMING in flags the
// sound streams. meter, when not null, is fed with the PCM; the task holds a reference to it.
HDecodeTask SndDecodeStart(HFile file, const void* data, uint32_t bytes, uint32_t flags, SndFilter* meter);
// Queues a stream of the music plug-in's current play (a nonzero play number); the task stops that play
// when it is destroyed.
HDecodeTask SndDecodeStartMusic(uint32_t playNumber);
// Lowers the sound's volume from baseMb to silence over ms, then releases the reference it took.
void SndDecodeFadeOut(CDeviceSound* sound, uint32_t ms, int32_t baseMb);
// 0 while the task runs. Otherwise 1 with the sound it made (a reference for the caller, or null when it
// failed or produced no PCM), its byte count and format; the handle is closed and cleared unless the task is
// a stream that made a sound (the stream keeps running under it).
int SndDecodeGetResult(HDecodeTask* task, CDeviceSound** sound, uint32_t* bytes, SndWaveFormat* format);
// Stores a callback run when the task is destroyed (at once when it is gone); a stored callback also ends a
// stream at its next run.
void SndDecodeSetCallback(HDecodeTask task, FSndCallback callback, void* param);
bool SndDecodeShouldStream(const void* data, uint32_t bytes, uint32_t flags);
// Game thread, every frame: destroys finished tasks whose owner let go, at most every 166 ms.
void SndDecodeCollect();
unsigned SndDecodeTasksInFlight(); // MP3 decode tasks not yet destroyed

// The source header: the header's byte count (0 without one) and the two trims.
uint32_t SndDecodeReadTrims(const void* data, uint32_t bytes, uint32_t* leading, uint32_t* trailing);
// Cuts leading and trailing samples of bitsPerSample from pcm; trims that do not fit cut it all (false).
bool SndDecodeCutTrims(std::vector<uint8_t>* pcm, uint32_t leading, uint32_t trailing, unsigned bitsPerSample);

// Tests: with step mode on (set before the thread starts), the thread runs one pass per
// SndDecodeRunPassForTest, which returns when the pass is over, with the pass's wait time-out (at once, with
// an infinite time-out, while no thread runs or step mode is off).
void SndDecodeSetStepModeForTest(bool on);
uint32_t SndDecodeRunPassForTest();
unsigned SndDecodeActiveCountForTest();
unsigned SndDecodeFinishedCountForTest();
