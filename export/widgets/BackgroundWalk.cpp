#include "export/widgets/BackgroundWalk.h"

#include "export/widgets/ExportProgressWindow.h"
#include "platform/db/ClientThread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <exception>
#include <memory>

namespace orv::exporting {

namespace {

// Swallows mouse, keyboard and touch input to everything but the progress
// window, so nothing else can be clicked while the walk runs, also before
// the progress window shows (modality only takes over once it is up).
class InputBlocker : public QObject
{
public:
    explicit InputBlocker(QWidget* allowed) : m_allowed(allowed) { qApp->installEventFilter(this); }
    ~InputBlocker() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return !allowed(watched);
        default:
            return false;
        }
    }

private:
    bool allowed(QObject* watched) const
    {
        if (auto* widget = qobject_cast<QWidget*>(watched))
            return widget == m_allowed || m_allowed->isAncestorOf(widget);
        if (auto* window = qobject_cast<QWindow*>(watched))
            return window == m_allowed->windowHandle();
        return false;
    }

    QWidget* m_allowed;
};

} // namespace

void BackgroundWalk::cancel()
{
    m_cancelPending = true;
    if (m_current) {
        m_current->progress->requestCancel();
        (*m_current->interrupt)();
    }
}

bool BackgroundWalk::run(const std::function<void(ExportProgress& progress)>& walk,
                         const std::function<void()>& interrupt)
{
    if (m_cancelPending)
        return false;

    ExportProgress progress;
    // Written by the worker, read here only after it has ended.
    bool cancelledInWalk = false;
    std::exception_ptr failure;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        const db::ClientThread client;
        try {
            walk(progress);
        } catch (const ExportCancelled&) {
            cancelledInWalk = true;
        } catch (...) {
            failure = std::current_exception();
        }
    }));

    TformExportProgress window(m_window);
    const InputBlocker blocker(&window);
    const auto requestCancel = [&] {
        progress.requestCancel();
        interrupt();
    };
    window.setOnCancel(requestCancel);

    QElapsedTimer elapsed;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(kUpdateIntervalMs);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 ms = elapsed.elapsed();
        window.showProgress(progress.rowsWalked(), progress.linesWritten(), ms);
        if (!window.isVisible() && ms >= kProgressDelayMs)
            window.show();
        // A cancel that came while the worker was still connecting found no
        // read to break off yet: keep breaking off until the walk ends.
        if (progress.cancelRequested())
            interrupt();
    });

    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    Current current{&progress, &interrupt};
    m_current = &current;
    elapsed.start();
    worker->start();
    tick.start();
    loop.exec();
    // The loop also ends when the application is told to quit: the walk is
    // then cancelled and waited for, since it uses this frame's objects.
    while (!worker->wait(kUpdateIntervalMs))
        requestCancel();
    m_current = nullptr;
    tick.stop();
    window.hide();

    if (cancelledInWalk || (failure && progress.cancelRequested()))
        return false;
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

} // namespace orv::exporting
