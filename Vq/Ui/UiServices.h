// UiServices.h: small services every game window uses: interface sounds, opening web pages through the UI
// root, a skill's icon file, territory names, the account's unlock slots, the texts of a link, the UI's copy
// of the start-up record and the anchoring of a placed frame. The URL ids (URL_ID_NONE, URL_IDS) come with
// Base/Services/Url.h. Every call: the game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"
#include "Base/Services/Url.h"
#include "Engine/Sound/Snd.h"
#include "Vq/Login/ClientLogin.h"

#include <cstdint>

// ---- Sounds

// Plays the interface sound fileName (2D, priority, no handle kept); emphasis nonzero adds "not while it
// still sounds". Returns SndPlay's answer, which for these flags is null.
HSound UiPlaySound(const wchar* fileName, uint32_t emphasis);

// ---- Web pages

// Asks the UI root to open the page of urlId (URL_ID_NONE < urlId < URL_IDS, asserted) in the current
// language: broadcasts UI_MSG_OPEN_URL {address}. A page whose site the deployment did not configure (Vq.ini
// [Web]), or that builds no address, is not asked for: an Error line and nothing is broadcast.
void UiOpenUrl(unsigned urlId);
// The same for a ready address (UTF-8 / UTF-16; not null, not empty, asserted).
void UiOpenUrlText(const char* url);
void UiOpenUrlWide(const wchar* url);
// 1 when the address is a wiki's (contains "wiki."), else 0; url asserted.
uint32_t UiWikiUrlCheck(const char* url);

// ---- Skills, territories, unlocks

// The content file of skill's icon (skill < SKILLS, asserted): the regional icon where the account's
// territory uses regional art and the skill has one; the HD icon when hdWanted, the client feature HdUi is
// on, the preference HdUi is set and the skill has one.
uint32_t UiGetSkillIconFile(unsigned skill, uint32_t hdWanted);
// The text id naming a territory (-2 international); 100298 (no text) for an unknown one.
uint32_t UiGetTerritoryTextId(int32_t territory);

// Unlock types: 0 to 4, and the "none" of UiAccountFeatureGetUnlockType.
constexpr unsigned UI_UNLOCK_TYPES = 5;
// The name text id of the type's account feature (type < UI_UNLOCK_TYPES, asserted).
uint32_t UiAccountFeatureGetNameTextId(unsigned unlockType);
// The unlock slots of the type the account may still use (its counters' available amounts, added).
uint32_t UiAccountFeatureCountUnlocks(unsigned unlockType);
// The unlock type of an account counter; UI_UNLOCK_TYPES for a counter of none.
unsigned UiAccountFeatureGetUnlockType(uint32_t counterId);

// ---- Links, start-up, anchoring

// The coded text and the value of a link (both set to 0 first): link 42 from the account screens, every
// other from the game windows. *text is theirs and valid until the next call.
void UiGetLinkTexts(uint32_t linkId, const wchar** text, uint32_t* value);
// The UI's copy of the client's start-up record (lives as long as the process).
const ClientLogin* UiGetStartupSettings();

// Anchor flags of UiChooseAnchor: FRAME_PIN_LEFT / BOTTOM (near) or RIGHT / TOP (far) per axis; an axis
// with neither is centred.
// The anchor of a frame at offset with size in a parent of parentSize: per axis the nearer parent edge, or
// the centre when it is nearer still and noCentre is 0. Ties go to the near edge.
uint32_t UiChooseAnchor(const MathVec2& offset, const MathVec2& size, const MathVec2& parentSize,
                        uint32_t noCentre);

// Does nothing: the default of handler slots.
void UiNoOp();
