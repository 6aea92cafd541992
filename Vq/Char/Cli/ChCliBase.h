// ChCliBase.h: the character module's object of one character agent, made by the agent engine through the
// module's class factory and told of the agent's life by its notifications. For the character the player
// controls it is also the local movement client: it turns key and click input into local paths and moves of
// the agent, reports position and facing to the server on timers of the agent clock (world 0's, which the
// server's time messages advance), and keeps the server's view of the character (status, equipment, class).
// The game thread.
#pragma once

#include "Base/Rtl/List.h"
#include "Engine/Agent/AgTimer.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Map/Map.h"
#include "Vq/AgentView/AvModules.h"

#include <cstdint>

struct CharCliContext;

constexpr unsigned CHAR_EQUIP_SLOTS = 9;
constexpr unsigned CHAR_PATH_POINTS = 8;        // stored after the point a move goes to
constexpr unsigned CHAR_PATH_SEARCH_POINTS = 9; // asked of the map's path search
constexpr uint8_t CHAR_CARRIED_NONE = 46;
constexpr uint8_t CHAR_CARRIED_BUNDLE = 6;
constexpr uint32_t CHAR_STATUS_NO_MOVE = 0x100; // the server holds the character where it stands

// Bits of ChCliBase::m_flags.
enum : uint32_t {
    CHAR_OBJ_HELD = 0x1,
    CHAR_OBJ_CONTROLLED = 0x2, // FLAG_CONTROLLED
    CHAR_OBJ_KEY_TURNING = 0x4,
    CHAR_OBJ_DEF_BIT4 = 0x8,     // bit 4 of the non-player definition's flag word (data word 4)
    CHAR_OBJ_DEF_BIT5 = 0x10,    // bit 5 of it
    CHAR_OBJ_NO_TURNING = 0x20,  // bit 12 of it
    CHAR_OBJ_TEAM_RECORD = 0x40, // the agent has a team record in a game map
    CHAR_OBJ_INERT = 0x80, // the server named a class or team the module cannot take: no view, no control
};

// UI messages the object broadcasts besides CHAR_UI_MAP_READY (CharCli.h).
enum : unsigned {
    CHAR_UI_PLAYER_CONTROLLED = 0x10000021, // CharUiPlayer: the player of the controlled character
    CHAR_UI_CHAR_STOPPED = 0x1000004f,      // no record: the controlled character stopped
};

class ChCliBase : public AgTimerObj {
public:
    // Linked at the end of the context's charList; the status word from the agent's pool record when the
    // server already sent one.
    ChCliBase(uint32_t agent, uint32_t classId);
    ~ChCliBase() override; // leaves charList and the agent clock's queue
    void Fire() override;

    // The agent engine's notifications for this object's agent (the procedure the class factory hands out).
    // Destroy deletes the object.
    static void Notify(const AgentNotification* notification);

    // ---- Operations of the character client. Walks and turns act only on the controlled object (asserted).
    // Stops the local movement, clears the path and schedules a report check.
    void Stop();
    // A key walk from position along direction (the walking direction; normalised here) with a path searched
    // along scaledDirection; code is the direction code 1 to 8. 1 when a move started; 0 when none did (held,
    // dead, the server holds the character, or no path point farther than 1): the caller stops.
    unsigned WalkByKeys(const MapPoint& position, MathVec2 direction, MathVec2 scaledDirection,
                        uint32_t code);
    // A click walk to point. 1 when a move started; 0 when none did (held, the server holds the character,
    // the point within 1, or no path): the caller stops.
    unsigned WalkToPoint(const MapPoint& point);
    void SetDirection(float x, float y); // and schedules a movement update
    // turn in [-1, 1]: 0 ends turning, else turns without end at |turn| x 2pi/3 rad/s toward its sign.
    void SetTurn(float turn);
    void SetStatus(uint32_t status);
    // slot < CHAR_EQUIP_SLOTS; itemType is the item's type (slot 0's is the carried kind; ignored for 0).
    void SetEquipment(unsigned slot, uint32_t item, uint8_t itemType);
    void SetHeld(bool held);
    void SetKeyTurning(bool on);

    bool IsPlayer() const { return (m_classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE; }
    bool IsDead() const;
    bool IsControlled() const { return (m_flags & CHAR_OBJ_CONTROLLED) != 0; }

    uint32_t m_agent;
    uint32_t m_classId;
    uint32_t m_classOverride = 0; // a non-player class (message 174), 0 none
    uint32_t m_classWord = 0;     // value code 13
    uint32_t m_items[CHAR_EQUIP_SLOTS] = {};
    uint8_t m_carried = CHAR_CARRIED_NONE; // item type of slot 0; CHAR_CARRIED_BUNDLE is a bundle
    MathVec2 m_direction = {0, 0};         // facing or walking direction
    MathVec2 m_keyDirection = {0, 0};      // of the current key walk; {0, 0} for a click walk
    uint32_t m_keyCode = 0;                // direction code of the current key walk
    // [0]: 1 after a click walk, 0 after a key walk; [1]: the facing rule the moves take (1 after a click
    // walk: along the path; 0 for a key walk, whose facing AgentSetFacing set).
    uint32_t m_modes[2] = {1, 1};
    uint32_t m_flags = 0;
    uint32_t m_moveId = 0; // incremented for every move the object starts
    float m_baseSpeed = 1;
    MapPoint m_path[CHAR_PATH_POINTS]; // the points after the current move's; empty: x and y infinite
    MapPoint m_source = {};
    uint32_t m_sourceTime = 0;
    float m_turn = 0;
    float m_sentFacing[2] = {0, 0}; // angle, turn value as last sent with message 64
    float m_turnFloat = 0;
    uint32_t m_status = 0;
    uint32_t m_timerBits = 0; // CHAR_OBJ_TIMER_...
    uint32_t m_due[2] = {0, 0};
    uint32_t m_lastMoveTime = 0;
    TLink<ChCliBase> m_link; // in the context's charList

private:
    uint32_t m_armedMs = 0; // the target the timer was given

    void OnCreate();
    void OnDestroy();
    void OnControl(uint32_t control);
    void OnMoveFinished(uint32_t moveId);
    bool TakeClass();
    void BecomeControlled();
    void ClearPath();
    // Fills m_path from points[first..count) and empties the rest.
    void StorePath(const MapPoint* points, unsigned first, unsigned count);
    // The first of count points farther than travel distance 1 from position; count when none is.
    unsigned FirstFarPoint(const MapPoint& position, const MapPoint* points, unsigned count) const;
    void MoveTo(const MapPoint& target, float speed);
    void AfterWalk();
    void SendFacing(float angle, float turn);
    void ScheduleUpdate();
    void ScheduleCheck();
    void Schedule(unsigned timer, uint32_t delayMs);
    void Rearm();
    void MovementUpdate();
    void ReportCheck();
    bool Standing() const;
};
