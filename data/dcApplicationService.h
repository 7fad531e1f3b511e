#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QStatusBar;
class QWidget;

namespace orv::db {
class Database;
}

// The program-wide application services: the date options and a few shared
// properties. There is one object, reached through ApplicationServices();
// constructing it any other way raises.
class TdcApplicationServices : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString CenterCaption READ CenterCaption WRITE SetCenterCaption)
    Q_PROPERTY(QString UserID READ UserID WRITE SetUserID)
    Q_PROPERTY(QString UserName READ UserName WRITE SetUserName)
    Q_PROPERTY(int UserGroup READ UserGroup WRITE SetUserGroup)
    Q_PROPERTY(QString DataPath READ DataPath WRITE SetDataPath)
    Q_PROPERTY(QString UserRegistryPath READ UserRegistryPath WRITE SetUserRegistryPath)

public:
    explicit TdcApplicationServices(QObject* Owner = nullptr);
    ~TdcApplicationServices() override;

    // Forwarded to the data module's options table.
    double GetDateOption(const QString& Name);
    void SetDateOption(const QString& Name, double Value);

    QString CenterCaption() const;
    void SetCenterCaption(const QString& value);
    QString UserID() const { return FUserID; }
    void SetUserID(const QString& value) { FUserID = value; }
    QString UserName() const { return FUserName; }
    void SetUserName(const QString& value) { FUserName = value; }
    int UserGroup() const { return FUserGroup; }
    void SetUserGroup(int value) { FUserGroup = value; }
    // Nothing stores a data path; an assignment has no effect.
    QString DataPath() const { return FDataPath; }
    void SetDataPath(const QString&) {}
    orv::db::Database* DataConnection() const { return FDataConnection; }
    void SetDataConnection(orv::db::Database* value) { FDataConnection = value; }
    orv::db::Database* SystemDataConnection() const { return FSystemDataConnection; }
    void SetSystemDataConnection(orv::db::Database* value) { FSystemDataConnection = value; }
    QString UserRegistryPath() const { return FUserRegistryPath; }
    void SetUserRegistryPath(const QString& value) { FUserRegistryPath = value; }
    void SetStatusBarText(const QString& value);

private:
    QPointer<QWidget> FCenterCaptionControl;
    QPointer<QStatusBar> FStatusBar;
    QString FUserID;
    QString FUserName;
    int FUserGroup = 0;
    QString FDataPath;
    orv::db::Database* FDataConnection = nullptr;
    orv::db::Database* FSystemDataConnection = nullptr;
    QString FUserRegistryPath;
};

// The one application-services object, created on first use and freed at
// program end.
TdcApplicationServices* ApplicationServices();
