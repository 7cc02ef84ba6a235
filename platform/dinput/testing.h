// Test controls of the DirectInput stand-in.
#pragma once

// While set, DirectInputCreateA fails.
void PlatformTestFailDirectInput(int fail);
// DirectInput objects and device interfaces not yet released.
int PlatformTestLiveDirectInputObjects();
int PlatformTestLiveDirectInputDevices();
