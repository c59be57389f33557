// The names of event kinds and of the host's key codes, as traces and a
// handler's VChar give them.
#include "host/ui/event.h"

namespace host::ui {

// The switch covers every enumerator and has no default; "?" answers only a value outside the
// enumeration.
const char* eventKindName(EventKind k) {
    switch (k) {
        case EventKind::Open: return "open";
        case EventKind::NewValue: return "newValue";
        case EventKind::PushButton: return "pushButton";
        case EventKind::Arrive: return "arrive";
        case EventKind::CanDepart: return "canDepart";
        case EventKind::KeyPhysical: return "keyPhysical";
        case EventKind::KeyChar: return "keyChar";
        case EventKind::MouseDouble: return "mouseDouble";
        case EventKind::MouseRightDown: return "mouseRightDown";
        case EventKind::MenuAction: return "menuAction";
        case EventKind::Run: return "run";
    }
    return "?";
}

// Tries the keys with names of their own first, then the ranges, then falls back to the number, so
// the result is never empty.
std::string keyName(int vk) {
    switch (vk) {
        case VK_BACK: return "VK_BACK";
        case VK_TAB: return "VK_TAB";
        case VK_RETURN: return "VK_RETURN";
        case VK_ESCAPE: return "VK_ESCAPE";
        case VK_SPACE: return "VK_SPACE";
        case VK_PRIOR: return "VK_PRIOR";
        case VK_NEXT: return "VK_NEXT";
        case VK_END: return "VK_END";
        case VK_HOME: return "VK_HOME";
        case VK_LEFT: return "VK_LEFT";
        case VK_UP: return "VK_UP";
        case VK_RIGHT: return "VK_RIGHT";
        case VK_DOWN: return "VK_DOWN";
        case VK_INSERT: return "VK_INSERT";
        case VK_DELETE: return "VK_DELETE";
        case VK_APPS: return "VK_APPS";
        default: break;
    }
    // The function key codes follow one another from VK_F1, so 120 gives 120 - 112 + 1, "VK_F9".
    if (vk >= VK_F1 && vk <= VK_F12) return "VK_F" + std::to_string(vk - VK_F1 + 1);
    // Digit and capital letter codes equal their characters: 65 gives "VK_A". A code of 97 is
    // outside both ranges and gives "VK_97".
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return std::string("VK_") + char(vk);
    return "VK_" + std::to_string(vk);
}

// Follows the current key code, so SetVCharCode changes this name while Char() keeps its text.
std::string Event::VChar() const { return keyName(key_.vk); }

}  // namespace host::ui
