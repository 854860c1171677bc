// Binds the core's progress reports to the progress dialog: a report drains the thread's
// message queue (so the dialog paints and hears Cancel), then updates the dialog.
//
// Reports come after every piece of work, which can be thousands a second, while each trip
// through the window system costs several times the piece's own copy. So the dialog is updated
// at the first report, whenever THERMO_REFRESH_MS have passed since the last update, and at the
// end; a report in between only remembers the count. The user sees the same dialog, refreshed
// 20 times a second, and a Cancel is heard as quickly.
#pragma once
#include <vxwflt.h>

#include "frame/progress_sink.h"

#define THERMO_REFRESH_MS 50

struct ThermoSink {
    THERMODLGINFO info;  // the loop's own record: only cbDone and nPercent change
    DWORD dwLastUpdate;  // tick count of the last update
    bool fCancelled;
    ProgressSink sink;
};

void InitThermoSink(ThermoSink *pts);
