// Types of the platform that the portable core shares with the DLL, for the native build.
// The core sees files only as HMMIO handles of its own file I/O layer (riff_io.h) and
// windows only as opaque handles it passes through.
#pragma once
#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef int BOOL;
typedef unsigned int UINT;
typedef DWORD FOURCC;
typedef UINT MMRESULT;
typedef intptr_t INT_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef BYTE *LPBYTE;
typedef DWORD *LPDWORD;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef void *LPVOID;
typedef struct NativeWindow *HWND;
typedef struct NativeDc *HDC;
typedef struct RiffFile *HMMIO;

#pragma pack(push, 1)
// Wave format records: 16-bit tag and channels, 32-bit rate and byte rate,
// 16-bit block alignment, then (PCM) 16-bit sample width, then (extended) 16-bit extra size.
typedef struct {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
} WAVEFORMAT;
typedef struct {
    WAVEFORMAT wf;
    WORD wBitsPerSample;
} PCMWAVEFORMAT;
typedef struct {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
} WAVEFORMATEX, *LPWAVEFORMATEX;
#pragma pack(pop)

// Device-independent bitmap header: 40 bytes, little-endian, as stored in files.
typedef struct {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER;
typedef struct {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
} RGBQUAD;
typedef struct {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
} BITMAPINFO;

static_assert(sizeof(PCMWAVEFORMAT) == 16);
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// Chunk record of the file I/O layer: ID, data size, form or list type, data offset, flags.
typedef struct {
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType;
    DWORD dwDataOffset;
    DWORD dwFlags;
} MMCKINFO, *LPMMCKINFO;
static_assert(sizeof(MMCKINFO) == 20);

#define MAKEFOURCC(a, b, c, d)                                               \
    ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | \
     ((DWORD)(BYTE)(d) << 24))
#define mmioFOURCC  MAKEFOURCC
#define FOURCC_RIFF mmioFOURCC('R', 'I', 'F', 'F')
#define FOURCC_LIST mmioFOURCC('L', 'I', 'S', 'T')

#define WAVE_FORMAT_PCM       1
#define MMSYSERR_NOERROR      0
#define MMSYSERR_ERROR        1
#define MMSYSERR_NOTSUPPORTED 8
#define MMSYSERR_NOMEM        7
#define MMSYSERR_INVALHANDLE  5
#define MMSYSERR_INVALPARAM   11
#define MMIOERR_BASE          256
#define MMIOERR_FILENOTFOUND  (MMIOERR_BASE + 1)
#define MMIOERR_OUTOFMEMORY   (MMIOERR_BASE + 2)
#define MMIOERR_CANNOTOPEN    (MMIOERR_BASE + 3)
#define MMIOERR_CANNOTCLOSE   (MMIOERR_BASE + 4)
#define MMIOERR_CANNOTREAD    (MMIOERR_BASE + 5)
#define MMIOERR_CANNOTWRITE   (MMIOERR_BASE + 6)
#define MMIOERR_CANNOTSEEK    (MMIOERR_BASE + 7)
#define MMIOERR_CANNOTEXPAND  (MMIOERR_BASE + 8)
#define MMIOERR_CHUNKNOTFOUND (MMIOERR_BASE + 9)

#define MMIO_READ       0x0000
#define MMIO_WRITE      0x0001
#define MMIO_READWRITE  0x0002
#define MMIO_CREATE     0x1000
#define MMIO_DELETE     0x0200
#define MMIO_FINDCHUNK  0x0010
#define MMIO_FINDRIFF   0x0020
#define MMIO_FINDLIST   0x0040
#define MMIO_CREATERIFF 0x0020
#define MMIO_CREATELIST 0x0040
#define MMIO_DIRTY      0x10000000

#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GMEM_DDESHARE 0x2000
