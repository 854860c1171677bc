// How the core's long loops report progress without knowing of any window: after every piece
// of work they call the sink with the bytes done so far. The shell binds it to "drain the
// message queue, then update the progress dialog".
#pragma once
#ifdef _WIN32
#include <windows.h>
#else
#include "platform_types.h"
#endif

struct ProgressSink {
    // Answers false once the user has cancelled.
    bool (*pfnReport)(void *pv, DWORD cbDone, DWORD cbTotal);
    void *pv;
};

inline bool ReportProgress(const ProgressSink *pSink, DWORD cbDone, DWORD cbTotal)
{
    return !pSink || !pSink->pfnReport || pSink->pfnReport(pSink->pv, cbDone, cbTotal);
}

// cbDone x 100 / cbTotal, rounded down, in 64 bits so that no count overflows.
inline LONG PercentDone(DWORD cbDone, DWORD cbTotal)
{
    if (cbTotal == 0)
        return 0;
    return static_cast<LONG>(static_cast<unsigned long long>(cbDone) * 100u / cbTotal);
}
