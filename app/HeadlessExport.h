#pragma once

#include "app/CommandLine.h"

class QIODevice;

namespace orv::app {

// The export without a window: the server chosen without a window, the
// data module connected as the window connects it, the default range of the
// window, and the export run's own steps (ExportProcedure) answered from
// the options. Needs a QCoreApplication and no display. Messages go to
// `err`; the completion text (or, for a trial run, the export lines) to
// `out`. Returns one of the exit codes.
int runHeadlessExport(const ExportOptions& options, QIODevice& out, QIODevice& err);

} // namespace orv::app
