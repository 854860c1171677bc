/* A host built the Microsoft way: compiled for the MSVC target and linked with lld-link against
 * VXWFLT32.lib alone, without a C run-time. It binds every export through the header's
 * declarations and calls one of each kind: undecorated stdcall names, the decorated names
 * (float result included) and vxWFLTUpdateFile with its record on the stack.
 *
 * No run-time means no printf: the exit code is the set of CHECK_ bits that failed, which
 * the test script names from the list below. Wine hands on only the low 8 bits of an exit
 * code, so there are at most eight. */
#include <vxwflt.h>

enum {
    CHECK_ADDRESSES = 1 << 0, /* every import is the export GetProcAddress finds by its name */
    CHECK_WEP = 1 << 1,
    CHECK_INITDLL = 1 << 2,
    CHECK_DISKSPACE = 1 << 3,
    CHECK_RATIO = 1 << 4,
    CHECK_BUFFER = 1 << 5,
    CHECK_PCMTOPCM = 1 << 6,
    CHECK_UPDATEFILE = 1 << 7
};

/* The run-time would supply these: the compiler marks every use of floating point with a
 * reference to _fltused, and clears records with memset. */
int _fltused;

void *memset(void *p, int c, size_t n)
{
    volatile unsigned char *b = p;
    while (n--)
        *b++ = (unsigned char)c;
    return p;
}

/* The five stdcall exports the 32-bit DLL carries decorated; x86-64 has no decoration. */
#ifdef _WIN64
#define DECORATED(name, bytes) #name
#else
#define DECORATED(name, bytes) "_" #name "@" #bytes
#endif

static HMODULE g_hmod;

/* The address that the import table holds for an export against the one GetProcAddress finds
 * under its exact name. Passed as an argument, a dllimport function is read from the import
 * table; in a constant table the compiler would put the address of its jump stub instead. */
static unsigned SameExport(FARPROC pfn, const char *pszExport)
{
    FARPROC pfnExport = GetProcAddress(g_hmod, pszExport);
    return pfnExport && pfnExport == pfn ? 0 : CHECK_ADDRESSES;
}

static unsigned CheckAddresses(void)
{
    g_hmod = GetModuleHandleA("VXWFLT32.dll");
    if (!g_hmod)
        return CHECK_ADDRESSES;
    unsigned failed = 0;
    failed |= SameExport((FARPROC)WEP, "WEP");
    failed |= SameExport((FARPROC)ThermoDlgProc, "ThermoDlgProc");
    failed |= SameExport((FARPROC)VOCToWAVProc, "VOCToWAVProc");
    failed |= SameExport((FARPROC)PCMToPCM, DECORATED(PCMToPCM, 4));
    failed |= SameExport((FARPROC)PCMToPCMGetBufferRatio, DECORATED(PCMToPCMGetBufferRatio, 4));
    failed |= SameExport((FARPROC)PCMToPCMGetRatio, DECORATED(PCMToPCMGetRatio, 4));
    failed |= SameExport((FARPROC)vxWFLTGetDiskSpace, DECORATED(vxWFLTGetDiskSpace, 8));
    failed |= SameExport((FARPROC)vxWFLTInitDLL, DECORATED(vxWFLTInitDLL, 4));
    failed |= SameExport((FARPROC)vxWFLTConvertWAV, "vxWFLTConvertWAV");
    failed |= SameExport((FARPROC)vxWFLTGetFormatTags, "vxWFLTGetFormatTags");
    failed |= SameExport((FARPROC)vxWFLTChooseFormat, "vxWFLTChooseFormat");
    failed |= SameExport((FARPROC)vxWFLTRiffPreserveChunk, "vxWFLTRiffPreserveChunk");
    failed |= SameExport((FARPROC)vxWFLTRiffRestoreChunk, "vxWFLTRiffRestoreChunk");
    failed |= SameExport((FARPROC)vxWFLTCreateThermoDlg, "vxWFLTCreateThermoDlg");
    failed |= SameExport((FARPROC)vxWFLTUpdateThermoDlg, "vxWFLTUpdateThermoDlg");
    failed |= SameExport((FARPROC)vxWFLTEndThermoDlg, "vxWFLTEndThermoDlg");
    failed |= SameExport((FARPROC)vxWFLTVOC2WAV, "vxWFLTVOC2WAV");
    failed |= SameExport((FARPROC)vxWFLTWAV2VOC, "vxWFLTWAV2VOC");
    failed |= SameExport((FARPROC)vxWFLTPCMToPCMGetBufferRatio, "vxWFLTPCMToPCMGetBufferRatio");
    failed |= SameExport((FARPROC)vxWFLTPCMToPCMGetRatio, "vxWFLTPCMToPCMGetRatio");
    failed |= SameExport((FARPROC)vxWFLTPCMToPCM, "vxWFLTPCMToPCM");
    failed |= SameExport((FARPROC)vxWFLTSeekDescription, "vxWFLTSeekDescription");
    failed |= SameExport((FARPROC)vxWFLTSeekLabel, "vxWFLTSeekLabel");
    failed |= SameExport((FARPROC)vxWFLTSeekPicture, "vxWFLTSeekPicture");
    failed |= SameExport((FARPROC)vxWFLTPaintPict, "vxWFLTPaintPict");
    failed |= SameExport((FARPROC)vxWFLTUpdateFile, "vxWFLTUpdateFile");
    failed |= SameExport((FARPROC)vxWFLTSetPictSize, "vxWFLTSetPictSize");
    failed |= SameExport((FARPROC)vxWFLTFormatSuggest, "vxWFLTFormatSuggest");
    return failed;
}

static void SetPcm(PCMWAVEFORMAT *pwf, WORD nChannels, DWORD nSamplesPerSec, WORD wBits)
{
    pwf->wf.wFormatTag = WAVE_FORMAT_PCM;
    pwf->wf.nChannels = nChannels;
    pwf->wf.nSamplesPerSec = nSamplesPerSec;
    pwf->wf.nBlockAlign = (WORD)(nChannels * wBits / 8);
    pwf->wf.nAvgBytesPerSec = nSamplesPerSec * pwf->wf.nBlockAlign;
    pwf->wBitsPerSample = wBits;
}

static unsigned CheckPcm(void)
{
    unsigned failed = 0;
    PCMWAVEFORMAT small, large;
    SetPcm(&small, 1, 11025, 8);
    SetPcm(&large, 2, 44100, 16);
    PCMCONVERT pcc = {0};

    /* The float comes back in st(0) from both the decorated export and its forwarder. */
    pcc.pwfSrc = &small;
    pcc.pwfDst = &large;
    if (PCMToPCMGetRatio(&pcc) != 16.0f || vxWFLTPCMToPCMGetRatio(&pcc) != 16.0f)
        failed |= CHECK_RATIO;
    if (PCMToPCMGetBufferRatio(&pcc) != 16 || vxWFLTPCMToPCMGetBufferRatio(&pcc) != 16)
        failed |= CHECK_BUFFER;
    pcc.pwfSrc = &large;
    pcc.pwfDst = &small;
    if (PCMToPCMGetRatio(&pcc) != 0.0625f)
        failed |= CHECK_RATIO;
    if (PCMToPCMGetBufferRatio(&pcc) != 2)
        failed |= CHECK_BUFFER;

    /* 8-bit mono to 8-bit stereo at one rate: every sample twice. */
    BYTE abSrc[8] = {1, 2, 3, 200};
    BYTE abDst[8] = {0};
    const BYTE abWant[8] = {1, 1, 2, 2, 3, 3, 200, 200};
    PCMWAVEFORMAT stereo;
    SetPcm(&stereo, 2, 11025, 8);
    pcc.pSrc = abSrc;
    pcc.pDst = abDst;
    pcc.pwfSrc = &small;
    pcc.pwfDst = &stereo;
    pcc.cbSrc = 4;
    pcc.cbDst = 99;
    if (PCMToPCM(&pcc) != 0 || pcc.cbDst != 8 || pcc.cbSrc != 4)
        failed |= CHECK_PCMTOPCM;
    for (int i = 0; i < 8; ++i)
        if (abDst[i] != abWant[i])
            failed |= CHECK_PCMTOPCM;
    return failed;
}

/* The 792-byte record goes on the stack. With no dialog and no text changed (both empty) the
 * update has nothing to rewrite and answers 0 without touching a file. */
static unsigned CheckUpdateFile(void)
{
    UPDATEFILEINFO info;
    memset(&info, 0, sizeof info);
    info.idLabel = 1;
    info.idDescription = 2;
    info.idPicture = 3;
    return vxWFLTUpdateFile(info) == 0 ? 0 : CHECK_UPDATEFILE;
}

DWORD WINAPI HostMain(LPVOID pReserved)
{
    (void)pReserved;
    unsigned failed = CheckAddresses();
    if (WEP(0) != 1)
        failed |= CHECK_WEP;
    if (vxWFLTInitDLL(0) != 1)
        failed |= CHECK_INITDLL;
    /* A need of 0 bytes fits any drive; a digit names none. */
    if (vxWFLTGetDiskSpace(0, 'c') != 1 || vxWFLTGetDiskSpace(1, '1') != 0)
        failed |= CHECK_DISKSPACE;
    failed |= CheckPcm();
    failed |= CheckUpdateFile();
    return failed;
}
