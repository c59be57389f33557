// Turns what a desktop read from the keyboard into the host's key press,
// once for every desktop, so both give handlers the same key codes.
#include "host/ui/key_press.h"

#include <cctype>

namespace host::ui {

namespace {

// Keys whose character the host defines; nullptr: the key types nothing.
const char* fixedCharacter(int vk, bool* fixed) {
    *fixed = true;
    switch (vk) {
        case VK_TAB: return "\t";
        case VK_RETURN: return "\r";
        case VK_SPACE: return " ";
        case VK_BACK: return "\b";
        case VK_DELETE: return "\x7f";
        case VK_ESCAPE:
        case VK_INSERT:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
        case VK_APPS: return nullptr;
        default: break;
    }
    if (vk >= VK_F1 && vk <= VK_F12) return nullptr;
    *fixed = false;
    // Null alone is ambiguous, so the caller reads `fixed`: true means the key types nothing,
    // false that its text decides.
    return nullptr;
}

}  // namespace

int vkOfCharacter(const std::string& ch) {
    if (ch.size() != 1) return 0;
    unsigned char c = static_cast<unsigned char>(ch[0]);
    // A letter's code is its upper-case character, so "a" (97) gives 65.
    if (std::isalpha(c)) return std::toupper(c);
    if (std::isdigit(c)) return c;
    if (c == ' ') return VK_SPACE;
    return 0;
}

std::optional<KeyPress> keyPressOf(int vk, const std::string& text, Modifiers held) {
    KeyPress k;
    k.ctrl = held.ctrl;
    k.alt = held.alt;
    k.shift = held.shift;
    k.vk = vk;
    bool fixed = false;
    if (const char* c = fixedCharacter(vk, &fixed)) {
        k.character = c;
    } else if (!fixed) {
        k.character = text;
        // Only a single byte below 0x20 is dropped; longer text passes unchanged.
        if (k.character.size() == 1 && static_cast<unsigned char>(k.character[0]) < 0x20) k.character.clear();
        if (k.vk == 0) k.vk = vkOfCharacter(k.character);
    }
    // Cleared after the code is derived, so Ctrl with a codeless "c" still gets code 67.
    if (k.ctrl || k.alt) k.character.clear();
    if (k.vk == 0 && k.character.empty()) return std::nullopt;
    return k;
}

}  // namespace host::ui
