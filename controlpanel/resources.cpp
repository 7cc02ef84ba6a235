/*
 * Holds the module's texts, page layouts and picture table as constant data and hands them to the
 * platform shell in one call. Each string carries a number, and code elsewhere asks for it by that
 * number, so the language can change without the caller changing. Each layout lists the controls
 * of one page by id, class, text, position and size, and kDialogs ties a layout to its template
 * number. The data is private to this unit and leaves it only through RegisterModuleResources, so
 * that has to run before a page loads a string or opens a template.
 */
#include "controlpanel/resources.h"

#include <iterator>

namespace {

// The ids are a contract with the code that loads them: the screen page asks for 540, 541, 597 and
// 608 as labels and for 510, 511 and 604 as message texts. Ids 564 to 574 are switch labels and
// 583 to 593 their short names in the same order, so a label's id plus 19 gives its name, as 565
// gives 584. In 609 with 610 and 611 with 612 the name follows its label directly. The %u in 24 is
// a printf-style placeholder and has to stay. Text 604 nearly fills the 300 bytes the screen page
// loads it into.
const ShellString kEnglish[] = {
    {1, "I have encountered problems in getting Desktop information.  Please be aware that information shown "
        "maybe incorrect."},
    {2, "I have encountered problems in getting Monitor information.  Please be aware that the information "
        "shown "
        "maybe incorrect."},
    {3, "Unknown device."},
    {4, "256 colors (8 bpp)."},
    {5, "65K colors (16 bpp)."},
    {6, "16.7M colors (32 bpp)."},
    {7, "16 colors (4 bpp)."},
    {8, "Unknown color palette"},
    {9, "On"},
    {10, "Off"},
    {16, "Enabled."},
    {17, "Disabled."},
    {18, "Not available for 4bpp/8bpp."},
    {19, "1.0 MB."},
    {20, "1.5 meg (Quorrelid)."},
    {21, "2.0 MB."},
    {22, "3.0 MB (Quorrelid)."},
    {23, "4.0 MB."},
    {24, "%u KB."},
    {510, "The new refresh rates will now be used, if your\nscreen becomes distorted after the new "
          "refresh\nrates are set, press 'ESC' to revert back to the\nprevious DISPLAY type."},
    {511, "The new refresh rates have now been set,\nclick OK if the desktop is displayed properly\nor "
          "CANCEL if your screen is distorted."},
    {514, "16.7M colors (24 bpp)"},
    {515, "Mosk Driver Information"},
    {516, "Driver Version :"},
    {517, "Colors :"},
    {518, "Mosk Program Version :"},
    {520, "Resolution :"},
    {521, "Vistrel KX41 Card Information"},
    {522, "Vistrel QVRN Card Information"},
    {523, "Vistrel QVRT Card Information"},
    {524, "Vistrel KX3R Card Information"},
    {525, "Memory Size :"},
    {526, "BIOS Version :"},
    {527, "Manufacturer :"},
    {528, "Desktop Gamma :"},
    {532, "Refresh Rate Set To :"},
    {533, "Mosk Driver"},
    {534, "Desktop Gamma Control"},
    {537, "Mosk Screen Control"},
    {539, "Features"},
    {540, "Screen Centering"},
    {541, "Refresh Rate Override"},
    {546, "Correction"},
    {547, "Brightness"},
    {548, "Contrast"},
    {549, "Adjustment"},
    {550, "Transfer Curve"},
    {551, "Reset"},
    {552, "Color Channel"},
    {554, "Undo Last"},
    {555, "Probe"},
    {556, "Probe Color"},
    {557, "Red"},
    {558, "Green"},
    {559, "Blue"},
    {560, "RGB"},
    {561, "PRESS ANY KEY TO CAPTURE !"},
    {562, "Video Chroma :"},
    {563, "Video Chroma  Control"},
    {564, "Disable blt port"},
    {565, "Disable color screen to color screen"},
    {566, "Disable color memory to color screen"},
    {567, "Disable color screen to color memory"},
    {568, "Disable color screen to mono memory"},
    {569, "Disable mono memory to color screen"},
    {570, "Disable poly line"},
    {571, "Disable scan fill"},
    {572, "Disable scan line"},
    {573, "Disable initialization scan line"},
    {574, "Disable build string"},
    {576, "Hardware Acceleration"},
    {577, "Virtual Desktop"},
    {578, "Virtual Resolution :"},
    {579, "Pixel Probe"},
    {581, "Redo"},
    {583, "DisableBltPort"},
    {584, "DisCdCd"},
    {585, "DisCmCd"},
    {586, "DisCdCm"},
    {587, "DisCd1m"},
    {588, "Dis1mCd"},
    {589, "DisPolyLine"},
    {590, "DisScanFill"},
    {591, "DisScanline"},
    {592, "DisInitScanline"},
    {593, "DisBuildString"},
    {594, "Software\\Orvane Semiconductor\\Vistrel\\Tellurine 95"},
    {597, "Override monitor's manufacturer refresh rates, at your own risk."},
    {604, "This refresh rate is not recomended by  the monitor's\n manufacturer.  It may damage the monitor. "
          "  Click  OK to set \n the refresh rate or click CANCEL to cancel the setting .  If your \n screen "
          "becomes distored after this refresh rate is set, press \n ESC to revert back to the previous "
          "DISPLAY type."},
    {606, "Cursor Position"},
    {607, "Halcyon 3D Card Information"},
    {608, "Current Resolution :"},
    {609, "Disable write  combine"},
    {610, "DisWriteCombine"},
    {611, "Disable 3D fx"},
    {612, "Dis3Dfx"},
    {613, "Vistrel KX52 Card Infomation"},
};

// Entries pair with the English ones by id, not by position. The short names 583 to 593, 610 and
// 612 and the path in 594 are the same in both tables: they are names rather than text to read,
// and translating one would make it depend on the language. The line breaks in 510, 511 and 604
// are placed to suit these texts, not copied from the English. Buffers in the loading code count
// bytes, not characters: 608 has six characters but takes 18 bytes in UTF-8 plus the terminator,
// and the screen page gives it 22.
const ShellString kChinese[] = {
    {1, "取得桌面資訊時發生問題。請注意，顯示的資訊可能不正確。"},
    {2, "取得顯示器資訊時發生問題。請注意，顯示的資訊可能不正確。"},
    {3, "不明的裝置。"},
    {4, "256 色 (8 bpp)。"},
    {5, "65K 色 (16 bpp)。"},
    {6, "16.7M 色 (32 bpp)。"},
    {7, "16 色 (4 bpp)。"},
    {8, "不明的色盤"},
    {9, "開啟"},
    {10, "關閉"},
    {16, "啟用。"},
    {17, "停用。"},
    {18, "4bpp/8bpp 無法使用。"},
    {19, "1.0 MB。"},
    {20, "1.5 MB (Quorrelid)。"},
    {21, "2.0 MB。"},
    {22, "3.0 MB (Quorrelid)。"},
    {23, "4.0 MB。"},
    {24, "%u KB。"},
    {510,
     "現在將使用新的更新頻率。如果設定新的更新頻率後\n螢幕畫面失真，請按 'ESC' 回復為先前的\n顯示類型。"},
    {511, "新的更新頻率已設定完成。\n如果桌面顯示正常，請按「確定」；\n如果螢幕畫面失真，請按「取消」。"},
    {514, "16.7M 色 (24 bpp)"},
    {515, "Vistrel 驅動程式資訊"},
    {516, "驅動程式版本："},
    {517, "色彩："},
    {518, "Tellurine 程式版本："},
    {520, "解析度："},
    {521, "Vistrel KX41 顯示卡資訊"},
    {522, "Vistrel QVRN 顯示卡資訊"},
    {523, "Vistrel QVRT 顯示卡資訊"},
    {524, "Vistrel KX3R 顯示卡資訊"},
    {525, "記憶體大小："},
    {526, "BIOS 版本："},
    {527, "製造商："},
    {528, "桌面 Gamma："},
    {532, "更新頻率設定為："},
    {533, "Vistrel Tellurine 95"},
    {534, "桌面 Gamma 控制"},
    {537, "螢幕控制"},
    {539, "功能"},
    {540, "螢幕置中"},
    {541, "更新頻率覆寫"},
    {546, "校正"},
    {547, "亮度"},
    {548, "對比"},
    {549, "調整"},
    {550, "轉換曲線"},
    {551, "重設"},
    {552, "色彩頻道"},
    {554, "復原上一步"},
    {555, "探測"},
    {556, "探測色彩"},
    {557, "紅"},
    {558, "綠"},
    {559, "藍"},
    {560, "RGB"},
    {561, "按任意鍵擷取！"},
    {562, "視訊色度："},
    {563, "視訊色度  控制"},
    {564, "停用 blt 連接埠"},
    {565, "停用彩色螢幕至彩色螢幕"},
    {566, "停用彩色記憶體至彩色螢幕"},
    {567, "停用彩色螢幕至彩色記憶體"},
    {568, "停用彩色螢幕至單色記憶體"},
    {569, "停用單色記憶體至彩色螢幕"},
    {570, "停用折線"},
    {571, "停用掃描填滿"},
    {572, "停用掃描線"},
    {573, "停用初始化掃描線"},
    {574, "停用建立字串"},
    {576, "硬體加速"},
    {577, "虛擬桌面"},
    {578, "虛擬解析度："},
    {579, "像素探測"},
    {581, "重做"},
    {583, "DisableBltPort"},
    {584, "DisCdCd"},
    {585, "DisCmCd"},
    {586, "DisCdCm"},
    {587, "DisCd1m"},
    {588, "Dis1mCd"},
    {589, "DisPolyLine"},
    {590, "DisScanFill"},
    {591, "DisScanline"},
    {592, "DisInitScanline"},
    {593, "DisBuildString"},
    {594, "Software\\Orvane Semiconductor\\Vistrel\\Tellurine 95"},
    {597, "覆寫顯示器製造商建議的更新頻率，風險自負。"},
    {604, "顯示器製造商不建議使用此更新頻率，\n可能會損壞顯示器。按「確定」設定此更新頻率，\n或按「取消」取消"
          "設定。如果設定後螢幕畫面\n失真，請按 ESC 回復為先前的顯示類型。"},
    {606, "游標位置"},
    {608, "目前解析度："},
    {609, "停用寫入合併"},
    {610, "DisWriteCombine"},
    {611, "停用 3D fx"},
    {612, "Dis3Dfx"},
};

// The information page; the labels are set from the strings when the page opens.
const ShellDialogItem kInfoPageItems[] = {
    {1057, "groupbox", "", 5, 7, 175, 87},      {1053, "static right", "", 9, 21, 80, 10},
    {1010, "static", "", 94, 21, 80, 8},        {1054, "static right", "", 9, 35, 80, 10},
    {1003, "static", "", 94, 35, 77, 8},        {1019, "static right", "", 9, 49, 80, 10},
    {1004, "static", "", 94, 49, 77, 9},        {1056, "static right", "", 9, 63, 80, 10},
    {1009, "static", "", 94, 63, 78, 11},       {1066, "static right", "", 9, 77, 80, 10},
    {1022, "static", "", 94, 77, 78, 10},       {1023, "groupbox", "", 5, 100, 175, 61},
    {1058, "static right", "", 9, 116, 60, 10}, {1016, "static", "", 74, 116, 77, 10},
    {1059, "static right", "", 9, 130, 60, 10}, {1017, "static", "", 74, 130, 77, 10},
    {1060, "static right", "", 9, 144, 60, 10}, {1018, "static", "", 74, 144, 77, 10},
    {1061, "groupbox", "", 5, 167, 175, 44},    {1062, "static right", "", 9, 181, 60, 10},
    {1006, "static", "", 74, 181, 105, 10},     {1067, "static right", "", 9, 195, 60, 10},
    {1020, "static", "", 74, 195, 105, 10},     {1136, "picture", "", 189, 144, 56, 45},
};

// The screen-control page; the group and check-box labels come from the strings.
const ShellDialogItem kScreenPageItems[] = {
    {1067, "groupbox", "", 5, 12, 240, 138},        {1068, "groupbox", "", 5, 154, 240, 50},
    {1011, "combobox", "", 126, 166, 48, 92},       {1019, "static right", "", 12, 169, 111, 10},
    {1014, "ownerdraw", "&up", 110, 25, 30, 30},    {1015, "ownerdraw", "&down", 110, 113, 30, 30},
    {1016, "ownerdraw", "re&set", 110, 69, 29, 30}, {1017, "ownerdraw", "&right", 164, 69, 30, 30},
    {1018, "ownerdraw", "&left", 56, 69, 30, 30},   {1111, "checkbox", "", 13, 185, 223, 10},
};

// The acceleration page: thirteen switches in their group, labelled from the strings.
const ShellDialogItem kAccelerationItems[] = {
    {1094, "groupbox", "", 5, 5, 240, 205},   {1082, "checkbox", "", 15, 18, 220, 10},
    {1083, "checkbox", "", 15, 32, 220, 10},  {1084, "checkbox", "", 15, 46, 220, 10},
    {1085, "checkbox", "", 15, 60, 220, 10},  {1086, "checkbox", "", 15, 74, 220, 10},
    {1087, "checkbox", "", 15, 88, 220, 10},  {1088, "checkbox", "", 15, 102, 220, 10},
    {1089, "checkbox", "", 15, 116, 220, 10}, {1090, "checkbox", "", 15, 130, 220, 10},
    {1091, "checkbox", "", 15, 144, 220, 10}, {1092, "checkbox", "", 15, 158, 220, 10},
    {1123, "checkbox", "", 15, 172, 220, 10}, {1124, "checkbox", "", 15, 186, 220, 10},
};

// The cursor-colour page: its texts are the template's own; the bars are made when it opens, in
// pixels at (80, 99 + 50 x id), beside the labels.
const ShellDialogItem kCursorColorItems[] = {
    {1201, "groupbox", "Color Cursor", 5, 45, 240, 105},
    {1202, "static", "Red", 12, 64, 35, 10},
    {1203, "static", "Green", 12, 95, 35, 10},
    {1204, "static", "Blue", 12, 126, 35, 10},
};

// The virtual desktop page: its sign, the desktop picture and the monitor with the arrow between
// them above; the switch, the trackbar and its label in the group below.
const ShellDialogItem kVirtualDesktopItems[] = {
    {1001, "picture", "", 5, 5, 22, 20},      {1118, "picture", "", 20, 35, 43, 30},
    {1119, "picture", "", 74, 40, 22, 20},    {1117, "picture", "", 108, 20, 52, 46},
    {1116, "groupbox", "", 5, 110, 240, 70},  {1115, "checkbox", "", 12, 124, 150, 10},
    {1113, "trackbar", "", 12, 138, 160, 18}, {1114, "static", "", 12, 162, 180, 9},
};

// The gamma and chroma pages share their upper part: the switch, the adjustment kind, the channel
// and the level; the transfer-curve box is drawn by the page at (85, 148) pixels on the gamma page,
// 50 further down on the chroma page, so the curve group is laid out around it.
#define GAMMA_UPPER_ITEMS                                                                                    \
    {1070, "groupbox", "", 5, 3, 62, 36}, {1076, "radio", "", 11, 14, 50, 10},                               \
        {1077, "radio", "", 11, 25, 50, 10}, {1071, "groupbox", "", 71, 3, 84, 36},                          \
        {1048, "radio", "", 77, 14, 74, 10}, {1049, "radio", "", 77, 25, 74, 10},                            \
        {1073, "groupbox", "", 159, 3, 86, 36}, {1011, "combobox", "", 165, 16, 74, 60},                     \
        {1026, "scrollbar", "", 5, 45, 152, 11}, {1039, "edit", "", 161, 44, 30, 13}, {                      \
        1004, "button", "", 195, 43, 50, 15                                                                  \
    }

// The macro supplies the first eleven items and nineteen follow, so an edit to the macro moves
// controls on the chroma page too. The groups are stacked by hand: the curve group runs from 62 to
// 62 + 112 = 174, the next one from 176 to 176 + 42 = 218, just inside the template's height of
// 220. Nothing here computes positions, so a group that grows means shifting what lies below it.
// Ids need to be unique only within one dialog: 1006 is a button here and a static text on the
// information page.
const ShellDialogItem kGammaPageItems[] = {
    GAMMA_UPPER_ITEMS,
    {1072, "groupbox", "", 5, 62, 240, 112},
    {1078, "radio", "", 10, 92, 44, 10},
    {1079, "radio", "", 10, 104, 44, 10},
    {1006, "button", "", 150, 90, 50, 15},
    {1007, "button", "", 150, 110, 50, 15},
    {1097, "button", "", 150, 130, 50, 15},
    {1074, "groupbox", "", 5, 176, 240, 42},
    {1008, "button", "", 10, 187, 40, 15},
    {1050, "static", "", 10, 206, 120, 9},
    {1027, "static right", "", 54, 185, 28, 8},
    {1041, "static", "", 84, 185, 20, 8},
    {1028, "static right", "", 54, 194, 28, 8},
    {1042, "static", "", 84, 194, 20, 8},
    {1029, "static right", "", 54, 203, 28, 8},
    {1043, "static", "", 84, 203, 20, 8},
    {1075, "static", "", 130, 184, 54, 8},
    {1080, "static", "", 182, 184, 62, 8},
    {1044, "static", "", 186, 194, 24, 8},
    {1045, "static", "", 212, 194, 24, 8},
};

// The lower part reuses the gamma page's ids for the curve group, its two radio buttons and its
// three push buttons, so one id names the same kind of control on either page. The buttons sit 32
// units lower than there (1078 at 124 instead of 92, 1006 at 122 instead of 90). The group starts
// at 93 and ends at 93 + 122 = 215, which leaves no room below it for a group like 1074 of the
// gamma page.
const ShellDialogItem kChromaPageItems[] = {
    GAMMA_UPPER_ITEMS,
    {1072, "groupbox", "", 5, 93, 240, 122},
    {1078, "radio", "", 10, 124, 44, 10},
    {1079, "radio", "", 10, 136, 44, 10},
    {1006, "button", "", 150, 122, 50, 15},
    {1007, "button", "", 150, 142, 50, 15},
    {1097, "button", "", 150, 162, 50, 15},
};
#undef GAMMA_UPPER_ITEMS

// Each row gives the template number, the width and height, and the item array with its length.
// The length comes from std::size, so an item added to an array is counted without a change here.
// The pages are all 250 by 220, and their groups reach 5 + 240 = 245 across at the widest. The
// refresh list of the screen page runs past the bottom, 166 + 92 = 258, because a combo box's
// height in a Windows template includes its dropped-down list. A new layout needs a row here as
// well, or no template number leads to it.
const ShellDialogTemplate kDialogs[] = {
    {101, 250, 220, kInfoPageItems, static_cast<int>(std::size(kInfoPageItems))},
    {102, 250, 220, kScreenPageItems, static_cast<int>(std::size(kScreenPageItems))},
    {103, 250, 220, kVirtualDesktopItems, static_cast<int>(std::size(kVirtualDesktopItems))},
    {104, 250, 220, kCursorColorItems, static_cast<int>(std::size(kCursorColorItems))},
    {105, 250, 220, kAccelerationItems, static_cast<int>(std::size(kAccelerationItems))},
    {175, 250, 220, kGammaPageItems, static_cast<int>(std::size(kGammaPageItems))},
    {180, 250, 220, kChromaPageItems, static_cast<int>(std::size(kChromaPageItems))},
};

} // namespace

// Everything is filed under the handle passed in. The screen page loads its strings with
// gModuleInstance, so that is the handle they have to be under. The tables have static storage, so
// their addresses stay valid as long as the module is loaded.
void RegisterModuleResources(HINSTANCE module) {
    ShellRegisterStrings(module, LANG_ENGLISH_US, kEnglish, static_cast<int>(std::size(kEnglish)));
    // A second table for the same module, told apart by its language, so one id can have a text in
    // each.
    ShellRegisterStrings(module, LANG_CHINESE_TRADITIONAL, kChinese, static_cast<int>(std::size(kChinese)));
    ShellRegisterDialogs(module, kDialogs, static_cast<int>(std::size(kDialogs)));
    // The header declares kModuleBitmaps without a length, so std::size cannot measure it here and
    // the count comes from a constant of its own.
    ShellRegisterBitmaps(module, kModuleBitmaps, kModuleBitmapCount);
}
