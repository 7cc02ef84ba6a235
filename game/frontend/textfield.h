// The name text field, name entry and the reward codes.
#pragma once
#include <cstdint>

// The field of the name entry: 600 x 64 centred at (320, 236) on the back buffer; reads the text
// cursor's picture, the next item of the open front-end pack.
void SetUpNameTextField();
void ResetTextEntry();
