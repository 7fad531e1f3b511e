#include "OrvApplication.h"

#include <QWidget>

int main(int argc, char** argv)
{
    orv::platform::OrvApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ferromont Data Export Utility"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ferromont Data Export Utility"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Ferromont Data Export Utility"));
    window.resize(303, 283);
    window.show();
    return app.exec();
}
