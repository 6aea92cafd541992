// UiMsg.h: the ids of the game's shared UI messages and the records of those the game modules and the UI
// shell send or answer.
//
// A UI message is a class-defined frame message (FrameBroadcastMsg, FrameSubscribeMsg) that any window may
// subscribe to: modules announce changes and requests with them, and the windows that care answer. Game
// modules include this header and never spell an id. Ids run from UI_MSG_FIRST to UI_MSG_LAST; eight numbers
// in between are not used, and UI_MSG_BASE itself is never sent.
//
// Parameter: a plain value, a pointer to a record the sender owns for the duration of the call, or nothing;
// the second word is 0. Strings in records are the sender's and live as long as the call. A query carries
// a pointer to a result word (or to output fields) that the sender presets and reads back after the
// broadcast; with no answering window the preset stays.
//
// Names: ids with a fixed role are named by it; the others by their sending module and number
// (UI_MSG_CHAR_00C: the character client), and their records are the sender's business. UI_MSG_GAME_...
// ids are sent or answered only by game windows; UI_MSG_UI_... and UI_MSG_PREGAME_... are answered by the
// UI shell and the pregame screens. The comment after an id gives its record where one is fixed.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

// Account counters, build templates and chapter masks (game modules).
constexpr uint32_t UI_MSG_ACCOUNT_COUNTER = 0x10000001;   // {counter id, total, used}
constexpr uint32_t UI_MSG_TEMPLATE_ADDED = 0x10000002;    // {template id}
constexpr uint32_t UI_MSG_TEMPLATE_REMOVED = 0x10000003;  // {template id}
constexpr uint32_t UI_MSG_TEMPLATES_LISTED = 0x10000004;  // {template type}
constexpr uint32_t UI_MSG_TEMPLATE_REPLACED = 0x10000005; // {template id}
constexpr uint32_t UI_MSG_CHAPTER_MASKS = 0x10000006;     // none

// Agent views, character client and game windows; tournament notes and reminders, notices and the
// game's presence.
constexpr uint32_t UI_MSG_AGENT_007 = 0x10000007;
constexpr uint32_t UI_MSG_AGENT_008 = 0x10000008;
constexpr uint32_t UI_MSG_AGENT_009 = 0x10000009;
constexpr uint32_t UI_MSG_AGENT_00A = 0x1000000a;
constexpr uint32_t UI_MSG_AGENT_00B = 0x1000000b;
constexpr uint32_t UI_MSG_CHAR_00C = 0x1000000c;
constexpr uint32_t UI_MSG_AGENT_00D = 0x1000000d;
constexpr uint32_t UI_MSG_GAME_00E = 0x1000000e;
constexpr uint32_t UI_MSG_AGENT_00F = 0x1000000f;
constexpr uint32_t UI_MSG_GAME_010 = 0x10000010;
constexpr uint32_t UI_MSG_AGENT_011 = 0x10000011;
constexpr uint32_t UI_MSG_GAME_012 = 0x10000012;
// from the manifest download: {count, pointer to count file ids}; from the character module: no record;
// also ends the loading like UI_MSG_AGENT_INIT_REPORTING
constexpr uint32_t UI_MSG_MAP_SKILL_ICONS = 0x10000013;
constexpr uint32_t UI_MSG_AGENT_014 = 0x10000014;
constexpr uint32_t UI_MSG_GAME_015 = 0x10000015;
constexpr uint32_t UI_MSG_TOURN_NOTES = 0x10000016; // none
constexpr uint32_t UI_MSG_CHAR_017 = 0x10000017;
constexpr uint32_t UI_MSG_GAME_018 = 0x10000018;
constexpr uint32_t UI_MSG_GAME_019 = 0x10000019;
constexpr uint32_t UI_MSG_AGENT_01A = 0x1000001a;
constexpr uint32_t UI_MSG_GAME_01B = 0x1000001b;
constexpr uint32_t UI_MSG_GAME_01C = 0x1000001c;
constexpr uint32_t UI_MSG_AGENT_01D = 0x1000001d;
constexpr uint32_t UI_MSG_CHAR_01E = 0x1000001e;
constexpr uint32_t UI_MSG_AGENT_01F = 0x1000001f;
constexpr uint32_t UI_MSG_AGENT_020 = 0x10000020;
constexpr uint32_t UI_MSG_CHAR_021 = 0x10000021;
constexpr uint32_t UI_MSG_AGENT_022 = 0x10000022;
constexpr uint32_t UI_MSG_UI_023 = 0x10000023;
constexpr uint32_t UI_MSG_AGENT_024 = 0x10000024;
constexpr uint32_t UI_MSG_CHAR_025 = 0x10000025;
constexpr uint32_t UI_MSG_AGENT_026 = 0x10000026;
constexpr uint32_t UI_MSG_AGENT_027 = 0x10000027;
constexpr uint32_t UI_MSG_CHAR_028 = 0x10000028;
constexpr uint32_t UI_MSG_NOTICE = 0x10000029; // {text, second text or null, 0, -1.0, colour}
constexpr uint32_t UI_MSG_CHAR_02A = 0x1000002a;
constexpr uint32_t UI_MSG_CHAR_02B = 0x1000002b;
constexpr uint32_t UI_MSG_CHAR_02C = 0x1000002c;
constexpr uint32_t UI_MSG_CHAR_02D = 0x1000002d;
constexpr uint32_t UI_MSG_CHAR_02E = 0x1000002e;
constexpr uint32_t UI_MSG_CHAR_02F = 0x1000002f;
constexpr uint32_t UI_MSG_CHAR_030 = 0x10000030;
constexpr uint32_t UI_MSG_CHAR_031 = 0x10000031;
constexpr uint32_t UI_MSG_CHAR_032 = 0x10000032;
constexpr uint32_t UI_MSG_CHAR_034 = 0x10000034;
constexpr uint32_t UI_MSG_CHAR_035 = 0x10000035;
constexpr uint32_t UI_MSG_CHAR_036 = 0x10000036;
constexpr uint32_t UI_MSG_CHAR_037 = 0x10000037;
constexpr uint32_t UI_MSG_CHAR_038 = 0x10000038;
constexpr uint32_t UI_MSG_CHAR_039 = 0x10000039;
constexpr uint32_t UI_MSG_CHAR_03A = 0x1000003a;
constexpr uint32_t UI_MSG_CHAR_03B = 0x1000003b;
constexpr uint32_t UI_MSG_CHAR_03C = 0x1000003c;
// {coded text, kind, tournament id, seconds left}; all zero removes it
constexpr uint32_t UI_MSG_TOURN_REMINDER = 0x1000003d;
constexpr uint32_t UI_MSG_CHAR_03E = 0x1000003e;
constexpr uint32_t UI_MSG_CHAR_03F = 0x1000003f;
constexpr uint32_t UI_MSG_GAME_040 = 0x10000040;
constexpr uint32_t UI_MSG_GAME_041 = 0x10000041;
constexpr uint32_t UI_MSG_GAME_042 = 0x10000042;
constexpr uint32_t UI_MSG_GAME_043 = 0x10000043;
constexpr uint32_t UI_MSG_GAME_044 = 0x10000044;
constexpr uint32_t UI_MSG_CHAR_045 = 0x10000045;
constexpr uint32_t UI_MSG_CHAR_046 = 0x10000046;
constexpr uint32_t UI_MSG_CHAR_047 = 0x10000047;
constexpr uint32_t UI_MSG_CHAR_048 = 0x10000048;
constexpr uint32_t UI_MSG_CHAR_049 = 0x10000049;
constexpr uint32_t UI_MSG_CHAR_04A = 0x1000004a;
constexpr uint32_t UI_MSG_CHAR_04B = 0x1000004b;
constexpr uint32_t UI_MSG_CHAR_04C = 0x1000004c;
constexpr uint32_t UI_MSG_CHAR_04D = 0x1000004d;
constexpr uint32_t UI_MSG_CHAR_04E = 0x1000004e;
constexpr uint32_t UI_MSG_CHAR_04F = 0x1000004f;
// {a, b}: nonzero when the game interface is built (entering), {0, 0} when left
constexpr uint32_t UI_MSG_GAME_PRESENCE = 0x10000050;
constexpr uint32_t UI_MSG_CHAR_051 = 0x10000051;
constexpr uint32_t UI_MSG_CHAR_052 = 0x10000052;
constexpr uint32_t UI_MSG_CHAR_053 = 0x10000053;
constexpr uint32_t UI_MSG_CHAR_054 = 0x10000054;
constexpr uint32_t UI_MSG_CHAR_055 = 0x10000055;
constexpr uint32_t UI_MSG_CHAR_056 = 0x10000056;
constexpr uint32_t UI_MSG_CHAR_057 = 0x10000057;
constexpr uint32_t UI_MSG_CHAR_058 = 0x10000058;
constexpr uint32_t UI_MSG_CHAR_059 = 0x10000059;
constexpr uint32_t UI_MSG_CHAR_05A = 0x1000005a;
constexpr uint32_t UI_MSG_GAME_05B = 0x1000005b;
constexpr uint32_t UI_MSG_CHAR_05C = 0x1000005c;
constexpr uint32_t UI_MSG_CHAR_05D = 0x1000005d;
constexpr uint32_t UI_MSG_CHAR_05E = 0x1000005e;
constexpr uint32_t UI_MSG_CHAR_05F = 0x1000005f;
constexpr uint32_t UI_MSG_CHAR_060 = 0x10000060;
constexpr uint32_t UI_MSG_TOURN_STAGE = 0x10000061; // {tournament id, stage}
constexpr uint32_t UI_MSG_CHAR_062 = 0x10000062;
constexpr uint32_t UI_MSG_CHAR_063 = 0x10000063;
constexpr uint32_t UI_MSG_CHAR_064 = 0x10000064;
constexpr uint32_t UI_MSG_CHAR_065 = 0x10000065;
constexpr uint32_t UI_MSG_CHAR_066 = 0x10000066;
constexpr uint32_t UI_MSG_GAME_067 = 0x10000067;
constexpr uint32_t UI_MSG_CHAR_068 = 0x10000068;
constexpr uint32_t UI_MSG_CHAR_069 = 0x10000069;
constexpr uint32_t UI_MSG_CHAR_06A = 0x1000006a;
constexpr uint32_t UI_MSG_CHAR_06B = 0x1000006b;
constexpr uint32_t UI_MSG_CHAR_06C = 0x1000006c;
constexpr uint32_t UI_MSG_CHAR_06D = 0x1000006d;
constexpr uint32_t UI_MSG_GAME_06E = 0x1000006e;

// Camera query and cut-scenes.
// pointers to {camera position, look-at point, field of view}, filled by the camera owner
constexpr uint32_t UI_MSG_CAMERA_QUERY = 0x1000006f;
// none: the game view's agents are being reported (the game view is created)
constexpr uint32_t UI_MSG_AGENT_INIT_REPORTING = 0x10000070;
constexpr uint32_t UI_MSG_CHAR_071 = 0x10000071;      // {float P1 x 0.32, float seconds}
constexpr uint32_t UI_MSG_CINEMATIC_072 = 0x10000072; // {float P1, float P2 / 100, float seconds}
constexpr uint32_t UI_MSG_AGENT_073 = 0x10000073;
constexpr uint32_t UI_MSG_CHAR_074 = 0x10000074;
constexpr uint32_t UI_MSG_CINEMATIC_SIGNAL = 0x10000075;   // pointer to {a, b}
constexpr uint32_t UI_MSG_CINEMATIC_BEGIN = 0x10000076;    // 0 or 1
constexpr uint32_t UI_MSG_CINEMATIC_SUBTITLE = 0x10000077; // {text, milliseconds}
constexpr uint32_t UI_MSG_CINEMATIC_078 = 0x10000078;      // {text, text, value}
constexpr uint32_t UI_MSG_GAME_079 = 0x10000079;
constexpr uint32_t UI_MSG_CINEMATIC_END = 0x1000007a; // none
constexpr uint32_t UI_MSG_CINEMATIC_07B = 0x1000007b; // none: after cut-scene message 257 with a nonzero flag
constexpr uint32_t UI_MSG_CINEMATIC_07C = 0x1000007c; // {float seconds}
constexpr uint32_t UI_MSG_CINEMATIC_07D = 0x1000007d; // {float seconds, colour, kind}

// Chat names, chat lines and channels.
constexpr uint32_t UI_MSG_CHAT_NAME_SET = 0x1000007e; // {the new name set}
constexpr uint32_t UI_MSG_CHAT_LINE = 0x1000007f;     // {comm type, coded text}
constexpr uint32_t UI_MSG_GAME_080 = 0x10000080;      // {channel, -, value, name}
constexpr uint32_t UI_MSG_CHAR_081 = 0x10000081;      // {channel, -, value, name}
constexpr uint32_t UI_MSG_CHAR_082 = 0x10000082;      // {channel, ..., player}

// Window placement, feats and friends.
constexpr uint32_t UI_MSG_WINDOW_PLACED = 0x10000084; // {frame id}: a window was moved, resized or pinned
constexpr uint32_t UI_MSG_FEAT_LIST = 0x10000085;     // {id, subkey}
constexpr uint32_t UI_MSG_GAME_086 = 0x10000086;
constexpr uint32_t UI_MSG_FRIEND_ADDED = 0x10000087;       // {record}
constexpr uint32_t UI_MSG_FRIEND_FAILED = 0x10000088;      // none
constexpr uint32_t UI_MSG_FRIEND_REMOVED = 0x10000089;     // {id}
constexpr uint32_t UI_MSG_FRIEND_NAME_RESULT = 0x1000008a; // {new name, result}
constexpr uint32_t UI_MSG_FRIEND_CHANGED = 0x1000008b;     // {record, category before, status before}

// Missions, map loading, clocks and the character creation.
constexpr uint32_t UI_MSG_MISSION_08C = 0x1000008c; // none
constexpr uint32_t UI_MSG_AGENT_08D = 0x1000008d;
constexpr uint32_t UI_MSG_AGENT_08E = 0x1000008e;
constexpr uint32_t UI_MSG_GAME_DISCONNECT = 0x1000008f; // none: disconnect from the game
constexpr uint32_t UI_MSG_CHAR_090 = 0x10000090;
constexpr uint32_t UI_MSG_CHAR_091 = 0x10000091;
constexpr uint32_t UI_MSG_GAME_092 = 0x10000092;
constexpr uint32_t UI_MSG_CLOCK_REMOVED = 0x10000093;     // none
constexpr uint32_t UI_MSG_CLOCK_CHANGED = 0x10000094;     // {flag 0x1, flag 0x2, text}
constexpr uint32_t UI_MSG_CHAR_CREATE_READY = 0x10000095; // none
constexpr uint32_t UI_MSG_CHAR_CREATE_DATA =
    0x10000096;                                     // {16-byte id as four words, name, value, count, blob}
constexpr uint32_t UI_MSG_MISSION_097 = 0x10000097; // {value}
// {map file, mission, map kind, x, y, facing, connect flags, pointer to result}
constexpr uint32_t UI_MSG_MAP_LOAD = 0x10000098;
constexpr uint32_t UI_MSG_MISSION_099 = 0x10000099;       // {value}
constexpr uint32_t UI_MSG_MISSION_09A = 0x1000009a;       // {0, 1 when the value is 2}
constexpr uint32_t UI_MSG_SEND_CHAR_SUMMARY = 0x1000009b; // {mission, value, flag}

// Queued frames, leaving the game, character and gadget notices, account unlocks and progress bars.
constexpr uint32_t UI_MSG_QUEUED_FRAME_SHOWN = 0x1000009c; // {1 shown, 0 hidden}
constexpr uint32_t UI_MSG_GAME_LEAVE = 0x1000009d;         // {leave, toCharSelect}
constexpr uint32_t UI_MSG_CHAR_09E = 0x1000009e;
constexpr uint32_t UI_MSG_CHAR_09F = 0x1000009f;
constexpr uint32_t UI_MSG_CHAR_0A0 = 0x100000a0;
constexpr uint32_t UI_MSG_CHAR_0A1 = 0x100000a1;
constexpr uint32_t UI_MSG_GAME_0A2 = 0x100000a2;   // {text}
constexpr uint32_t UI_MSG_CHAR_0A3 = 0x100000a3;   // {a, text, b, c}
constexpr uint32_t UI_MSG_GADGET_0A4 = 0x100000a4; // {value, text}
constexpr uint32_t UI_MSG_CHAR_0A5 = 0x100000a5;
constexpr uint32_t UI_MSG_CHAR_0A6 = 0x100000a6;             // {value, pending text or null}
constexpr uint32_t UI_MSG_ACCOUNT_FLAG_CLEARED = 0x100000a7; // {bit}
constexpr uint32_t UI_MSG_ITEM_UNLOCK_REMOVED = 0x100000a8;  // {unlock index}
constexpr uint32_t UI_MSG_SKILL_UNLOCK_CLEARED = 0x100000a9; // {skill}
constexpr uint32_t UI_MSG_NOTICE_TEXT = 0x100000aa;          // {coded text}
constexpr uint32_t UI_MSG_CHAR_0AD = 0x100000ad;
constexpr uint32_t UI_MSG_PROGRESS_BAR_ADDED = 0x100000ae;   // {bar id}
constexpr uint32_t UI_MSG_PROGRESS_BAR_REMOVED = 0x100000af; // {bar id}
constexpr uint32_t UI_MSG_PROGRESS_BAR_CHANGED = 0x100000b0; // {bar id}

// Score entries, account flags and unlocks, district instances.
constexpr uint32_t UI_MSG_SCORE_ENTRY_SET = 0x100000b1;     // {index, record}
constexpr uint32_t UI_MSG_SCORE_ENTRY_REMOVED = 0x100000b2; // {index}
constexpr uint32_t UI_MSG_GAME_0B3 = 0x100000b3;
constexpr uint32_t UI_MSG_GAME_0B4 = 0x100000b4;
constexpr uint32_t UI_MSG_CHAR_0B5 = 0x100000b5;
constexpr uint32_t UI_MSG_CHAR_0B6 = 0x100000b6;
constexpr uint32_t UI_MSG_CHAR_0B7 = 0x100000b7;
constexpr uint32_t UI_MSG_CHAR_0B8 = 0x100000b8;
constexpr uint32_t UI_MSG_CHAR_0B9 = 0x100000b9;
constexpr uint32_t UI_MSG_CHAR_0BA = 0x100000ba;
constexpr uint32_t UI_MSG_CHAR_0BB = 0x100000bb;
constexpr uint32_t UI_MSG_CHAR_0BC = 0x100000bc;
constexpr uint32_t UI_MSG_CHAR_0BD = 0x100000bd;
constexpr uint32_t UI_MSG_ACCOUNT_FLAG_SET = 0x100000be;       // {bit, value, first word, second word}
constexpr uint32_t UI_MSG_ACCOUNT_FLAGS_REPLACED = 0x100000bf; // none
// {unlock index, unlock name, unlock description, first field of the PvP unlock record} (AccountCliUiUnlock)
constexpr uint32_t UI_MSG_ITEM_UNLOCK_SET = 0x100000c0;
constexpr uint32_t UI_MSG_CHAR_0C2 = 0x100000c2;
constexpr uint32_t UI_MSG_SKILL_UNLOCK_SET = 0x100000c3;       // {skill}
constexpr uint32_t UI_MSG_SKILL_UNLOCKS_REPLACED = 0x100000c4; // none
constexpr uint32_t UI_MSG_DISTRICT_INSTANCE = 0x100000c5;      // the instance itself as the parameter
constexpr uint32_t UI_MSG_ACCOUNT_TEXT = 0x100000c6;           // {text}
constexpr uint32_t UI_MSG_CHAR_0C7 = 0x100000c7;

// Guilds and hints.
constexpr uint32_t UI_MSG_GUILD_ALLIANCE_ENTRY = 0x100000c8;   // {pointer to the entry}
constexpr uint32_t UI_MSG_GUILD_ALLIANCE_REMOVED = 0x100000c9; // {guild index}
constexpr uint32_t UI_MSG_GUILD_ALLIANCE_CLEARED = 0x100000ca; // none
constexpr uint32_t UI_MSG_GUILD_OWN = 0x100000cb;              // {name, tag, seven cape values}
constexpr uint32_t UI_MSG_GUILD_RESET = 0x100000cc;            // none
constexpr uint32_t UI_MSG_GUILD_LIST_DONE = 0x100000cd;        // none
constexpr uint32_t UI_MSG_GUILD_HISTORY_READY = 0x100000ce;    // none
constexpr uint32_t UI_MSG_GUILD_RANK = 0x100000cf;             // {rank}
constexpr uint32_t UI_MSG_GUILD_RECORD_SET = 0x100000d0;       // {guild index, record}
constexpr uint32_t UI_MSG_GUILD_RECORD_ADDED = 0x100000d1;     // {guild index, record}
constexpr uint32_t UI_MSG_GUILD_NUMBER_3 = 0x100000d2;         // {number}
constexpr uint32_t UI_MSG_GUILD_HISTORY_EVENT = 0x100000d3;    // {event}
constexpr uint32_t UI_MSG_GUILD_FACTION = 0x100000d4;          // {faction, points}
constexpr uint32_t UI_MSG_GUILD_INVITE_ADDED = 0x100000d5;     // {invitation}
constexpr uint32_t UI_MSG_GUILD_INVITE_REMOVED = 0x100000d6;   // {slot}
constexpr uint32_t UI_MSG_GUILD_STATUS = 0x100000d7;           // {guild index, status}
constexpr uint32_t UI_MSG_GUILD_MEMBER_ADDED = 0x100000d8;     // {member name}
constexpr uint32_t UI_MSG_GUILD_MEMBER_REMOVED = 0x100000d9;   // {slot}
constexpr uint32_t UI_MSG_GUILD_MEMBER_UPDATED =
    0x100000da;                                            // {member name, update time before, value before}
constexpr uint32_t UI_MSG_GUILD_HALL = 0x100000db;         // {mission}
constexpr uint32_t UI_MSG_GUILD_MESSAGE = 0x100000dc;      // {text, author}
constexpr uint32_t UI_MSG_GUILD_NUMBER_1 = 0x100000dd;     // {number}
constexpr uint32_t UI_MSG_GUILD_NUMBER_2 = 0x100000de;     // {number}
constexpr uint32_t UI_MSG_GUILD_RESULT = 0x100000df;       // {value, result code}
constexpr uint32_t UI_MSG_GUILD_CAPE_CHANGED = 0x100000e0; // none
constexpr uint32_t UI_MSG_HINT = 0x100000e1;               // UiMsgHint {hint id}

// Character and item client; trade offers.
constexpr uint32_t UI_MSG_CHAR_0E2 = 0x100000e2;
constexpr uint32_t UI_MSG_ITEM_0E3 = 0x100000e3;
constexpr uint32_t UI_MSG_ITEM_0E4 = 0x100000e4;
constexpr uint32_t UI_MSG_ITEM_0E5 = 0x100000e5;
constexpr uint32_t UI_MSG_ITEM_0E6 = 0x100000e6;
constexpr uint32_t UI_MSG_ITEM_0E7 = 0x100000e7;
constexpr uint32_t UI_MSG_GAME_0E8 = 0x100000e8;
constexpr uint32_t UI_MSG_GAME_0E9 = 0x100000e9;
constexpr uint32_t UI_MSG_ITEM_0EA = 0x100000ea;
constexpr uint32_t UI_MSG_ITEM_0EB = 0x100000eb;
constexpr uint32_t UI_MSG_ITEM_0EC = 0x100000ec;
constexpr uint32_t UI_MSG_ITEM_0ED = 0x100000ed;
constexpr uint32_t UI_MSG_ITEM_0EE = 0x100000ee;
constexpr uint32_t UI_MSG_ITEM_0EF = 0x100000ef;
constexpr uint32_t UI_MSG_ITEM_0F0 = 0x100000f0;
constexpr uint32_t UI_MSG_ITEM_0F1 = 0x100000f1;
constexpr uint32_t UI_MSG_ITEM_0F2 = 0x100000f2;
constexpr uint32_t UI_MSG_ITEM_0F3 = 0x100000f3;
constexpr uint32_t UI_MSG_ITEM_0F4 = 0x100000f4;
constexpr uint32_t UI_MSG_ITEM_0F5 = 0x100000f5;
constexpr uint32_t UI_MSG_AGENT_0F6 = 0x100000f6;
constexpr uint32_t UI_MSG_ITEM_0F7 = 0x100000f7;
constexpr uint32_t UI_MSG_ITEM_0F8 = 0x100000f8;
constexpr uint32_t UI_MSG_ITEM_0F9 = 0x100000f9;
constexpr uint32_t UI_MSG_ITEM_0FA = 0x100000fa;
constexpr uint32_t UI_MSG_ITEM_0FB = 0x100000fb;
constexpr uint32_t UI_MSG_ITEM_UNLOCKS_REPLACED = 0x100000fc; // none
constexpr uint32_t UI_MSG_ITEM_0FD = 0x100000fd;
constexpr uint32_t UI_MSG_ITEM_0FE = 0x100000fe;
constexpr uint32_t UI_MSG_ITEM_0FF = 0x100000ff;
constexpr uint32_t UI_MSG_ITEM_100 = 0x10000100;
constexpr uint32_t UI_MSG_ITEM_101 = 0x10000101;
constexpr uint32_t UI_MSG_GAME_102 = 0x10000102;
constexpr uint32_t UI_MSG_ITEM_103 = 0x10000103;
constexpr uint32_t UI_MSG_TRADE_ITEM_OFFERED = 0x10000104;   // {item}
constexpr uint32_t UI_MSG_TRADE_ITEM_WITHDRAWN = 0x10000105; // {item}
constexpr uint32_t UI_MSG_ITEM_106 = 0x10000106;
constexpr uint32_t UI_MSG_ITEM_107 = 0x10000107;
constexpr uint32_t UI_MSG_ITEM_108 = 0x10000108;
constexpr uint32_t UI_MSG_ITEM_109 = 0x10000109;
constexpr uint32_t UI_MSG_ITEM_10A = 0x1000010a;
constexpr uint32_t UI_MSG_ITEM_10B = 0x1000010b;
constexpr uint32_t UI_MSG_ITEM_10C = 0x1000010c;
constexpr uint32_t UI_MSG_GAME_10D = 0x1000010d;
constexpr uint32_t UI_MSG_CHAR_10E = 0x1000010e;

// Observing, map connection and skill lists.
constexpr uint32_t UI_MSG_OBSERVE_LIST = 0x1000010f;      // none
constexpr uint32_t UI_MSG_GAME_DISCONNECTED = 0x10000110; // {reason}
constexpr uint32_t UI_MSG_MAP_CONNECTING = 0x10000111;    // {mission, same map, announce}
constexpr uint32_t UI_MSG_MAP_CONNECT_RESULT =
    0x10000112; // {result, six words of the server address, extra word}
constexpr uint32_t UI_MSG_SKILL_LIST_REQUEST = 0x10000113; // UiMsgSkillListRequest

// Parties, party search and party notices; the chat language mode.
constexpr uint32_t UI_MSG_PARTY_OWN = 0x10000114;             // {party id, leader}
constexpr uint32_t UI_MSG_PARTY_NEWEST = 0x10000115;          // {player id, value, removed player id or 0}
constexpr uint32_t UI_MSG_PARTY_BATTLES = 0x10000116;         // none
constexpr uint32_t UI_MSG_PARTY_ENTER_CODE = 0x10000117;      // {code}
constexpr uint32_t UI_MSG_PARTY_ENTERED = 0x10000118;         // {1 entered, 0 left}
constexpr uint32_t UI_MSG_PARTY_CODE = 0x10000119;            // {code}
constexpr uint32_t UI_MSG_PARTY_MODE = 0x1000011a;            // {value}
constexpr uint32_t UI_MSG_PARTY_NPC_ADDED = 0x1000011b;       // {party, entry}
constexpr uint32_t UI_MSG_PARTY_NPC_REMOVED = 0x1000011c;     // {party, agent}
constexpr uint32_t UI_MSG_PARTY_NPCS_CLEARED = 0x1000011d;    // {party}
constexpr uint32_t UI_MSG_PARTY_HERO_ADDED = 0x1000011e;      // {party, entry}
constexpr uint32_t UI_MSG_PARTY_HERO_REMOVED = 0x1000011f;    // {party, agent, owner, hero}
constexpr uint32_t UI_MSG_PARTY_INVITE_RECEIVED = 0x10000120; // {party}
constexpr uint32_t UI_MSG_PARTY_INVITE_SENT = 0x10000121;     // {party}
constexpr uint32_t UI_MSG_PARTY_LEADER = 0x10000122;          // none
constexpr uint32_t UI_MSG_PARTY_PLAYER_ADDED = 0x10000123;    // {party, entry}
constexpr uint32_t UI_MSG_PARTY_PLAYER_BIT0_SET = 0x10000124; // {party, entry}
constexpr uint32_t UI_MSG_PARTY_PLAYER_BIT2_CLEARED = 0x10000125; // {party, entry}
constexpr uint32_t UI_MSG_PARTY_PLAYER_BIT0_CLEARED = 0x10000126; // {party, entry}
constexpr uint32_t UI_MSG_PARTY_PLAYER_BIT2_SET = 0x10000127;     // {party, entry}
constexpr uint32_t UI_MSG_PARTY_PLAYER_REMOVED = 0x10000128;      // {party, player}
constexpr uint32_t UI_MSG_PARTY_PLAYER_OPTION = 0x10000129;       // {party, entry}
constexpr uint32_t UI_MSG_PARTY_LOCK = 0x1000012a;                // {1 taken, 0 released}
constexpr uint32_t UI_MSG_PARTY_MARKED = 0x1000012b;              // none
constexpr uint32_t UI_MSG_PARTY_CANCEL_CODE = 0x1000012c;         // {code}
constexpr uint32_t UI_MSG_PARTY_ENTRY_TEXT = 0x1000012d;          // {text, flag, value}
constexpr uint32_t UI_MSG_PARTY_MISSION_CHOICES = 0x1000012e;     // {pointer to the two arrays}
constexpr uint32_t UI_MSG_PARTY_REDIRECT = 0x1000012f;            // none
constexpr uint32_t UI_MSG_PARTY_ENTRY_STATE = 0x10000130;         // {1 active, 0 ended}
constexpr uint32_t UI_MSG_PARTY_INVITE_ENDED = 0x10000131;        // {party, reason}
constexpr uint32_t UI_MSG_PARTY_EXTRA_COUNT = 0x10000132;         // {party, count}
constexpr uint32_t UI_MSG_PARTY_LISTING_ADDED = 0x10000133;       // {listing}
constexpr uint32_t UI_MSG_PARTY_SEARCH_ID = 0x10000134;           // {id}
constexpr uint32_t UI_MSG_PARTY_LISTING_REMOVED = 0x10000135;     // {id}
constexpr uint32_t UI_MSG_PARTY_LISTING_CHANGED = 0x10000136;     // {listing, 0}
constexpr uint32_t UI_MSG_PARTY_REQUEST_RECEIVED = 0x10000137;    // {from, to}
constexpr uint32_t UI_MSG_PARTY_REQUEST_ENDED = 0x10000138;       // {id}
constexpr uint32_t UI_MSG_PARTY_REQUEST_SENT = 0x10000139;        // {to, to}
constexpr uint32_t UI_MSG_PARTY_REQUEST_RESULT = 0x1000013a;      // {code, 8 or 81, text}
constexpr uint32_t UI_MSG_PARTY_MINION_ADDED = 0x1000013b;        // {party index, agent id}
constexpr uint32_t UI_MSG_PARTY_MINION_REMOVED = 0x1000013c;      // {party index, agent id}
constexpr uint32_t UI_MSG_MISSION_13D = 0x1000013d;
constexpr uint32_t UI_MSG_PARTY_NOTICE = 0x1000013e; // {code, coded text}
constexpr uint32_t UI_MSG_CHAT_LANGUAGE_MODE = 0x1000013f;

// Preferences, broadcast by the setters with a PrefMsg {pref, payload} (Vq/Pref/Pref.h).
constexpr uint32_t UI_MSG_PREF_ENUM_CHANGED = 0x10000140;
constexpr uint32_t UI_MSG_PREF_FLAG_CHANGED = 0x10000141;
constexpr uint32_t UI_MSG_PREF_VALUE_CHANGED = 0x10000142;
constexpr uint32_t UI_MSG_PREF_WINDOW_CHANGED = 0x10000143;

// Game windows, the pregame's rating notice and account timers.
constexpr uint32_t UI_MSG_GAME_144 = 0x10000144;
constexpr uint32_t UI_MSG_GAME_145 = 0x10000145;
constexpr uint32_t UI_MSG_GAME_146 = 0x10000146;
constexpr uint32_t UI_MSG_RATING_NOTICE_START =
    0x10000147; // none: the root starts the rating-notice cycle after 1 s
constexpr uint32_t UI_MSG_PREGAME_SHOWN =
    0x10000148; // none: the pregame was shown (the root stops the rating-notice cycle)
constexpr uint32_t UI_MSG_ACCOUNT_TIMER_REMOVED = 0x10000149; // {timer type}
constexpr uint32_t UI_MSG_ACCOUNT_TIMER =
    0x1000014a; // {type, remaining, seconds until the secondary end, secondary end}
constexpr uint32_t UI_MSG_ACCOUNT_TIMER_WARNING = 0x1000014b; // {type, remaining, 0}

// Character client.
constexpr uint32_t UI_MSG_CHAR_14C = 0x1000014c;
constexpr uint32_t UI_MSG_CHAR_14D = 0x1000014d;
constexpr uint32_t UI_MSG_CHAR_14E = 0x1000014e;
constexpr uint32_t UI_MSG_CHAR_14F = 0x1000014f;
constexpr uint32_t UI_MSG_CHAR_150 = 0x10000150;
constexpr uint32_t UI_MSG_CHAR_151 = 0x10000151;
constexpr uint32_t UI_MSG_CHAR_152 = 0x10000152;
constexpr uint32_t UI_MSG_CHAR_153 = 0x10000153;
constexpr uint32_t UI_MSG_CHAR_154 = 0x10000154;
constexpr uint32_t UI_MSG_CHAR_155 = 0x10000155;
constexpr uint32_t UI_MSG_CHAR_156 = 0x10000156;
constexpr uint32_t UI_MSG_CHAR_157 = 0x10000157;
constexpr uint32_t UI_MSG_CHAR_158 = 0x10000158;
constexpr uint32_t UI_MSG_CHAR_159 = 0x10000159;
constexpr uint32_t UI_MSG_CHAR_15A = 0x1000015a;
constexpr uint32_t UI_MSG_CHAR_15B = 0x1000015b;
constexpr uint32_t UI_MSG_CHAR_15C = 0x1000015c;
constexpr uint32_t UI_MSG_CHAR_15D = 0x1000015d;
constexpr uint32_t UI_MSG_CHAR_15E = 0x1000015e;
constexpr uint32_t UI_MSG_CHAR_15F = 0x1000015f;

// Tournament table and trading.
constexpr uint32_t UI_MSG_TOURN_TABLE = 0x10000160; // none
constexpr uint32_t UI_MSG_MISSION_161 = 0x10000161;
constexpr uint32_t UI_MSG_TRADE_ENDED = 0x10000162;           // none
constexpr uint32_t UI_MSG_TRADE_PARTNER_GOLD = 0x10000163;    // none
constexpr uint32_t UI_MSG_TRADE_CANCELLED = 0x10000164;       // none
constexpr uint32_t UI_MSG_TRADE_OPENED = 0x10000165;          // {initiated by the player, trade id}
constexpr uint32_t UI_MSG_TRADE_166 = 0x10000166;             // none
constexpr uint32_t UI_MSG_TRADE_PARTNER_CLEARED = 0x10000167; // none
constexpr uint32_t UI_MSG_TRADE_168 = 0x10000168;             // none
constexpr uint32_t UI_MSG_TRADE_OFFER_COUNT = 0x10000169;     // {value}
constexpr uint32_t UI_MSG_TRADE_REFUSED = 0x1000016a;         // none
constexpr uint32_t UI_MSG_TRADE_DONE = 0x1000016b;            // none

// UI shell: queries, menus, district travel, places, URLs and the pregame's shared value.
constexpr uint32_t UI_MSG_CHAR_CREATE_LEAVE_QUERY = 0x1000016c; // {pointer to result word}
constexpr uint32_t UI_MSG_GAME_CLOSE_QUERY = 0x1000016d;        // {pointer to result word}
constexpr uint32_t UI_MSG_PLACE_QUERY = 0x1000016e;             // query record of a placement page
constexpr uint32_t UI_MSG_GAME_16F = 0x1000016f;
constexpr uint32_t UI_MSG_GAME_170 = 0x10000170;
constexpr uint32_t UI_MSG_OPEN_GAME_MENU = 0x10000171;      // none
constexpr uint32_t UI_MSG_OPEN_OPTIONS = 0x10000172;        // none
constexpr uint32_t UI_MSG_DISTRICT_COUNTS = 0x10000173;     // {mission, territory}
constexpr uint32_t UI_MSG_START_GAME = 0x10000174;          // none (sent to the game frame)
constexpr uint32_t UI_MSG_GET_UI_STATE = 0x10000175;        // pointer to the state word, preset 10
constexpr uint32_t UI_MSG_TRAVEL_CANCELLED = 0x10000176;    // none
constexpr uint32_t UI_MSG_ITEM_ICON_CHANGED = 0x10000177;   // {item id, 0}
constexpr uint32_t UI_MSG_PLACE_DESTROY = 0x10000179;       // none
constexpr uint32_t UI_MSG_PLACE_SHOW = 0x1000017a;          // {show}
constexpr uint32_t UI_MSG_TRAVEL_FIXED = 0x1000017b;        // none: travel to mission 549
constexpr uint32_t UI_MSG_TRAVEL_PLACE = 0x1000017c;        // {16-byte place id}
constexpr uint32_t UI_MSG_TRAVEL_OWN_MISSION = 0x1000017d;  // none
constexpr uint32_t UI_MSG_TRAVEL_TARGET = 0x1000017e;       // none
constexpr uint32_t UI_MSG_DISTRICT_TRAVEL = 0x1000017f;     // {mission, territory, language, instance}
constexpr uint32_t UI_MSG_OPEN_URL = 0x10000180;            // {narrow URL}
constexpr uint32_t UI_MSG_URL_NOT_OPENED = 0x10000181;      // {URL}: the player declined the confirmation
constexpr uint32_t UI_MSG_URL_OPENED = 0x10000182;          // {URL}
constexpr uint32_t UI_MSG_CHAR_SELECT_REQUEST = 0x10000183; // {pending request or null}
constexpr uint32_t UI_MSG_PREGAME_184 = 0x10000184;
constexpr uint32_t UI_MSG_CONFIRM_RESULT = 0x10000185;
constexpr uint32_t UI_MSG_SHARED_VALUE_SET = 0x10000186;
constexpr uint32_t UI_MSG_SHARED_VALUE_GET = 0x10000187;

// Game windows' own ids.
constexpr uint32_t UI_MSG_GAME_188 = 0x10000188;
constexpr uint32_t UI_MSG_GAME_189 = 0x10000189;
constexpr uint32_t UI_MSG_GAME_18A = 0x1000018a;
constexpr uint32_t UI_MSG_GAME_18B = 0x1000018b;
constexpr uint32_t UI_MSG_GAME_18C = 0x1000018c;
constexpr uint32_t UI_MSG_GAME_18D = 0x1000018d;
constexpr uint32_t UI_MSG_GAME_18E = 0x1000018e;
constexpr uint32_t UI_MSG_GAME_18F = 0x1000018f;
constexpr uint32_t UI_MSG_GAME_190 = 0x10000190;
constexpr uint32_t UI_MSG_SKILL_LIST_GROUP_EXPANDED = 0x10000191; // UiMsgSkillListGroupExpanded
constexpr uint32_t UI_MSG_GAME_192 = 0x10000192;
constexpr uint32_t UI_MSG_GAME_193 = 0x10000193;
constexpr uint32_t UI_MSG_GAME_194 = 0x10000194;
constexpr uint32_t UI_MSG_GAME_196 = 0x10000196;
constexpr uint32_t UI_MSG_GAME_197 = 0x10000197;
constexpr uint32_t UI_MSG_GAME_198 = 0x10000198;
constexpr uint32_t UI_MSG_GAME_199 = 0x10000199;
constexpr uint32_t UI_MSG_GAME_19A = 0x1000019a;
constexpr uint32_t UI_MSG_GAME_19B = 0x1000019b;
constexpr uint32_t UI_MSG_GAME_19C = 0x1000019c;
constexpr uint32_t UI_MSG_GAME_19D = 0x1000019d;
constexpr uint32_t UI_MSG_GAME_19E = 0x1000019e;
constexpr uint32_t UI_MSG_GAME_19F = 0x1000019f;
constexpr uint32_t UI_MSG_GAME_1A0 = 0x100001a0;
constexpr uint32_t UI_MSG_GAME_1A1 = 0x100001a1;
constexpr uint32_t UI_MSG_GAME_1A2 = 0x100001a2;
constexpr uint32_t UI_MSG_GAME_1A3 = 0x100001a3;
constexpr uint32_t UI_MSG_GAME_1A4 = 0x100001a4;
constexpr uint32_t UI_MSG_GAME_1A5 = 0x100001a5;
constexpr uint32_t UI_MSG_GAME_1A6 = 0x100001a6;
constexpr uint32_t UI_MSG_GAME_1A7 = 0x100001a7;
constexpr uint32_t UI_MSG_GAME_1A8 = 0x100001a8;
constexpr uint32_t UI_MSG_GAME_1A9 = 0x100001a9;
constexpr uint32_t UI_MSG_GAME_1AA = 0x100001aa;
constexpr uint32_t UI_MSG_GAME_1AB = 0x100001ab;
constexpr uint32_t UI_MSG_GAME_1AC = 0x100001ac;
constexpr uint32_t UI_MSG_GAME_1AD = 0x100001ad;
constexpr uint32_t UI_MSG_GAME_1AE = 0x100001ae;
constexpr uint32_t UI_MSG_GAME_1AF = 0x100001af;
constexpr uint32_t UI_MSG_GAME_1B0 = 0x100001b0;
constexpr uint32_t UI_MSG_GAME_1B1 = 0x100001b1;
constexpr uint32_t UI_MSG_GAME_1B2 = 0x100001b2;
constexpr uint32_t UI_MSG_GAME_1B3 = 0x100001b3;
constexpr uint32_t UI_MSG_GAME_1B4 = 0x100001b4;
constexpr uint32_t UI_MSG_GAME_1B5 = 0x100001b5;
constexpr uint32_t UI_MSG_GAME_1B6 = 0x100001b6;
constexpr uint32_t UI_MSG_GAME_1B7 = 0x100001b7;
constexpr uint32_t UI_MSG_GAME_1B8 = 0x100001b8;
constexpr uint32_t UI_MSG_GAME_1B9 = 0x100001b9;
constexpr uint32_t UI_MSG_GAME_1BB = 0x100001bb;
constexpr uint32_t UI_MSG_GAME_1BC = 0x100001bc;
constexpr uint32_t UI_MSG_GAME_1BD = 0x100001bd;
constexpr uint32_t UI_MSG_GAME_1BE = 0x100001be;
constexpr uint32_t UI_MSG_GAME_1BF = 0x100001bf;
constexpr uint32_t UI_MSG_GAME_1C0 = 0x100001c0;
constexpr uint32_t UI_MSG_GAME_1C1 = 0x100001c1;

constexpr uint32_t UI_MSG_BASE = 0x10000000; // no UI message; ids are UI_MSG_BASE + 1 .. UI_MSG_BASE + 0x1c1
constexpr uint32_t UI_MSG_FIRST = UI_MSG_ACCOUNT_COUNTER;
constexpr uint32_t UI_MSG_LAST = UI_MSG_GAME_1C1;
constexpr unsigned UI_MSG_COUNT = 441; // ids in use between the two

// ---- Records ---------------------------------------------------------------------------------------------
// Fields are 32-bit words unless a pointer is named; texts are coded strings.

// UI_MSG_HINT: a hint to queue. Hint ids with HINT_ID_BIT_CLIENT are the client's own; the server's never
// carry it.
struct UiMsgHint {
    static constexpr uint32_t HINT_ID_BIT_CLIENT = 0x10000000;
    uint32_t hintId;
    const wchar* texts[3];
    uint32_t milliseconds; // how long it shows
    uint32_t values[4];
};

// UI_MSG_GAME_1BD: is the template window of kind (2..6) open? The answer (1 open, 0 not) goes to *shown.
// UI_MSG_GAME_1BC closes one {kind}; 0x100001be and 0x100001c0 open one {mode, agent}, 0x100001bf {2}.
struct UiMsgTemplateShown {
    uint32_t kind;
    uint32_t* shown;
};

// UI_MSG_GAME_PRESENCE: a nonzero word when the game interface is built, {0, 0} when it is left.
struct UiMsgGamePresence {
    uint32_t a;
    uint32_t b;
};

// UI_MSG_MAP_SKILL_ICONS from the manifest download: the skill icons' file ids among the game map's files.
struct UiMsgMapSkillIcons {
    uint32_t count;
    const uint32_t* fileIds;
};

// UI_MSG_SKILL_LIST_GROUP_EXPANDED: a skill list group of one user, window kind and sort method opened or
// closed (SkillListContext).
struct UiMsgSkillListGroupExpanded {
    uint32_t agent, prefType, sortMethod, groupCode, expanded;
};

// UI_MSG_SKILL_LIST_REQUEST: icon files whose textures the skill-icon cache loads ahead.
struct UiMsgSkillListRequest {
    uint32_t count;
    const uint32_t* fileIds; // count ids, the sender's
};

// UI_MSG_MAP_CONNECTING: the map is about to change.
struct UiMsgMapConnecting {
    uint32_t mission;
    uint32_t sameMap;
    uint32_t announce;
};

// UI_MSG_MAP_LOAD: the interface loads the map and sets *result nonzero when it takes it (preset 0).
struct UiMsgMapLoad {
    const wchar* mapFile; // archive path of the map's file id
    uint32_t mission;
    uint32_t mapKind; // 0: an outpost
    uint32_t x;
    uint32_t y;
    float facing;
    uint32_t connectFlags;
    uint32_t* result;
};

// UI_MSG_MAP_CONNECT_RESULT: 0 when the game server connection opened, else the travel or connect error.
struct UiMsgMapConnectResult {
    uint32_t result;
    uint32_t address[6]; // six words of the server address
    uint32_t extra;
};

// UI_MSG_SEND_CHAR_SUMMARY: from the game server; the interface sends the character summary.
struct UiMsgCharSummary {
    uint32_t mission;
    uint32_t value;
    uint32_t flag;
};

// UI_MSG_GAME_LEAVE: ignored when leave is 0; toCharSelect chooses character select over the login.
struct UiMsgGameLeave {
    uint32_t leave;
    uint32_t toCharSelect;
};

// UI_MSG_PARTY_NOTICE: a party notice to show.
struct UiMsgPartyNotice {
    uint32_t code;
    const wchar* text;
};

// UI_MSG_CHAT_LINE: a line to show in chat.
struct UiMsgChatLine {
    uint32_t commType; // below COMM_TYPES (Vq/Comm/CommCli.h)
    const wchar* text;
};

// UI_MSG_DISTRICT_COUNTS: the district counts of (mission, territory) arrived.
struct UiMsgDistrictCounts {
    uint32_t mission;
    uint32_t territory;
};

// UI_MSG_DISTRICT_TRAVEL: travel to a district.
struct UiMsgDistrictTravel {
    uint32_t mission;
    uint32_t territory;
    uint32_t language;
    uint32_t instance;
};

// UI_MSG_OPEN_URL: a web page to open (the UI root asks the player first where the preferences say so).
struct UiMsgOpenUrl {
    const char* url; // UTF-8, http or https
};

// UI_MSG_GAME_0B3 / UI_MSG_GAME_0B4: select an agent (or a player's agent), as a click or another window asks.
struct UiMsgGameSelect {
    static constexpr uint32_t FLAG_DBL_CLICK = 0x1;
    static constexpr uint32_t FLAG_DUE_TO_CLICK = 0x2;
    static constexpr uint32_t FLAG_NO_INTERACT = 0x4;
    uint32_t flags;
    uint32_t id; // the agent, or the player for UI_MSG_GAME_0B4
};
