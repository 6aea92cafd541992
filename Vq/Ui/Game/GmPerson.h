// GmPerson.h: the person notifications: notices about one character that reach the game view from the
// friend list and the guild member list, merged while they arrive within two seconds of each other for the
// same character and type, then dispatched (which shows nothing) and dropped. One context, created, reset
// and destroyed with the game UI context; the game thread only.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>
#include <string>

constexpr unsigned GM_PERSON_NOTIFICATION_TYPES = 2; // type 0: came online; type 1: went offline
constexpr float GM_PERSON_DISPATCH_SECONDS = 2.0f;

// Creates the empty context (a second creation asserts); frees every notification and the context; frees
// every notification and keeps the context.
void GmPersonCreate();
void GmPersonDestroy();
void GmPersonReset();
bool GmPersonExists();

// Find or create the notification of the type for characterName (names compared without regard to ASCII
// case) and set its friend or guild member name. Without a context it asserts; a null or empty name is
// dropped with an Error line (the names come from the servers).
void GmPersonNoteFriendType0(const wchar* friendName, const wchar* characterName);
void GmPersonNoteFriendType1(const wchar* friendName, const wchar* characterName);
void GmPersonNoteGuildMemberType0(const wchar* guildMemberName, const wchar* characterName);
void GmPersonNoteGuildMemberType1(const wchar* guildMemberName, const wchar* characterName);

// Advances every notification's timer by seconds (the game view's elapsed time each frame); one that
// reaches 0 or below is dispatched and freed. Without a context it asserts.
void GmPersonUpdate(float seconds);

// ---- Tests

struct GmPersonInfo {
    uint32_t type;
    float secondsUntilDispatch;
    std::u16string characterName, friendName, guildMemberName;
};
unsigned GmPersonCount();                              // notifications pending; 0 without a context
bool GmPersonGet(unsigned index, GmPersonInfo* info); // in order of creation; false past the end
unsigned GmPersonDispatched();                         // dispatches since the context was created
