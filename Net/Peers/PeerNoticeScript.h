// PeerNoticeScript.h: what the game peer plays to show the game view's passing notices on request: a cut-scene
// (a script whose scene 1 has two camera keys orbiting the player's spot and a subtitle, streamed, started and
// later asked to end), a non-player character's dialogue line (158), a quest change (a new quest by 73, which
// the view shows as a notify text), a mission notice (431, 378) and a hint (122). Test support: never linked
// into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t PEER_NOTICE_CUT_TOKEN = 9;          // the character token of the cut-scene's player
constexpr uint32_t PEER_NOTICE_CUT_SUBTITLE_MS = 300;  // when scene 1's subtitle shows
constexpr uint32_t PEER_NOTICE_CUT_SUBTITLE_SECONDS = 2;
constexpr uint32_t PEER_NOTICE_CUT_KEY_MS = 1000;      // the second camera key
constexpr uint32_t PEER_NOTICE_CUT_END_MS = 1500;      // scene 1's last timed event
constexpr uint32_t PEER_NOTICE_QUEST = 32;             // the quest the change adds
constexpr uint32_t PEER_NOTICE_HINT = 3;               // a server hint id (never the client's bit)
extern const char16_t PEER_NOTICE_SUBTITLE[];          // coded: text PEER_NOTICE_SUBTITLE_TEXT
constexpr uint32_t PEER_NOTICE_SUBTITLE_TEXT = 0x74;
extern const char16_t PEER_NOTICE_NPC_NAME[];          // "Old Marten"
extern const char16_t PEER_NOTICE_NPC_LINE[];          // "Mind the wolves"

// The cut-scene's compiled script: position token 1 at (x, y, 0); scene 1 looks at it with a 60-degree field of
// view from 500 away at yaw 30, pitch -20 (time 0), gliding to 300 away at yaw 90, pitch -10 (the second key),
// shows the subtitle, and ends with a marker at PEER_NOTICE_CUT_END_MS.
std::string PeerNoticeCutSceneFixture(int32_t x, int32_t y);
// The steps that play it at once: the script in chunks (260), the player's agent as the character token (258),
// the start (259) and scene 1 (256).
std::vector<PeerGameStep> PeerNoticeCutSceneScript(uint32_t agent, int32_t x, int32_t y);
// The server asking the cut-scene to end once its timed events are done (261).
std::vector<PeerGameStep> PeerNoticeCutSceneFinish();
// The dialogue line of a non-player character as the character server speaks it (158: value 0, the speaker's
// name, channel, the line), on channel 0 (the NPC dialogue queue of a line without a second speaker).
std::vector<PeerGameStep> PeerNoticeNpcLineScript(uint32_t channel = 0);
// A quest change: PEER_NOTICE_QUEST added on map at (x, y) (73 with the coded texts 0x70, 0x71, 0x72: its name
// first).
std::vector<PeerGameStep> PeerNoticeQuestScript(uint32_t map, float x, float y);
// A mission notice: its coded text (0x75) in one piece (431), then its end (378) with good (the client shows
// a good one green, another red).
constexpr uint32_t PEER_NOTICE_MISSION_TEXT = 0x75;
std::vector<PeerGameStep> PeerNoticeMissionScript(bool good);
// A hint: PEER_NOTICE_HINT with one coded text (0x73) and seconds (the client shows seconds * 1000 + 500 ms).
std::vector<PeerGameStep> PeerNoticeHintScript(uint32_t seconds);
