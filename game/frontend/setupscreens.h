// The set-up screens: graphics, sound, the controller of each player and the keys or buttons of the
// nine driving actions. Everything they change is kept in the game state and the control table.
#pragma once
#include <cstdint>

struct GameInfo;
struct MenuPage;
struct ControlConfig;

constexpr int32_t kDrivingActions = 9;
// The control bit each action sets, in binding order: accelerate, brake, turn left, turn right, gear
// up, gear down, rear camera, change camera, horn.
extern const uint32_t kActionControlBits[kDrivingActions];

// What a redefinition asks for, by the device.
enum RedefinitionKind : int32_t {
    REDEFINE_KEYBOARD = 0,
    REDEFINE_DIGITAL_FEW = 1,  // a digital joystick of at most 3 buttons
    REDEFINE_DIGITAL_MANY = 2, // one of more
    REDEFINE_MOUSE = 3,        // from action 4 on
    REDEFINE_ANALOGUE = 4,     // an analogue joystick or wheel
};

enum SoundLevelKind : int32_t { SOUND_EFFECTS = 1, SOUND_CD = 2 };

// Screen handlers.
int32_t RunSoundSetup(GameInfo* info);       // 29
int32_t RunGraphicsSetup(GameInfo* info);    // 30
int32_t RunControllerSelect(GameInfo* info); // 31
int32_t RunControllerSetup(GameInfo* info);  // 32
int32_t OpenJoystickPanel(GameInfo* info);   // 33
int32_t RunKeyRedefinition(GameInfo* info);  // 34

// At every front-end start, once the key bindings are in the control table.
void SetUpControllerPages(GameInfo* info);
// The graphics page's items for the display the front end runs on.
void DecideGraphicsItems(GameInfo* info);
// The controller set-up page builds its device row again when next shown.
void RequestControllerRedraw();
// The set-up pages' texts in the current language.
void BuildSoundSetupTexts(GameInfo* info);
void BuildGraphicsSetupTexts(GameInfo* info);
void BuildControllerSelectTexts(GameInfo* info);
void BuildControllerSetupTexts(GameInfo* info);

// effects (1): nEffectsVolume, the effects volume and bEffectsOn; CD (2): nCdVolume, the CD volume
// and bCdMusicOn. value 0-100.
void SetSoundLevel(GameInfo* info, int32_t which, int32_t value);
// The level by delta, kept within 0-100.
void AdjustVolume(GameInfo* info, int32_t which, int32_t delta);
// Every player's joystick entry read analogue or digital as bAnalogueJoystick says.
void ApplyAnalogueFlags(const GameInfo* info);
// The entry's kind is neither none nor the mouse's.
int32_t IsUsableDevice(int32_t entry);
// Usable, and a keyboard entry only for the player of the same number.
int32_t IsSelectableDevice(int32_t entry, int32_t player);
// On a keyboard entry: the key into the entry's slot of the action's bit and into its key set.
void SetKeyBindingForAction(int32_t key, int32_t action, int32_t entry);
// Steps nResolution by -1 or +1 (with wrap) to a mode the chosen display device offers, at most three
// tries; 0 and nothing changed when it offers none.
int32_t StepResolution(GameInfo* info, int32_t step);
// The player's device entry by -1 or +1 (with wrap) to the next selectable one; 0 when none is.
int32_t StepControllerDevice(GameInfo* info, int32_t player, int32_t step);

// Key and button acceptance of a redefinition: chosen holds what the earlier actions took (0 none).
int32_t IsKeyAccepted(int32_t key, int32_t action, const int32_t* chosen);
int32_t IsButtonAccepted(uint32_t held, int32_t action, int32_t analogue, const ControlConfig& row,
                         const uint32_t* chosen);

// The graphics page's items on a display: render mode, display device, video-memory class.
struct GraphicsItems {
    int32_t bResolutionShown;
    int32_t bDeviceShown;
    int32_t bLowestResolution; // the resolution item is hidden and the race opens 320x240
};
GraphicsItems GraphicsItemsFor(int32_t renderMode, int32_t device, int32_t devices, int32_t memoryClass);

// The player the controller pages set up (the controller-selection page's highlight).
int32_t GetSetupPlayer();
// The kind the running redefinition asks for, once the joystick type is answered.
int32_t GetRedefinitionKind();

MenuPage* GetSoundSetupPage();
MenuPage* GetGraphicsSetupPage();
MenuPage* GetControllerSelectPage();
MenuPage* GetControllerSetupPage();

// The set-up state as a front-end start leaves it: questions, prompt, counters, presence masks.
void ResetSetupState();
// The five pages empty and on their first items, as the process starts (BeginFrontEnd).
void ResetSetupPages();
