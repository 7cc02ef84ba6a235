// The one-line text field the name entry types into: up to nine of A-Z, 0-9 and blank, drawn
// centred with its shadow and a blinking cursor picture, and one frame of typing at a time.
#pragma once
#include <cstdint>

#include "game/engine/display/display.h"

struct GameInfo;
struct Font;

constexpr int32_t kFieldTextSize = 20;
constexpr int32_t kFieldLetters = 9;
constexpr int32_t kCursorBlinkFrames = 10;

struct TextField {
    int16_t x, y, width, height;
    int16_t nTextY; // the text line below y
    SurfaceRecord* pSurface;
    char szText[kFieldTextSize];
    Font* pHelpFont;
    Font* pLabelFont;
    int32_t nCursorX; // from the menu origin
};

enum TextFieldAnswer : int32_t { FIELD_CONFIRMED = 0, FIELD_CANCELLED = 1, FIELD_TYPING = 2 };

// The name entry's field; the name entry types into it through NameField().
extern const TextField& gNameField;
TextField* NameField();

// x -1 centres a field of the width on (320, 236), one label line plus 10 high, text offset 0.
// Reads the cursor picture, the next item of the open front-end pack; clears the text.
void InitTextField(TextField* field, int32_t x, int32_t y, int32_t width, int32_t height, int32_t textY,
                   SurfaceRecord* surface, const GameInfo* info);
// The name field, 600 wide, on the back buffer.
void SetUpNameTextField(const GameInfo* info);
void ReleaseTextField();
// One frame of typing for the player's device.
int32_t TextFieldStep(TextField* field, const GameInfo* info, int32_t player);
void SetFieldText(TextField* field, const char* text);
void ClearFieldText(TextField* field);
void SetFieldSurface(TextField* field, SurfaceRecord* surface);
void ResetTextEntry();
// The cursor placed after the text and shown, the next key the first one, no key seen.
void RestartTyping(TextField* field);
void DrawFieldText(TextField* field, int32_t colour);
void DrawCursor(TextField* field);
void EraseFieldArea(TextField* field);
int32_t IsNameCharacter(int32_t c);
// The lowest held virtual key when it is not the one seen last frame, else -1.
int32_t GetNewKeyPress();
