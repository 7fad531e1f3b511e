#pragma once

#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <sys/stat.h>

namespace orv::platform {

// The export file, written so that it is either replaced whole or left as
// it was. Lines (Windows-1252, CR LF after each) go to a temporary file;
// commit() puts the complete, synced content in place and keeps the
// previous content until the caller settles the export: dropPrevious()
// once it is recorded, restorePrevious() when recording failed. Memory
// does not grow with the number of lines.
//
// The path is used as the user gave it: the folder is opened once and
// everything after happens relative to it, so our own code never resolves
// a link; where the file name is a link, the kernel follows it once, under
// the machine's own rules for links. A link in a shared folder (sticky or
// world-writable) that belongs to neither the user nor the folder's owner
// is refused, as the kernel's protected_symlinks rule would refuse it.
//
// Where the content goes:
// - A new file, or a regular file of the user's own without further hard
//   links in a folder the user may write: a new file in that folder renamed
//   over it in one step (the old file's permissions kept), the folder
//   synced. The previous file stays as a hard link beside it until settled.
// - Otherwise (a file of another owner, with further hard links, reached
//   through a link, or in a folder the user may not write): the file itself,
//   opened once at the start, written through that descriptor. Its owner,
//   permissions, inode and links stay. At commit the room is reserved first
//   where the file system allows it, the previous content is copied aside
//   (beside the file, else in the user's temporary folder) and put back if
//   anything fails.
//
// Every failure raises OrvError with the system's reason. Destroyed before
// commit() the temporary file is gone; destroyed after commit() without
// being settled the previous content is put back.
class SafeTextFileWriter
{
public:
    // Raises OrvError naming the file when it cannot be written, before
    // anything is written.
    explicit SafeTextFileWriter(const QString& path);
    ~SafeTextFileWriter();

    SafeTextFileWriter(const SafeTextFileWriter&) = delete;
    SafeTextFileWriter& operator=(const SafeTextFileWriter&) = delete;

    void writeLine(QStringView line);
    // Puts the new content in place, complete and synced; raises OrvError,
    // with the file as it was, when it cannot.
    void commit();
    // After commit(): the export is recorded; the previous content goes.
    // Raises OrvError naming what was left behind when it cannot be removed.
    void dropPrevious();
    // After commit(): puts the previous content back (or removes the new
    // file when there was none) and syncs it. Raises OrvError saying where
    // the previous content is kept when it cannot be put back.
    void restorePrevious();

    // Whether the file is written in place rather than replaced by a rename.
    bool writesInPlace() const { return m_inPlace; }
    // After commit(): whether a file was there before.
    bool hadPrevious() const { return m_hadPrevious; }

private:
    enum class State { Writing, Committed, Settled, Failed };

    void openInPlace(const struct stat* link);
    int openReplacement();
    int openScratch(UniqueFd& file, QByteArray* keptName = nullptr);
    void flushBuffer();
    void commitReplacement();
    void commitInPlace();
    int putBackReplacement();
    int putBackInPlace();
    QString putBackText(int error);
    QString keepPreviousVisible();
    void dropPreviousCopy();
    int syncFolder();
    void discardNew();
    [[noreturn]] void failCreate(int error, const QString& detail = QString());
    [[noreturn]] void failWrite(int error, const QString& afterwards = QString());

    QString m_path; // as the user gave it, for messages
    QByteArray m_folderPath;
    QByteArray m_name;
    UniqueFd m_folder;
    bool m_folderReadable = false; // opened for reading, so it can be synced
    bool m_inPlace = false;

    // The new content: a file without a name where the file system allows
    // it, else the name in m_newName. In place, it lies in m_scratchFolder.
    UniqueFd m_new;
    QByteArray m_newName;
    UniqueFd m_scratchFolder;
    QByteArray m_scratchFolderPath;
    QByteArray m_buffer;
    qint64 m_size = 0;

    // In place: the file, opened once, and what it was at the start.
    UniqueFd m_target;
    dev_t m_targetDevice = 0;
    ino_t m_targetInode = 0;

    // The previous content until the export is settled: a hard link beside
    // the file (m_previousName), or in place a copy (m_previous).
    bool m_hadPrevious = false;
    QByteArray m_previousName;
    bool m_previousRenamed = false; // moved aside, where hard links are not possible
    UniqueFd m_previous;
    QByteArray m_previousScratchName; // where the system makes no files without a name
    off_t m_previousSize = 0;

    State m_state = State::Writing;
};

} // namespace orv::platform
