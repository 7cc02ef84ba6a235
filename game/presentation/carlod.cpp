#include "game/presentation/carlod.h"

#include "game/presentation/calllog.h"

// The race view shows every car at high detail; the call is only noted.
void ChooseCarLod(int32_t viewport) {
    NotePresentationCall("ChooseCarLod", viewport);
}
void ResetViewCaches() {
    NotePresentationCall("ResetViewCaches");
}
void ShowCarHighDetail(int32_t car, int32_t viewport) {
    NotePresentationCall("ShowCarHighDetail", car, viewport);
}
void HideCarInViewport(int32_t car, int32_t viewport) {
    NotePresentationCall("HideCarInViewport", car, viewport);
}
