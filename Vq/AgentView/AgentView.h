// AgentView.h: the only way into the agent view from outside. The game view, the interface, the game modules
// and the item and character modules call it with agent ids; it finds the agent's view and forwards, and
// most character operations have a fallback that keeps the agent's character record when there is no view,
// so that the state is right once a view exists. Queries asked of interface code assert on a missing view
// (check with AvValidate first); operations fed by server messages log an Error and do nothing instead. The
// game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/ModelApi.h"
#include "Engine/Sound/Snd.h"

#include <cstdint>

// UI messages the API broadcasts.
enum : unsigned {
    AV_MSG_CHAR_CREATED = 0x10000007, // {agent}
    AV_MSG_CHAR_REMOVED = 0x10000008, // {agent}
    AV_MSG_CHAR_STATUS = 0x10000009,  // {agent, bits & CHAR_STATUS_UI_MASK, changed & CHAR_STATUS_UI_MASK}
    AV_MSG_CHAR_COMBO = 0x1000000a,   // {agent, state}
    AV_MSG_CHAR_LEVEL = 0x10000014,   // {agent, level}
    AV_MSG_CHAR_PROFESSIONS = 0x1000001d, // {agent, primary, secondary}
    AV_MSG_FOCUS_AGENT = 0x10000022,      // {agent}
    AV_MSG_SELECT = 0x10000020,           // AvMsgSelect
    AV_MSG_MARKER = 0x10000070,           // AvMsgMarker
};
// The records they carry (a pointer to one on the sender's stack).
struct AvMsgAgent {
    uint32_t agent;
};
struct AvMsgAgentValue { // level, combo state
    uint32_t agent, value;
};
struct AvMsgAgentPair { // status: bits, changed; professions: primary, secondary
    uint32_t agent, first, second;
};
// A map marker that became the focus, and its map point.
struct AvMsgMarker {
    uint32_t marker;
    float x, y;
    uint32_t plane, trapezoid;
};
// A change of the targets: the one shown (the manual one, else the automatic one) and both, each with
// whether it changed.
struct AvMsgSelect {
    uint32_t shown, shownChanged, autoId, autoChanged, manualId, manualChanged;
};

// A stat as the interface reads it.
struct AvStatRecord {
    float fraction; // min(cap, value) clamped to 0..1; 0 when dead
    uint32_t maximum;
    float rate; // 0 when dead
    float cap;  // at least 0; 1.0 for a dead character read from its view
    uint32_t status;
};

// ---- Life: entering and leaving a map, and the frame
void AvStartup();
void AvShutdown(); // a second call does nothing
// The views start afresh for a newly loaded map: every agent and view of the previous one goes (as
// AvShutdown), then the views start as AvStartup does. Game thread; whether or not they had started.
void AvResetViews();
// Nothing at all when elapsed is exactly 0.
void AvUpdate(float elapsed);
// Appends the views' graphics models (duplicates the caller closes) to models; *before: the count before,
// *added: how many the views added.
void AvPrepareRender(float elapsed, TArray<HGrModel>* models, unsigned* before, unsigned* added);
void AvSaveLog();
void AvCutsceneBegin();
void AvCutsceneEnd();
bool AvIsCutsceneActive();

// ---- Creating and removing views
// A creature (classId CHAR_CLASS_MONSTER_BASE + index) or a player (CHAR_CLASS_PLAYER_BASE + player id).
void AvCharCreate(uint32_t agent, uint32_t classId);
void AvCharCreateEx(uint32_t agent, uint32_t classId, uint32_t playerId);
void AvCharRemove(uint32_t agent); // always broadcasts AV_MSG_CHAR_REMOVED
void AvCharResetData(uint32_t agent);
void AvItemCreate(uint32_t agent, uint32_t itemId); // replaces another view with an Error line
void AvItemRemove(uint32_t agent); // waits while the view shows a pick-up (the picker's trigger removes it)
// The item view's model built again (its item's data changed); the agent the item is reserved for (0: none).
void AvItemRebuild(uint32_t agent);
void AvItemSetOwner(uint32_t agent, uint32_t owner);
// The picker's character view shows the pick-up and its trigger removes the item; without one the item view
// goes at once.
void AvItemPickUp(uint32_t agent, uint32_t picker);
// A dropper with a view hides the item until it reveals it: a character when shown dead, a gadget when its
// open trigger fires.
void AvItemDrop(uint32_t itemAgent, uint32_t dropper);
void AvGadgetCreate(uint32_t agent, uint32_t gadgetValue); // replaces another view with an Error line
void AvGadgetRemove(uint32_t agent);
// A gadget's view (gadgetValue: its kind in the gadget module's kind table): the launch (trigger 15 at the
// sequence's execute event launches the queued projectiles), the tint (colour id; 0 the file's own), the
// match team's emblem or colour, the open (active) and closed (idle) animations with their flags, and the
// marked state (hidden from filters). Launch and the marked state ignore an agent without a gadget view; the
// others log it at Error and change nothing.
void AvGadgetLaunch(uint32_t agent);
void AvGadgetSetColor(uint32_t agent, uint32_t color);
void AvGadgetSetTeam(uint32_t agent, uint32_t teamToken);
void AvGadgetSetActive(uint32_t agent, uint32_t flags);
void AvGadgetSetIdle(uint32_t agent, uint32_t flags);
void AvGadgetSetMarked(uint32_t agent, uint32_t marked);
// The gadget's kind value (the second word of its kind's record); the agent must have a gadget view ("ptr").
uint32_t AvGadgetGetValue(uint32_t agent);
// A gadget's projectile to {x, y, plane} in seconds with the effect's model (launched by the next trigger 15)
// and callback point (key, value, landing with the projectile queued before it). Nothing without a view.
void AvGadgetQueueProjectile(uint32_t agent, const MathVec3& target, float seconds, uint32_t effect,
                             uint32_t source);
void AvGadgetQueueCallbackPoint(uint32_t agent, uint32_t key, uint32_t value);
// The music state 0..22 the game server names: its pair of music parameters goes to the sound engine; larger
// states are ignored.
void AvSetMusicState(uint32_t state);

// ---- Preferences
// The agent view's one preference: 0, the shadow quality 0 (lowest) to 4 (highest); 0 until set. Another
// preference asserts. A quality past 4 (from the preference file) is logged at Error and read as 4.
constexpr unsigned AV_PREF_SHADOW_QUALITY = 0;
constexpr uint32_t AV_SHADOW_QUALITY_MAX = 4;
uint32_t AvGetPref(unsigned pref);
void AvSetPref(unsigned pref, uint32_t value);

// ---- Queries
bool AvValidate(uint32_t agent);    // a view and a live agent
uint32_t AvGetType(uint32_t agent); // 0 without a view
MathVec3 AvGetPosition(uint32_t agent);
float AvGetHeight(uint32_t agent);
MathVec2 AvGetFacing(uint32_t agent);
MathVec3 AvGetVelocity(uint32_t agent);
void AvGetHealth(uint32_t agent, AvStatRecord* stat);
void AvGetEnergy(uint32_t agent, AvStatRecord* stat);
uint32_t AvGetLevel(uint32_t agent); // 255 without view or record
uint32_t AvGetPlayerId(uint32_t agent);
bool AvIsPlayer(uint32_t agent);
void AvGetProfessions(uint32_t agent, uint32_t* primary, uint32_t* secondary);
uint32_t AvGetAllegiance(uint32_t agent); // 7 without a character view
uint32_t AvGetCharFlags(uint32_t agent);
uint32_t AvGetComboState(uint32_t agent);
uint32_t AvGetTeamColor(uint32_t agent);
uint32_t AvGetMarkerColor(uint32_t agent, bool light); // the name colour (ARGB; asserts a character view)
uint32_t AvHasOverheadMarker(uint32_t agent);
uint32_t AvTestCharClassFlag(uint32_t agent);
bool AvCharExists(uint32_t agent);
bool AvAgentMatches(uint32_t agent, uint32_t mask);
void AvEnumAgents(uint32_t mask, TArray<uint32_t>* agents);
void AvEnumAgentsInRegion(const MathRect& region, uint32_t mask, TArray<uint32_t>* agents);
// The walked trail's grid for the world map: columns x rows cells, row by row (AvFootprint.h); null outside
// a map.
const uint16_t* AvGetFootprintGrid(unsigned* columns, unsigned* rows);
uint32_t AvItemGetId(uint32_t agent);

// ---- Focus, camera, name tags, selection
uint32_t AvGetFocusAgent();
void AvSetFocusAgent(uint32_t agent);
// A map marker of the character module as the focus instead of an agent (AV_MSG_MARKER); a marker the module
// does not know (named by the server) is logged at Error and the focus stays.
uint32_t AvGetMarker();
void AvSetMarker(uint32_t marker);
MathVec3 AvGetFocusPoint();
void AvSetCamera(const MathVec3& eye, const MathVec3& target);
MathVec3 AvGetCameraEye();
MathVec2 AvGetCameraDirection2d();
float AvGetCameraDistance(const MathVec3& point);
void AvSetTargetOpacity(uint32_t agent, uint8_t opacity);
void AvSetFloatingTextStyle(uint32_t value);
void AvSetNameTagMask(uint32_t mask);
void AvSetNearNameTagMask(uint32_t mask);
void AvSelectionDisable();
void AvSelectionEnable();

// ---- Picking, target cycling and the targets
// The agent under the screen point (x, y in -1..1, +y up) among the views drawn in the last frame that pass
// mask, through the current camera transforms; 0 for none. Marks the views near the ray as hovered.
uint32_t AvPickAgent(uint32_t mask, MathVec2 screen);
void AvClearHover();
// The agent's view becomes the only hovered one; 0, an agent without a view, disabled selection or the
// no-hover state leave none hovered.
void AvSelectSetHover(uint32_t agent);
// Target cycling around the focus agent by keys; the result (0 for none) becomes the manual target.
uint32_t AvTargetNearest(uint32_t mask);
uint32_t AvTargetNext(uint32_t mask);
uint32_t AvTargetPrevious(uint32_t mask);
uint32_t AvTargetRight(uint32_t mask);
uint32_t AvTargetLeft(uint32_t mask);
void AvTargetClear(); // the cycle restarts; no manual and no automatic target
uint32_t AvSelectGetTarget(); // the manual target when there is one, else the automatic one
uint32_t AvSelectGetAuto();
uint32_t AvSelectGetManual();
uint32_t AvSelectGetPending(); // a character manual target whose view went, reselected when it comes back
uint32_t AvSelectGetMarked();  // the agent carrying the targeted mark
// 0 clears the manual target. Named by the game server: an agent without a view is logged at Error and
// ignored.
void AvSelectSetManual(uint32_t agent);
void AvSelectSetTargetedMark(uint32_t agent); // 0 or an agent with a view (asserted)
bool AvSelectIsSteerTimerRunning();
bool AvAutoTargetEnabled(); // either automatic choice (by facing, the nearest) is on
void AvSelectSetOption(bool searchNearManual); // mode 1 searches even while a manual target is near
void AvSelectSetTargetFilter(uint32_t set, uint32_t clear);
void AvSelectSetAutoOptionA(bool on); // choose by the camera's facing; a change chooses at once
void AvSelectSetAutoOptionB(bool on); // choose the nearest; a change chooses at once
void AvSelectSetSteering(float x, float y); // shorter than 0.2: not steering
void AvSelectSetAutoTargetMode(uint32_t mode); // 0 or 1 (asserted)
// The ground target cursor at the map point (the previous one goes); none while selection is disabled.
void AvSelectShowTargetCursor(const MapPoint& point);

// ---- Character operations (fed by the character module and the cut-scene scripts)
// The model's overlay sequences: added with weight 1 (play flags 4 when fast, else 12), removed, weighted.
uint32_t AvCharPlaySequence(uint32_t agent, uint32_t sequenceId, bool fast);
uint32_t AvCharStopSequence(uint32_t agent, uint32_t sequenceId);
uint32_t AvCharSetSequenceWeight(uint32_t agent, uint32_t sequenceId, float weight);
void AvCharSetLevel(uint32_t agent, uint32_t level);
void AvCharLevelUp(uint32_t agent, uint32_t level);
void AvCharSetGuild(uint32_t agent, uint32_t guild);
void AvCharSetTeamColor(uint32_t agent, uint32_t color);
void AvCharSetProfessions(uint32_t agent, uint32_t primary, uint32_t secondary);
void AvCharSetStatValue(uint32_t agent, unsigned stat, float value);
void AvCharSetStatRate(uint32_t agent, unsigned stat, float rate);
void AvCharSetStatCap(uint32_t agent, unsigned stat, float cap, float capRate);
void AvCharSetStatMax(uint32_t agent, unsigned stat, uint32_t points);
void AvCharAddEnergy(uint32_t agent, unsigned stat, float delta);
void AvCharChangeStat(uint32_t agent, uint32_t source, unsigned stat, float delta, uint32_t kind,
                      uint32_t flags);
void AvCharDamage(uint32_t agent, uint32_t source, float amount, uint32_t kind, uint32_t flags);
// tellUi: without a view, broadcast AV_MSG_CHAR_STATUS.
void AvCharSetStatus(uint32_t agent, uint32_t bits, bool tellUi);
void AvCharChangeStatus(uint32_t agent, uint32_t bits, bool tellUi);
void AvCharSetComboState(uint32_t agent, uint32_t state);
void AvCharSetPose(uint32_t agent, uint32_t pose);
uint32_t AvCharSetFade(uint32_t agent, float alpha, uint32_t milliseconds);
void AvCharRefreshParty(uint32_t agent);
void AvCharRefreshPartyAll();
void AvCharRebuild(uint32_t agent);
// The cut-scene statements' operations; each does nothing (0) when the agent has no character view.
// The animation's sequence (variant 0: any of them) as the looping cut-scene animation or the one played
// once; the sequence id, -1 when the model lacks it, or the priority of a busier animation that goes on.
int AvCharPlayAnimation(uint32_t agent, uint32_t animation, uint32_t loop, uint32_t variant);
void AvCharEndAnimation(uint32_t agent); // the looping cut-scene animation gives way to the rest animation
// Puts away (stow nonzero) the items of both hands, or takes the character module's items out again.
void AvCharStowItems(uint32_t agent, uint32_t stow);
void AvCharSetLipSyncSound(uint32_t agent, HSound sound); // the view keeps a duplicate of sound
void AvCharReleaseLipSyncSound(uint32_t agent);
// Shows (on) or hides the character's cape; a cape shows on team-colour maps all the same.
void AvCharSetCapeVisible(uint32_t agent, uint32_t on);
// A separate copy of the character's figure for a portrait (CChar::MakePreviewModel): the caller closes both;
// both null without a character view or without the composite models.
void AvCharGetPreviewModels(uint32_t agent, HModel* model, HHandle* composite);
// The creature marker (index of the marker table) over the character, and its removal; nothing for an agent
// without a character view.
void AvCharSetOverheadMarker(uint32_t agent, uint32_t marker);
void AvCharClearOverheadMarker(uint32_t agent);
// Seconds of one attack and its factor; an interval or modifier that is 0, negative or not finite is logged
// at Error and ignored. Nothing for an agent without a character view.
void AvCharSetAttackSpeed(uint32_t agent, float interval, float modifier);
// A voice line at the character (nothing while its last line still speaks; SND_FLAG_MEASURE: lip sync).
void AvCharSpeak(uint32_t agent, const wchar* soundFile, uint32_t flags);
// The character view's projectile (action 11: the target {x, y, plane}, flight seconds, the projectile
// effect id and the source value whose callback points it lands) and callback point (action 12: key, value).
// Nothing for an agent without a character view.
void AvCharQueueProjectile(uint32_t agent, const MathVec3& target, float seconds, uint32_t effect,
                           uint32_t source);
void AvCharQueueCallbackPoint(uint32_t agent, uint32_t key, uint32_t value);
// The sequence action a character's view queues when the server's value codes 22 and 28 close a staged
// attack: the action (5 to 8; another is logged at Error and ignored) and its three values. Nothing for an
// agent without a character view.
void AvCharQueueAttack(uint32_t agent, uint32_t action, uint32_t v0, uint32_t v1, uint32_t v2);
// The rest of the character event family the character module's value codes select; each queues one action or
// effect on the agent's character view and does nothing without one. A code the call does not take is logged
// at Error and ignored.
// Actions: without payload 0, 1, 2 (attack begins, follows up, ends), 15 (composite), 17, 18, 19 (skill effect
// begins, follows up, finished), 22, 23 (skill released, interrupted); with a target and a value 3 (attack:
// variant), 21 (skill use: skill), 25 (skill activation: skill); with a value 13 (pick up), 27 (unequip: the
// view's equipment slot); 9 (equip): the view's equipment slot as target, the item as value.
void AvCharQueueAction(uint32_t agent, uint32_t code, uint32_t target, uint32_t value);
// Action 24: the cast time of the next skill; a time that is negative or not finite is logged and ignored.
void AvCharQueueCastTime(uint32_t agent, float seconds);
// Effects of one or two words: 0 (aura id, on), 1 (flash), 4 (green number), 5 (colour kind, number),
// 7 (source, reason), 8 (allegiance), 9 (other agent, effect id), 13 (word, value).
void AvCharQueueEffect(uint32_t agent, uint32_t code, uint32_t first, uint32_t second);
// Effect 19: a knock-down held for seconds; a time that is negative or not finite is logged and ignored.
void AvCharQueueKnockDown(uint32_t agent, float seconds);
// The character's glow (0: none); nothing without a view.
void AvCharSetGlow(uint32_t agent, uint32_t glow);
// The character's model becomes a creature of classId (CHAR_CLASS_MONSTER_BASE + index), holding the same
// items, until AvCharUntransform gives it back its own figure. Nothing for an agent without a character view.
void AvCharTransform(uint32_t agent, uint32_t classId);
void AvCharUntransform(uint32_t agent);
// Effect 10 on the world character: a ground effect at {x, y, plane} with a value the view keeps, the effect
// id, its seconds (above 254: 255) and its tint; shown at once unless an action holds it back.
void AvCharEffectAt(const MathVec3& point, uint32_t value, uint32_t effect, uint32_t seconds, uint32_t tint);

// ---- Mannequins (AvMannequin.h) and flag markers (AvFlag.h)
// A mannequin slot (below 64; a larger one from the server is logged at Error and ignored): the figure
// from an appearance summary (the first count of the items, at most AV_MANNEQUIN_ITEMS) at the slot's
// placement, replacing the one it had; the removal (a slot never used: nothing); the placement, which the
// next AvMannequinSet takes (a figure standing keeps its place).
constexpr unsigned AV_MANNEQUIN_ITEMS = 5;
void AvMannequinSet(uint32_t slot, uint32_t appearance, uint32_t count,
                    const uint32_t compositeIds[AV_MANNEQUIN_ITEMS],
                    const uint32_t dyeColors[AV_MANNEQUIN_ITEMS],
                    const uint32_t dyeBytes[AV_MANNEQUIN_ITEMS]);
void AvMannequinClear(uint32_t slot);
void AvMannequinPlace(uint32_t slot, MathVec2 facing, MathVec3 position);
// The compass's flag 0..7 (a larger one is logged at Error and ignored) at a map point, replacing its old
// marker; none while selection is disabled. Hiding a flag that shows none does nothing.
void AvFlagShow(uint32_t flag, const MapPoint& point);
void AvFlagHide(uint32_t flag);
