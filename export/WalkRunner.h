#pragma once

#include "export/ExportProgress.h"

#include <functional>

namespace orv::exporting {

// Runs the walk of an export or a preview to its end: the window on a
// worker thread under its progress window (BackgroundWalk), the command
// line in place.
class WalkRunner
{
public:
    virtual ~WalkRunner() = default;

    // Runs walk(progress). True when it finished; false when it was
    // cancelled: it raised ExportCancelled, or it failed after a cancel was
    // asked for (a read broken off by `interrupt` fails that way). Any other
    // error is raised again here. `interrupt` breaks off a read that waits
    // for the server; the runner calls it from the thread that cancels.
    virtual bool run(const std::function<void(ExportProgress& progress)>& walk,
                     const std::function<void()>& interrupt) = 0;
};

// In place, on the calling thread; nothing cancels it.
class WalkInPlace : public WalkRunner
{
public:
    bool run(const std::function<void(ExportProgress& progress)>& walk, const std::function<void()>&) override
    {
        ExportProgress progress;
        walk(progress);
        return true;
    }
};

} // namespace orv::exporting
