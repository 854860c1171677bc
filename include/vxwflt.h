/*
 * vxwflt.h - public interface of VXWFLT32.dll, the wave filter library.
 *
 * The DLL comes in two builds of one name, VXWFLT32.dll: a 32-bit one for
 * 32-bit hosts and an x86-64 one for 64-bit hosts, with the same exports
 * and ordinals. Every export uses the standard-call convention. The 32-bit
 * DLL exports five under their decorated names (_PCMToPCM@4,
 * _PCMToPCMGetBufferRatio@4, _PCMToPCMGetRatio@4, _vxWFLTGetDiskSpace@8,
 * _vxWFLTInitDLL@4); x86-64 has no decoration, and the 64-bit DLL exports
 * those five under their plain names. Link with the build's
 * libvxwflt32.dll.a (mingw) or VXWFLT32.lib (MSVC), or look them up with
 * GetProcAddress under the names and ordinals listed below.
 *
 * The header compiles as C89 and later and as C++98 and later. Records keep
 * their field order and byte packing in both builds; handles and pointers are
 * 4 bytes in the 32-bit one and 8 in the 64-bit one, so the records grow
 * there. The static assertions below give each build's offsets and sizes.
 */
#ifndef VXWFLT_H
#define VXWFLT_H

/* The library's version. The build checks these against the project's version, from which
 * the DLL's version resource and the package names are made. */
#define VXWFLT_VERSION_MAJOR  1
#define VXWFLT_VERSION_MINOR  0
#define VXWFLT_VERSION_PATCH  0
#define VXWFLT_VERSION_STRING "1.0.0"

#if defined(_WIN32)
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#elif defined(VXWFLT_NATIVE)
/* The portable core's own build supplies the platform's types. */
#include "platform_types.h"
#else
#error "vxwflt.h is for Windows hosts"
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Hosts call through the import table; the DLL itself is built with VXWFLT_BUILDING_DLL. */
#if defined(_WIN32) && !defined(VXWFLT_BUILDING_DLL)
#define VXWFLTAPI __declspec(dllimport)
#else
#define VXWFLTAPI
#endif

/* ErrorCode: the low 16 bits of a library result. 0 is success, 0xFFFF a
 * cancel by the user, anything else the string-table ID of the message that
 * explains the failure. */
#define VXERR_NONE           0
#define VXERR_CANCELLED      0xFFFF
#define VXERR_NOTWAVE        1 /* annotation operations */
#define VXERR_READ           2
#define VXERR_NOMEM          3
#define VXERR_WRITE          4
#define VXERR_TOOLARGE       5  /* the file reaches past the 2 GiB that positions name */
#define VXERR_UNFINISHED     6  /* a chunk's size runs past the end of the file */
#define VXERR_NOTWAVEFILE    61 /* conversions and chunk operations */
#define VXERR_NODATACHUNK    62
#define VXERR_EMPTYDATA      63
#define VXERR_OUTOFMEMORY    64
#define VXERR_CANNOTREAD     70
#define VXERR_CANNOTWRITE    71
#define VXERR_DISKFULL       72 /* format text: %s is the drive letter */
#define VXERR_FILETOOLARGE   73 /* as VXERR_TOOLARGE */
#define VXERR_FILEUNFINISHED 74 /* as VXERR_UNFINISHED */
#define VXERR_GENERAL        80
#define VXERR_BADFORMAT      81
#define VXERR_NOTVOICE       82
#define VXERR_VOICENODATA    83
#define VXERR_UNKNOWNDATA    91
#define VXERR_VOICEASSEMBLED 92 /* warning */

/* Message-box captions. */
#define VXMSG_CAPTION_ERROR   60
#define VXMSG_CAPTION_WARNING 90

/* Progress dialog: dwFlags of THERMODLGINFO. The first kind bit set, tested
 * in this order, picks the caption. */
#define THERMO_COMPRESS   0x01
#define THERMO_DECOMPRESS 0x02
#define THERMO_CONVERT    0x04
#define THERMO_PROCESS    0x08
#define THERMO_NOCANCEL   0x10

/* Commands that vxWFLTUpdateThermoDlg sends to the dialog. */
#define ID_REFRESH_ALL  106
#define ID_REFRESH_DONE 107

/* Size of each PCM filter history area the host provides. */
#define PCM_HISTORY_BYTES 150

#pragma pack(push, 1)

/* Parameter block of the three file conversions (vxWFLTConvertWAV,
 * vxWFLTVOC2WAV, vxWFLTWAV2VOC). The host keeps both files open for the
 * call; the library closes neither. */
typedef struct FILECONVERT {
    HMMIO hmmioSrc;         /* source file, open for reading */
    LPCSTR pszSrcFile;      /* source name (the voice chooser shows its title) */
    LPWAVEFORMATEX pwfxSrc; /* source format as the host knows it */
    HMMIO hmmioDst;         /* destination, open for writing, empty */
    LPCSTR pszDstFile;      /* destination path; its drive is tested for space */
    LPWAVEFORMATEX pwfxDst; /* ACM conversion: receives the address of the
                                   destination format block (the host frees it);
                                   voice import: a 16-byte buffer that receives
                                   the PCMWAVEFORMAT written to the file */
    DWORD dwReserved;       /* not read */
    HWND hwndOwner;         /* owner of dialogs and message boxes */
} FILECONVERT, *LPFILECONVERT;

/* Progress record of vxWFLTCreateThermoDlg and vxWFLTUpdateThermoDlg. */
typedef struct THERMODLGINFO {
    DWORD dwFlags;    /* THERMO_*; read by Create only */
    char szText[128]; /* status line, null-terminated within the field */
    DWORD cbTotal;    /* total bytes of the work */
    DWORD cbDone;     /* bytes done so far */
    LONG nPercent;    /* 0 to 100 */
    HWND hwndOwner;   /* read by Create only */
} THERMODLGINFO, *LPTHERMODLGINFO;

/* Parameter block of the PCM converter. Allocate pSrc and pDst with at least
 * cbSrc * PCMToPCMGetBufferRatio() bytes each; pSrc is also the work area.
 * With fFilter set and differing rates, pHistory (mono, or the right channel)
 * and pHistoryLeft point to PCM_HISTORY_BYTES bytes each that the host keeps,
 * zeroed at the start of a stream, from one buffer of the stream to the next. */
typedef struct PCMCONVERT {
    LPBYTE pSrc;
    PCMWAVEFORMAT *pwfSrc;
    LPBYTE pDst;
    PCMWAVEFORMAT *pwfDst;
    DWORD cbSrc;   /* restored before a successful return */
    DWORD cbDst;   /* result bytes in pDst */
    DWORD fFilter; /* nonzero: half-band filter for rate changes */
    LPBYTE pHistory;
    LPBYTE pHistoryLeft;
    HWND hwndOwner; /* owner of vxWFLTPCMToPCM's message box */
} PCMCONVERT, *LPPCMCONVERT;

/* Record of vxWFLTUpdateFile, passed by value. */
typedef struct UPDATEFILEINFO {
    HWND hDlg;     /* host dialog holding the label and description fields */
    HMMIO *phmmio; /* the wave file, open for reading and writing */
    char szOldLabel[128];
    char szOldDescription[512];
    DWORD fPictureChanged; /* nonzero: write the current picture */
    BYTE abReserved[128];
    DWORD idLabel;
    DWORD idDescription;
    DWORD idPicture;
} UPDATEFILEINFO, *LPUPDATEFILEINFO;

#pragma pack(pop)

#if defined(_WIN32)
/* Languages without static assertions get an array whose size is negative when the
 * condition fails; its name carries the line so that each one is distinct. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define VXWFLT_ASSERT(c, m) static_assert(c, m)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define VXWFLT_ASSERT(c, m) _Static_assert(c, m)
#else
#define VXWFLT_ASSERT_NAME2(l) vxwflt_layout_check_##l
#define VXWFLT_ASSERT_NAME(l)  VXWFLT_ASSERT_NAME2(l)
#define VXWFLT_ASSERT(c, m)    typedef char VXWFLT_ASSERT_NAME(__LINE__)[(c) ? 1 : -1]
#endif
#include <stddef.h>
#if !defined(_WIN64)
/* The 32-bit DLL: handles and pointers of 4 bytes. */
VXWFLT_ASSERT(sizeof(FILECONVERT) == 32, "FILECONVERT is 8 x 32 bits");
VXWFLT_ASSERT(offsetof(FILECONVERT, hmmioSrc) == 0, "hmmioSrc");
VXWFLT_ASSERT(offsetof(FILECONVERT, pszSrcFile) == 4, "pszSrcFile");
VXWFLT_ASSERT(offsetof(FILECONVERT, pwfxSrc) == 8, "pwfxSrc");
VXWFLT_ASSERT(offsetof(FILECONVERT, hmmioDst) == 12, "hmmioDst");
VXWFLT_ASSERT(offsetof(FILECONVERT, pszDstFile) == 16, "pszDstFile");
VXWFLT_ASSERT(offsetof(FILECONVERT, pwfxDst) == 20, "pwfxDst");
VXWFLT_ASSERT(offsetof(FILECONVERT, dwReserved) == 24, "dwReserved");
VXWFLT_ASSERT(offsetof(FILECONVERT, hwndOwner) == 28, "hwndOwner");
VXWFLT_ASSERT(sizeof(THERMODLGINFO) == 148, "progress record");
VXWFLT_ASSERT(offsetof(THERMODLGINFO, szText) == 4, "szText");
VXWFLT_ASSERT(offsetof(THERMODLGINFO, cbTotal) == 132, "cbTotal");
VXWFLT_ASSERT(offsetof(THERMODLGINFO, cbDone) == 136, "cbDone");
VXWFLT_ASSERT(offsetof(THERMODLGINFO, nPercent) == 140, "nPercent");
VXWFLT_ASSERT(offsetof(THERMODLGINFO, hwndOwner) == 144, "hwndOwner");
VXWFLT_ASSERT(sizeof(PCMCONVERT) == 40, "PCMCONVERT is 10 x 32 bits");
VXWFLT_ASSERT(offsetof(PCMCONVERT, pwfSrc) == 4, "pwfSrc");
VXWFLT_ASSERT(offsetof(PCMCONVERT, pDst) == 8, "pDst");
VXWFLT_ASSERT(offsetof(PCMCONVERT, pwfDst) == 12, "pwfDst");
VXWFLT_ASSERT(offsetof(PCMCONVERT, cbSrc) == 16, "cbSrc");
VXWFLT_ASSERT(offsetof(PCMCONVERT, cbDst) == 20, "cbDst");
VXWFLT_ASSERT(offsetof(PCMCONVERT, fFilter) == 24, "fFilter");
VXWFLT_ASSERT(offsetof(PCMCONVERT, pHistory) == 28, "pHistory");
VXWFLT_ASSERT(offsetof(PCMCONVERT, pHistoryLeft) == 32, "pHistoryLeft");
VXWFLT_ASSERT(offsetof(PCMCONVERT, hwndOwner) == 36, "hwndOwner");
VXWFLT_ASSERT(sizeof(UPDATEFILEINFO) == 792, "UPDATEFILEINFO");
VXWFLT_ASSERT(offsetof(UPDATEFILEINFO, phmmio) == 4, "phmmio");
VXWFLT_ASSERT(offsetof(UPDATEFILEINFO, szOldLabel) == 8, "szOldLabel");
VXWFLT_ASSERT(offsetof(UPDATEFILEINFO, szOldDescription) == 136, "szOldDescription");
VXWFLT_ASSERT(offsetof(UPDATEFILEINFO, fPictureChanged) == 648, "fPictureChanged");
VXWFLT_ASSERT(offsetof(UPDATEFILEINFO, abReserved) == 652, "abReserved");
VXWFLT_ASSERT(offsetof(UPDATEFILEINFO, idLabel) == 780, "idLabel");
VXWFLT_ASSERT(offsetof(UPDATEFILEINFO, idDescription) == 784, "idDescription");
VXWFLT_ASSERT(offsetof(UPDATEFILEINFO, idPicture) == 788, "idPicture");
#else
/* The 64-bit DLL: handles and pointers of 8 bytes, the same byte packing. */
VXWFLT_ASSERT(sizeof(FILECONVERT) == 60, "FILECONVERT is 7 x 64 bits and 2 x 32 bits");
VXWFLT_ASSERT(offsetof(FILECONVERT, hmmioSrc) == 0, "hmmioSrc");
VXWFLT_ASSERT(offsetof(FILECONVERT, pszSrcFile) == 8, "pszSrcFile");
VXWFLT_ASSERT(offsetof(FILECONVERT, pwfxSrc) == 16, "pwfxSrc");
VXWFLT_ASSERT(offsetof(FILECONVERT, hmmioDst) == 24, "hmmioDst");
VXWFLT_ASSERT(offsetof(FILECONVERT, pszDstFile) == 32, "pszDstFile");
VXWFLT_ASSERT(offsetof(FILECONVERT, pwfxDst) == 40, "pwfxDst");
VXWFLT_ASSERT(offsetof(FILECONVERT, dwReserved) == 48, "dwReserved");
VXWFLT_ASSERT(offsetof(FILECONVERT, hwndOwner) == 52, "hwndOwner");
VXWFLT_ASSERT(sizeof(THERMODLGINFO) == 152, "progress record");
VXWFLT_ASSERT(offsetof(THERMODLGINFO, szText) == 4, "szText");
VXWFLT_ASSERT(offsetof(THERMODLGINFO, cbTotal) == 132, "cbTotal");
VXWFLT_ASSERT(offsetof(THERMODLGINFO, cbDone) == 136, "cbDone");
VXWFLT_ASSERT(offsetof(THERMODLGINFO, nPercent) == 140, "nPercent");
VXWFLT_ASSERT(offsetof(THERMODLGINFO, hwndOwner) == 144, "hwndOwner");
VXWFLT_ASSERT(sizeof(PCMCONVERT) == 68, "PCMCONVERT is 7 x 64 bits and 3 x 32 bits");
VXWFLT_ASSERT(offsetof(PCMCONVERT, pwfSrc) == 8, "pwfSrc");
VXWFLT_ASSERT(offsetof(PCMCONVERT, pDst) == 16, "pDst");
VXWFLT_ASSERT(offsetof(PCMCONVERT, pwfDst) == 24, "pwfDst");
VXWFLT_ASSERT(offsetof(PCMCONVERT, cbSrc) == 32, "cbSrc");
VXWFLT_ASSERT(offsetof(PCMCONVERT, cbDst) == 36, "cbDst");
VXWFLT_ASSERT(offsetof(PCMCONVERT, fFilter) == 40, "fFilter");
VXWFLT_ASSERT(offsetof(PCMCONVERT, pHistory) == 44, "pHistory");
VXWFLT_ASSERT(offsetof(PCMCONVERT, pHistoryLeft) == 52, "pHistoryLeft");
VXWFLT_ASSERT(offsetof(PCMCONVERT, hwndOwner) == 60, "hwndOwner");
VXWFLT_ASSERT(sizeof(UPDATEFILEINFO) == 800, "UPDATEFILEINFO");
VXWFLT_ASSERT(offsetof(UPDATEFILEINFO, phmmio) == 8, "phmmio");
VXWFLT_ASSERT(offsetof(UPDATEFILEINFO, szOldLabel) == 16, "szOldLabel");
VXWFLT_ASSERT(offsetof(UPDATEFILEINFO, szOldDescription) == 144, "szOldDescription");
VXWFLT_ASSERT(offsetof(UPDATEFILEINFO, fPictureChanged) == 656, "fPictureChanged");
VXWFLT_ASSERT(offsetof(UPDATEFILEINFO, abReserved) == 660, "abReserved");
VXWFLT_ASSERT(offsetof(UPDATEFILEINFO, idLabel) == 788, "idLabel");
VXWFLT_ASSERT(offsetof(UPDATEFILEINFO, idDescription) == 792, "idDescription");
VXWFLT_ASSERT(offsetof(UPDATEFILEINFO, idPicture) == 796, "idPicture");
#endif
VXWFLT_ASSERT(sizeof(PCMWAVEFORMAT) == 16, "PCMWAVEFORMAT");
#undef VXWFLT_ASSERT
#undef VXWFLT_ASSERT_NAME
#undef VXWFLT_ASSERT_NAME2
#endif

/* Library life cycle and disk space. Ordinals 1, 7, 8. */
VXWFLTAPI BOOL WINAPI WEP(int nReserved);
VXWFLTAPI BOOL WINAPI vxWFLTInitDLL(DWORD dwReserved);                   /* _vxWFLTInitDLL@4 */
VXWFLTAPI BOOL WINAPI vxWFLTGetDiskSpace(DWORD cbNeeded, DWORD chDrive); /* _vxWFLTGetDiskSpace@8;
                                                                       letter in the low byte */

/* Progress dialog. Ordinals 2, 70, 80, 90. */
VXWFLTAPI INT_PTR CALLBACK ThermoDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
VXWFLTAPI HWND WINAPI vxWFLTCreateThermoDlg(LPTHERMODLGINFO pInfo);
VXWFLTAPI BOOL WINAPI vxWFLTUpdateThermoDlg(LPTHERMODLGINFO pInfo,
                                            BOOL fRefresh); /* 0 once cancelled */
VXWFLTAPI BOOL WINAPI vxWFLTEndThermoDlg(void);

/* Format services. Ordinals 30, 40, 210. ACM result codes. */
VXWFLTAPI MMRESULT WINAPI vxWFLTGetFormatTags(HWND hwndNotify, UINT uMsg);
VXWFLTAPI MMRESULT WINAPI vxWFLTChooseFormat(HWND hwndOwner, LPWAVEFORMATEX pwfx, LPDWORD pfCheck,
                                             LPSTR pszFormatTag, LPSTR pszFormat,
                                             LPCSTR pszHelpFile, const DWORD *pHelpIDs);
/* *ppwfxDst receives a global block the host frees with
 * GlobalFree(GlobalHandle(p)); on failure it is set to null. */
VXWFLTAPI MMRESULT WINAPI vxWFLTFormatSuggest(LPWAVEFORMATEX pwfxSrc, LPWAVEFORMATEX *ppwfxDst,
                                              DWORD wFormatTag);

/* ACM file conversion. Ordinal 20. 0, an ACM or mmio code, 1, or 0xFFFFFFFF
 * for a cancel. */
VXWFLTAPI MMRESULT WINAPI vxWFLTConvertWAV(LPFILECONVERT pfc, DWORD wFormatTag);

/* Voice files. Ordinals 3, 100, 110. 1 on success, 0 otherwise. */
VXWFLTAPI INT_PTR CALLBACK VOCToWAVProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
VXWFLTAPI BOOL WINAPI vxWFLTVOC2WAV(LPFILECONVERT pfc);
VXWFLTAPI BOOL WINAPI vxWFLTWAV2VOC(LPFILECONVERT pfc);

/* PCM converter. Ordinals 4-6 (decorated) and 120-140. */
VXWFLTAPI DWORD WINAPI PCMToPCM(LPPCMCONVERT pcc);               /* _PCMToPCM@4: ErrorCode */
VXWFLTAPI DWORD WINAPI PCMToPCMGetBufferRatio(LPPCMCONVERT pcc); /* _PCMToPCMGetBufferRatio@4 */
VXWFLTAPI float WINAPI PCMToPCMGetRatio(LPPCMCONVERT pcc);       /* _PCMToPCMGetRatio@4 */
VXWFLTAPI BOOL WINAPI vxWFLTPCMToPCM(LPPCMCONVERT pcc);          /* 1, or 0 after a message box */
VXWFLTAPI DWORD WINAPI vxWFLTPCMToPCMGetBufferRatio(LPPCMCONVERT pcc);
VXWFLTAPI float WINAPI vxWFLTPCMToPCMGetRatio(LPPCMCONVERT pcc);

/* Chunk preservation. Ordinals 50, 60. 1 on success, 0 after a message box. */
VXWFLTAPI BOOL WINAPI vxWFLTRiffPreserveChunk(HMMIO hmmioSrc, HMMIO hmmioStore, WORD *pwUnknown);
VXWFLTAPI BOOL WINAPI vxWFLTRiffRestoreChunk(HMMIO hmmioStore, HMMIO hmmioDst);

/* Annotations. Ordinals 150-200. ErrorCodes 0-4. */
VXWFLTAPI DWORD WINAPI vxWFLTSeekDescription(HMMIO hmmio, LPSTR pszText, DWORD cchMax);
VXWFLTAPI DWORD WINAPI vxWFLTSeekLabel(HMMIO hmmio, LPSTR pszText, DWORD cchMax);
VXWFLTAPI DWORD WINAPI vxWFLTSeekPicture(HMMIO hmmio, LPVOID *ppPicture);
VXWFLTAPI void WINAPI vxWFLTPaintPict(HDC hdc, int x, int y, DWORD dwReserved,
                                      const BITMAPINFO *pbmi);
VXWFLTAPI DWORD WINAPI vxWFLTUpdateFile(UPDATEFILEINFO info);
VXWFLTAPI void WINAPI vxWFLTSetPictSize(BITMAPINFOHEADER *pbih);

#ifdef __cplusplus
}
#endif

#endif /* VXWFLT_H */
