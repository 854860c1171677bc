#include "progress/thermo_sink_win32.h"

namespace {

// True when anything but a repaint or a timer was dispatched: a click on Cancel is among
// those. A WM_QUIT is posted again so that the host's own loop still sees it.
bool DrainMessages()
{
    bool fInput = false;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        fInput = fInput || (msg.message != WM_PAINT && msg.message != WM_TIMER);
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return fInput;
}

bool ReportToThermo(void *pv, DWORD cbDone, DWORD cbTotal)
{
    auto *pts = static_cast<ThermoSink *>(pv);
    pts->info.cbTotal = cbTotal;
    pts->info.cbDone = cbDone;
    pts->info.nPercent = PercentDone(cbDone, cbTotal);
    if (pts->fCancelled)
        return false;
    const DWORD dwNow = GetTickCount();
    const bool fEdge = cbDone == 0 || cbDone >= cbTotal;
    if (!fEdge && dwNow - pts->dwLastDrain < THERMO_DRAIN_MS)
        return true;
    pts->dwLastDrain = dwNow;
    const bool fInput = DrainMessages();
    if (!fEdge && !fInput && dwNow - pts->dwLastUpdate < THERMO_REFRESH_MS)
        return true;
    pts->dwLastUpdate = dwNow;
    pts->fCancelled = vxWFLTUpdateThermoDlg(&pts->info, FALSE) == FALSE;
    return !pts->fCancelled;
}

}  // namespace

void InitThermoSink(ThermoSink *pts)
{
    pts->info = THERMODLGINFO{};
    pts->dwLastDrain = pts->dwLastUpdate = GetTickCount();
    pts->fCancelled = false;
    pts->sink = ProgressSink{ReportToThermo, pts};
}
