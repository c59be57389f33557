// The four launcher forms painted by the scripted desktop's `snapshot`
// command on a demo workspace: colours at places where the layout puts the
// page, a frame and a text, so a wrong scale, a missing object or a wrong
// fill shows.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <sstream>

#include "app/zorbel_main.h"
#include "tests/qt/qt_support.h"
#include "tests/support/temp_dir.h"

namespace {

const QColor kGrey(192, 192, 192);

// The size of a page of w by h twips, in pixels.
QSize pixels(int w, int h) { return QSize(qRound(w / 15.0), qRound(h / 15.0)); }

// The pixel at a place given in twips (15 twips a pixel at 96 dpi).
QColor at(const QImage& img, int xTwips, int yTwips) { return img.pixelColor(xTwips / 15, yTwips / 15); }

// True when some pixel of the area (twips) differs from the background.
bool inked(const QImage& img, int x, int y, int w, int h, const QColor& background) {
    for (int py = y / 15; py < (y + h) / 15; ++py)
        for (int px = x / 15; px < (x + w) / 15; ++px)
            if (img.pixelColor(px, py) != background) return true;
    return false;
}

TEST(SnapshotForms, TheFourFormsArePaintedAsTheirFilesSay) {
    qttest::qtApp();
    TempDir dir("snapshots");
    auto file = [&](const char* name) { return (dir.path / name).string(); };
    std::string script = "snapshot \"" + file("zorl.png") + "\"\n" +
                         "click InputButton\nsnapshot \"" + file("zb_input.png") + "\"\nkey F4\n" +
                         "click OptionButton\nsnapshot \"" + file("zb_opt.png") + "\"\nkey F4\n" +
                         "click AboutButton\nsnapshot \"" + file("zb_about.png") + "\"\nkey F4\n";
    std::istringstream in(script);
    std::ostringstream out, err;
    ASSERT_EQ(0, app::runZorbel({"--demo", "--script", "-"}, in, out, err)) << out.str() << err.str();

    QImage zorl(QString::fromStdString(file("zorl.png")));
    ASSERT_EQ(pixels(3911, 3514), zorl.size());
    EXPECT_EQ(kGrey, at(zorl, 1500, 150)) << "the page";
    EXPECT_NE(kGrey, at(zorl, 113 + 8, 340 + 150)) << "the chooser's frame at its left edge";
    EXPECT_TRUE(inked(zorl, 113, 56, 435, 240, kGrey)) << "the caption Path";
    EXPECT_TRUE(inked(zorl, 2721 + 367, 3004 + 80, 285, 180, kGrey)) << "the caption Exit";

    QImage input(QString::fromStdString(file("zb_input.png")));
    ASSERT_EQ(pixels(4535, 2267), input.size());
    EXPECT_EQ(kGrey, at(input, 2200, 150)) << "the page inside the upper box";
    EXPECT_NE(kGrey, at(input, 15 + 7, 600)) << "the upper box's frame";
    EXPECT_TRUE(inked(input, 15 + 211, 15 + 268, 960, 240, kGrey)) << "Filename:";
    EXPECT_TRUE(inked(input, 15 + 551 + 553, 1247 + 226 + 114, 255, 225, kGrey)) << "OK";

    QImage options(QString::fromStdString(file("zb_opt.png")));
    ASSERT_EQ(pixels(3401, 3401), options.size());
    EXPECT_EQ(kGrey, at(options, 1700, 3300)) << "the page below the buttons";
    EXPECT_NE(kGrey, at(options, 113 + 30 + 15, 113 + 453 + 280)) << "the history box's black frame";
    EXPECT_TRUE(inked(options, 113 + 30 + 83, 113 + 453 + 114, 1361, 340, kGrey)) << "History length:";
    EXPECT_TRUE(inked(options, 113 + 30 + 571, 113 + 1020 + 75, 1764, 241, kGrey)) << "Paths";

    QImage about(QString::fromStdString(file("zb_about.png")));
    ASSERT_EQ(pixels(3401, 2834), about.size());
    EXPECT_EQ(kGrey, at(about, 300, 1700)) << "the page under the text";
    EXPECT_NE(kGrey, at(about, 15 + 8, 1984 + 400)) << "the button box's frame";
    EXPECT_TRUE(inked(about, 900, 400, 1600, 400, kGrey)) << "*Zorbel";
}

}  // namespace
