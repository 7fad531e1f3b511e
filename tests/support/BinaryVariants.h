#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Copies of the real ferromont-export with its version block changed by
// objcopy (or strip), made inside a temporary folder that the fixture owns.
class BinaryVariants
{
public:
    BinaryVariants();

    bool isValid() const { return m_dir.isValid(); }
    // The built executable (from ORV_BIN_DIR).
    static QString realExecutable();

    // A copy whose version block is replaced by block.
    QString withBlock(const QString& name, const QByteArray& block);
    // A copy without a version block.
    QString withoutBlock(const QString& name);
    // A copy made by strip with the given options.
    QString stripped(const QString& name, const QStringList& stripArguments);

    QString path(const QString& name) const { return m_dir.filePath(name); }

private:
    QString runObjcopy(const QString& name, const QStringList& arguments);
    QTemporaryDir m_dir;
};
