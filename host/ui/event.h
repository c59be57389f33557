// Events delivered to form objects, and the key codes the host uses.
#pragma once

#include <string>

namespace host::ui {

class Form;
class UIObject;
class Runtime;

enum class EventKind {
    Open,
    NewValue,
    PushButton,
    Arrive,
    CanDepart,
    KeyPhysical,
    KeyChar,
    MouseDouble,
    MouseRightDown,
    MenuAction,
    Run,
};
const char* eventKindName(EventKind k);

// Why a field got a new value: its start-up value when the form opens, a
// record move that changed what it shows, or an edit (a user's pick or
// typing, a program's assignment).
enum class ValueReason { StartupValue, FieldValue, EditValue };

// Virtual key codes.
enum VK : int {
    VK_BACK = 8,
    VK_TAB = 9,
    VK_RETURN = 13,
    VK_ESCAPE = 27,
    VK_SPACE = 32,
    VK_PRIOR = 33,
    VK_NEXT = 34,
    VK_END = 35,
    VK_HOME = 36,
    VK_LEFT = 37,
    VK_UP = 38,
    VK_RIGHT = 39,
    VK_DOWN = 40,
    VK_INSERT = 45,
    VK_DELETE = 46,
    VK_APPS = 93,  // the Menu key
    VK_F1 = 112,
    VK_F2,
    VK_F3,
    VK_F4,
    VK_F5,
    VK_F6,
    VK_F7,
    VK_F8,
    VK_F9,
    VK_F10,
    VK_F11,
    VK_F12,
};

// The host's first menu id for items a program defines.
inline constexpr int UserMenu = 8000;

// One key press as the desktop delivers it.
// A key press as the host sees it (made by keyPressOf, host/ui/key_press.h).
// Backspace types "\b" and Delete "\x7f": a field's default edits its text
// by these characters, so a KeyChar handler that discards them keeps the
// text as it is.
struct KeyPress {
    int vk = 0;             // virtual key code
    std::string character;  // the character it types ("" for none), UTF-8
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
};

class Event {
public:
    Event(EventKind k, UIObject* target) : kind_(k), target_(target) {}

    EventKind kind() const { return kind_; }
    UIObject* target() const { return target_; }
    void setTarget(UIObject* t) { target_ = t; }

    // The host's own reaction to the event runs only while the default is on.
    void DisableDefault() { default_ = false; }
    void EnableDefault() { default_ = true; }
    bool defaultEnabled() const { return default_; }

    // Key events.
    bool IsPreFilter() const { return preFilter_; }
    void setPreFilter(bool p) { preFilter_ = p; }
    int VCharCode() const { return key_.vk; }
    void SetVCharCode(int vk) { key_.vk = vk; }
    std::string VChar() const;  // the key's name, e.g. "VK_F9"
    const std::string& Char() const { return key_.character; }
    bool IsControlKeyDown() const { return key_.ctrl; }
    bool IsAltKeyDown() const { return key_.alt; }
    bool IsShiftKeyDown() const { return key_.shift; }
    const KeyPress& key() const { return key_; }
    void setKey(const KeyPress& k) { key_ = k; }

    // New-value events.
    host::ui::ValueReason Reason() const { return reason_; }
    void SetReason(host::ui::ValueReason r) { reason_ = r; }

    // Menu events.
    int ID() const { return id_; }
    void SetID(int id) { id_ = id; }

private:
    EventKind kind_;
    UIObject* target_;
    bool default_ = true;
    bool preFilter_ = false;
    KeyPress key_;
    host::ui::ValueReason reason_ = host::ui::ValueReason::EditValue;
    int id_ = 0;
};

std::string keyName(int vk);

}  // namespace host::ui
