/*
 * Keeps one program-wide services object that forwards date options to the data module and holds
 * user and caption settings. ApplicationServices creates it lazily by unlocking the constructor
 * for that single call, and a file-level finalizer deletes it at program end; the destructor
 * clears the instance pointer.
 */
#include "data/dcApplicationService.h"

#include "data/dmORVMain.h"
#include "platform/OrvError.h"

#include <QLabel>
#include <QStatusBar>

namespace {
TdcApplicationServices* ServicesInstance = nullptr;
// Starts locked, so a direct construction raises; only ApplicationServices lowers the lock, for
// its single new.
bool CreateLocked = true;

// Frees the object when the program ends (the unit's finalisation).
struct Finalizer
{
    ~Finalizer() { delete ServicesInstance; }
} finalizer;
} // namespace

TdcApplicationServices::TdcApplicationServices(QObject* Owner) : QObject(Owner)
{
    if (ServicesInstance)
        throw orv::OrvError(QStringLiteral("TdcApplicationServices class already initialized."));
    if (CreateLocked)
        throw orv::OrvError(QStringLiteral("Call the ApplicationServices function to reference this class."));
}

TdcApplicationServices::~TdcApplicationServices()
{
    // Only the registered instance clears the pointer, so the next ApplicationServices call builds
    // a fresh one.
    if (ServicesInstance == this)
        ServicesInstance = nullptr;
}

double TdcApplicationServices::GetDateOption(const QString& Name)
{
    return DataModuleMain->GetDateOption(Name);
}

void TdcApplicationServices::SetDateOption(const QString& Name, double Value)
{
    DataModuleMain->SetDateOption(Name, Value);
}

QString TdcApplicationServices::CenterCaption() const
{
    // A QLabel shows the caption as its text, and any other widget uses its window title; a
    // destroyed or unset control yields empty text.
    if (auto* label = qobject_cast<QLabel*>(FCenterCaptionControl.data()))
        return label->text();
    return FCenterCaptionControl ? FCenterCaptionControl->windowTitle() : QString();
}

void TdcApplicationServices::SetCenterCaption(const QString& value)
{
    if (auto* label = qobject_cast<QLabel*>(FCenterCaptionControl.data()))
        label->setText(value);
    else if (FCenterCaptionControl)
        FCenterCaptionControl->setWindowTitle(value);
}

void TdcApplicationServices::SetStatusBarText(const QString& value)
{
    if (FStatusBar)
        FStatusBar->showMessage(value);
}

TdcApplicationServices* ApplicationServices()
{
    if (!ServicesInstance) {
        CreateLocked = false;
        try {
            ServicesInstance = new TdcApplicationServices(nullptr);
        } catch (...) {
            CreateLocked = true;
            throw;
        }
        CreateLocked = true;
    }
    return ServicesInstance;
}
