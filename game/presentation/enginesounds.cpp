#include "game/presentation/enginesounds.h"

#include "game/presentation/calllog.h"

// No engine voice is started; every call is only noted.
void InitEngineSounds() {
    NotePresentationCall("InitEngineSounds");
}
void SilenceEngineSounds(int32_t factor) {
    NotePresentationCall("SilenceEngineSounds", factor);
}
void ResumeEngineSounds() {
    NotePresentationCall("ResumeEngineSounds");
}
void UpdatePositionalEngines() {
    NotePresentationCall("UpdatePositionalEngines");
}
void UpdatePlayerInstruments() {
    NotePresentationCall("UpdatePlayerInstruments");
}
void SetEnginePitchTrackers(int32_t pitch) {
    NotePresentationCall("SetEnginePitchTrackers", pitch);
}

// One set of engine voices serves every view, so there is nothing to choose again.
void RequestEngineReselect(int32_t, int32_t) {}
