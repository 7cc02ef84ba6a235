/*
 * Lets the player type a short name: it draws the text with a shadow and a blinking cursor, reads
 * the keys, and answers each step with typing, confirmed or cancelled. InitTextField sets a field
 * up and loads the cursor, RestartTyping begins an entry, and TextFieldStep then runs it one call
 * at a time. The cursor picture, the blink and the last key live in sEntry and are shared by
 * whichever field is in use. DrawFieldText also works out the cursor's place, so it has to run
 * before DrawCursor.
 */
#include "game/frontend/textfield.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/gameinfo.h"
#include "game/engine/display/fonts.h"
#include "game/engine/display/pictures.h"
#include "game/engine/display/surfaces.h"
#include "game/engine/input/controls.h"
#include "game/frontend/fepack.h"
#include "game/frontend/menu.h"
#include "game/frontend/pixels.h"
#include "platform/win32.h"

namespace {

constexpr int32_t kFieldCentreX = 320, kFieldCentreY = 236;
constexpr int32_t kNameFieldWidth = 600;
// The cursor stands this many pixels above the text's line, so erasing the field has to reach as
// far up.
constexpr int32_t kCursorRise = 4;
constexpr uint32_t kCancelButtons = 0x100 | 0x80;

// The cursor's blink and the keys of one typing, from each start of typing.
struct Typing {
    int32_t cursorShown = 1;
    int32_t blinkCount = 0;
    int32_t firstKeyTyped = 0;
    // -1 stands for no key held.
    int32_t lastKey = -1;
};
struct TextEntry {
    Typing typing{};
    // Owned here: InitTextField loads it and ReleaseTextField gives it back.
    SurfaceRecord* cursor = nullptr;
    TextField nameField{};
};
TextEntry sEntry;

int32_t Length(const TextField* field) {
    return int32_t(std::strlen(field->szText));
}

int32_t OriginX() {
    int32_t x = 0, y = 0;
    GetMenuOrigin(&x, &y);
    return x;
}

int32_t OriginY() {
    int32_t x = 0, y = 0;
    GetMenuOrigin(&x, &y);
    return y;
}

// The text's left edge centred within 0 to the field's width; the menu origin moves it.
int32_t CentredX(const TextField* field) {
    return CentreBlitText(field->szText, field->pLabelFont, 0, field->width);
}

// Shift, Ctrl and Alt, either side: held under a letter (a capital typed with Shift) they would be
// the lowest key held and hide it.
int32_t IsModifierKey(int32_t vk) {
    // The Windows key codes run on without a gap in both ranges: Shift, Ctrl, Alt, and then their
    // left and right forms.
    return (vk >= VK_SHIFT && vk <= VK_MENU) || (vk >= VK_LSHIFT && vk <= VK_RMENU) ? 1 : 0;
}

// A rectangle of the field's surface put back as the empty page has it.
void Restore(TextField* field, int32_t x, int32_t y, int32_t w, int32_t h) {
    // RestoreBackdropRect takes no surface, so the field's becomes the menu surface for the call
    // and the former one is put back afterwards.
    SurfaceRecord* was = GetMenuSurface();
    SetMenuSurface(field->pSurface);
    RestoreBackdropRect(Rect16{int16_t(x), int16_t(y), int16_t(w), int16_t(h)});
    SetMenuSurface(was);
}

void EraseCursor(TextField* field) {
    if (!sEntry.cursor) return;
    // The same place as in DrawCursor, taken from the stored nCursorX: the cursor must be erased
    // before a change of text moves that value.
    Restore(field, field->nCursorX + OriginX(), field->y + field->nTextY + OriginY() - kCursorRise,
            sEntry.cursor->Rect.width, sEntry.cursor->Rect.height);
}

void Show() {
    if (gpDisplayState) ShowBackBuffer(gpDisplayState);
}

// The text goes before the cursor because drawing it updates nCursorX. Restarting the blink keeps
// the cursor visible for a full interval after a key.
void Redraw(TextField* field, int32_t colour) {
    EraseFieldArea(field);
    DrawFieldText(field, colour);
    DrawCursor(field);
    sEntry.typing.cursorShown = 1;
    sEntry.typing.blinkCount = 0;
    Show();
}

} // namespace

// A read-only view for other files, bound at compile time; changes go through NameField.
constinit const TextField& gNameField = sEntry.nameField;

TextField* NameField() {
    return &sEntry.nameField;
}

// The fonts must already be loaded, since their pointers are copied here, and the front-end pack
// must stand at the cursor picture, since the next item is read as that.
void InitTextField(TextField* field, int32_t x, int32_t y, int32_t width, int32_t height, int32_t textY,
                   SurfaceRecord* surface, const GameInfo*) {
    *field = TextField{};
    field->pHelpFont = gFrontEndFonts.pHelp;
    field->pLabelFont = gFrontEndFonts.pLabel;
    // An x of -1 centres the field and overrides the given y, height and textY. With a width of
    // 600 and a line height of 20, the height becomes 33, x 20 and y 220.
    if (x == -1) {
        const int32_t line = field->pLabelFont ? field->pLabelFont->Header.nLineHeight + 3 : 0;
        height = line + 10;
        x = kFieldCentreX - width / 2;
        y = kFieldCentreY - height / 2;
        textY = 0;
    }
    field->x = int16_t(x);
    field->y = int16_t(y);
    field->width = int16_t(width);
    field->height = int16_t(height);
    field->nTextY = int16_t(textY);
    field->pSurface = surface;
    // All fields share one cursor, so the old one is released before its pointer is overwritten.
    ReleaseTextField();
    uint32_t size = 0;
    const void* item = NextFrontEndItem(&size);
    BmpInfo bmp;
    if (!ReadBmpInfo(item, size, &bmp) || bmp.nBits == 24) RefuseFrontEndItem("a damaged cursor picture");
    sEntry.cursor = LoadSurfaceFromBmp(nullptr, item, size, BMP_CREATE_SYSTEM);
    ClearFieldText(field);
}

void SetUpNameTextField(const GameInfo* info) {
    InitTextField(&sEntry.nameField, -1, 0, kNameFieldWidth, 0, 0,
                  gpDisplayState ? &gpDisplayState->Back : nullptr, info);
}

void ReleaseTextField() {
    if (sEntry.cursor) ReleaseSurface(sEntry.cursor);
    // With the pointer null, a repeated release does nothing and the cursor is neither drawn nor
    // erased.
    sEntry.cursor = nullptr;
}

int32_t TextFieldStep(TextField* field, const GameInfo* info, int32_t player) {
    // The blink is counted in calls, not in time, and goes on while no key is pressed.
    if (++sEntry.typing.blinkCount >= kCursorBlinkFrames) {
        sEntry.typing.blinkCount = 0;
        sEntry.typing.cursorShown = !sEntry.typing.cursorShown;
        if (sEntry.typing.cursorShown)
            DrawCursor(field);
        else
            EraseCursor(field);
        Show();
    }
    const int32_t code = DecodeMenuInput(info, player);
    // Read on every call, before any return, so that the last key seen stays up to date.
    const int32_t key = GetNewKeyPress();
    if (code == MENU_NONE && key < 0) return FIELD_TYPING;

    const int32_t device =
        player >= 0 && player < kPlayerRows && info ? info->aControlConfig[player].nDevice : -1;
    const int32_t kind = GetControlKind(device);
    // On a device other than the keyboard, a held cancel button ends the entry. Cancelling leaves
    // the typed text in the field.
    if (kind != CONTROL_NONE && kind != CONTROL_KEYBOARD) {
        const ControlEntry* e = GetControlEntry(device);
        if (e && (e->dwHeld & kCancelButtons)) return FIELD_CANCELLED;
    }
    if (key == VK_ESCAPE) return FIELD_CANCELLED;
    if (key == VK_RETURN || code == MENU_SELECT) {
        PlayFrontEndSound(FE_SOUND_FORWBACK, nullptr, kFrontEndPan, info);
        // The confirmed name is redrawn in the flash colour without its cursor.
        EraseFieldArea(field);
        DrawFieldText(field, kFlashColour);
        Show();
        return FIELD_CONFIRMED;
    }
    if (key < 0) return FIELD_TYPING;
    // The first key decides what happens to the old name. With ANNA in the field, B replaces it
    // and leaves B, while Backspace leaves ANN and later letters are added to that.
    if (!sEntry.typing.firstKeyTyped) {
        sEntry.typing.firstKeyTyped = 1;
        if (key != VK_BACK && IsNameCharacter(key)) ClearFieldText(field);
    }
    if (key == VK_BACK) {
        const int32_t n = Length(field);
        if (n > 0) {
            field->szText[n - 1] = 0;
            PlayFrontEndSound(FE_SOUND_TYPE, nullptr, kFrontEndPan, info);
        }
        Redraw(field, kBlinkColourA);
    } else if (key >= 32 && key <= 90 && IsNameCharacter(key)) {
        const int32_t n = Length(field);
        if (n < kFieldLetters) {
            // Windows key codes for the space, digits and letters equal their ASCII capitals, so
            // the code is stored as it is. In a full field the key is dropped without a sound.
            field->szText[n] = char(key);
            field->szText[n + 1] = 0;
            PlayFrontEndSound(FE_SOUND_TYPE, nullptr, kFrontEndPan, info);
        }
        Redraw(field, kBlinkColourA);
    }
    return FIELD_TYPING;
}

void SetFieldText(TextField* field, const char* text) {
    // A name from the settings file need not end within its nine letters.
    std::snprintf(field->szText, size_t(kFieldLetters + 1), "%.*s", int(kFieldLetters), text ? text : "");
}

void ClearFieldText(TextField* field) {
    std::memset(field->szText, 0, sizeof field->szText);
}

// The field only borrows the surface; with a null one the text and cursor are not drawn.
void SetFieldSurface(TextField* field, SurfaceRecord* surface) {
    field->pSurface = surface;
}

void ResetTextEntry() {
    // The cursor was released with the last front end, or went with its display; every start sets
    // the name field up afresh.
    sEntry = TextEntry{};
}

void RestartTyping(TextField* field) {
    field->nCursorX = CentredX(field) + MeasureBlitText(field->szText, field->pLabelFont) - 32;
    sEntry.typing = Typing{};
}

void DrawFieldText(TextField* field, int32_t colour) {
    if (!field->pLabelFont || !field->pSurface) return;
    // The text starts 33 pixels left of its centred place and the cursor is set 32 left of the
    // text's end, one pixel past the last letter. Centred at 250 and 100 wide, the text runs from
    // 217 to 317 and the cursor stands at 318.
    const int32_t x = CentredX(field) + OriginX() - 33;
    const int32_t y = field->y + field->nTextY + OriginY();
    DrawBlitText(int16_t(x + 2), int16_t(y + 2), field->szText, field->pLabelFont, field->pSurface,
                 kShadowColour);
    DrawBlitText(int16_t(x), int16_t(y), field->szText, field->pLabelFont, field->pSurface, colour);
    field->nCursorX = CentredX(field) + MeasureBlitText(field->szText, field->pLabelFont) - 32;
}

void DrawCursor(TextField* field) {
    if (!sEntry.cursor || !field->pSurface) return;
    CopyPixels(sEntry.cursor, sEntry.cursor->Rect, field->pSurface, field->nCursorX + OriginX(),
               field->y + field->nTextY + OriginY() - kCursorRise, 1);
}

void EraseFieldArea(TextField* field) {
    // The top moves up by the cursor's rise and the height grows by as much, so the bottom edge
    // stays where it was.
    Restore(field, field->x, field->y + OriginY() - kCursorRise, field->width, field->height + kCursorRise);
}

int32_t IsNameCharacter(int32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ? 1 : 0;
}

// Reports the lowest key held, once, when it differs from the one before. With A held, pressing B
// gives -1, as A is still the lowest; letting go of A then reports B. A release stores -1, so the
// same key can count again.
int32_t GetNewKeyPress() {
    int32_t held = -1;
    for (int32_t vk = kFirstSnapshotKey; vk <= kLastSnapshotKey; vk++)
        if (TestKey(vk, KEY_HELD) && !IsModifierKey(vk)) {
            held = vk;
            break;
        }
    if (held == sEntry.typing.lastKey) return -1;
    sEntry.typing.lastKey = held;
    if (held < 0) return -1;
    ShellHooks().ResetIdleTimers();
    return held;
}
