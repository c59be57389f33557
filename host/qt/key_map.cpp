// Turns Qt's key presses into the host's: virtual key code, text and modifiers,
// leaving what the key types to the host.
#include "host/qt/key_map.h"

namespace host::qt {

namespace {

struct Named {
    int qtKey;
    int vk;
};

const Named kNamed[] = {
    {Qt::Key_Tab, ui::VK_TAB},        {Qt::Key_Backtab, ui::VK_TAB},    {Qt::Key_Return, ui::VK_RETURN},
    {Qt::Key_Enter, ui::VK_RETURN},   {Qt::Key_Escape, ui::VK_ESCAPE},  {Qt::Key_Backspace, ui::VK_BACK},
    {Qt::Key_Delete, ui::VK_DELETE},  {Qt::Key_Insert, ui::VK_INSERT},  {Qt::Key_PageUp, ui::VK_PRIOR},
    {Qt::Key_PageDown, ui::VK_NEXT},  {Qt::Key_End, ui::VK_END},        {Qt::Key_Home, ui::VK_HOME},
    {Qt::Key_Left, ui::VK_LEFT},      {Qt::Key_Up, ui::VK_UP},          {Qt::Key_Right, ui::VK_RIGHT},
    {Qt::Key_Down, ui::VK_DOWN},      {Qt::Key_Space, ui::VK_SPACE},    {Qt::Key_Menu, ui::VK_APPS},
};

// The host's code of a Qt key; 0 for a key the host knows only by its text.
int vkOf(int key) {
    for (const Named& n : kNamed)
        if (n.qtKey == key) return n.vk;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return ui::VK_F1 + (key - Qt::Key_F1);
    // Qt's codes of letters and digits are the virtual key codes.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return key;
    return 0;
}

}  // namespace

std::optional<ui::KeyPress> toKeyPress(const QKeyEvent& e) {
    Qt::KeyboardModifiers m = e.modifiers();
    ui::Modifiers held;
    held.ctrl = m.testFlag(Qt::ControlModifier);
    held.alt = m.testFlag(Qt::AltModifier);
    held.shift = m.testFlag(Qt::ShiftModifier) || e.key() == Qt::Key_Backtab;
    return ui::keyPressOf(vkOf(e.key()), e.text().toStdString(), held);
}

}  // namespace host::qt
