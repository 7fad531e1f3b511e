/*
 * Wraps the save dialog so that tests can stand in for it. While recording is on, each request is
 * appended to a shared list and answered from a queue that setNextFileName fills, and takeRequests
 * hands the list over. Otherwise a QFileDialog in save mode is built from the request, opened in
 * startFolder's choice, and its first selected file is returned.
 */
#include "platform/widgets/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QQueue>
#include <QStandardPaths>

namespace orv::platform {

namespace {
struct State
{
    QQueue<QString> answers;
    QList<FileDialogs::SaveRequest> requests;
};

State& state()
{
    static State s;
    return s;
}

void clearRecords()
{
    state().answers.clear();
    state().requests.clear();
}
} // namespace

QString FileDialogs::getSaveFileName(QWidget* parent, const SaveRequest& request)
{
    if (recordingForTests().value()) {
        state().requests.append(request);
        // When the queue is empty the answer is an empty string, which the caller reads as Cancel.
        return state().answers.isEmpty() ? QString() : state().answers.dequeue();
    }
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog asks nothing when the chosen file already exists.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.setNameFilter(request.filter);
    dialog.setDirectory(startFolder(request));
    dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    // Native separators, so "C:/x/a.txt" comes back as "C:\x\a.txt" on Windows.
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

QString FileDialogs::startFolder(const SaveRequest& request)
{
    if (!request.folder.isEmpty() && QFileInfo(request.folder).isDir())
        return request.folder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return QDir::toNativeSeparators(documents);
    return QDir::toNativeSeparators(QDir::homePath());
}

TestSetting<bool>& FileDialogs::recordingForTests()
{
    static TestSetting<bool> recording(false, clearRecords);
    return recording;
}

void FileDialogs::setNextFileName(const QString& path)
{
    state().answers.enqueue(path);
}

QList<FileDialogs::SaveRequest> FileDialogs::takeRequests()
{
    QList<SaveRequest> result;
    // The swap leaves the stored list empty, so each request is handed out once.
    result.swap(state().requests);
    return result;
}

} // namespace orv::platform
