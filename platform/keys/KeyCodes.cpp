#include "platform/keys/KeyCodes.h"

#include <array>
#include <utility>

namespace platform {

namespace {
// (internal, X11 keycode) for the keys the application can name.
constexpr std::array<std::pair<std::uint16_t, std::uint32_t>, 74> table{{
    {0, 38},   {1, 39},   {2, 40},    {3, 41},    {4, 43},   {5, 42},  {6, 52},   {7, 53},  {8, 54},  {9, 55},
    {11, 56},  {12, 24},  {13, 25},   {14, 26},   {15, 27},  {16, 29}, {17, 28},  {18, 10}, {19, 11}, {20, 12},
    {21, 13},  {22, 15},  {23, 14},   {24, 21},   {25, 18},  {26, 16}, {27, 20},  {28, 17}, {29, 19}, {30, 35},
    {31, 32},  {32, 30},  {33, 34},   {34, 31},   {35, 33},  {36, 36}, {37, 46},  {38, 44}, {39, 48}, {40, 45},
    {41, 47},  {42, 51},  {43, 59},   {44, 61},   {45, 57},  {46, 58}, {47, 60},  {48, 23}, {49, 65}, {50, 49},
    {51, 22},  {53, 9},   {54, 134},  {55, 133},  {56, 50},  {57, 66}, {58, 64},  {59, 37}, {60, 62}, {61, 108},
    {62, 105}, {76, 104}, {117, 119}, {122, 67},  {120, 68}, {99, 69}, {118, 70}, {96, 71}, {97, 72}, {98, 73},
    {100, 74}, {101, 75}, {109, 76},  {123, 113},
}};
}  // namespace

std::optional<std::uint16_t> internalKeyCodeForX11(std::uint32_t x11KeyCode) {
    for (auto [internal, x] : table)
        if (x == x11KeyCode) return internal;
    return std::nullopt;
}

std::optional<std::uint32_t> x11KeyCodeForInternal(std::uint16_t keyCode) {
    for (auto [internal, x] : table)
        if (internal == keyCode) return x;
    return std::nullopt;
}

std::uint64_t modifierFlagForKeyCode(std::uint16_t keyCode) {
    switch (keyCode) {
        case 56:
        case 60:
            return 0x20000;
        case 59:
        case 62:
            return 0x40000;
        case 58:
        case 61:
            return 0x80000;
        case 54:
        case 55:
            return 0x100000;
        default:
            return 0;
    }
}

}  // namespace platform
