// The race's hooks into link-up notices: what the players of a link-up race are shown of the link
// over the race view, and what decides it. Link-up play sits above the race and registers the table at
// start-up (tests register their own). The pointers of a registered table are never null.
#pragma once
#include <cstdint>

// What the race and its views call of link-up notices.
struct LinkNoticeHooks {
    int32_t (*HasPlayerLeft)();
    int32_t (*IsSessionLost)();
    int32_t (*IsNewHostNotice)();
    int32_t (*HasLocalPlayerFinished)();
    void (*ShowHostLostNotice)();
    int32_t (*ShowPlayerLeftNotice)(); // 1
    void (*ShowSessionLostNotice)();
    void (*ShowNewHostNotice)();
    void (*DrawPausedByText)();
    void (*DrawToFinishList)();
    void (*DrawPlayerNameTags)();
    int32_t (*IsSendLevelBarVisible)();
    void (*DrawSendLevelBar)(int32_t row);
    void (*DrawRaceEndCountdown)();
    int32_t (*DrawPlayersStillRacing)(int32_t* outY);
};

void SetLinkNoticeHooks(const LinkNoticeHooks* hooks);
// The registered table; fatal when the race calls into it before it was registered.
const LinkNoticeHooks& LinkNotices();
