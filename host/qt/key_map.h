// Qt key presses as the host's key presses: virtual key code, the character
// typed, and the modifier keys held.
#pragma once

#include <QKeyEvent>
#include <optional>

#include "host/ui/event.h"

namespace host::qt {

// None for keys the host has no use for on their own (Shift, Ctrl, Alt,
// Caps Lock, ...).
std::optional<ui::KeyPress> toKeyPress(const QKeyEvent& e);

}  // namespace host::qt
