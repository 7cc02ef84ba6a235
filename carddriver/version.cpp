#include "carddriver/version.h"

// 4.3.0.2120
const DriverVersionResource gVersionResource = {
    0x00040003, 0x00000848,     0x00040003,     0x00000848,
    VFT_DRV,    "4.03.00.2120", "4.03.00.2120", "Zenkart VLB DirectX Driver",
    "ZKHAL",    "ZKHAL",
};
