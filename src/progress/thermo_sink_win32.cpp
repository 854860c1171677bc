#include "progress/thermo_sink.h"

namespace {

// Drains the queue; a WM_QUIT is posted again so that the host's own loop still sees it.
void DrainMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool ReportToThermo(void *pv, DWORD cbDone, DWORD cbTotal)
{
    auto *pts = static_cast<ThermoSink *>(pv);
    DWORD dwNow = GetTickCount();
    bool fDue = cbDone == 0 || cbDone >= cbTotal || dwNow - pts->dwLastUpdate >= THERMO_REFRESH_MS;
    pts->info.cbTotal = cbTotal;
    pts->info.cbDone = cbDone;
    pts->info.nPercent = PercentDone(cbDone, cbTotal);
    if (!fDue || pts->fCancelled)
        return !pts->fCancelled;
    DrainMessages();
    pts->dwLastUpdate = dwNow;
    pts->fCancelled = vxWFLTUpdateThermoDlg(&pts->info, FALSE) == FALSE;
    return !pts->fCancelled;
}

} // namespace

void InitThermoSink(ThermoSink *pts)
{
    pts->info = THERMODLGINFO{};
    pts->dwLastUpdate = GetTickCount();
    pts->fCancelled = false;
    pts->sink = ProgressSink{ReportToThermo, pts};
}
