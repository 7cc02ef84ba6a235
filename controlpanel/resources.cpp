#include "controlpanel/resources.h"

#include <iterator>

namespace {

const ShellString kEnglish[] = {
    {1, "I have encountered problems in getting Desktop information.  Please be aware that information shown "
        "maybe incorrect."},
    {2, "I have encountered problems in getting Monitor information.  Please be aware that the information "
        "shown "
        "maybe incorrect."},
    {3, "Unknown device."},
    {533, "Mosk Driver"},
    {537, "Mosk Screen Control"},
    {594, "Software\\Orvane Semiconductor\\Vistrel\\Tellurine 95"},
};

const ShellString kChinese[] = {
    {1, "取得桌面資訊時發生問題。請注意，顯示的資訊可能不正確。"},
    {2, "取得顯示器資訊時發生問題。請注意，顯示的資訊可能不正確。"},
    {3, "不明的裝置。"},
    {533, "Vistrel Tellurine 95"},
    {537, "螢幕控制"},
    {594, "Software\\Orvane Semiconductor\\Vistrel\\Tellurine 95"},
};

const ShellDialogTemplate kDialogs[] = {
    {101, 250, 220, nullptr, 0},
    {102, 250, 220, nullptr, 0},
};

} // namespace

void RegisterModuleResources(HINSTANCE module) {
    ShellRegisterStrings(module, LANG_ENGLISH_US, kEnglish, static_cast<int>(std::size(kEnglish)));
    ShellRegisterStrings(module, LANG_CHINESE_TRADITIONAL, kChinese, static_cast<int>(std::size(kChinese)));
    ShellRegisterDialogs(module, kDialogs, static_cast<int>(std::size(kDialogs)));
}
