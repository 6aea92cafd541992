// PackGameTexts.cpp: the English texts of the fixture content's game string files (the ids the item name
// builder uses), kept in one table so every test and tool that shows them reads the same words.
#include "Tools/Pack/Pack.h"

namespace {

const std::map<uint32_t, std::u16string> s_englishGameTexts = {
    // A plain number, and the grammatical gender markers appended after a speaker or put before a tier name.
    {4, u"%num1%"},
    {10, u"[m]"},
    {11, u"[f]"},
    // A server's line naming a player, a title's name and a player's display name (values and dialogue).
    {100, u"%str1% waves."},
    {502, u"Champion"},
    {2729, u"%str1%"}, // a player's display name: the raw name
    // Separators and the name forms.
    {2, u"\n"},
    {2357, u"%str1% (%num1%)"},
    {2365, u"%str1%"}, // a coloured name of a plain item: the name as it stands
    // Property lines.
    {2372, u"Armor"},
    {2374, u"Energy cost"},
    {2382, u"Damage"},
    {2431, u"%str1% -%num1%%%"},
    {2436, u"%str1% +%num1%"},
    {2440, u"%str1%: %num1%-%num2%"},
    {2472, u" (%str1%)"},
    // Money.
    {2498, u"%num1% Gold"},
    {2499, u"%num1% Platinum"},
    {2500, u"%num1% Platinum %num2% Gold"},
    {2501, u"%num1%.%num2% Platinum"},
    // Chat: a line from a player (the sender as anchor 1, the player's words after "<quote>"), as observed,
    // whispered and in the party; a name with its guild tag; the timestamp and the clock; the chat window's
    // tab and filter captions, prompts and warnings; the template links' disclaimers.
    {8, u"%str1%"},
    {1632, u"AM"},
    {1633, u"PM"},
    {1634, u"%str1%:%str2% %str3%"},
    {1643, u"<a=1>%str1%</a>: <quote>%str2%"},
    {1644, u"<a=1>%str1%</a> (observing): <quote>%str2%"},
    {1645, u"<a=1>%str1%</a> whispers: <quote>%str2%"},
    {2067, u"%str1% [%str2%]"},
    {36304, u"<a=1>%str1%</a> (party): <quote>%str2%"},
    {100270, u"<c color=%str1%>[%str2%]</c>"},
    {100275, u"%str1%:%str2%"},
    {714, u"Characters of another script are not allowed here."},
    {715, u"Control characters are not allowed."},
    {716, u"Emotes"}, {717, u"Alliance"}, {718, u"All"}, {719, u"Observers"}, {720, u"Team"}, {721, u"Trade"},
    {722, u"All"}, {723, u"Alliance"}, {724, u"Observers"}, {725, u"Team"}, {726, u"Trade"}, {727, u"Whisper"},
    {728, u"Press Enter to chat"},
    {729, u"Whisper message"},
    {730, u"Name"},
    {16194, u"Guild"},
    {27504, u"Guild"},
    {63457, u"That would make the line too long."},
    {75647, u"Equipment: "},
    {75648, u"Skills: "},
    // Names of fixture items and attributes.
    {4000, u"Iron Sword"},
    {4001, u"Crimson"},
    {4002, u"Plain Dye"}, {4003, u"Mixed Dye"}, {4004, u"Keen Edge"}, {4005, u"Tinker's Tool"},
    {4006, u"Breaking Kit"}, {4007, u"Fine Breaking Kit"}, {4008, u"Quick Tool"}, {4009, u"Travel Ration"},
    {4010, u"Iron Helm"}, {4011, u"Iron Ore"}, {4012, u"Travel Bag"},
    {51163, u"while hexed"},
    // A number with one decimal place, a tier's name with its value, stat 9's chat line with its colour.
    {33145, u"%num1%.%num2%"},
    {33146, u"%str1% (%str2%)"},
    {84410, u"Now %num1% (colour %num2%)"},
    // A coloured component is named by its colour alone.
    {56261, u"%str1% Dye"},
    // Store product descriptions (plain, add-on, skill product), their pictures embedded by file id.
    {91100, u"<img fileId=[nosep]%num1% size=(96,96)><img fileId=[nosep]%num2% size=(96,96)>\nA product of the store."},
    {91101, u"<img fileId=[nosep]%num1% size=(96,96)>\nAn add-on for the account."},
    {91103, u"<img fileId=[nosep]%num1% size=(96,96)>\nUnlocks [nosep]%num3% skills: %num4% core and %num5% of the campaign."},
    // The vendor window: the tab titles of the merchant's and trainer's pages, the buy and sell pages' buttons,
    // help and gold label, the quantity picker's label, the inventory panel's headings, the trainer's button,
    // cost (a skill point, the separator, the gold) and list headings by the character's professions.
    {964, u"Buy"}, {965, u"Choose an item and how many to buy."}, {967, u"Exit"}, {1038, u"Skills"},
    {1043, u"Your gold:"}, {1044, u"Quantity: %num1%"}, {1045, u"Sell"}, {1046, u"Choose one of your items to sell."},
    {1041, u"%str1% (empty)"}, {1042, u"Equipped"}, {1039, u"Learn"}, {1047, u"Cost: %str1%"},
    {2507, u"%num1% skill point"}, {9, u", "}, {58900, u"%str1% / %str2%"}, {58901, u"%str1%"},
    // The trader's pages: tab titles, the quote request, helps, the offers' price label and unknown price.
    {1049, u"Buy lots"}, {1056, u"Sell lots"}, {1050, u"Ask a price"}, {1057, u"Ask a price"},
    {1051, u"Choose an offer, then ask its price."}, {99907, u"Choose a book, then ask its price."},
    {1052, u"The price holds for one lot."}, {1058, u"Choose one of your items, then ask its price."},
    {1059, u"The price holds for one lot."}, {1053, u"Last price:"}, {1054, u"Price unknown"},
    {1062, u"Last price:"}, {1063, u"Price unknown"},
    // The guild dialog: the guild's name and tag, the travel buttons, the pages, the status line, the member
    // categories and their headers, the online states, the help texts, the message of the day and the history,
    // the invitation lists, the alliance's categories and buttons, and the member tooltip's lines.
    {510, u"%str1% [%str2%]"}, {511, u"Travel to the Hall"}, {512, u"Guild Hall"},
    {533, u"Alliance"}, {534, u"Invitations"}, {535, u"Roster"}, {536, u"Status"}, {537, u"None"},
    {31242, u"Rating %num1%, faction points %num2%, rank %num3%; %str1%; %str2%; %str3%"},
    {36697, u"Leader"}, {36699, u"Officers"}, {36696, u"Members"}, {35881, u"Invited"}, {36692, u"Guests"},
    {35880, u"%str1% (%num1% of %num2% online)"}, {33692, u"%str1% (%num1%)"},
    {491, u"Away"}, {492, u"Busy"}, {493, u"Offline"}, {494, u"Online"},
    {515, u"Invite a character as the guild's guest."}, {516, u"Invite a character to join the guild."},
    {36693, u"Officers invite new members."}, {36694, u"Officers invite guests."},
    {36695, u"Guests can be invited once the guild has a hall."},
    {580, u"Message of the Day"}, {577, u"History"},
    {532, u"Message of the day by %str1%: %str2%"},
    {517, u"Alliance Invitations"}, {530, u"Guild Invitations"}, {27727, u"Guest Invitations"},
    {518, u"Visit"}, {528, u"Accept"}, {529, u"Decline"},
    {504, u"Leading Guild"}, {505, u"Member Guilds"}, {506, u"Invited Guilds"},
    {507, u"Remove Guild"}, {508, u"Travel"}, {509, u"Withdraw"}, {565, u"Leave Alliance"},
    {553, u"Invited %str1%"}, {554, u"Joined %str1%"}, {555, u"Invited by %str1%"}, {557, u"%str1%"},
    {559, u"Member name: %str1%"}, {38395, u"%str1% for %str2%"},
    // Names of the fixture's skills (the skill table's placeholder rows 3380 to 3389).
    {91200, u"Ember Ward"}, {91201, u"Ashen Call"}, {91202, u"Cinder Step"}, {91203, u"Kindle"},
    {91204, u"Smoke Veil"}, {91205, u"Blaze Mark"}, {91206, u"Tidal Guard"}, {91207, u"Brine Lash"},
    {91208, u"Deep Current"}, {91209, u"Salt Wind"},
    // The equipment-set options (title, explanation, each check box by set number) and the auxiliary bag
    // (title and its button).
    {1161, u"Weapon Sets"}, {1162, u"Show these weapon sets on the weapon bar:"}, {1163, u"Set %num1%"},
    {802, u"Received Items"}, {803, u"Accept All"},
    // The mission clock (minutes and seconds, with hours before them), the task tracker's first and next
    // lines, and the completion display's chat lines and rewards.
    {31895, u"%str1%:%str2%:%str3%"}, {31896, u"%str2%:%str3%"},
    {79592, u"%str1%\n%str2%"}, {79593, u"%str1%\n%str2%"},
    {1235, u"Primary objective complete."}, {1236, u"Bonus objective complete."},
    {1237, u"Reward: %num1% experience"}, {61802, u"Reward: %num1% experience, %num2% gold"},
    {61803, u"Reward: %num1% experience, %num2% gold, %num3% faction"},
    {64899, u"Reward: %num1% experience, %num2% faction"},
    {33631, u"Mission complete!"}, {33630, u"%str1% medal: %num1% experience, %num2% gold, %num3% faction"},
    {33632, u"%str1% medal in %str2%: %num1% experience, %num2% gold, %num3% faction"},
    // A party search listing's description in the list.
    {57736, u"%str1%"},
};

} // namespace

const std::map<uint32_t, std::u16string>& PackEnglishGameTexts() {
    return s_englishGameTexts;
}

std::vector<PackString> PackEnglishGameTextFile(unsigned file, unsigned stringsPerFile) {
    std::vector<PackString> strings(stringsPerFile);
    if (!stringsPerFile) return strings;
    for (const auto& [id, text] : s_englishGameTexts)
        if (id / stringsPerFile == file) strings[id % stringsPerFile].text = text;
    return strings;
}
