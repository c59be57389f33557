// Qt key presses as the host's key presses: the key's virtual key code, the
// text Qt gives for it and the modifier keys held; what the key types is the
// host's to say (host/ui/key_press.h).
#pragma once

#include <QKeyEvent>
#include <optional>

#include "host/ui/key_press.h"

namespace host::qt {

// None for keys the host has no use for on their own (Shift, Ctrl, Alt,
// Caps Lock, ...).
std::optional<ui::KeyPress> toKeyPress(const QKeyEvent& e);

}  // namespace host::qt
