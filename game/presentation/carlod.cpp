#include "game/presentation/carlod.h"

#include "game/presentation/calllog.h"

// Not built yet: the detail choice is not made; the race view shows every car at high detail.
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
