// VnGuild.h: the guild registration page (`VnGuildRegisterProc`, service 8: a guild founded from a name and a
// tag at the vendor's price) and the guild service page (`VnGuildAddServiceProc`, service 5: one of the guild
// services bought for gold), with the service element. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t VN_GUILD_SERVICES = 15; // also "no service"

// The service table: name and description texts, icon cell (-1 none) and price in gold.
struct VnGuildServiceInfo {
    uint32_t name, description;
    int32_t icon;
    uint32_t price;
};
VnGuildServiceInfo VnGuildService(uint32_t service);
// The add button's tooltip for a selected service: false (nothing written) when it can be bought; else the
// reason into coded: owned (984), or the gold missing (983, the amount as a literal).
bool VnGuildAddServiceTip(uint32_t service, bool owned, uint32_t gold, TArray<wchar>* coded);

// Add-service page children.
enum : uint32_t {
    VN_GUILD_SERVICE_CHILD_TITLE = 0,
    VN_GUILD_SERVICE_CHILD_ADD = 1,
    VN_GUILD_SERVICE_CHILD_EXIT = 2,
    VN_GUILD_SERVICE_CHILD_LIST = 3, // its children: the list items, code = service
    VN_GUILD_SERVICE_CHILD_DETAIL = 4,
    VN_GUILD_SERVICE_CHILD_MESSAGE = 5,
};
// Service element children, messages and notifications.
enum : uint32_t {
    VN_GUILD_ELEMENT_CHILD_ICON = 0, // hidden for a service without an icon
    VN_GUILD_ELEMENT_CHILD_OWNED = 1,
    VN_GUILD_ELEMENT_CHILD_NAME = 2,
    VN_GUILD_ELEMENT_CHILD_DESCRIPTION = 3,
    VN_GUILD_ELEMENT_CHILD_PRICE = 4,
    VN_GUILD_ELEMENT_CHILD_HIGHLIGHT =
        5, // list items only: selected, and lit while the mouse is over the item
};
enum : unsigned {
    VN_GUILD_ELEMENT_MSG_DESELECT = 85,
    VN_GUILD_ELEMENT_MSG_SELECT = 86,
    VN_GUILD_ELEMENT_MSG_OWNED = 87,   // msg: 0 or 1
    VN_GUILD_ELEMENT_MSG_SERVICE = 88, // msg: the service
};
enum : unsigned { VN_GUILD_ELEMENT_NOTIFY_CLICK = 8, VN_GUILD_ELEMENT_NOTIFY_DOUBLE_CLICK = 9 };
constexpr uint32_t VN_GUILD_ELEMENT_STYLE_DETAIL = 0x1000;
constexpr uint32_t VN_GUILD_NAME_COLOR = 0xFFF0F0F0, VN_GUILD_NAME_COLOR_SELECTED = 0xFFFFEAB8;
// The element's create record.
struct VnGuildElementCreate {
    uint32_t service, owned;
};

// Register page children.
enum : uint32_t {
    VN_GUILD_REGISTER_CHILD_REGISTER = 0,
    VN_GUILD_REGISTER_CHILD_EXIT = 1,
    VN_GUILD_REGISTER_CHILD_EDITOR = 2,
    VN_GUILD_REGISTER_CHILD_TEXT = 3,
    VN_GUILD_REGISTER_CHILD_PRICE = 4,
    VN_GUILD_REGISTER_CHILD_MESSAGE = 5,
};
// Name-and-tag editor children and messages.
enum : uint32_t {
    VN_GUILD_EDITOR_CHILD_NAME = 0,
    VN_GUILD_EDITOR_CHILD_TAG = 1,
    VN_GUILD_EDITOR_CHILD_NAME_LABEL = 2,
    VN_GUILD_EDITOR_CHILD_TAG_LABEL = 3,
};
enum : unsigned {
    VN_GUILD_EDITOR_MSG_NAME = 85,  // result: wchar[VN_GUILD_NAME_CHARS + 1]
    VN_GUILD_EDITOR_MSG_TAG = 86,   // result: wchar[VN_GUILD_TAG_CHARS + 1]
    VN_GUILD_EDITOR_MSG_VALID = 87, // result: uint32_t*
};
constexpr unsigned VN_GUILD_EDITOR_NOTIFY_CHANGED = 7;
constexpr unsigned VN_GUILD_NAME_CHARS = 32, VN_GUILD_TAG_CHARS = 5;

// The pages; the create parameter is the announcement (a VnServiceRecord of kind 5 whose word4 is the mask of
// the offered services and word5 that of the owned ones; of kind 8 whose words[1] is the price), read during
// creation only.
int32_t VnGuildAddServiceProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t VnGuildServiceElementProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t VnGuildRegisterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t VnGuildNameEditorProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
