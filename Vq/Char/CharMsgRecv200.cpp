// CharMsgRecv200.cpp: (being written) the handlers of the server's character messages of this group.
#include "Vq/Char/CharMsgRecv.h"

namespace {

int CharMsgRecvTodo200(const void*, void*) {
    return 1;
}

} // namespace

const CharMsgRecvRow CHAR_MSG_RECV_200[] = {
    {CHAR_SRV_AGENT_VALUE, CharMsgRecvTodo200},
    {CHAR_SRV_AGENT_VALUE_SOURCE, CharMsgRecvTodo200},
    {CHAR_SRV_VIEW_EFFECT_AT, CharMsgRecvTodo200},
    {CHAR_SRV_AGENT_FLOAT, CharMsgRecvTodo200},
    {CHAR_SRV_AGENT_FLOAT_SOURCE, CharMsgRecvTodo200},
    {CHAR_SRV_DIALOG_PAIR, CharMsgRecvTodo200},
    {CHAR_SRV_DIALOG_BYTE, CharMsgRecvTodo200},
    {CHAR_SRV_DIALOG_FLOAT, CharMsgRecvTodo200},
    {CHAR_SRV_DIALOG_CHOICES, CharMsgRecvTodo200},
    {CHAR_SRV_DIALOG_CLOSE, CharMsgRecvTodo200},
    {CHAR_SRV_DIALOG_EXTRA, CharMsgRecvTodo200},
    {CHAR_SRV_NOTICE_15, CharMsgRecvTodo200},
    {CHAR_SRV_SKILL_VALUE_E, CharMsgRecvTodo200},
    {CHAR_SRV_SKILL_VALUE_F, CharMsgRecvTodo200},
    {CHAR_SRV_SKILL_VALUE_G, CharMsgRecvTodo200},
    {CHAR_SRV_SKILL_VALUE_H, CharMsgRecvTodo200},
    {CHAR_SRV_SKILL_BITS, CharMsgRecvTodo200},
    {CHAR_SRV_LISTS_SHOW_B, CharMsgRecvTodo200},
    {CHAR_SRV_NOTICE_EMPTY, CharMsgRecvTodo200},
    {CHAR_SRV_SKILL_COPY, CharMsgRecvTodo200},
    {CHAR_SRV_LIST0_APPEND_B, CharMsgRecvTodo200},
    {CHAR_SRV_LIST1_APPEND, CharMsgRecvTodo200},
    {CHAR_SRV_SKILL_VALUE_I, CharMsgRecvTodo200},
    {CHAR_SRV_SKILL_BAR, CharMsgRecvTodo200},
    {CHAR_SRV_SKILL_LIST, CharMsgRecvTodo200},
    {CHAR_SRV_SKILL_VALUE_J, CharMsgRecvTodo200},
    {CHAR_SRV_SKILL_VALUE_K, CharMsgRecvTodo200},
    {CHAR_SRV_SKILL_VALUE_L, CharMsgRecvTodo200},
    {CHAR_SRV_SKILL_TEMPLATE_MODE, CharMsgRecvTodo200},
    {CHAR_SRV_LIST_APPEND, CharMsgRecvTodo200},
    {CHAR_SRV_LISTS_SHOW_C, CharMsgRecvTodo200},
    {CHAR_SRV_SKILL_SLOT_A, CharMsgRecvTodo200},
    {CHAR_SRV_SKILL_SLOT_B, CharMsgRecvTodo200},
    {CHAR_SRV_SKILL_SLOT_OTHER, CharMsgRecvTodo200},
    {CHAR_SRV_SKILL_SLOT_C, CharMsgRecvTodo200},
    {CHAR_SRV_SKILL_SLOT_D, CharMsgRecvTodo200},
    {CHAR_SRV_SKILL_SLOT_E, CharMsgRecvTodo200},
    {CHAR_SRV_SKILL_SLOT_F, CharMsgRecvTodo200},
    {CHAR_SRV_STATS, CharMsgRecvTodo200},
    {CHAR_SRV_FACTION_VALUE_1, CharMsgRecvTodo200},
    {CHAR_SRV_FACTION_VALUE_2, CharMsgRecvTodo200},
    {CHAR_SRV_FACTION_VALUE_3, CharMsgRecvTodo200},
    {CHAR_SRV_FACTION_VALUE_4, CharMsgRecvTodo200},
    {CHAR_SRV_STAT_ADD, CharMsgRecvTodo200},
    {CHAR_SRV_VISIBILITY, CharMsgRecvTodo200},
    {CHAR_SRV_STATUS, CharMsgRecvTodo200},
    {CHAR_SRV_STATUS_B, CharMsgRecvTodo200},
    {CHAR_SRV_TEAM_TOKEN, CharMsgRecvTodo200},
    {CHAR_SRV_TITLE_TIER_SET, CharMsgRecvTodo200},
    {CHAR_SRV_PLAYER_VALUE, CharMsgRecvTodo200},
    {CHAR_SRV_TITLE_VALUE, CharMsgRecvTodo200},
    {CHAR_SRV_TITLE_SET, CharMsgRecvTodo200},
    {CHAR_SRV_NOTICE_PAIR, CharMsgRecvTodo200},
    {CHAR_SRV_AGENT_REMOVE, CharMsgRecvTodo200},
    {CHAR_SRV_LIST1_APPEND_B, CharMsgRecvTodo200},
    {CHAR_SRV_COMPLETION_BITS_6, CharMsgRecvTodo200},
    {CHAR_SRV_COMPLETION_BIT_6, CharMsgRecvTodo200},
    {CHAR_SRV_EFFECT_VALUES, CharMsgRecvTodo200},
    {CHAR_SRV_NAMED_NOTICE, CharMsgRecvTodo200},
};
const unsigned CHAR_MSG_RECV_200_COUNT = sizeof(CHAR_MSG_RECV_200) / sizeof(CHAR_MSG_RECV_200[0]);
