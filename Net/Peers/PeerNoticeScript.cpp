// PeerNoticeScript.cpp: the game peer's cut-scene, dialogue line, quest change and hint, as character and
// cut-scene records along the client's own descriptions.
#include "Net/Peers/PeerNoticeScript.h"

#include "Net/Peers/PeerCinematic.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Cinematic/Cli/CinematicCliMsg.h"
#include "Vq/Cinematic/Cli/Tests/CiCliScriptWriter.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"

// Why coded: the script's texts are coded strings, which the client decodes in the player's language.
const char16_t PEER_NOTICE_SUBTITLE[] = {(char16_t)(0x100 + PEER_NOTICE_SUBTITLE_TEXT), 0};
const char16_t PEER_NOTICE_NPC_NAME[] = u"Old Marten";
const char16_t PEER_NOTICE_NPC_LINE[] = u"Mind the wolves";

namespace {

// Ties the position to the camera's look-at target; both calls in the fixture must use the same
// token.
constexpr uint8_t NOTICE_CUT_POSITION = 1;
constexpr unsigned NOTICE_CUT_CHUNK_BYTES = 64; // several chunks, as a longer script comes
// Coded strings of plain text ids: the quest's three texts and the hint's text.
const std::u16string s_noticeQuestTexts[] = {u"\u0170", u"\u0171", u"\u0172"};
// Coded as 0x100 plus the text id, so 0x173 stands for text 0x73.
const std::u16string s_noticeHintText = u"\u0173";

} // namespace

std::string PeerNoticeCutSceneFixture(int32_t x, int32_t y) {
    CCiScriptWriter writer(false);
    // Calls are grouped by kind, not by time: the subtitle at 300 ms is written after the camera
    // key at 1000 ms. With its 2 seconds the subtitle would run to 2300 ms, past the marker at
    // 1500 ms.
    writer.Position(NOTICE_CUT_POSITION, x, y, 0)
        .Angle(1, 0, 500, 30, -20, 0)
        .Angle(1, PEER_NOTICE_CUT_KEY_MS, 300, 90, -10, 0x01)
        .Fov(1, 0, 60, 0)
        .LookAtPosition(1, 0, NOTICE_CUT_POSITION, 0)
        .Subtitle(1, PEER_NOTICE_CUT_SUBTITLE_MS, PEER_NOTICE_SUBTITLE, (uint8_t)PEER_NOTICE_CUT_SUBTITLE_SECONDS)
        .Marker(1, PEER_NOTICE_CUT_END_MS);
    return writer.Bytes();
}

std::vector<PeerGameStep> PeerNoticeCutSceneScript(uint32_t agent, int32_t x, int32_t y) {
    std::vector<PeerGameStep> steps =
        PeerCinematicScriptSteps(PeerNoticeCutSceneFixture(x, y), NOTICE_CUT_CHUNK_BYTES, 0);
    // Every step has time 0, so their place in the vector sets the sequence: script, token, start,
    // then scene 1, the scene the fixture fills.
    steps.push_back(PeerCharRecord(CINEMATIC_SRV_TOKEN).Word(PEER_NOTICE_CUT_TOKEN).Word(agent).Text(u"").Step(0));
    steps.push_back(PeerCharRecord(CINEMATIC_SRV_START).Step(0));
    steps.push_back(PeerCharRecord(CINEMATIC_SRV_SCENE).Word(1).Step(0));
    return steps;
}

std::vector<PeerGameStep> PeerNoticeCutSceneFinish() {
    // Kept out of the playing script, where a step at time 0 would ask for the end straight after
    // the start; the caller picks the moment.
    return {PeerCharRecord(CINEMATIC_SRV_FINISH).Step(0)};
}

std::vector<PeerGameStep> PeerNoticeNpcLineScript(uint32_t channel) {
    // The channel sits between the speaker's name and the line, so the order of these calls is the
    // record's layout.
    return {PeerCharRecord(CHAR_SRV_SPEECH)
                .Word(0)
                .Text(PEER_NOTICE_NPC_NAME)
                .Word(channel)
                .Text(PEER_NOTICE_NPC_LINE)
                .Step(0)};
}

std::vector<PeerGameStep> PeerNoticeQuestScript(uint32_t map, float x, float y) {
    // The quest id is fixed, so playing this again sends the same quest with whatever map and
    // position are given then.
    return {PeerCharRecord(CHAR_SRV_CHALLENGE_ADD)
                .Word(PEER_NOTICE_QUEST)
                .Pair(x, y)
                .Word(0)
                .Word(map)
                .Word(0)
                .Text(s_noticeQuestTexts[0])
                .Text(s_noticeQuestTexts[1])
                .Text(s_noticeQuestTexts[2])
                .Word(1)
                .Step(0)};
}

std::vector<PeerGameStep> PeerNoticeMissionScript(bool good) {
    // A one-character string built by the same coding as the constants above: 0x100 + 0x75 =
    // 0x175.
    const std::u16string text(1, (char16_t)(0x100 + PEER_NOTICE_MISSION_TEXT));
    // The text goes first because the end record carries only the good flag, sent as 1 or 0.
    return {PeerCharRecord(MISSION_SRV_NOTICE_APPEND).Text(text).Step(0),
            PeerCharRecord(MISSION_SRV_NOTICE_END).Word(good ? 1 : 0).Step(0)};
}

std::vector<PeerGameStep> PeerNoticeHintScript(uint32_t seconds) {
    // The fields are positional, so the zero words after seconds must stay even though they carry
    // no setting. seconds is sent unscaled.
    return {PeerCharRecord(CHAR_SRV_HINT)
                .Word(PEER_NOTICE_HINT)
                .Text(s_noticeHintText)
                .Text(u"")
                .Text(u"")
                .Word(seconds)
                .Word(0)
                .Word(0)
                .Word(0)
                .Word(0)
                .Step(0)};
}
