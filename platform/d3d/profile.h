// A device the Direct3D stand-in offers: its description, every capability bit, the texture formats
// in order and how it treats targets and lit vertices. Tests set the profiles (testing.h); each
// device keeps the profile it was made from.
#pragma once
#include "platform/d3d.h"

constexpr int kPlatformMaxD3DProfiles = 4;
constexpr int kPlatformMaxD3DFormats = 8;

struct PlatformD3DProfile {
    char szDescription[64];
    char szName[64];
    GUID Guid;
    D3DDEVICEDESC Hw; // dwFlags 0 for a software device
    D3DDEVICEDESC Hel;
    int nFormats;
    DDPIXELFORMAT aFormats[kPlatformMaxD3DFormats]; // offered by EnumTextureFormats in this order
    int bNeedsCard;                                 // offered only on a driver with a 3D card
    int bVideoMemoryOnly;                           // refuses render targets in system memory
    int b8BitTarget;                                // accepts 8-bit palettised render targets
    int bMaterialColour; // lit vertices take their colour from the material's ramp, by their intensity
};
