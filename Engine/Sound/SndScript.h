// SndScript.h: sound scripts (engine-internal): small compiled programs, stored as chunked containers of
// type 8, that play other sound files over time with random choices, loops, waits, envelopes, 3D modes,
// categories, music, reverb choices, type fades and the engine's values. Game thread only.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Services/Riff.h"
#include "Engine/Sound/Snd.h"

#include <cstdint>

HANDLE_DECLARE(HSndScriptCode);
HANDLE_DECLARE(HSndScriptContext);

constexpr unsigned SND_SCRIPT_RIFF_TYPE = 8;
constexpr uint32_t SND_SCRIPT_CHUNK_FILES = 1; // UTF-16 names, each ending in 0
constexpr uint32_t SND_SCRIPT_CHUNK_CODE = 2;
constexpr unsigned SND_SCRIPT_STACK = 32;
constexpr unsigned SND_SCRIPT_VARIABLES = 32;
constexpr unsigned SND_SCRIPT_STEP_LIMIT = 499;    // instructions in one step before the script ends
constexpr uint32_t SND_SCRIPT_ENDED_POLL_MS = 100; // an ended script waits this long for its children
constexpr uint32_t SND_SCRIPT_WAITALL_MS = 500;

// The opcodes, one byte each, then the operand: a variable index byte (LOADVAR, STOREVAR), an i32 (PUSH),
// a u16 code offset (JZ, JNZ, JMP); every other opcode stands alone.
enum SndScriptOp : uint8_t {
    SND_OP_LOADVAR,
    SND_OP_STOREVAR,
    SND_OP_PUSH,
    SND_OP_DROP,
    SND_OP_ADD,
    SND_OP_SUB,
    SND_OP_LESS,
    SND_OP_JZ,
    SND_OP_JNZ,
    SND_OP_JMP,
    SND_OP_END,
    SND_OP_WAIT,
    SND_OP_RANDOM,
    SND_OP_PLAY,
    SND_OP_PAN,
    SND_OP_VOLUME,
    SND_OP_PITCH,
    SND_OP_MODE3D,
    SND_OP_DISCARD,
    SND_OP_REPEAT,
    SND_OP_VOLKEY,
    SND_OP_PANKEY,
    SND_OP_PITCHKEY,
    SND_OP_VOLUMEMB,
    SND_OP_CATEGORY,
    SND_OP_MUSICA,
    SND_OP_MUSIC,
    SND_OP_WAITALL,
    SND_OP_EQUAL,
    SND_OP_REVERB,
    SND_OP_MUSICPLAYING,
    SND_OP_MUSICSTOP,
    SND_OP_SETMUSIC,
    SND_OP_PRIORITY,
    SND_OP_MUSICB,
    SND_OP_MUSICBIT,
    SND_OP_METER,
    SND_OP_CALLBACK,
    SND_OP_MUSICFADE,
    SND_OP_RANDOMNOT,
    SND_OP_NOTEQUAL,
    SND_OP_FADETYPE,
    SND_OP_FADEOCCLUSION,
    SND_OP_DISTANCE,
    SND_OP_SETLOCAL,
    SND_OP_GETLOCAL,
    SND_OP_SETVALUE,
    SND_OP_GETVALUE,
    SND_OP_COUNT
};

// Compiles an opened container of type 8; path is the script's own (its folder prefixes disk names).
HSndScriptCode SndScriptCompile(const wchar* path, HRiff container);
HSndScriptContext SndScriptContextCreate(HSndScriptCode code, const float position[3], float distanceScale,
                                         uint32_t flags);
// Runs one step: the delay in ms to the next, 0 once the script and everything it started have ended.
uint32_t SndScriptStep(HSndScriptContext context);
void SndScriptStop(HSndScriptContext context, uint32_t fadeMs);
void SndScriptSetPosition(HSndScriptContext context, const float position[3]);
void SndScriptSetVolume(HSndScriptContext context, float volume);
void SndScriptSetValue(HSndScriptContext context, uint32_t key, int32_t value);
float SndScriptGetLevel(HSndScriptContext context);
int32_t SndScriptGetReverbPreset(HSndScriptContext context);
bool SndScriptTakeReverbChoice(HSndScriptContext context);
void SndScriptReset(HSndScriptContext context);
void SndScriptSeed(uint32_t seed); // the scripts' random generator

// Tests: the program counter (-1 once ended), the stack and the variables.
int32_t SndScriptPcForTest(HSndScriptContext context);
unsigned SndScriptStackForTest(HSndScriptContext context, int32_t* entries); // the depth; entries: 32
int32_t SndScriptVariableForTest(HSndScriptContext context, unsigned index);
unsigned SndScriptChildCountForTest(HSndScriptContext context);
uint32_t SndScriptChildFlagsForTest(HSndScriptContext context);
float SndScriptChildPanForTest(HSndScriptContext context);
