#include "game/presentation/racesound.h"

#include "game/presentation/calllog.h"

// Not built yet: no race sample is loaded, so nothing sounds; every call is only noted.
int32_t StartLoopSound() {
    NotePresentationCall("StartLoopSound");
    return 0;
}
void SetLoopSoundMode(uint8_t mode) {
    NotePresentationCall("SetLoopSoundMode", mode);
}
void UpdateLoopSound() {
    NotePresentationCall("UpdateLoopSound");
}
void StopLoopSound() {
    NotePresentationCall("StopLoopSound");
}
void InitRaceSound() {
    NotePresentationCall("InitRaceSound");
}
void LoadSampleBank() {
    NotePresentationCall("LoadSampleBank");
}
void ResetRaceSound() {
    NotePresentationCall("ResetRaceSound");
}
void EnableRaceSound() {
    NotePresentationCall("EnableRaceSound");
}
void StopRaceSounds() {
    NotePresentationCall("StopRaceSounds");
}
void StopAllHorns() {
    NotePresentationCall("StopAllHorns");
}
void PlayStartBeep(int32_t final) {
    NotePresentationCall("PlayStartBeep", final);
}
void UpdateRaceSound() {
    NotePresentationCall("UpdateRaceSound");
}
int32_t StartRaceMusic() {
    NotePresentationCall("StartRaceMusic");
    return 0;
}
void UpdateSurfaceSound(const int32_t*, int32_t kind, int32_t surface, int32_t car, int32_t, int32_t) {
    NotePresentationCall("UpdateSurfaceSound", kind, surface, car);
}
void UpdateRumbleSound(const int32_t*, int32_t kind, int32_t car, int32_t wheel, int32_t) {
    NotePresentationCall("UpdateRumbleSound", kind, car, wheel);
}
void PlayHorn(int32_t player) {
    NotePresentationCall("PlayHorn", player);
}
void StopHorn(int32_t player) {
    NotePresentationCall("StopHorn", player);
}
void PlayPositionalSound(const int32_t*, int32_t event, const int32_t* strength, int32_t playerFlag) {
    NotePresentationCall("PlayPositionalSound", event, strength ? *strength : 0, playerFlag);
}
int32_t PlayHooter() {
    NotePresentationCall("PlayHooter");
    return 0;
}
// No scrape channel plays, so the first is free.
int32_t FindFreeScrapeChannel() {
    NotePresentationCall("FindFreeScrapeChannel");
    return 0;
}
void UpdateScrapeSound(int32_t channel, const int32_t*, int32_t mode, const int32_t* strength) {
    NotePresentationCall("UpdateScrapeSound", channel, mode, strength ? *strength : 0);
}
