// Binds the long loops' progress reports to the progress dialog: a report may drain the
// thread's message queue (so the dialog paints and hears Cancel) and update the dialog.
//
// Reports come after every piece of work, which can be thousands a second, while under some
// window systems a drain costs more than the piece's own copy and an update of the dialog far
// more. So the queue is drained when THERMO_DRAIN_MS have passed since the last drain, and the
// dialog updated when THERMO_REFRESH_MS have passed since the last update, when the drain
// dispatched input (which is how a Cancel arrives), and at the first and the last report. The
// user sees the dialog refreshed ten times a second, and a Cancel stops the work within some
// 25 milliseconds, at the report after the piece that follows its drain. A refresh repaints
// three lines and the gauge, which on a busy machine costs milliseconds: twenty a second took
// 6 % of an ACM conversion's time, ten about half of that (bench/acm/run with
// ACM_BENCH_FACTORS=1). A drain that follows milliseconds of work costs Wine 100 to 140 us
// against 14 us in a tight loop, so a hundred a second took over 1 % of a conversion.
#pragma once
#include <vxwflt.h>

#include "frame/progress_sink.h"

#define THERMO_DRAIN_MS   25
#define THERMO_REFRESH_MS 100

struct ThermoSink {
    THERMODLGINFO info;  // the loop's own record: only cbDone and nPercent change
    DWORD dwLastDrain;   // tick counts of the last drain and update
    DWORD dwLastUpdate;
    bool fCancelled;
    ProgressSink sink;
};

void InitThermoSink(ThermoSink *pts);
