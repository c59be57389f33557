// What a key press is to the host, decided once for every desktop. A desktop
// only says which key it read (its virtual key code, or none for a key known
// only by the text it gives), the text the keyboard gave, and the modifiers
// held; keyPressOf makes the host's KeyPress of it.
#pragma once

#include <optional>
#include <string>

#include "host/ui/event.h"

namespace host::ui {

struct Modifiers {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
};

// The host's key press for a key a desktop read:
// - Tab types "\t", Enter "\r", Space " ", Backspace "\b" and Delete "\x7f"
//   (the last two reach KeyChar handlers as those characters, and a field's
//   default edits its text by them); Escape, Insert, the arrows, Home, End,
//   PageUp, PageDown, the F-keys and the Menu key type nothing;
// - any other key types `text`, except control characters, which type nothing;
// - a key held with Ctrl or Alt types nothing;
// - a key without code (0) typing "a" to "z", "A" to "Z" or "0" to "9" gets the
//   code of its upper-case letter or digit.
// Nothing for a key without code that types nothing (Shift alone, say).
std::optional<KeyPress> keyPressOf(int vk, const std::string& text, Modifiers held);

// The virtual key code of a character that names a key: upper-case letters
// for both cases, digits, the space; 0 for every other character.
int vkOfCharacter(const std::string& ch);

}  // namespace host::ui
