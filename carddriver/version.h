// The driver's version resource: what the system's version queries report for the ZKHAL file.
#pragma once
#include "platform/ddk.h"

constexpr DWORD VFT_DRV = 3;

struct DriverVersionResource {
    DWORD dwFileVersionMS, dwFileVersionLS;
    DWORD dwProductVersionMS, dwProductVersionLS;
    DWORD dwFileType;
    const char* szFileVersion;
    const char* szProductVersion;
    const char* szFileDescription;
    const char* szInternalName;
    const char* szOriginalFilename;
};

extern const DriverVersionResource gVersionResource;
