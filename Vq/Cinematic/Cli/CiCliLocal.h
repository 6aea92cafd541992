// CiCliLocal.h: the cut-scene client's insides: the statement definitions of the script format, the script
// object (statements, scenes, tokens, the three camera tracks and the timed events), the module's state in
// property-context slot 12, and the calls the module makes of the map, the agent views, the sound engine,
// post-processing, the downloader and the interface, gathered so that tests can watch them. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Sound/Snd.h"
#include "Vq/Cinematic/Cli/CinematicCli.h"

#include <cstdint>

// ---- The script format

constexpr unsigned CINE_STATEMENTS = 95;     // statement ids are below this
constexpr unsigned CINE_SOUND_CATEGORIES = 4; // statement 13's categories
constexpr unsigned CINE_SOUND_TYPES = 5;      // the sound types a script saves and restores
constexpr unsigned CINE_COLORS = 10;          // the colour table's entries
constexpr float CINE_FOV_DEFAULT = 1.308997f; // 75 degrees
constexpr float CINE_FOV_TRACK_MIN = 0.5235988f;
constexpr float CINE_FOV_TRACK_MAX = 3.1415927f;
constexpr float CINE_FOV_CAMERA_MAX = 2.3561945f;
// Why: a group may hold several repeats, each scheduling the whole group again; the events a script's
// repeats may add are bounded so that such a script cannot grow without end.
constexpr unsigned CINE_REPEAT_EVENT_LIMIT = 4096;
// Why: the script data of message 260 is joined in memory; more than this is no script the server sends.
constexpr unsigned CINE_SCRIPT_DATA_LIMIT = 1u << 20;

// The sound engine's keys of the cut-scenes.
constexpr uint32_t CINE_SND_KEY_ACTIVE = 0x302FD00D;   // 1 while a script exists
constexpr uint32_t CINE_SND_KEY_SUBTITLE = 0x9F04894D; // signals the pending subtitle
// The text of a spoken line: the speaker's name and the line.
constexpr unsigned CINE_TEXT_SPOKEN = 754;

// Value types of the definitions (all little-endian, no padding).
enum : uint8_t { CINE_VALUE_U8 = 0, CINE_VALUE_U16 = 1, CINE_VALUE_U32 = 2, CINE_VALUE_WSTR = 3, CINE_VALUE_S32 = 4 };
// Record targets of the definitions: which record field a value fills and how it is converted.
enum : uint8_t {
    CINE_T_TYPE = 0,      // the statement id again
    CINE_T_SCENE = 1,
    CINE_T_TIME = 2,      // milliseconds to float seconds
    CINE_T_P1_FLOAT = 7,  // the signed word as float
    CINE_T_P2_DEG16 = 8,  // signed 16-bit degrees to radians
    CINE_T_P3_DEG8 = 9,   // signed 8-bit degrees to radians
    CINE_T_P4 = 10,
    CINE_T_P1_DEG8 = 11,  // 8-bit degrees to radians (a field of view)
    CINE_T_P2 = 12,
    CINE_T_P2_B = 13,
    CINE_T_P1 = 14,
    CINE_T_P3 = 15,
    CINE_T_P1_B = 16,
    CINE_T_P2_C = 17,
    CINE_T_P3_B = 18,
    CINE_T_P1_C = 19,
    CINE_T_P2_FLOAT = 20,
    CINE_T_P3_FLOAT = 21,
    CINE_T_P4_FLOAT = 22,
    CINE_T_GROUP = 23,    // read only when the script's group flag is set
    CINE_T_END = 24,
};
// One entry of a statement definition: the record field it fills and how its value is read.
struct CiCommandEntry {
    uint8_t target;
    uint8_t valueType;
};
struct CiCommandDef {
    const CiCommandEntry* entries; // ending with the entry of target 24
    unsigned count;
};
// The definition of statement id (asserts "statement < CINE_STATEMENTS"); null for an id without one.
const CiCommandDef* CiCommandGetDef(unsigned statement);
// Degrees to radians in [-pi, pi].
float CiCliDegreesToRadians(float degrees);
// An angle in radians reduced modulo 2 pi into [-pi, pi].
float CiCliReduceAngle(float radians);
// The colour table: ARGB and kind; an index above 9 gives 0xFF000000 and kind 7.
void CiCliGetColor(uint32_t index, uint32_t* color, uint32_t* kind);

// Script flags.
enum : uint32_t {
    CINE_SCRIPT_SCENE1 = 0x1,
    CINE_SCRIPT_LOOK_MOVING = 0x2,
    CINE_SCRIPT_SOUND_CHANGED = 0x4,
    CINE_SCRIPT_STARTED = 0x8,
    CINE_SCRIPT_END_REQUESTED = 0x10,
};
// Camera event flags.
enum : uint32_t {
    CINE_EVENT_EASE_IN = 0x01,
    CINE_EVENT_TURN_DOWN = 0x02,
    CINE_EVENT_TURN_UP = 0x04,
    CINE_EVENT_EASE_OUT = 0x08,
    CINE_EVENT_HOLD = 0x10,
    CINE_EVENT_BLEND = 0x20,
    CINE_EVENT_MOVING = 0x40,
    CINE_EVENT_READY = 0x80,
};
enum CiEventKind : unsigned { CINE_KIND_ANGLE, CINE_KIND_FOV, CINE_KIND_LOOK };
// The event flags of a statement's flag byte for an event of kind.
uint32_t CiCliFlagsFromByte(uint32_t u, CiEventKind kind);

// A parsed statement: eight 32-bit words. P1 to P4 hold numbers or floats' bits, by the definition.
struct CiStatement {
    uint32_t type, group, scene;
    float time; // seconds
    uint32_t p[4];
};
struct CiAngle {
    float distance, yaw, pitch;
    uint32_t extra;
};
struct CiAngleEvent {
    float time;
    uint32_t type, flags;
    CiAngle angle;
};
struct CiFovEvent {
    float time;
    uint32_t type, flags;
    float fov;
};
struct CiLookEvent {
    float time;
    uint32_t type, flags, token, second, relative;
    MathVec3 point;
};
struct CiTimedEvent {
    float time;
    uint32_t type, group, p1, p2, p3;
};
struct CiCharToken { // ordered by token
    uint32_t token, agent, nameOffset;
};
struct CiPosToken { // ordered by token
    uint32_t token;
    MathVec3 point;
};
struct CiScene {
    unsigned first, count;
};

// One camera track or the timed list: events in one contiguous block in insertion order; the events before
// head are gone. The current event, when set, is the one at head.
template <typename E> struct TCiTrack {
    TArray<E> events;
    unsigned head = 0;
    bool hasCurrent = false;

    unsigned Live() const { return events.Count() - head; }
    // Why: called for every track every frame; head < Count() holds whenever hasCurrent does.
    E* Current() { return hasCurrent ? events.Ptr() + head : nullptr; }
    E* Next() { return hasCurrent && head + 1 < events.Count() ? events.Ptr() + head + 1 : nullptr; }
    E* First() { return head < events.Count() ? events.Ptr() + head : nullptr; }
    void PopFront() {
        ++head;
        if (head == events.Count()) {
            events.Trim(0);
            head = 0;
        } else if (head >= 32 && 2 * head >= events.Count()) {
            // Why: a long cut-scene would otherwise keep every event it ever ran.
            const unsigned live = Live();
            for (unsigned i = 0; i < live; ++i) events[i] = events[head + i];
            events.Trim(live);
            head = 0;
        }
    }
    void Clear() {
        events.Trim(0);
        head = 0;
        hasCurrent = false;
    }
};

// ---- The script object

class CiCliScript {
public:
    // Parses data (null or empty: a script without scenes, logged), registers the subtitle callback and sets
    // the sound engine's cut-scene value.
    CiCliScript(const uint8_t* data, unsigned bytes);
    // Stops the script's sounds and resets what it changed (see the destructor's order in the source).
    ~CiCliScript();
    CiCliScript(const CiCliScript&) = delete;
    CiCliScript& operator=(const CiCliScript&) = delete;

    void Start();
    void PlayScene(uint32_t scene);
    void Advance(float seconds);
    void Stop();
    void RestoreSound();
    void SetCharacterToken(uint32_t token, uint32_t agent, const wchar* name);
    void RequestEnd() { m_flags |= CINE_SCRIPT_END_REQUESTED; }
    // The camera after advancing; flags gains CINEMATIC_CAMERA_LOOK_MOVING while the look-at point moves.
    void GetCamera(float position[3], float lookAt[3], float* fov, uint32_t* flags);

    uint32_t Flags() const { return m_flags; }
    bool TimedEmpty() const { return !m_timed.Live(); }
    float Time() const { return m_time; }
    unsigned SceneCount() const { return m_scenes.Count(); }
    unsigned StatementCount() const { return m_statements.Count(); }
    const CiStatement& Statement(unsigned index) const { return m_statements[index]; }
    const CiScene& Scene(unsigned index) const { return m_scenes[index]; }
    const wchar* String(uint32_t offset) const; // empty for an offset past the block
    bool FindPosToken(uint32_t token, MathVec3* point) const;
    const CiAngle& Angle() const { return m_angle; }
    float Fov() const { return m_fov; }
    const MathVec3& LookAt() const { return m_lookAt; }
    unsigned TimedCount() const { return m_timed.Live(); }
    unsigned SoundCount() const { return m_sounds.Count(); }

    // The sound engine's subtitle signal (the callback checks the script still lives).
    void ShowPendingSubtitle();

private:
    // Parsing (CiCliScript.cpp).
    bool ParseStatement(const uint8_t* data, unsigned bytes, unsigned* at, bool grouped);
    uint32_t AddString(const void* text, unsigned chars); // UTF-16 units at any byte; the offset
    void BuildScenes();
    // Timed actions.
    void Execute(const CiTimedEvent& event);
    HSound PlaySound(uint32_t mode, uint32_t file, uint32_t volume, const uint32_t* charToken,
                     const uint32_t* posToken);
    void RepeatGroup(float time, uint32_t group, uint32_t count);
    void InsertTimed(const CiTimedEvent& event);
    const CiCharToken* FindCharToken(uint32_t token) const;
    void FormatSpoken(uint32_t token, uint32_t textOffset, TArray<wchar>* out);
    // The camera (CiCliCamera.cpp).
    void Capture();
    void UpdateAngle();
    void UpdateFov();
    void UpdateLookAt();
    void PrepareAngles(CiAngleEvent* current, CiAngleEvent* next);
    void LogZeroDistance() const;
    void ResolveLookAt(CiLookEvent* event);

    float m_time = 0;
    uint32_t m_flags = 0;
    CiAngle m_angle = {}, m_angleStart = {};
    float m_fov = CINE_FOV_DEFAULT, m_fovStart = CINE_FOV_DEFAULT;
    MathVec3 m_lookAt = {}, m_lookAtStart = {};
    float m_heightOffset = 0;
    // The last camera handed out, kept when the state cannot give one (a zero distance).
    float m_lastPosition[3] = {};
    float m_lastLookAt[3] = {};
    float m_lastFov = CINE_FOV_DEFAULT;

    TArray<CiScene> m_scenes;
    TArray<CiStatement> m_statements;
    TArray<wchar> m_strings;
    TArray<CiCharToken> m_charTokens;
    TArray<uint32_t> m_registeredTokens;
    TArray<CiPosToken> m_posTokens;
    TCiTrack<CiAngleEvent> m_angles;
    TCiTrack<CiFovEvent> m_fovs;
    TCiTrack<CiLookEvent> m_looks;
    TCiTrack<CiTimedEvent> m_timed;
    unsigned m_repeated = 0; // events added by repeats
    bool m_repeatBoundLogged = false;
    TArray<HSound> m_sounds;
    TArray<uint32_t> m_lipSyncAgents;
    float m_savedVolumes[CINE_SOUND_TYPES] = {};
    TArray<wchar> m_pendingSubtitle; // a coded string; empty when none is pending

    friend struct CiCliScriptTestAccess;
};

// The camera the game camera reports (UI_MSG_CAMERA_QUERY) as an angle around a look-at point. False, with
// an Error line and the outputs untouched, when no camera answered or it looks straight up or down.
bool CinematicCliCameraCapture(CiAngle* angle, float* fov, MathVec3* lookAt);

// ---- The module's state in slot 12

struct CinematicCliContext {
    uint32_t agent;       // the live agent of kind VQ_AGENTDEF_CINEMATIC, 0 when none
    CiCliScript* script;  // a cut-scene counts as playing while it exists
    TArray<uint8_t> data; // the chunks of the script being received
    bool dataDropped;     // the script being received went past CINE_SCRIPT_DATA_LIMIT
    bool mapBegun;        // the map was put into cut-scene mode
    bool viewsBegun;      // the agent views were put into cut-scene mode
    bool downloadPaused;  // the downloader was paused
};
CinematicCliContext* CinematicCliContextCreate();
void CinematicCliContextDestroy(CinematicCliContext* context); // null is ignored
CinematicCliContext* CinematicCliGetContext();                 // null when the current context has none
// The factory of agent kind VQ_AGENTDEF_CINEMATIC.
void CinematicCliAgentCreate(uint32_t agent, uint32_t creationValue, uint32_t param, FAgentNotify* func,
                             void** object, float visibilityRadius[3], uint32_t visibilityDefMask[3]);

// ---- What the module asks of its neighbours

// The real operations by default. Tests only may replace entries (and must put them back); the game thread.
struct CinematicCliCalls {
    void (*broadcast)(uint32_t msgId, uintptr_t param);
    unsigned (*mapIsCreated)();
    void (*mapCinematicBegin)();
    void (*mapCinematicEnd)();
    uint32_t (*mapGetMissionId)();
    float (*mapGroundAltitude)(float x, float y);
    void (*mapEnvFade)(uint32_t fromTag, uint32_t toTag, float seconds);
    void (*mapTerrainSetUpdate)(unsigned on);
    uint32_t (*missionGetMission)();
    void (*avCinematicBegin)();
    void (*avCinematicEnd)();
    bool (*avValidate)(uint32_t agent);
    MathVec3 (*avGetPosition)(uint32_t agent);
    float (*avGetHeight)(uint32_t agent);
    void (*avCharFadeOpacity)(uint32_t agent, float opacity, uint32_t milliseconds);
    void (*avCharPlayAnimation)(uint32_t agent, uint32_t animation, uint32_t loop, uint32_t offset);
    void (*avCharEndAnimation)(uint32_t agent);
    void (*avCharPlaySequence)(uint32_t agent, uint32_t sequence, uint32_t mode);
    void (*avCharEndSequence)(uint32_t agent, uint32_t sequence);
    void (*avCharSetSequenceValue)(uint32_t agent, uint32_t sequence, float value);
    void (*avCharStowItems)(uint32_t agent, uint32_t flag);
    void (*avCharSetLipSyncSound)(uint32_t agent, HSound sound);
    void (*avCharReleaseLipSyncSound)(uint32_t agent);
    float (*sndGetTypeVolume)(unsigned type);
    void (*sndSetTypeVolume)(unsigned type, float volume);
    void (*sndSetTypeScale)(unsigned type, float scale, uint32_t milliseconds);
    HSound (*sndPlay)(const wchar* fileName, uint32_t flags);
    HSound (*sndPlay3d)(const wchar* fileName, uint32_t flags, const float position[3]);
    void (*sndSetVolume)(HSound sound, float volume);
    void (*sndStop)(HSound sound, uint32_t fadeMs);
    void (*sndClose)(HSound sound);
    void (*sndSetValue)(uint32_t key, int32_t value);
    void (*sndRegisterCallback)(FSndCallback callback, uint32_t key, void* param);
    void (*sndUnregisterCallback)(uint32_t key);
    void (*postFadeIn)(float seconds);
    void (*postFadeOut)(float seconds);
    void (*postSetBloomTarget)(float amount);
    void (*postSetMotionBlur)(float amount, float value);
    void (*postSetTint)(float amount, const uint32_t* color, float saturation);
    void (*downloadSetPaused)(uint32_t paused);
    // The coded string of a spoken line (text CINE_TEXT_SPOKEN with the name and the line as literals) into
    // out, terminated.
    void (*formatSpoken)(const wchar* name, const wchar* line, TArray<wchar>* out);
};
extern CinematicCliCalls g_cinematicCliCalls;
extern const CinematicCliCalls CINEMATIC_CLI_CALLS_REAL;
