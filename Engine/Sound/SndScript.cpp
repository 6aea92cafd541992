// SndScript.cpp: compiled sound scripts and their contexts: the interpreter, its stack rules and the child
// sounds and music a script starts.
#include "Engine/Sound/SndScript.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Random.h"
#include "Engine/Sound/SndCategory.h"
#include "Engine/Sound/SndEnvelope.h"
#include "Engine/Sound/SndMusic.h"
#include "Engine/Sound/SndReverb.h"
#include "Engine/Sound/SndSound.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t CODE_KEY = HANDLE_KEY('s', 'c', 'o', 'd');
constexpr uint32_t CONTEXT_KEY = HANDLE_KEY('s', 'c', 't', 'x');
constexpr uint32_t INHERITED_FLAGS = 0x8001a000; // no handle, measurement, kept music, raised priority
// The 1c00 bits contain the 1400 bits, and the modes are combined with OR, so a sound given mode 2
// stays in it when mode 1 is added later.
constexpr uint32_t MODE3D_FLAGS[3] = {0, 0x1400, 0x1c00};
// A longer wait is not shortened to this limit; it ends the script at its next step.
constexpr uint32_t MAX_WAIT_MS = 300000;
constexpr uint32_t VOLKEY_FLAGS = SND_FLAG_VOLUME_ENVELOPE | SND_FLAG_KEEP_OFFSET;
constexpr uint32_t PANKEY_FLAGS = SND_FLAG_PAN_ENVELOPE | SND_FLAG_PAN;
constexpr uint32_t PITCHKEY_FLAGS = SND_FLAG_FREQUENCY_ENVELOPE | SND_FLAG_FREQUENCY;
// One past the last index of MODE3D_FLAGS, so PlayFile has to replace it before it looks up the
// flags.
constexpr int MODE3D_UNKNOWN = 3;
constexpr unsigned MUSIC_TYPE = 3;

CRandom s_random = [] { // seed 1 until the engine starts
    CRandom random;
    random.Initialize(1);
    return random;
}();

// The compiled program, which contexts share by reference count. Running a script does not write
// to it; whatever changes while it runs is in the context.
struct CSndScriptCode final : CRefObject {
    std::vector<uint8_t> code;
    std::u16string names;
    // The position in the list is the file number a script uses. Offsets are kept instead of
    // pointers, so they hold wherever the names are stored.
    std::vector<size_t> nameStarts;
    std::u16string folder; // empty for a script from the archive
};

// One running instance of a script. Opcodes fill in the child record bit by bit, PLAY starts a
// sound from a copy of it, and SndScriptStep resumes the program at pc after a delay. A pc of -1
// means the program has ended, though its sounds may still be playing.
struct CSndScriptContext final : CRefObject {
    CSndScriptCode* code = nullptr;
    SndPlayInfo child;
    // These handles are owned here: they are closed once their sound has ended, or together in
    // CloseChildren.
    std::vector<HSound> children;
    HMusic music = nullptr;
    bool reverbChosen = false;
    int32_t reverbIndex = -1;
    uint32_t baseFlags = 0;
    // Taken from the category at the first sound that is not music, then kept for the later ones.
    int mode3d = MODE3D_UNKNOWN;
    int32_t pc = 0;
    bool endAtNextStep = false;
    unsigned depth = 0;
    int32_t stack[SND_SCRIPT_STACK] = {};
    int32_t variables[SND_SCRIPT_VARIABLES] = {};
    std::unordered_map<uint32_t, int32_t> values;

    ~CSndScriptContext() override {
        CloseChildren();
        if (code) code->DecRef();
    }
    void CloseChildren() {
        for (HSound child : children) HandleClose(child);
        children.clear();
        HandleCloseIfValid(music);
        music = nullptr;
    }

    // A push onto a full stack is dropped, so after 32 entries the 33rd value is lost and the top
    // stays as it was.
    void Push(int32_t value) {
        if (depth < SND_SCRIPT_STACK) stack[depth++] = value;
    }
    // Popped entries are not erased, so popping an empty stack yields what entry 0 last held: push
    // 7, pop, pop gives 7 twice.
    int32_t Pop() { return depth ? stack[--depth] : stack[0]; }
    // The top, written in place; an empty stack becomes one entry deep with entry 0 as it was.
    int32_t& Top() {
        if (!depth) depth = 1;
        return stack[depth - 1];
    }
};

// Callers use the result without testing it for null, so a live context handle is a precondition
// of the functions below.
CSndScriptContext* ResolveContext(HSndScriptContext context) {
    auto* object = static_cast<CSndScriptContext*>(HandleGetObject(context, CONTEXT_KEY));
    if (!object) ASSERT_TEXT("context");
    return object;
}

// The number of operand bytes after an opcode. Execute uses it both for its bounds check and to
// find the next instruction, so an opcode that gains an operand needs a case here, or its operand
// would be run as code.
uint32_t Operand(uint8_t op) {
    switch (op) {
    case SND_OP_LOADVAR:
    case SND_OP_STOREVAR:
        return 1;
    case SND_OP_PUSH:
        return 4;
    case SND_OP_JZ:
    case SND_OP_JNZ:
    case SND_OP_JMP:
        return 2;
    default:
        return 0;
    }
}

float Percent(int32_t value) {
    return float(value) / 100.0f;
}

// Out of range falls to hard left instead of the nearest limit: 50 gives 0.5, but 150 gives -1.0.
float PanOf(int32_t value) {
    const float pan = Percent(value);
    return pan >= -1.0f && pan <= 1.0f ? pan : -1.0f;
}

// Accepts 20 to 200 percent. Anything else becomes the lowest pitch, so 300 gives 0.2 and not 2.0.
float PitchOf(int32_t value) {
    const float pitch = Percent(value);
    return pitch >= 0.2f && pitch <= 2.0f ? pitch : 0.2f;
}

// Positive levels become silence as well, not 0.
int32_t MbOf(int32_t value) {
    return value >= SND_SILENT_MB && value <= 0 ? value : SND_SILENT_MB;
}

// A random integer from lo to hi, both included; the full 32-bit range draws any value.
int32_t RandomBetween(int32_t x, int32_t y) {
    const int32_t lo = std::min(x, y);
    const int32_t hi = std::max(x, y);
    // The subtraction and addition are unsigned because the span of two int32 values can overflow
    // a signed one: from -5 to 5 the span is 10, and a draw of 3 gives -2.
    return int32_t(uint32_t(lo) + s_random.GetRange(0, uint32_t(hi) - uint32_t(lo)));
}

// Draws once and, on the excluded value, moves on by a random step that wraps within the range, so
// no loop is needed. For 1 to 4 without 2, a draw of 2 is offset 1, and a step of 1 or 2 gives 3
// or 4. A range holding just the excluded value still returns it.
int32_t RandomNot(int32_t x, int32_t y, int32_t excluded) {
    int32_t r = RandomBetween(x, y);
    if (r != excluded) return r;
    const int32_t lo = std::min(x, y);
    // Held in 64 bits because the full range has 2^32 values, which would wrap to 0 in 32 bits and
    // make the remainder below divide by zero.
    const uint64_t count = uint64_t(uint32_t(std::max(x, y)) - uint32_t(lo)) + 1;
    const uint64_t maxStep = std::max<uint64_t>(count > 2 ? count - 2 : 0, 1);
    const uint64_t step = s_random.GetRange(1, uint32_t(maxStep));
    const uint64_t offset = (uint64_t(uint32_t(r) - uint32_t(lo)) + step) % count;
    return int32_t(uint32_t(lo) + uint32_t(offset));
}

// Disk names stay inside the script's folder: an absolute name or one that climbs out is refused.
bool StaysInFolder(const std::u16string& name) {
    if (!PathIsRelative(name.c_str())) return false;
    size_t start = 0;
    // Looks at the name one component at a time, split at either slash. A component that is
    // exactly two dots is refused even where the path would come back inside, as in a/../b, while
    // a name such as a..b passes.
    while (start <= name.size()) {
        size_t end = name.find_first_of(u"/\\", start);
        if (end == std::u16string::npos) end = name.size();
        if (name.compare(start, end - start, u"..") == 0) return false;
        start = end + 1;
    }
    return true;
}

// File x of the script as a path to play; false for an index out of range or a refused name.
bool ResolveFile(const CSndScriptCode* code, int32_t index, std::u16string* path) {
    if (index < 0 || size_t(index) >= code->nameStarts.size()) return false;
    const wchar* name = code->names.c_str() + code->nameStarts[size_t(index)];
    // Names are used as they stand when the script came from the archive or the name is itself an
    // archive id. The folder check and prefix are for the remaining disk names.
    if (code->folder.empty() || ExtractArchiveFileId(name, nullptr)) {
        *path = name;
        return true;
    }
    if (!StaysInFolder(name)) {
        LogMsg(LOG_ERROR, u"Sound script names '%s' outside its folder; it is not played", name);
        return false;
    }
    wchar combined[MAX_PATH];
    PathCombine(combined, code->folder.c_str(), name, MAX_PATH);
    *path = combined;
    return true;
}

// Runs after PLAY, so flags and envelope keys set by opcodes serve one sound. Position, distance
// scale and category id stay in the record for the next; pan, frequency and volume numbers stay
// too, but without the flags that went with them.
void ResetChildInfo(CSndScriptContext* c) {
    c->child.info.flags = c->baseFlags;
    SndEnvelopeClear(&c->child.volume);
    SndEnvelopeClear(&c->child.frequency);
    SndEnvelopeClear(&c->child.pan);
}

void PlayMusic(CSndScriptContext* c, int32_t file, int32_t x, int32_t y, int32_t z) {
    std::u16string path;
    // An unresolved file returns before anything changes, so music that is already playing goes
    // on.
    if (!ResolveFile(c->code, file, &path)) return;
    c->child.info.flags = (c->child.info.flags & ~SND_FLAG_TYPE_MASK) | MUSIC_TYPE;
    SndMusicSetValues(x, y, z);
    HandleCloseIfValid(c->music);
    c->music = SndMusicPlay(path.c_str(), c->child);
}

void PlayFile(CSndScriptContext* c, int32_t file) {
    // The type is music when a CATEGORY opcode chose a category of that type, so a plain PLAY can
    // start music too.
    if ((c->child.info.flags & SND_FLAG_TYPE_MASK) == MUSIC_TYPE) {
        c->child.info.flags |= SND_FLAG_MUSIC_FILE;
        PlayMusic(c, file, 0, 0, 0);
        return;
    }
    if (c->mode3d == MODE3D_UNKNOWN)
        c->mode3d = std::clamp(SndCategoryFind(c->child.info.categoryId)->mode3d, 0, 2);
    c->child.info.flags |= MODE3D_FLAGS[c->mode3d];
    std::u16string path;
    if (!ResolveFile(c->code, file, &path)) return;
    // The request gets its own copy, so whatever the call writes through the pointer does not
    // reach the context's record.
    SndPlayInfo request = c->child;
    if (HSound child = SndRequestSound(path.c_str(), &request)) c->children.push_back(child);
}

// Runs the instruction at pc; false when the step ends (delay in *delay; pc -1 once the script ended).
bool Execute(CSndScriptContext* c, uint32_t* delay) {
    const std::vector<uint8_t>& code = c->code->code;
    const uint32_t at = uint32_t(c->pc);
    const uint8_t op = code[at];
    // An unknown opcode, or one whose operand would pass the end of the code, ends the script just
    // as END does. With 10 bytes of code, a PUSH at 5 fits exactly (5 + 1 + 4) and one at 6 does
    // not.
    if (op >= SND_OP_COUNT || uint64_t(at) + 1 + Operand(op) > code.size()) {
        c->pc = -1;
        return false;
    }
    const uint8_t* operand = code.data() + at + 1;
    // Stored in pc after the switch. Jumps replace it, WAIT stores it itself, and WAITALL returns
    // without storing it so that it runs again.
    int32_t next = int32_t(at + 1 + Operand(op));
    SndInfo& info = c->child.info;
    switch (op) {
    case SND_OP_LOADVAR:
        c->Push(c->variables[operand[0] < SND_SCRIPT_VARIABLES ? operand[0] : 0]);
        break;
    case SND_OP_STOREVAR:
        // Reads the top without popping, so the stored value stays on the stack until a DROP. An
        // index of 32 or more means variable 0, as in LOADVAR.
        c->variables[operand[0] < SND_SCRIPT_VARIABLES ? operand[0] : 0] = c->Top();
        break;
    case SND_OP_PUSH: {
        int32_t value;
        // The operand follows a single opcode byte and may be unaligned, hence the copy instead of
        // a cast.
        std::memcpy(&value, operand, 4);
        c->Push(value);
        break;
    }
    case SND_OP_DROP:
    case SND_OP_DISCARD:
        c->Pop();
        break;
    // The binary operators pop the right operand and overwrite the left in place. With a single
    // entry 5, Pop empties the stack and Top brings entry 0 back, so the result is 10.
    case SND_OP_ADD: {
        const int32_t x = c->Pop();
        int32_t& top = c->Top();
        top = int32_t(uint32_t(top) + uint32_t(x));
        break;
    }
    case SND_OP_SUB: {
        const int32_t x = c->Pop();
        int32_t& top = c->Top();
        top = int32_t(uint32_t(top) - uint32_t(x));
        break;
    }
    case SND_OP_LESS: {
        const int32_t x = c->Pop();
        int32_t& top = c->Top();
        // The value pushed first is on the left: pushing 3, then 5, gives 3 < 5 and leaves 1.
        top = top < x;
        break;
    }
    case SND_OP_EQUAL: {
        const int32_t x = c->Pop();
        int32_t& top = c->Top();
        top = top == x;
        break;
    }
    case SND_OP_NOTEQUAL: {
        const int32_t x = c->Pop();
        int32_t& top = c->Top();
        top = top != x;
        break;
    }
    case SND_OP_JZ:
    case SND_OP_JNZ:
    case SND_OP_JMP: {
        // An absolute offset from the start of the code, low byte first: bytes 2c 01 mean 300. A
        // target past the end is caught by the size check in SndScriptStep.
        const int32_t target = operand[0] | operand[1] << 8;
        // JMP short-circuits the test and so pops nothing, while JZ and JNZ consume their
        // condition whether or not they jump.
        const bool jump = op == SND_OP_JMP || ((c->Pop() == 0) == (op == SND_OP_JZ));
        if (jump) next = target;
        break;
    }
    case SND_OP_END:
        c->pc = -1;
        return false;
    case SND_OP_WAIT: {
        // Has to be read before Pop changes the depth. A wait on an empty stack, of 0 or less, or
        // above the limit still returns a delay, but the script ends at the next step; 300001
        // waits 1 ms and then ends.
        const bool empty = c->depth == 0;
        const int32_t x = c->Pop();
        const bool valid = x >= 1 && uint32_t(x) <= MAX_WAIT_MS;
        *delay = valid ? uint32_t(x) : 1;
        c->endAtNextStep = empty || !valid;
        c->pc = next;
        return false;
    }
    case SND_OP_RANDOM: {
        const int32_t x = c->Pop();
        const int32_t y = c->Pop();
        c->Push(RandomBetween(x, y));
        break;
    }
    case SND_OP_RANDOMNOT: {
        const int32_t x = c->Pop();
        const int32_t y = c->Pop();
        // The excluded value lies deepest, so a script pushes it before the two bounds.
        const int32_t z = c->Pop();
        c->Push(RandomNot(x, y, z));
        break;
    }
    case SND_OP_PLAY:
        PlayFile(c, c->Pop());
        ResetChildInfo(c);
        break;
    case SND_OP_PAN:
        info.pan = PanOf(c->Pop());
        info.flags |= SND_FLAG_PAN;
        break;
    case SND_OP_VOLUME: {
        const float volume = Percent(c->Pop());
        info.volumeOffset = SndVolumeToMb(volume >= 0.0f && volume <= 1.0f ? volume : 0.0f);
        info.flags |= SND_FLAG_KEEP_OFFSET;
        break;
    }
    case SND_OP_PITCH:
        info.frequency = PitchOf(c->Pop());
        info.flags |= SND_FLAG_FREQUENCY;
        break;
    case SND_OP_MODE3D: {
        const auto x = uint32_t(c->Pop());
        // The unsigned cast turns negative modes into large ones, which are ignored. Modes 1 and 2
        // are also ignored once the sound has a pan.
        if (x < 3 && (x == 0 || !(info.flags & SND_FLAG_PAN))) info.flags |= MODE3D_FLAGS[x];
        break;
    }
    case SND_OP_REPEAT: {
        const int32_t x = c->Pop();
        info.lifeMs = uint32_t(x);
        // A life of 0 asks for an endless loop, which a script without a handle does not get; its
        // sound then has neither flag.
        if (x)
            info.flags |= SND_FLAG_REPEAT;
        else if (!(c->baseFlags & SND_FLAG_HANDLELESS))
            info.flags |= SND_FLAG_LOOPING;
        break;
    }
    case SND_OP_VOLKEY: {
        info.flags |= VOLKEY_FLAGS;
        // The value is on top and its time below it. They are popped in separate statements
        // because C++ leaves the order of two Pops within one argument list unspecified.
        const int32_t x = MbOf(c->Pop());
        const auto y = uint32_t(c->Pop());
        SndEnvelopeAddKey(&c->child.volume, float(x), y);
        break;
    }
    case SND_OP_PANKEY: {
        info.flags |= PANKEY_FLAGS;
        const float x = PanOf(c->Pop());
        SndEnvelopeAddKey(&c->child.pan, x, uint32_t(c->Pop()));
        break;
    }
    case SND_OP_PITCHKEY: {
        info.flags |= PITCHKEY_FLAGS;
        const float x = PitchOf(c->Pop());
        SndEnvelopeAddKey(&c->child.frequency, x, uint32_t(c->Pop()));
        break;
    }
    case SND_OP_VOLUMEMB:
        info.volumeOffset = MbOf(c->Pop());
        info.flags |= SND_FLAG_KEEP_OFFSET;
        break;
    case SND_OP_CATEGORY:
        info.flags = (info.flags & ~SND_FLAG_TYPE_MASK) | SND_FLAG_CATEGORY;
        info.categoryId = uint32_t(c->Pop());
        info.flags |= uint32_t(SndCategoryFind(info.categoryId)->soundType) & SND_FLAG_TYPE_MASK;
        break;
    case SND_OP_MUSICA:
        c->Push(SndGetMusicParam1());
        break;
    case SND_OP_MUSIC: {
        const int32_t x = c->Pop();
        const int32_t y = c->Pop();
        const int32_t z = c->Pop();
        PlayMusic(c, c->Pop(), x, y, z);
        break;
    }
    case SND_OP_WAITALL:
        // SndScriptStep drops ended children before it runs code, which is what finally lets this
        // condition fail. A looping child holds the script here until something stops it.
        if (!c->children.empty() || c->music) {
            *delay = SND_SCRIPT_WAITALL_MS;
            return false; // this instruction runs again
        }
        break;
    case SND_OP_REVERB:
        c->reverbIndex = c->Pop();
        c->reverbChosen = true;
        break;
    case SND_OP_MUSICPLAYING:
        c->Push(c->music && SndMusicIsValid(c->music));
        break;
    case SND_OP_MUSICSTOP:
        SndMusicStop();
        break;
    case SND_OP_SETMUSIC:
        SndSetMusicParams(c->Pop(), 0);
        break;
    case SND_OP_PRIORITY:
        // Pushes the flag's own bit, not 1, so scripts should test it with JZ or JNZ.
        c->Push(int32_t(info.flags & SND_FLAG_PRIORITY));
        break;
    case SND_OP_MUSICB:
        c->Push(SndGetMusicParam2());
        break;
    case SND_OP_MUSICBIT: {
        // Bit numbers wrap at 32, so 33 tests bit 1. The result is the masked value: bit 4 gives
        // 16 when set, not 1.
        const auto bit = uint32_t(c->Pop()) & 31;
        c->Push(int32_t(uint32_t(SndGetMusicParam2()) & (1u << bit)));
        break;
    }
    case SND_OP_METER:
        info.flags |= SND_FLAG_MEASURE;
        break;
    case SND_OP_CALLBACK:
        SndCallCallback(uint32_t(c->Pop()));
        break;
    case SND_OP_MUSICFADE:
        SndMusicFadeOut(uint32_t(std::max(c->Pop(), 0)));
        break;
    case SND_OP_FADETYPE: {
        // The three arguments are popped before the type is checked, so an unknown type still
        // leaves the stack balanced.
        const auto type = uint32_t(c->Pop());
        const float level = std::clamp(Percent(c->Pop()), 0.0f, 1.0f);
        const auto ms = uint32_t(std::max(c->Pop(), 0));
        if (type < SND_NUM_TYPES)
            SndFadeTypeVolume(type, level, ms);
        else
            LogMsg(LOG_ERROR, "Sound script fades type %u, which does not exist", type);
        break;
    }
    case SND_OP_FADEOCCLUSION: {
        const float level = std::clamp(Percent(c->Pop()), 0.0f, 1.0f);
        SndSetOcclusionFade(level, uint32_t(std::max(c->Pop(), 0)));
        break;
    }
    case SND_OP_DISTANCE:
        info.distanceScale = 12.0f * float(c->Pop());
        break;
    case SND_OP_SETLOCAL: {
        // Locals belong to this context and can also be set from outside by SndScriptSetValue;
        // SETVALUE and GETVALUE use the engine's values instead. Reading a missing local gives 0
        // and does not create it.
        const auto key = uint32_t(c->Pop());
        c->values[key] = c->Pop();
        break;
    }
    case SND_OP_GETLOCAL: {
        auto it = c->values.find(uint32_t(c->Pop()));
        c->Push(it != c->values.end() ? it->second : 0);
        break;
    }
    case SND_OP_SETVALUE: {
        const auto key = uint32_t(c->Pop());
        SndSetValue(key, c->Pop());
        break;
    }
    case SND_OP_GETVALUE:
        c->Push(SndGetValue(uint32_t(c->Pop())));
        break;
    default:
        // Reached when an opcode is added to the enum without a case here, since larger numbers
        // were turned away above.
        ASSERT_TEXT("opcode");
    }
    c->pc = next;
    return true;
}

void DropEndedChildren(CSndScriptContext* c) {
    // The predicate closes the handle itself. That works because remove_if applies it exactly once
    // to each element.
    auto ended = [](HSound child) {
        if (SndIsPlaying(child)) return false;
        HandleClose(child);
        return true;
    };
    c->children.erase(std::remove_if(c->children.begin(), c->children.end(), ended), c->children.end());
    if (c->music && !SndMusicIsValid(c->music)) {
        HandleClose(c->music);
        c->music = nullptr;
    }
}

} // namespace

HSndScriptCode SndScriptCompile(const wchar* path, HRiff container) {
    auto* code = new CSndScriptCode;
    if (!ExtractArchiveFileId(path, nullptr)) {
        wchar folder[MAX_PATH];
        PathGetDir(folder, path, MAX_PATH);
        code->folder = folder;
    }
    unsigned bytes = 0;
    if (const void* names = RiffChunkLock(container, SND_SCRIPT_CHUNK_FILES, &bytes)) {
        // The division drops an odd last byte, and the copy below uses the rounded size so that it
        // cannot overrun the string.
        code->names.resize(bytes / sizeof(wchar));
        std::memcpy(code->names.data(), names, code->names.size() * sizeof(wchar));
        RiffChunkUnlock(container, SND_SCRIPT_CHUNK_FILES);
    }
    // Every name ends in a 0; a table whose last name lacks one gets it here.
    size_t start = 0;
    // Names of 1 character each, a and b, take 4 units with their zeros and give starts 0 and 2.
    // An empty name still takes a number, which keeps the later numbers in place.
    while (start < code->names.size()) {
        code->nameStarts.push_back(start);
        const size_t end = code->names.find(u'\0', start);
        if (end == std::u16string::npos) break;
        start = end + 1;
    }
    if (const void* bytecode = RiffChunkLock(container, SND_SCRIPT_CHUNK_CODE, &bytes)) {
        const auto* first = static_cast<const uint8_t*>(bytecode);
        code->code.assign(first, first + bytes);
        RiffChunkUnlock(container, SND_SCRIPT_CHUNK_CODE);
    }
    // Makes running off the end a normal end of script, and gives a container without a code chunk
    // a valid first instruction.
    code->code.push_back(SND_OP_END);
    return HandleCast<HSndScriptCode>(HandleCreate(code, "HSndScriptCode", CODE_KEY, nullptr, nullptr));
}

HSndScriptContext SndScriptContextCreate(HSndScriptCode code, const float position[3], float distanceScale,
                                         uint32_t flags) {
    auto* object = static_cast<CSndScriptCode*>(HandleGetObject(code, CODE_KEY));
    ASSERT(object);
    auto* c = new CSndScriptContext;
    c->code = object;
    object->IncRef();
    std::copy(position, position + 3, c->child.info.pos);
    c->child.info.distanceScale = distanceScale;
    c->child.info.frequency = 1.0f;
    // Keeps just the inheritable flags of the caller and adds sound type 1. ResetChildInfo returns
    // to this set after each PLAY.
    c->baseFlags = (flags & INHERITED_FLAGS) | 1;
    c->child.info.flags = c->baseFlags;
    return HandleCast<HSndScriptContext>(HandleCreate(c, "HSndScriptContext", CONTEXT_KEY, nullptr, nullptr));
}

uint32_t SndScriptStep(HSndScriptContext context) {
    CSndScriptContext* c = ResolveContext(context);
    // Done first, so that WAITALL and the return value below see which sounds are still playing.
    DropEndedChildren(c);
    if (c->endAtNextStep) {
        c->endAtNextStep = false;
        c->pc = -1;
    }
    uint32_t delay = 0;
    for (unsigned count = 0; c->pc >= 0; ++count) {
        // Ends a script that loops without waiting: 499 instructions run, and the 500th is not
        // started.
        if (count == SND_SCRIPT_STEP_LIMIT || size_t(c->pc) >= c->code->code.size()) {
            c->pc = -1;
            break;
        }
        if (!Execute(c, &delay)) break;
    }
    // A pc still valid here means WAIT or WAITALL set the delay, which is at least 1, so 0 is left
    // to mean that everything has ended.
    if (c->pc >= 0) return delay;
    return c->children.empty() && !c->music ? 0 : SND_SCRIPT_ENDED_POLL_MS;
}

// The fade goes to the sounds; the music handle is closed without one. With pc at -1 and nothing
// left open, a later step returns 0.
void SndScriptStop(HSndScriptContext context, uint32_t fadeMs) {
    CSndScriptContext* c = ResolveContext(context);
    c->pc = -1;
    for (HSound child : c->children) SndStop(child, fadeMs);
    c->CloseChildren();
}

void SndScriptSetPosition(HSndScriptContext context, const float position[3]) {
    CSndScriptContext* c = ResolveContext(context);
    // Also kept in the child record, so sounds started later begin at the new position.
    std::copy(position, position + 3, c->child.info.pos);
    for (HSound child : c->children) SndSetPosition(child, position);
}

// Reaches what is playing now. The volume is not stored, so sounds the script starts afterwards do
// not get it from here.
void SndScriptSetVolume(HSndScriptContext context, float volume) {
    CSndScriptContext* c = ResolveContext(context);
    for (HSound child : c->children) SndSetVolume(child, volume);
    if (c->music) SndMusicSetVolume(c->music, volume);
}

void SndScriptSetValue(HSndScriptContext context, uint32_t key, int32_t value) {
    ResolveContext(context)->values[key] = value;
}

// The first child with a level other than 0, in the order they were started, not the loudest.
// Music is not counted.
float SndScriptGetLevel(HSndScriptContext context) {
    for (HSound child : ResolveContext(context)->children)
        if (const float level = SndGetLevel(child)) return level;
    return 0.0f;
}

int32_t SndScriptGetReverbPreset(HSndScriptContext context) {
    return ResolveContext(context)->reverbIndex;
}

// Reports a choice once: reading it clears the mark, while the preset index stays available from
// SndScriptGetReverbPreset.
bool SndScriptTakeReverbChoice(HSndScriptContext context) {
    CSndScriptContext* c = ResolveContext(context);
    const bool chosen = c->reverbChosen;
    c->reverbChosen = false;
    return chosen;
}

// Restarts the program from its first instruction at the next step. Locals set by key and the
// reverb choice are kept.
void SndScriptReset(HSndScriptContext context) {
    CSndScriptContext* c = ResolveContext(context);
    c->CloseChildren();
    c->pc = 0;
    c->depth = 0;
    c->endAtNextStep = false;
    std::fill(std::begin(c->stack), std::end(c->stack), 0);
    std::fill(std::begin(c->variables), std::end(c->variables), 0);
}

// A seed of 0 asks for one drawn at random. The generator is shared by the contexts, so reseeding
// changes the draws of scripts already running.
void SndScriptSeed(uint32_t seed) {
    if (!seed) seed = RandomRand() << 17 ^ RandomRand() << 2 ^ RandomRand();
    s_random.Initialize(seed);
}

int32_t SndScriptPcForTest(HSndScriptContext context) {
    return ResolveContext(context)->pc;
}

// Copies the whole array, including entries above the returned depth that still hold popped
// values.
unsigned SndScriptStackForTest(HSndScriptContext context, int32_t* entries) {
    const CSndScriptContext* c = ResolveContext(context);
    std::copy(std::begin(c->stack), std::end(c->stack), entries);
    return c->depth;
}

int32_t SndScriptVariableForTest(HSndScriptContext context, unsigned index) {
    return ResolveContext(context)->variables[index];
}

unsigned SndScriptChildCountForTest(HSndScriptContext context) {
    return unsigned(ResolveContext(context)->children.size());
}

uint32_t SndScriptChildFlagsForTest(HSndScriptContext context) {
    return ResolveContext(context)->child.info.flags;
}

float SndScriptChildPanForTest(HSndScriptContext context) {
    return ResolveContext(context)->child.info.pan;
}
