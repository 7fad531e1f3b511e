#pragma once

#include "export/WalkRunner.h"

#include <QPointer>
#include <QWidget>

namespace orv::exporting {

// Runs a walk on a worker thread while the window stays responsive. The
// calling (main) thread waits in an event loop of its own, so windows
// repaint; input to every window but the progress window is swallowed
// meanwhile. Once the walk has run for half a second, the modal progress
// window (TformExportProgress) shows over `window` and follows the walk
// twenty times a second; its Cancel asks the walk to stop and breaks off a
// read that waits for the server.
class BackgroundWalk : public WalkRunner
{
public:
    static constexpr int kProgressDelayMs = 500;
    static constexpr int kUpdateIntervalMs = 50;

    explicit BackgroundWalk(QWidget* window = nullptr) : m_window(window) {}

    bool run(const std::function<void(ExportProgress& progress)>& walk,
             const std::function<void()>& interrupt) override;

    // Cancels the walk that runs now, or else the next one to start, until
    // reset() (the main window's close during a run asks this).
    void cancel();
    void reset() { m_cancelPending = false; }
    bool running() const { return m_current != nullptr; }

private:
    struct Current
    {
        ExportProgress* progress;
        const std::function<void()>* interrupt;
    };

    QPointer<QWidget> m_window;
    Current* m_current = nullptr;
    bool m_cancelPending = false;
};

} // namespace orv::exporting
