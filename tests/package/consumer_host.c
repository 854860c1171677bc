/* A host built against an unpacked or installed package, outside the source tree. It converts
 * a buffer through the DLL that the loader found and checks the bytes, then reads the version
 * resources of that DLL and of the vxwflt.exe named on the command line and checks them
 * against the header's macros. Prints the loaded DLL's path; exits with the number of faults. */
#include <stdio.h>
#include <string.h>

#include <vxwflt.h>

static int g_faults;

static void Fault(const char *pszWhat, const char *pszDetail)
{
    printf("FAIL: %s%s%s\n", pszWhat, pszDetail[0] ? ": " : "", pszDetail);
    ++g_faults;
}

/* 16-bit to 8-bit mono at the same rate takes each sample's high byte with its top bit
 * inverted; the cases cover both signs and the extremes. */
static void CheckConversion(void)
{
    static const short asSrc[6] = {0x1234, -1, -32768, 32767, 0, 0x0080};
    static const BYTE abWant[6] = {0x92, 0x7F, 0x00, 0xFF, 0x80, 0x80};
    PCMWAVEFORMAT wfSrc, wfDst;
    PCMCONVERT pcc;
    BYTE abSrc[64], abDst[64];
    DWORD nRatio, dwErr;

    memset(&wfSrc, 0, sizeof wfSrc);
    wfSrc.wf.wFormatTag = WAVE_FORMAT_PCM;
    wfSrc.wf.nChannels = 1;
    wfSrc.wf.nSamplesPerSec = 22050;
    wfSrc.wf.nBlockAlign = 2;
    wfSrc.wf.nAvgBytesPerSec = 44100;
    wfSrc.wBitsPerSample = 16;
    wfDst = wfSrc;
    wfDst.wf.nBlockAlign = 1;
    wfDst.wf.nAvgBytesPerSec = 22050;
    wfDst.wBitsPerSample = 8;

    memset(&pcc, 0, sizeof pcc);
    pcc.pwfSrc = &wfSrc;
    pcc.pwfDst = &wfDst;
    nRatio = vxWFLTPCMToPCMGetBufferRatio(&pcc);
    if (nRatio == 0 || sizeof asSrc * nRatio > sizeof abSrc) {
        Fault("buffer ratio out of range", "");
        return;
    }
    memcpy(abSrc, asSrc, sizeof asSrc);
    pcc.pSrc = abSrc;
    pcc.pDst = abDst;
    pcc.cbSrc = sizeof asSrc;
    dwErr = PCMToPCM(&pcc);
    if (dwErr != VXERR_NONE)
        Fault("PCMToPCM failed", "");
    else if (pcc.cbDst != sizeof abWant || memcmp(abDst, abWant, sizeof abWant) != 0)
        Fault("PCMToPCM wrote other bytes", "");
    else if (pcc.cbSrc != sizeof asSrc)
        Fault("cbSrc not restored", "");
}

static void CheckString(const void *pInfo, const char *pszBlock, const char *pszKey,
                        const char *pszWant, const char *pszFile)
{
    char szQuery[96];
    char *pszValue = NULL;
    UINT cch = 0;

    sprintf(szQuery, "\\StringFileInfo\\%s\\%s", pszBlock, pszKey);
    if (!VerQueryValueA(pInfo, szQuery, (void **)&pszValue, &cch) || cch == 0)
        Fault(szQuery, pszFile);
    else if (pszWant && strcmp(pszValue, pszWant) != 0)
        Fault(szQuery, pszValue);
}

static void CheckVersion(const char *pszPath, const char *pszFile)
{
    static const char *apszBlocks[2] = {"040904B0", "040404B0"};
    static BYTE abInfo[16384];
    DWORD dwHandle = 0, cb = GetFileVersionInfoSizeA(pszPath, &dwHandle);
    VS_FIXEDFILEINFO *pffi = NULL;
    WORD *pwLang = NULL;
    UINT cbValue = 0, i;
    int fEnglish = 0, fChinese = 0;

    if (cb == 0 || cb > sizeof abInfo || !GetFileVersionInfoA(pszPath, 0, cb, abInfo)) {
        Fault("no version resource", pszPath);
        return;
    }
    if (!VerQueryValueA(abInfo, "\\", (void **)&pffi, &cbValue) || cbValue < sizeof *pffi) {
        Fault("no fixed version", pszPath);
        return;
    }
    if (pffi->dwFileVersionMS != MAKELONG(VXWFLT_VERSION_MINOR, VXWFLT_VERSION_MAJOR) ||
        pffi->dwFileVersionLS != MAKELONG(0, VXWFLT_VERSION_PATCH) ||
        pffi->dwProductVersionMS != pffi->dwFileVersionMS ||
        pffi->dwProductVersionLS != pffi->dwFileVersionLS)
        Fault("fixed version differs from the header's", pszFile);
    if (!VerQueryValueA(abInfo, "\\VarFileInfo\\Translation", (void **)&pwLang, &cbValue))
        cbValue = 0;
    for (i = 0; i + 4 <= cbValue; i += 4, pwLang += 2) {
        fEnglish |= pwLang[0] == 0x0409 && pwLang[1] == 1200;
        fChinese |= pwLang[0] == 0x0404 && pwLang[1] == 1200;
    }
    if (!fEnglish || !fChinese)
        Fault("translations are not English and Traditional Chinese", pszFile);
    for (i = 0; i < 2; ++i) {
        CheckString(abInfo, apszBlocks[i], "FileVersion", VXWFLT_VERSION_STRING, pszFile);
        CheckString(abInfo, apszBlocks[i], "ProductVersion", VXWFLT_VERSION_STRING, pszFile);
        CheckString(abInfo, apszBlocks[i], "OriginalFilename", pszFile, pszFile);
        CheckString(abInfo, apszBlocks[i], "FileDescription", NULL, pszFile);
    }
}

int main(int argc, char **argv)
{
    char szDll[MAX_PATH];
    HMODULE hmod;

    CheckConversion();
    hmod = GetModuleHandleA("VXWFLT32.dll");
    if (!hmod || !GetModuleFileNameA(hmod, szDll, sizeof szDll)) {
        Fault("VXWFLT32.dll is not loaded", "");
        return g_faults;
    }
    printf("loaded %s\n", szDll);
    CheckVersion(szDll, "VXWFLT32.dll");
    if (argc > 1)
        CheckVersion(argv[1], "vxwflt.exe");
    return g_faults;
}
