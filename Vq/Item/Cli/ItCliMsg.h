// ItCliMsg.h: the item messages of the game protocol on channel 0: the wire descriptions of the 34 the client
// sends (101 to 135 but 118) and of the 56 the game server sends (309 to 365 but 330), the UI messages the
// handlers relay, one sender per client message, and the registration of both tables.
#pragma once

#include "Net/Msg/Msg.h"

#include <cstdint>

// ---- Message ids ----

enum : uint32_t {
    ITEM_CLI_BOOK_REQUEST = 101,
    ITEM_CLI_BOOK_REQUEST_WITH_ITEM = 102,
    ITEM_CLI_BOOK_REQUEST_PAGE = 103,
    ITEM_CLI_MSG_104 = 104,
    ITEM_CLI_DESTROY = 105,
    ITEM_CLI_DYE = 106,
    ITEM_CLI_EQUIP_BAG = 107,
    ITEM_CLI_USE_ON = 108,
    ITEM_CLI_USE_TOME = 109,
    ITEM_CLI_MSG_110 = 110,
    ITEM_CLI_MSG_111 = 111,
    ITEM_CLI_ACTION = 112,
    ITEM_CLI_MSG_113 = 113,
    ITEM_CLI_MOVE = 114,
    ITEM_CLI_AUX_BAG = 115,
    ITEM_CLI_BAG_VALUE = 116,
    ITEM_CLI_MOVE_QUANTITY = 117,
    ITEM_CLI_MOVE_ONTO = 119,
    ITEM_CLI_REQUEST_120 = 120,
    ITEM_CLI_REQUEST_121 = 121,
    ITEM_CLI_REQUEST_122 = 122,
    ITEM_CLI_REQUEST_123 = 123,
    ITEM_CLI_MOVE_GOLD = 124,
    ITEM_CLI_UNEQUIP_BAG = 125,
    ITEM_CLI_REQUEST_126 = 126,
    ITEM_CLI_UPGRADE = 127,
    ITEM_CLI_TARGET_ITEM = 128,
    ITEM_CLI_REQUEST_129 = 129,
    ITEM_CLI_REQUEST_130 = 130,
    ITEM_CLI_MSG_131 = 131,
    ITEM_CLI_EQUIP_COLOR = 132,
    ITEM_CLI_EQUIP_SPEC = 133,
    ITEM_CLI_PVP_ITEM = 134,
    ITEM_CLI_MSG_135 = 135,
};
enum : uint32_t {
    ITEM_SRV_ASSIGN = 309,
    ITEM_SRV_UI_VALUE = 310,
    ITEM_SRV_UI_PAIR = 311,
    ITEM_SRV_BOOK_PAGE = 312,
    ITEM_SRV_QUANTITY = 313,
    ITEM_SRV_CUSTOMIZER = 314,
    ITEM_SRV_FILE = 315,
    ITEM_SRV_KIND_VALUE = 316,
    ITEM_SRV_MSG_317 = 317,
    ITEM_SRV_PUT = 318,
    ITEM_SRV_BAG_ADD = 319,
    ITEM_SRV_GOLD = 320,
    ITEM_SRV_GOLD_STORAGE = 321,
    ITEM_SRV_INVENTORY_DESTROY = 322,
    ITEM_SRV_COMPACT = 323,
    ITEM_SRV_INVENTORY_CREATE = 324,
    ITEM_SRV_INVENTORY_REMOVE = 325,
    ITEM_SRV_BAG_EQUIP = 326,
    ITEM_SRV_WEAPON_SET = 327,
    ITEM_SRV_WEAPON_SET_SELECT = 328,
    ITEM_SRV_RESIZE = 329,
    ITEM_SRV_MOVE = 331,
    ITEM_SRV_SWAP_BAG_SLOTS = 332,
    ITEM_SRV_TAKE_OUT = 333,
    ITEM_SRV_BAG_REMOVE = 334,
    ITEM_SRV_GOLD_TAKEN = 335,
    ITEM_SRV_GOLD_STORAGE_TAKEN = 336,
    ITEM_SRV_HELD = 337,
    ITEM_SRV_SWAP_ITEMS = 338,
    ITEM_SRV_BAG_LEAVE = 339,
    ITEM_SRV_UI_TRIPLE = 340,
    ITEM_SRV_PRICE = 341,
    ITEM_SRV_PRICE_CLEAR = 342,
    ITEM_SRV_MARKET_APPEND = 343,
    ITEM_SRV_MARKET_COMMIT = 344,
    ITEM_SRV_PICK_UP = 345,
    ITEM_SRV_PROFESSION = 346,
    ITEM_SRV_UI_MATCH = 347,
    ITEM_SRV_EQUIP_SPEC = 348,
    ITEM_SRV_REMOVE = 349,
    ITEM_SRV_GENERAL = 350,
    ITEM_SRV_GENERAL_REPLACE = 351,
    ITEM_SRV_DETAILS = 352,
    ITEM_SRV_GENERAL_DETAILS = 353,
    ITEM_SRV_GENERAL_DETAILS_REPLACE = 354,
    ITEM_SRV_UI_VALUES = 355,
    ITEM_SRV_UI_356 = 356,
    ITEM_SRV_UI_357 = 357,
    ITEM_SRV_UI_358 = 358,
    ITEM_SRV_UI_359 = 359,
    ITEM_SRV_DROP = 360,
    ITEM_SRV_UI_361 = 361,
    ITEM_SRV_UI_VALUES_B = 362,
    ITEM_SRV_UI_363 = 363,
    ITEM_SRV_UI_364 = 364,
    ITEM_SRV_UI_365 = 365,
};
constexpr unsigned ITEM_CLI_MSG_COUNT = 34;
constexpr unsigned ITEM_SRV_MSG_COUNT = 56;

// ---- Field commands ----

// The notation of the item messages in the message layer's commands. Every scalar decodes to one 32-bit word
// of the record; floats travel as their bit patterns in uint32 fields.
constexpr uint32_t ITEM_FIELD_U8 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 1);
constexpr uint32_t ITEM_FIELD_U16 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 2);
constexpr uint32_t ITEM_FIELD_U32 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 4);
constexpr uint32_t ITEM_FIELD_LIST_DATA =
    MsgFieldMake(MSG_FIELD_TYPE_VAR_BLOB, 0, 0); // after each list count
// wstr[chars]: a length below chars, then the characters; chars in the record.
constexpr uint32_t ItemFieldWstr(uint32_t chars) {
    return MsgFieldMake(MSG_FIELD_TYPE_WSTRING, 1, chars);
}
// uint32[<=count] and uint16[<=count]: a 16-bit count, then the values; the count and room for all in the
// record (4 or 2 bytes a value).
constexpr uint32_t ItemFieldU32List(uint32_t count) {
    return MsgFieldMake(MSG_FIELD_TYPE_VAR_COUNT, 2, count);
}
constexpr uint32_t ItemFieldU16List(uint32_t count) {
    return MsgFieldMake(MSG_FIELD_TYPE_VAR_COUNT, 1, count);
}
// repeat <=count of (the fields to the message's end): an 8-bit count, then the repetitions.
constexpr uint32_t ItemFieldRepeat(uint32_t count) {
    return MsgFieldMake(MSG_FIELD_TYPE_STRUCT, 0, count);
}
static_assert(ITEM_FIELD_U8 == 0x104 && ITEM_FIELD_U16 == 0x204 && ITEM_FIELD_U32 == 0x404, "integer fields");
static_assert(ItemFieldWstr(64) == 64 * 256 + 0x17 && ItemFieldU32List(3) == 3 * 256 + 0x2B &&
                  ItemFieldU16List(4) == 4 * 256 + 0x1B && ITEM_FIELD_LIST_DATA == 0x06 &&
                  ItemFieldRepeat(64) == 64 * 256 + 0x0C,
              "counted fields");

// ---- Descriptions ----

// Why: the descriptions live in the header so that the test game server decodes and encodes with exactly the
// client's tables without linking the item module. The record of each is its id, then every field at its
// maximum size in this order (the layer's decoded form).

// What the client sends.
inline constexpr uint32_t ITEM_CLI_BOOK_REQUEST_CMDS[] = {ITEM_CLI_BOOK_REQUEST, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_CLI_BOOK_REQUEST_WITH_ITEM_CMDS[] = {
    ITEM_CLI_BOOK_REQUEST_WITH_ITEM, ITEM_FIELD_U32, ITEM_FIELD_U32, ITEM_FIELD_U8};
inline constexpr uint32_t ITEM_CLI_BOOK_REQUEST_PAGE_CMDS[] = {ITEM_CLI_BOOK_REQUEST_PAGE, ITEM_FIELD_U32,
                                                               ITEM_FIELD_U8, ITEM_FIELD_U16, ITEM_FIELD_U8};
inline constexpr uint32_t ITEM_CLI_MSG_104_CMDS[] = {ITEM_CLI_MSG_104, ITEM_FIELD_U16};
inline constexpr uint32_t ITEM_CLI_DESTROY_CMDS[] = {ITEM_CLI_DESTROY, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_CLI_DYE_CMDS[] = {ITEM_CLI_DYE, ITEM_FIELD_U32, ItemFieldU32List(4),
                                                 ITEM_FIELD_LIST_DATA};
inline constexpr uint32_t ITEM_CLI_EQUIP_BAG_CMDS[] = {ITEM_CLI_EQUIP_BAG, ITEM_FIELD_U32, ITEM_FIELD_U8};
inline constexpr uint32_t ITEM_CLI_USE_ON_CMDS[] = {ITEM_CLI_USE_ON, ITEM_FIELD_U32, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_CLI_USE_TOME_CMDS[] = {ITEM_CLI_USE_TOME, ITEM_FIELD_U32, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_CLI_MSG_110_CMDS[] = {ITEM_CLI_MSG_110, ITEM_FIELD_U32, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_CLI_MSG_111_CMDS[] = {ITEM_CLI_MSG_111, ITEM_FIELD_U32, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_CLI_ACTION_CMDS[] = {ITEM_CLI_ACTION, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_CLI_MSG_113_CMDS[] = {ITEM_CLI_MSG_113, ITEM_FIELD_U8, ItemFieldRepeat(6),
                                                     ITEM_FIELD_U8, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_CLI_MOVE_CMDS[] = {ITEM_CLI_MOVE, ITEM_FIELD_U32, ITEM_FIELD_U16,
                                                  ITEM_FIELD_U8};
inline constexpr uint32_t ITEM_CLI_AUX_BAG_CMDS[] = {ITEM_CLI_AUX_BAG, ITEM_FIELD_U16};
inline constexpr uint32_t ITEM_CLI_BAG_VALUE_CMDS[] = {ITEM_CLI_BAG_VALUE, ITEM_FIELD_U8, ITEM_FIELD_U8};
inline constexpr uint32_t ITEM_CLI_MOVE_QUANTITY_CMDS[] = {ITEM_CLI_MOVE_QUANTITY, ITEM_FIELD_U32,
                                                           ITEM_FIELD_U32, ITEM_FIELD_U16, ITEM_FIELD_U8};
inline constexpr uint32_t ITEM_CLI_MOVE_ONTO_CMDS[] = {ITEM_CLI_MOVE_ONTO, ITEM_FIELD_U16, ITEM_FIELD_U32,
                                                       ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_CLI_REQUEST_120_CMDS[] = {ITEM_CLI_REQUEST_120};
inline constexpr uint32_t ITEM_CLI_REQUEST_121_CMDS[] = {ITEM_CLI_REQUEST_121};
inline constexpr uint32_t ITEM_CLI_REQUEST_122_CMDS[] = {ITEM_CLI_REQUEST_122};
inline constexpr uint32_t ITEM_CLI_REQUEST_123_CMDS[] = {ITEM_CLI_REQUEST_123, ITEM_FIELD_U8};
inline constexpr uint32_t ITEM_CLI_MOVE_GOLD_CMDS[] = {ITEM_CLI_MOVE_GOLD, ITEM_FIELD_U32, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_CLI_UNEQUIP_BAG_CMDS[] = {ITEM_CLI_UNEQUIP_BAG, ITEM_FIELD_U32, ITEM_FIELD_U16,
                                                         ITEM_FIELD_U8};
inline constexpr uint32_t ITEM_CLI_REQUEST_126_CMDS[] = {ITEM_CLI_REQUEST_126, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_CLI_UPGRADE_CMDS[] = {ITEM_CLI_UPGRADE, ITEM_FIELD_U8, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_CLI_TARGET_ITEM_CMDS[] = {ITEM_CLI_TARGET_ITEM, ITEM_FIELD_U16,
                                                         ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_CLI_REQUEST_129_CMDS[] = {ITEM_CLI_REQUEST_129};
inline constexpr uint32_t ITEM_CLI_REQUEST_130_CMDS[] = {ITEM_CLI_REQUEST_130};
inline constexpr uint32_t ITEM_CLI_MSG_131_CMDS[] = {ITEM_CLI_MSG_131, ITEM_FIELD_U8};
inline constexpr uint32_t ITEM_CLI_EQUIP_COLOR_CMDS[] = {ITEM_CLI_EQUIP_COLOR, ITEM_FIELD_U8, ITEM_FIELD_U8};
inline constexpr uint32_t ITEM_CLI_EQUIP_SPEC_CMDS[] = {ITEM_CLI_EQUIP_SPEC, ITEM_FIELD_U16};
inline constexpr uint32_t ITEM_CLI_PVP_ITEM_CMDS[] = {
    ITEM_CLI_PVP_ITEM,    ITEM_FIELD_U16, ITEM_FIELD_U16, ItemFieldU16List(4),
    ITEM_FIELD_LIST_DATA, ITEM_FIELD_U8,  ITEM_FIELD_U8,  ITEM_FIELD_U8};
inline constexpr uint32_t ITEM_CLI_MSG_135_CMDS[] = {ITEM_CLI_MSG_135, ITEM_FIELD_U8, ITEM_FIELD_U8,
                                                     ITEM_FIELD_U8};

// What the game server sends.
inline constexpr uint32_t ITEM_SRV_ASSIGN_CMDS[] = {ITEM_SRV_ASSIGN, ITEM_FIELD_U32, ITEM_FIELD_U16,
                                                    ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_UI_VALUE_CMDS[] = {ITEM_SRV_UI_VALUE, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_UI_PAIR_CMDS[] = {ITEM_SRV_UI_PAIR, ITEM_FIELD_U32, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_BOOK_PAGE_CMDS[] = {ITEM_SRV_BOOK_PAGE, ITEM_FIELD_U32,   ITEM_FIELD_U8,
                                                       ItemFieldWstr(8),   ItemFieldWstr(8), ItemFieldWstr(8),
                                                       ItemFieldWstr(8)};
inline constexpr uint32_t ITEM_SRV_QUANTITY_CMDS[] = {ITEM_SRV_QUANTITY, ITEM_FIELD_U32, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_CUSTOMIZER_CMDS[] = {ITEM_SRV_CUSTOMIZER, ITEM_FIELD_U32,
                                                        ItemFieldWstr(32)};
inline constexpr uint32_t ITEM_SRV_FILE_CMDS[] = {ITEM_SRV_FILE, ITEM_FIELD_U32, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_KIND_VALUE_CMDS[] = {ITEM_SRV_KIND_VALUE, ITEM_FIELD_U8, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_MSG_317_CMDS[] = {ITEM_SRV_MSG_317, ITEM_FIELD_U32, ITEM_FIELD_U16,
                                                     ITEM_FIELD_U8};
inline constexpr uint32_t ITEM_SRV_PUT_CMDS[] = {ITEM_SRV_PUT, ITEM_FIELD_U16, ITEM_FIELD_U32, ITEM_FIELD_U16,
                                                 ITEM_FIELD_U8};
inline constexpr uint32_t ITEM_SRV_BAG_ADD_CMDS[] = {ITEM_SRV_BAG_ADD, ITEM_FIELD_U16, ITEM_FIELD_U8,
                                                     ITEM_FIELD_U8,    ITEM_FIELD_U16, ITEM_FIELD_U8,
                                                     ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_GOLD_CMDS[] = {ITEM_SRV_GOLD, ITEM_FIELD_U16, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_GOLD_STORAGE_CMDS[] = {ITEM_SRV_GOLD_STORAGE, ITEM_FIELD_U16,
                                                          ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_INVENTORY_DESTROY_CMDS[] = {ITEM_SRV_INVENTORY_DESTROY, ITEM_FIELD_U16};
inline constexpr uint32_t ITEM_SRV_COMPACT_CMDS[] = {ITEM_SRV_COMPACT, ITEM_FIELD_U16, ITEM_FIELD_U16};
inline constexpr uint32_t ITEM_SRV_INVENTORY_CREATE_CMDS[] = {ITEM_SRV_INVENTORY_CREATE, ITEM_FIELD_U16,
                                                              ITEM_FIELD_U8};
inline constexpr uint32_t ITEM_SRV_INVENTORY_REMOVE_CMDS[] = {ITEM_SRV_INVENTORY_REMOVE, ITEM_FIELD_U16};
inline constexpr uint32_t ITEM_SRV_BAG_EQUIP_CMDS[] = {ITEM_SRV_BAG_EQUIP, ITEM_FIELD_U16, ITEM_FIELD_U8,
                                                       ITEM_FIELD_U16,     ITEM_FIELD_U8,  ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_WEAPON_SET_CMDS[] = {ITEM_SRV_WEAPON_SET, ITEM_FIELD_U16, ITEM_FIELD_U8,
                                                        ITEM_FIELD_U32, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_WEAPON_SET_SELECT_CMDS[] = {ITEM_SRV_WEAPON_SET_SELECT, ITEM_FIELD_U16,
                                                               ITEM_FIELD_U8};
inline constexpr uint32_t ITEM_SRV_RESIZE_CMDS[] = {ITEM_SRV_RESIZE, ITEM_FIELD_U16, ITEM_FIELD_U16,
                                                    ITEM_FIELD_U8};
inline constexpr uint32_t ITEM_SRV_MOVE_CMDS[] = {ITEM_SRV_MOVE, ITEM_FIELD_U16, ITEM_FIELD_U32,
                                                  ITEM_FIELD_U16, ITEM_FIELD_U8};
inline constexpr uint32_t ITEM_SRV_SWAP_BAG_SLOTS_CMDS[] = {ITEM_SRV_SWAP_BAG_SLOTS, ITEM_FIELD_U16,
                                                            ITEM_FIELD_U8, ITEM_FIELD_U8};
inline constexpr uint32_t ITEM_SRV_TAKE_OUT_CMDS[] = {ITEM_SRV_TAKE_OUT, ITEM_FIELD_U16, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_BAG_REMOVE_CMDS[] = {ITEM_SRV_BAG_REMOVE, ITEM_FIELD_U16, ITEM_FIELD_U16};
inline constexpr uint32_t ITEM_SRV_GOLD_TAKEN_CMDS[] = {ITEM_SRV_GOLD_TAKEN, ITEM_FIELD_U16, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_GOLD_STORAGE_TAKEN_CMDS[] = {ITEM_SRV_GOLD_STORAGE_TAKEN, ITEM_FIELD_U16,
                                                                ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_HELD_CMDS[] = {ITEM_SRV_HELD, ITEM_FIELD_U16, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_SWAP_ITEMS_CMDS[] = {ITEM_SRV_SWAP_ITEMS, ITEM_FIELD_U16, ITEM_FIELD_U32,
                                                        ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_BAG_LEAVE_CMDS[] = {ITEM_SRV_BAG_LEAVE, ITEM_FIELD_U16, ITEM_FIELD_U32,
                                                       ITEM_FIELD_U16, ITEM_FIELD_U8};
inline constexpr uint32_t ITEM_SRV_UI_TRIPLE_CMDS[] = {ITEM_SRV_UI_TRIPLE, ITEM_FIELD_U32, ITEM_FIELD_U8,
                                                       ITEM_FIELD_U8};
inline constexpr uint32_t ITEM_SRV_PRICE_CMDS[] = {ITEM_SRV_PRICE, ITEM_FIELD_U32, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_PRICE_CLEAR_CMDS[] = {ITEM_SRV_PRICE_CLEAR, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_MARKET_APPEND_CMDS[] = {ITEM_SRV_MARKET_APPEND, ITEM_FIELD_U32,
                                                           ITEM_FIELD_U32, ITEM_FIELD_U32, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_MARKET_COMMIT_CMDS[] = {ITEM_SRV_MARKET_COMMIT, ITEM_FIELD_U8,
                                                           ITEM_FIELD_U8};
inline constexpr uint32_t ITEM_SRV_PICK_UP_CMDS[] = {ITEM_SRV_PICK_UP, ITEM_FIELD_U32, ITEM_FIELD_U16};
inline constexpr uint32_t ITEM_SRV_PROFESSION_CMDS[] = {ITEM_SRV_PROFESSION, ITEM_FIELD_U32, ITEM_FIELD_U8};
inline constexpr uint32_t ITEM_SRV_UI_MATCH_CMDS[] = {ITEM_SRV_UI_MATCH, ITEM_FIELD_U32, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_EQUIP_SPEC_CMDS[] = {
    ITEM_SRV_EQUIP_SPEC, ITEM_FIELD_U16, ItemFieldRepeat(7), ITEM_FIELD_U8,  ITEM_FIELD_U16,
    ITEM_FIELD_U8,       ITEM_FIELD_U16, ITEM_FIELD_U16,     ITEM_FIELD_U16, ITEM_FIELD_U16};
inline constexpr uint32_t ITEM_SRV_REMOVE_CMDS[] = {ITEM_SRV_REMOVE, ITEM_FIELD_U32, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_GENERAL_CMDS[] = {
    ITEM_SRV_GENERAL, ITEM_FIELD_U32, ITEM_FIELD_U32, ITEM_FIELD_U8,  ITEM_FIELD_U8,
    ITEM_FIELD_U16,   ITEM_FIELD_U16, ITEM_FIELD_U8,  ITEM_FIELD_U32, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_GENERAL_REPLACE_CMDS[] = {
    ITEM_SRV_GENERAL_REPLACE, ITEM_FIELD_U32, ITEM_FIELD_U32, ITEM_FIELD_U8,  ITEM_FIELD_U8,
    ITEM_FIELD_U16,           ITEM_FIELD_U16, ITEM_FIELD_U8,  ITEM_FIELD_U32, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_DETAILS_CMDS[] = {ITEM_SRV_DETAILS, ITEM_FIELD_U32,    ITEM_FIELD_U32,
                                                     ITEM_FIELD_U32,   ItemFieldWstr(64), ItemFieldRepeat(64),
                                                     ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_GENERAL_DETAILS_CMDS[] = {
    ITEM_SRV_GENERAL_DETAILS, ITEM_FIELD_U32, ITEM_FIELD_U32,    ITEM_FIELD_U8,       ITEM_FIELD_U8,
    ITEM_FIELD_U16,           ITEM_FIELD_U16, ITEM_FIELD_U8,     ITEM_FIELD_U32,      ITEM_FIELD_U32,
    ITEM_FIELD_U32,           ITEM_FIELD_U32, ItemFieldWstr(64), ItemFieldRepeat(64), ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_GENERAL_DETAILS_REPLACE_CMDS[] = {ITEM_SRV_GENERAL_DETAILS_REPLACE,
                                                                     ITEM_FIELD_U32,
                                                                     ITEM_FIELD_U32,
                                                                     ITEM_FIELD_U8,
                                                                     ITEM_FIELD_U8,
                                                                     ITEM_FIELD_U16,
                                                                     ITEM_FIELD_U16,
                                                                     ITEM_FIELD_U8,
                                                                     ITEM_FIELD_U32,
                                                                     ITEM_FIELD_U32,
                                                                     ITEM_FIELD_U32,
                                                                     ITEM_FIELD_U32,
                                                                     ItemFieldWstr(64),
                                                                     ItemFieldRepeat(64),
                                                                     ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_UI_VALUES_CMDS[] = {ITEM_SRV_UI_VALUES, ITEM_FIELD_U16, ITEM_FIELD_U32,
                                                       ItemFieldU32List(3), ITEM_FIELD_LIST_DATA};
inline constexpr uint32_t ITEM_SRV_UI_356_CMDS[] = {ITEM_SRV_UI_356};
inline constexpr uint32_t ITEM_SRV_UI_357_CMDS[] = {ITEM_SRV_UI_357};
inline constexpr uint32_t ITEM_SRV_UI_358_CMDS[] = {ITEM_SRV_UI_358};
inline constexpr uint32_t ITEM_SRV_UI_359_CMDS[] = {ITEM_SRV_UI_359, ITEM_FIELD_U8};
inline constexpr uint32_t ITEM_SRV_DROP_CMDS[] = {ITEM_SRV_DROP, ITEM_FIELD_U16, ITEM_FIELD_U16};
inline constexpr uint32_t ITEM_SRV_UI_361_CMDS[] = {ITEM_SRV_UI_361, ITEM_FIELD_U8, ITEM_FIELD_U32};
inline constexpr uint32_t ITEM_SRV_UI_VALUES_B_CMDS[] = {ITEM_SRV_UI_VALUES_B, ITEM_FIELD_U16, ITEM_FIELD_U32,
                                                         ItemFieldU32List(3), ITEM_FIELD_LIST_DATA};
inline constexpr uint32_t ITEM_SRV_UI_363_CMDS[] = {ITEM_SRV_UI_363};
inline constexpr uint32_t ITEM_SRV_UI_364_CMDS[] = {ITEM_SRV_UI_364};
inline constexpr uint32_t ITEM_SRV_UI_365_CMDS[] = {ITEM_SRV_UI_365, ITEM_FIELD_U8};

#define ITEM_MSG_DESC(cmds)                                                                                  \
    { cmds, sizeof(cmds) / sizeof(*cmds) }
// The send table: 101 to 117, 119 to 124, 127 to 131, 125, 126, 132 to 135.
inline constexpr MsgSendDesc ITEM_CLI_MSGS[ITEM_CLI_MSG_COUNT] = {
    ITEM_MSG_DESC(ITEM_CLI_BOOK_REQUEST_CMDS),      ITEM_MSG_DESC(ITEM_CLI_BOOK_REQUEST_WITH_ITEM_CMDS),
    ITEM_MSG_DESC(ITEM_CLI_BOOK_REQUEST_PAGE_CMDS), ITEM_MSG_DESC(ITEM_CLI_MSG_104_CMDS),
    ITEM_MSG_DESC(ITEM_CLI_DESTROY_CMDS),           ITEM_MSG_DESC(ITEM_CLI_DYE_CMDS),
    ITEM_MSG_DESC(ITEM_CLI_EQUIP_BAG_CMDS),         ITEM_MSG_DESC(ITEM_CLI_USE_ON_CMDS),
    ITEM_MSG_DESC(ITEM_CLI_USE_TOME_CMDS),          ITEM_MSG_DESC(ITEM_CLI_MSG_110_CMDS),
    ITEM_MSG_DESC(ITEM_CLI_MSG_111_CMDS),           ITEM_MSG_DESC(ITEM_CLI_ACTION_CMDS),
    ITEM_MSG_DESC(ITEM_CLI_MSG_113_CMDS),           ITEM_MSG_DESC(ITEM_CLI_MOVE_CMDS),
    ITEM_MSG_DESC(ITEM_CLI_AUX_BAG_CMDS),           ITEM_MSG_DESC(ITEM_CLI_BAG_VALUE_CMDS),
    ITEM_MSG_DESC(ITEM_CLI_MOVE_QUANTITY_CMDS),     ITEM_MSG_DESC(ITEM_CLI_MOVE_ONTO_CMDS),
    ITEM_MSG_DESC(ITEM_CLI_REQUEST_120_CMDS),       ITEM_MSG_DESC(ITEM_CLI_REQUEST_121_CMDS),
    ITEM_MSG_DESC(ITEM_CLI_REQUEST_122_CMDS),       ITEM_MSG_DESC(ITEM_CLI_REQUEST_123_CMDS),
    ITEM_MSG_DESC(ITEM_CLI_MOVE_GOLD_CMDS),         ITEM_MSG_DESC(ITEM_CLI_UPGRADE_CMDS),
    ITEM_MSG_DESC(ITEM_CLI_TARGET_ITEM_CMDS),       ITEM_MSG_DESC(ITEM_CLI_REQUEST_129_CMDS),
    ITEM_MSG_DESC(ITEM_CLI_REQUEST_130_CMDS),       ITEM_MSG_DESC(ITEM_CLI_MSG_131_CMDS),
    ITEM_MSG_DESC(ITEM_CLI_UNEQUIP_BAG_CMDS),       ITEM_MSG_DESC(ITEM_CLI_REQUEST_126_CMDS),
    ITEM_MSG_DESC(ITEM_CLI_EQUIP_COLOR_CMDS),       ITEM_MSG_DESC(ITEM_CLI_EQUIP_SPEC_CMDS),
    ITEM_MSG_DESC(ITEM_CLI_PVP_ITEM_CMDS),          ITEM_MSG_DESC(ITEM_CLI_MSG_135_CMDS),
};
// The receive table's descriptions: 309 to 365 but 330, ascending but for 349 before 348.
inline constexpr MsgSendDesc ITEM_SRV_MSGS[ITEM_SRV_MSG_COUNT] = {
    ITEM_MSG_DESC(ITEM_SRV_ASSIGN_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_UI_VALUE_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_UI_PAIR_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_BOOK_PAGE_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_QUANTITY_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_CUSTOMIZER_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_FILE_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_KIND_VALUE_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_MSG_317_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_PUT_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_BAG_ADD_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_GOLD_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_GOLD_STORAGE_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_INVENTORY_DESTROY_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_COMPACT_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_INVENTORY_CREATE_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_INVENTORY_REMOVE_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_BAG_EQUIP_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_WEAPON_SET_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_WEAPON_SET_SELECT_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_RESIZE_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_MOVE_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_SWAP_BAG_SLOTS_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_TAKE_OUT_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_BAG_REMOVE_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_GOLD_TAKEN_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_GOLD_STORAGE_TAKEN_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_HELD_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_SWAP_ITEMS_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_BAG_LEAVE_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_UI_TRIPLE_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_PRICE_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_PRICE_CLEAR_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_MARKET_APPEND_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_MARKET_COMMIT_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_PICK_UP_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_PROFESSION_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_UI_MATCH_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_REMOVE_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_EQUIP_SPEC_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_GENERAL_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_GENERAL_REPLACE_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_DETAILS_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_GENERAL_DETAILS_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_GENERAL_DETAILS_REPLACE_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_UI_VALUES_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_UI_356_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_UI_357_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_UI_358_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_UI_359_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_DROP_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_UI_361_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_UI_VALUES_B_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_UI_363_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_UI_364_CMDS),
    ITEM_MSG_DESC(ITEM_SRV_UI_365_CMDS),
};
#undef ITEM_MSG_DESC

// ---- UI messages the handlers relay ----

// Values the module keeps no state of, handed on to the windows that subscribe (a pointer to the record on
// the handler's stack). The value slots of a list past its count are zero.
enum : unsigned {
    ITEM_UI_KIND_VALUE = 0x100000EA, // ItemUiWords {0, value} (316 of kind 3)
    ITEM_UI_VALUE = 0x100000F3,      // ItemUiWords {value} (310)
    ITEM_UI_PAIR = 0x100000F4,       // ItemUiWords {a, b} (311)
    ITEM_UI_MATCH = 0x100000F7,      // ItemUiWords {a} (347, a nonzero and equal to b)
    ITEM_UI_VALUES = 0x100000FD,     // ItemUiValues (355)
    ITEM_UI_356 = 0x100000FE,        // no record
    ITEM_UI_357 = 0x100000FF,        // no record
    ITEM_UI_358 = 0x10000100,        // no record
    ITEM_UI_359 = 0x10000101,        // ItemUiWords {value}
    ITEM_UI_TRIPLE = 0x10000103,     // ItemUiWords {first, second, third} (340)
    ITEM_UI_VALUES_B = 0x10000108,   // ItemUiValues (362)
    ITEM_UI_361 = 0x10000109,        // ItemUiWords {a, b}
    ITEM_UI_363 = 0x1000010A,        // no record
    ITEM_UI_364 = 0x1000010B,        // no record
    ITEM_UI_365 = 0x1000010C,        // ItemUiWords {value}
};

// Up to three plain words, as the id's comment lists them.
struct ItemUiWords {
    uint32_t words[3];
};
constexpr unsigned ITEM_UI_VALUE_SLOTS = 3;
struct ItemUiValues {
    uint32_t a, b;
    uint32_t values[ITEM_UI_VALUE_SLOTS];
};

// ---- Senders ----

// One per client message, named after it, with its fields as arguments in order (a list as its count and
// values). Each fills the message's record and sends it with MsgConnSendStruct on the game connection
// (GcGetGameConn). The game thread; the guards on the item state are the calling operations'
// (ItCliRequest.h). True when the record went to the connection (which drops it, as every message, before
// its handshake ended). False, nothing sent, when there is no game connection (the first such send after one
// was there logs one Error line), or, with an Error line, when a list or repeat has more entries than its
// field holds. values may be null for a count of 0.

constexpr unsigned ITEM_DYE_MIX_MAX = 4;     // dye items of message 106
constexpr unsigned ITEM_PVP_UNLOCKS = 4;     // unlocks of message 134
constexpr unsigned ITEM_MSG_113_ENTRIES = 6; // entries of message 113

// Books: a book item, one used on another at a page, a page of an item in a bag's slot.
bool ItemMsgSendBookRequest(uint32_t item);
bool ItemMsgSendBookRequestWithItem(uint32_t sourceItem, uint32_t targetItem, uint8_t page);
bool ItemMsgSendBookRequestPage(uint32_t item, uint8_t page, uint16_t bag, uint8_t slot);
// Items: destroyed, dyed with up to ITEM_DYE_MIX_MAX dye items, used on another, a skill tome used, the
// item's action, an upgrade, a target item of an inventory, moved onto another.
bool ItemMsgSendDestroy(uint32_t item);
bool ItemMsgSendDye(uint32_t item, unsigned dyeCount, const uint32_t* dyeItems);
bool ItemMsgSendUseOn(uint32_t sourceItem, uint32_t targetItem);
bool ItemMsgSendUseTome(uint32_t item, uint32_t value);
bool ItemMsgSendAction(uint32_t item);
bool ItemMsgSendUpgrade(uint8_t value, uint32_t upgradeItem);
bool ItemMsgSendTargetItem(uint16_t inventory, uint32_t targetItem);
bool ItemMsgSendMoveOnto(uint16_t inventory, uint32_t sourceItem, uint32_t targetItem);
bool ItemMsgSendRequest126(uint32_t item);
// Bags and places: a bag item into a bag slot (bagSlotPlusOne: the slot + 1), out of it into a bag's slot
// (slotPlusOne: the slot + 1), an item or part of its stack moved to a bag's slot, the auxiliary bag, a bag
// slot's value, the gold wanted carried and in storage.
bool ItemMsgSendEquipBag(uint32_t bagItem, uint8_t bagSlotPlusOne);
bool ItemMsgSendUnequipBag(uint32_t bagItem, uint16_t bag, uint8_t slotPlusOne);
bool ItemMsgSendMove(uint32_t item, uint16_t bag, uint8_t slot);
bool ItemMsgSendMoveQuantity(uint32_t item, uint32_t quantity, uint16_t bag, uint8_t slot);
bool ItemMsgSendAuxBag(uint16_t bag);
bool ItemMsgSendBagValue(uint8_t bagSlot, uint8_t value);
bool ItemMsgSendMoveGold(uint32_t carried, uint32_t storage);
// Equipment: a slot's colour, an inventory's equipment block, a PvP item with up to ITEM_PVP_UNLOCKS unlocks.
bool ItemMsgSendEquipColor(uint8_t equipSlot, uint8_t color);
bool ItemMsgSendEquipSpec(uint16_t inventory);
bool ItemMsgSendPvpItem(uint16_t inventory, uint16_t pvpItem, unsigned unlockCount, const uint16_t* unlocks,
                        uint8_t value, uint8_t equipSlot, uint8_t value2);
// Requests of the game view, the salvage and the storage windows.
bool ItemMsgSendRequest120();
bool ItemMsgSendRequest121();
bool ItemMsgSendRequest122();
bool ItemMsgSendRequest123(uint8_t value);
bool ItemMsgSendRequest129();
bool ItemMsgSendRequest130();
// Described for the server; the client has no operation that sends them. Message 113: up to
// ITEM_MSG_113_ENTRIES entries.
struct ItemMsg113Entry {
    uint8_t a;
    uint32_t b;
};
bool ItemMsgSendMsg104(uint16_t value);
bool ItemMsgSendMsg110(uint32_t value1, uint32_t value2);
bool ItemMsgSendMsg111(uint32_t value1, uint32_t value2);
bool ItemMsgSendMsg113(uint8_t value, unsigned entryCount, const ItemMsg113Entry* entries);
bool ItemMsgSendMsg131(uint8_t value);
bool ItemMsgSendMsg135(uint8_t value1, uint8_t value2, uint8_t value3);

// ---- Registration ----

// Adds the 34 send descriptions and the 56 receive rows to channel 0 (no owner). At the client start, before
// the channel's first connection; the channel's unregistration drops them with the other rows, and a second
// registration while they are there is fatal (the message layer's duplicate-id check). Every handler answers
// 1, so no item message ends the connection.
void ItemMsgRegister();

// ---- Test seam ----

// The connection the senders use instead of the game connection (null: GcGetGameConn again). Tests and
// benchmarks only; the game thread.
void ItemMsgTestSetConn(MsgConn* conn);
