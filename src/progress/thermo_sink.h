// Binds the core's progress reports to the progress dialog: each report drains the thread's
// message queue (so the dialog paints and hears Cancel), then updates the dialog.
#pragma once
#include <vxwflt.h>

#include "frame/progress_sink.h"

struct ThermoSink {
    THERMODLGINFO info;  // the loop's own record: only cbDone and nPercent change
    ProgressSink sink;
};

void InitThermoSink(ThermoSink *pts);
