#include "host/qt/key_map.h"

namespace host::qt {

namespace {

struct Named {
    int qtKey;
    int vk;
    const char* character;  // what the key types, nullptr: nothing
};

const Named kNamed[] = {
    {Qt::Key_Tab, ui::VK_TAB, "\t"},         {Qt::Key_Backtab, ui::VK_TAB, "\t"},
    {Qt::Key_Return, ui::VK_RETURN, "\r"},   {Qt::Key_Enter, ui::VK_RETURN, "\r"},
    {Qt::Key_Escape, ui::VK_ESCAPE, nullptr}, {Qt::Key_Backspace, ui::VK_BACK, "\b"},
    {Qt::Key_Delete, ui::VK_DELETE, "\x7f"}, {Qt::Key_Insert, ui::VK_INSERT, nullptr},
    {Qt::Key_PageUp, ui::VK_PRIOR, nullptr}, {Qt::Key_PageDown, ui::VK_NEXT, nullptr},
    {Qt::Key_End, ui::VK_END, nullptr},      {Qt::Key_Home, ui::VK_HOME, nullptr},
    {Qt::Key_Left, ui::VK_LEFT, nullptr},    {Qt::Key_Up, ui::VK_UP, nullptr},
    {Qt::Key_Right, ui::VK_RIGHT, nullptr},  {Qt::Key_Down, ui::VK_DOWN, nullptr},
    {Qt::Key_Space, ui::VK_SPACE, " "},      {Qt::Key_Menu, ui::VK_APPS, nullptr},
};

}  // namespace

std::optional<ui::KeyPress> toKeyPress(const QKeyEvent& e) {
    ui::KeyPress k;
    Qt::KeyboardModifiers m = e.modifiers();
    k.ctrl = m.testFlag(Qt::ControlModifier);
    k.alt = m.testFlag(Qt::AltModifier);
    k.shift = m.testFlag(Qt::ShiftModifier) || e.key() == Qt::Key_Backtab;
    int key = e.key();
    bool found = false;
    for (const Named& n : kNamed) {
        if (n.qtKey == key) {
            k.vk = n.vk;
            if (n.character) k.character = n.character;
            found = true;
            break;
        }
    }
    if (!found) {
        if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
            k.vk = ui::VK_F1 + (key - Qt::Key_F1);
        } else if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
            k.vk = key;  // Qt's codes of letters and digits are the virtual key codes
            k.character = e.text().toStdString();
        } else {
            k.character = e.text().toStdString();
        }
    }
    // Control characters Qt reports as text (Ctrl+letter) type nothing.
    if (k.character.size() == 1 && static_cast<unsigned char>(k.character[0]) < 0x20 && k.character != "\t" &&
        k.character != "\r" && k.character != "\b")
        k.character.clear();
    // Keys held with Ctrl or Alt type no character.
    if (k.ctrl || k.alt) k.character.clear();
    if (k.vk == 0 && k.character.empty()) return std::nullopt;
    return k;
}

}  // namespace host::qt
