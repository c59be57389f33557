// The start-up benchmark's baseline: the least a Qt widget program does to
// show one text in the font of zorbel's forms, ending at its first paint.
#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <cstdio>
#include <cstdlib>

namespace {

class Text : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* e) override {
        QLabel::paintEvent(e);
        std::fflush(nullptr);
        std::_Exit(0);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Text text("Zorbel");
    text.setFont(QFont("Arial", 8));
    text.resize(400, 300);
    text.show();
    return app.exec();
}
