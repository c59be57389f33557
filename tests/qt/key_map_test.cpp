// Qt key presses become the host's key presses: virtual key, the character
// typed, and the modifiers held.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "host/qt/key_map.h"
#include "tests/qt/qt_support.h"

namespace {

using host::ui::KeyPress;

// One row pairs what Qt reports with what the host must get. A vk of 0 means that no virtual key
// is expected and the character alone identifies the key; characters are written in UTF-8.
struct Case {
    const char* what;
    int qtKey;
    Qt::KeyboardModifiers mods;
    const char* qtText;
    int vk;
    const char* character;
};

TEST(KeyMap, QtKeysBecomeHostKeys) {
    qttest::qtApp();  // a QKeyEvent needs the application object
    // The rows to watch are those where Qt's text and the host's character differ. Escape and
    // Ctrl+C carry a control character in Qt but give the host none, while Shift+Tab has no text
    // in Qt and still becomes a tab. For letters vk is the same with and without Shift, and the
    // case is in the character.
    const Case cases[] = {
        {"Tab", Qt::Key_Tab, Qt::NoModifier, "\t", host::ui::VK_TAB, "\t"},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, "", host::ui::VK_TAB, "\t"},
        {"Enter", Qt::Key_Return, Qt::NoModifier, "\r", host::ui::VK_RETURN, "\r"},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", host::ui::VK_RETURN, "\r"},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", host::ui::VK_ESCAPE, ""},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", host::ui::VK_BACK, "\b"},
        {"Delete", Qt::Key_Delete, Qt::NoModifier, "\x7f", host::ui::VK_DELETE, "\x7f"},
        {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier, "", host::ui::VK_DELETE, ""},
        {"Insert", Qt::Key_Insert, Qt::NoModifier, "", host::ui::VK_INSERT, ""},
        {"PageUp", Qt::Key_PageUp, Qt::NoModifier, "", host::ui::VK_PRIOR, ""},
        {"PageDown", Qt::Key_PageDown, Qt::NoModifier, "", host::ui::VK_NEXT, ""},
        {"Home", Qt::Key_Home, Qt::NoModifier, "", host::ui::VK_HOME, ""},
        {"End", Qt::Key_End, Qt::NoModifier, "", host::ui::VK_END, ""},
        {"Up", Qt::Key_Up, Qt::NoModifier, "", host::ui::VK_UP, ""},
        {"Alt+Down", Qt::Key_Down, Qt::AltModifier, "", host::ui::VK_DOWN, ""},
        {"F1", Qt::Key_F1, Qt::NoModifier, "", host::ui::VK_F1, ""},
        {"Alt+F4", Qt::Key_F4, Qt::AltModifier, "", host::ui::VK_F4, ""},
        {"F12", Qt::Key_F12, Qt::NoModifier, "", host::ui::VK_F12, ""},
        {"a", Qt::Key_A, Qt::NoModifier, "a", 'A', "a"},
        {"Shift+a", Qt::Key_A, Qt::ShiftModifier, "A", 'A', "A"},
        {"Ctrl+c", Qt::Key_C, Qt::ControlModifier, "\x03", 'C', ""},
        {"7", Qt::Key_7, Qt::NoModifier, "7", '7', "7"},
        {"space", Qt::Key_Space, Qt::NoModifier, " ", host::ui::VK_SPACE, " "},
        {"umlaut", Qt::Key_Adiaeresis, Qt::NoModifier, "\xc3\xa4", 0, "\xc3\xa4"},
        {"colon", Qt::Key_Colon, Qt::ShiftModifier, ":", 0, ":"},
    };
    for (const Case& c : cases) {
        // The text must be read as UTF-8: the two bytes of the umlaut are one character to Qt and
        // have to come back as the same two bytes.
        QKeyEvent e(QEvent::KeyPress, c.qtKey, c.mods, QString::fromUtf8(c.qtText));
        auto k = host::qt::toKeyPress(e);
        // The result is used as a pointer below, so an empty one ends the test here and names its
        // row.
        ASSERT_TRUE(k) << c.what;
        EXPECT_EQ(k->vk, c.vk) << c.what;
        EXPECT_EQ(k->character, c.character) << c.what;
        // The three flags are worked out from the row's Qt modifiers. The keypad modifier has no
        // flag among them, so Enter on the keypad must look the same as the main Enter key.
        EXPECT_EQ(k->ctrl, c.mods.testFlag(Qt::ControlModifier)) << c.what;
        EXPECT_EQ(k->alt, c.mods.testFlag(Qt::AltModifier)) << c.what;
        EXPECT_EQ(k->shift, c.mods.testFlag(Qt::ShiftModifier)) << c.what;
    }
}

TEST(KeyMap, ModifierKeysAloneAreNotDelivered) {
    qttest::qtApp();
    // Each of these keys pressed alone gives an empty result. The host learns of held modifiers
    // from the flags of the next real key.
    for (int key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_CapsLock}) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        EXPECT_FALSE(host::qt::toKeyPress(e)) << key;
    }
}

}  // namespace
