#include "Main.h"
#include "OrvApplication.h"
#include "OrvError.h"

int main(int argc, char** argv)
{
    orv::platform::OrvApplication app(argc, argv);
    SetApplicationTitle();

    TformMain formMain;
    // Start-up catches nothing itself: an error is shown like any other
    // escaped exception, and the window still opens.
    try {
        formMain.FormCreate();
    } catch (const orv::OrvError& e) {
        orv::platform::OrvApplication::showException(e.message());
    } catch (const std::exception& e) {
        orv::platform::OrvApplication::showException(QString::fromLocal8Bit(e.what()));
    }
    if (formMain.TerminateRequested())
        return 0;
    formMain.show();
    return app.exec();
}
