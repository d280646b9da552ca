// The floor under the viewer's first screen: a bare Qt program that opens a
// window of the same size and paints one line in the same fixed font, then
// prints "FIRST" (bench/viewer/run.sh times it as it times the viewer). What
// it takes is Qt's start: loading the libraries, the platform plugin and the
// font configuration.
#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class OneLine : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Base));
        p.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        p.drawText(QPointF(4, 16), QStringLiteral("head line 1"));
        if (!painted_) {
            painted_ = true;
            QTimer::singleShot(0, qApp, [] {
                std::printf("FIRST\n");
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
    }

private:
    bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    OneLine w;
    w.resize(1000, 700);
    w.show();
    return app.exec();
}
