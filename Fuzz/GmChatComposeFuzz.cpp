// GmChatComposeFuzz.cpp: the chat window's composing of a line and its command split over arbitrary typed
// text and whisper names on every tab: nothing may assert, the line fits its buffer and is terminated, and
// a command's argument lies inside the message.
//
// Input: byte 0 the tab (0 to 5); byte 1 bit 0 a game master; byte 2 the name's length in units; then the
// name's and the message's UTF-16 units, little-endian, each cut at the first 0 unit.
#include "Base/Rtl/Str.h"
#include "Vq/Ui/Game/GmChat.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

int GmChatComposeFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 4096) return 0;
    const uint32_t tab = data[0] % CHAT_TABS;
    const bool gameMaster = data[1] & 1;
    size_t nameUnits = data[2];
    std::u16string name, message;
    size_t i = 3;
    for (; i + 1 < size && nameUnits; i += 2, --nameUnits) name.push_back((char16_t)(data[i] | data[i + 1] << 8));
    for (; i + 1 < size; i += 2) message.push_back((char16_t)(data[i] | data[i + 1] << 8));
    name = name.substr(0, name.find(u'\0'));
    message = message.substr(0, message.find(u'\0'));

    wchar line[GM_CHAT_LINE_CHARS + 1];
    line[GM_CHAT_LINE_CHARS] = 0x5A5A;
    const unsigned length = GmChatComposeLine(tab, message.c_str(), name.c_str(), line, GM_CHAT_LINE_CHARS);
    if (length >= GM_CHAT_LINE_CHARS || line[length] != 0 || StrLen(line) != length) {
        fprintf(stderr, "GmChatComposeFuzz: a line of %u units\n", length);
        abort();
    }
    if (line[GM_CHAT_LINE_CHARS] != 0x5A5A) {
        fprintf(stderr, "GmChatComposeFuzz: the buffer was overrun\n");
        abort();
    }
    (void)GmChatLineHasContent(line);
    const wchar* argument = nullptr;
    const GmChatCommand command = GmChatClassifyCommand(message.c_str(), gameMaster, &argument);
    if (command != GM_CHAT_COMMAND_NONE &&
        (!argument || argument < message.c_str() || argument > message.c_str() + message.size())) {
        fprintf(stderr, "GmChatComposeFuzz: an argument outside the message\n");
        abort();
    }
    if (argument) (void)GmChatWikiHasSearch(argument);
    return 0;
}
