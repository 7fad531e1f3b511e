// The data module's connection through the window: the server is chosen by
// the discovery dialog, and a newer registered build hands off to the
// installer. The command line connects with a selector of its own.
#include "data/UpdateCheck.h"
#include "data/dmORVMain.h"
#include "discovery/FindServer.h"
#include "platform/widgets/MessageBoxes.h"

#include <QCoreApplication>

bool TDataModuleMain::SelectServer()
{
    return SelectServer(orv::discovery::ConnectToServer);
}

bool TDataModuleMain::Connect()
{
    return Connect(orv::discovery::ConnectToServer);
}

bool StartDataModule()
{
    DataModuleMain = new TDataModuleMain(QCoreApplication::instance());
    // A saved address that fails leads back to the discovery dialog.
    if (!DataModuleMain->Connect(orv::discovery::connectToServerAtStartup))
        return false;
    if (DataModuleMain->UpdateAvailable()) {
        // Whether or not the installer could start, this build must not go
        // on; where no installer takes over, the user is told why it ends.
        const orv::data::HandOff handOff = orv::data::handOffToInstaller();
        if (handOff.result != orv::data::HandOff::Result::Started)
            orv::platform::MessageBoxes::information(
                orv::data::updateWithoutInstallerText(DataModuleMain->updateBuilds(), handOff));
        return false;
    }
    return true;
}
