// GmDeckBuilder.h: the deck builder window (the game view's floating dialog "DeckBuilder", key 143): the hero
// roster, the secondary-profession row with the templates menu, the attribute pane and the skills pane, for
// the roster's agent or the one another deck builder names; frames of it (each with some of the panes) follow
// each other's agent changes. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>
#include <vector>

enum : unsigned {
    GM_DECK_BUILDER_UI_MSG_AGENT = 0x10000192,     // the agent id as the message word; 0: a deck builder closed
    GM_DECK_BUILDER_UI_MSG_GET_AGENT = 0x10000193, // result: uint32_t* that receives the agent
};
enum : uint32_t {
    GM_DECK_BUILDER_CHILD_ATTRIBUTES = 0,
    GM_DECK_BUILDER_CHILD_PROFESSIONS = 1, // the secondary-profession drop list (entry data: the profession)
    GM_DECK_BUILDER_CHILD_DIVIDER = 2,     // below the roster (beside it on the mobile HUD)
    GM_DECK_BUILDER_CHILD_LABEL = 3,       // text 44161 beside it
    GM_DECK_BUILDER_CHILD_ROSTER = 4,      // the posse roster
    GM_DECK_BUILDER_CHILD_TIP = 6,         // mobile HUD: the tooltip shown in the window (bar slot 0's skill first)
    GM_DECK_BUILDER_CHILD_TEMPLATES = 7,   // the templates menu (skill templates)
};
// What the tooltip child (6) is told when the window's agent changes (msg: the agent id).
enum : unsigned { GM_DECK_BUILDER_TIP_MSG_SET_AGENT = 85 };
// The panes a frame holds (create parameter; 0 or no parameter: all of them).
enum : uint32_t {
    GM_DECK_PANE_ROSTER = 0x1,      // the roster and its divider
    GM_DECK_PANE_SKILLS = 0x2,      // the skills pane
    GM_DECK_PANE_ATTRIBUTES = 0x8,  // the attribute pane
    GM_DECK_PANE_PROFESSION = 0x10, // the drop list, its label and the templates menu
    GM_DECK_PANE_ALL = 0xFFFFFFFF,  // the full window: it keeps its title
};
struct GmDeckBuilderCreate {
    uint32_t agent; // 0: the roster's (or none without a roster)
    uint32_t panes; // GM_DECK_PANE_*; 0 all
};

// Create parameter: const GmDeckBuilderCreate*, or 0 for the full window on the roster's agent. Children
// other than the skills pane are hidden in chapter-5 missions. Title: text 35886 (78942 in chapter-5
// missions), with a shown roster and an agent text 51772 with it and the agent's name.
int32_t GmDeckBuilderProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The coded title the window last set (empty for a frame of some panes; valid until it changes).
enum : unsigned { GM_DECK_BUILDER_MSG_GET_TITLE = 120 }; // result: const wchar**
const wchar* GmDeckBuilderGetTitle(uint32_t frameId);

// The secondary-profession drop list of agent: the professions offered in order (0, no secondary, offered
// as the primary's name alone) into out, their count (at most 11), and in *selected the index of the
// agent's secondary profession. A hero's entries are marked by its record's flag word (*heroMark 10 when set,
// 11 when clear; 0 for a character). Server data the list cannot show (equal professions, a profession of 11
// or more, a hero without its record) is logged at Error: equal professions offer the list as for no
// secondary, the others an empty list.
unsigned GmDeckProfessionChoices(uint32_t agent, uint32_t out[11], unsigned* selected, uint32_t* heroMark);

// ---- The skills pane (the window's child 5): the skills the agent may put on its bar in a grouped list,
// the agent's bar as the drop target, or instead a summary of the eight bar skills (flag preference 12
// clear); the sealed-deck settings of sealed-deck missions; the selected skill remembered per user.

constexpr uint32_t GM_DECK_BUILDER_CHILD_SKILLS = 5;
constexpr uint32_t GM_DECK_PREF_FLAG_EDIT = 12; // set: the list and the bar; clear: the summary
enum : unsigned { GM_DECK_SKILLS_MSG_SET_AGENT = 85 }; // msg: the agent id (0 none)
enum : uint32_t {
    GM_DECK_SKILLS_CHILD_TOGGLE = 0,  // flips flag preference 12
    GM_DECK_SKILLS_CHILD_SUMMARY = 1, // the eight bar skills with their descriptions
    GM_DECK_SKILLS_CHILD_BAR = 2,     // the agent's skill bar
    GM_DECK_SKILLS_CHILD_LIST = 3,    // the skill list
    GM_DECK_SKILLS_CHILD_EMPTY = 4,   // text 43670, only while the list is empty
    GM_DECK_SKILLS_CHILD_NOTICE = 5,  // text 43669 (78941 in chapter-5 missions), outside outposts only
};
// The summary's rows: skill images 0..7, their texts 8..15.
enum : uint32_t { GM_DECK_SUMMARY_CHILD_IMAGE = 0, GM_DECK_SUMMARY_CHILD_TEXT = 8 };

// The sealed-deck settings, eight words in this order wherever they travel.
struct GmDeckSealed {
    uint32_t seed; // 0: no sealed deck
    uint32_t count;
    uint32_t weights[5];
    uint32_t scope; // nonzero: every dealt skill, unless more than 1,000 were dealt
};
static_assert(sizeof(GmDeckSealed) == 32);
// Broadcasts the pane follows: the character module's new sealed deck (CHAR_UI_TEMPLATE_MODE, the seed it
// has just stored in the preferences: 20 skills, weights 1, the scope kept) and the skill lists' new settings
// (GM_CTL_SKILL_LIST_UI_MSG_SEALED_SETTINGS, msg: const GmDeckSealed*).

int32_t GmDeckSkillsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The toggle (the pane's child 0, on the UI shell's button): its art shows it pressed or not, hovered or not;
// 64 x 12, no insets.
int32_t GmDeckBuilderToggleProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The skills the pane lists for agent under the sealed settings, in the order it adds them (a skill once
// per entry). Skill ids from the server outside the skill table, and an agent that is neither the
// controlled character nor a hero with its record, are logged at Error and left out.
void GmDeckSkillsCollect(uint32_t agent, const GmDeckSealed& sealed, std::vector<uint32_t>* skills);
