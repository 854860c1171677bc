// Reading the annotations of a wave file: the description (the ISBJ item of the first LIST
// INFO chunk), the label (a DISP chunk of clipboard format 1, text) and the picture (a DISP
// chunk of clipboard format 8, a packed bitmap), and the chunk walk that the rewrite shares.
// Every routine returns an ErrorCode: 0, 1 (no RIFF WAVE form), 2 (a seek or read failed, or a
// malformed picture), 3 (no memory for the picture), 4 (the picture's bytes cannot all be read),
// 5 (the file is longer than the platform's positions reach).
#pragma once
#include "frame/riff_io.h"

#define ANNOT_CF_TEXT 1u
#define ANNOT_CF_DIB 8u

// DISP chunk: the clipboard format (4 bytes), then the data; a zero pad byte after an odd size.
// LIST chunk: the list type (4 bytes, "INFO" here), then items laid out as chunks.
#define ANNOT_DISP_FORMAT_BYTES 4u

// A chunk as the walk found it. Positions are file offsets.
struct RiffChunk {
    DWORD dwStart;   // its header
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType;  // RIFF and LIST chunks of 4 bytes or more; else 0
};

// The chunks of one extent, in file order. A header that does not lie wholly before dwLimit
// ends the walk; dwLimit never lies past the file's end, so a read that comes back short is
// a failure of the file, not its end.
struct ChunkWalk {
    DWORD dwPos;
    DWORD dwLimit;
};

// A container (the RIFF form or a LIST) where the file bounds it: its data end as its size
// says and with its pad byte, neither past the parent's extent.
struct ChunkExtent {
    RiffChunk ck;
    DWORD dwEnd;
    DWORD dwPaddedEnd;
};

// The first RIFF form of type WAVE among the file's top-level chunks, and the file's size;
// 5 for a file longer than the platform's positions reach.
WORD FindWaveForm(HMMIO hmmio, ChunkExtent *pForm, DWORD *pcbFile);
// The extent of a container found within the parent's padded end.
ChunkExtent ContainerExtent(const RiffChunk &ck, DWORD dwParentEnd);
// The walk over a container's children (behind its type).
ChunkWalk ChildWalk(const ChunkExtent &ext);
// The next chunk of the walk with that ID (and, when fccType is not 0, that type); *pfFound
// false at the walk's end.
WORD FindNextChunk(HMMIO hmmio, ChunkWalk *pWalk, FOURCC ckid, FOURCC fccType, RiffChunk *pck,
                   bool *pfFound);
// The clipboard format of a DISP chunk of 4 bytes or more; the file then stands at its data.
WORD ReadDispFormat(HMMIO hmmio, const RiffChunk &ck, DWORD *pdwFormat);

// The description into pszText (cchMax + 1 bytes): at most cchMax bytes and a null; an empty
// text when there is none or on failure.
WORD LookupDescription(HMMIO hmmio, LPSTR pszText, DWORD cchMax);
// The label, as above: the last text DISP chunk that holds text.
WORD LookupLabel(HMMIO hmmio, LPSTR pszText, DWORD cchMax);
// The picture of the last picture DISP chunk, in a locked moveable block that becomes the
// caller's, and its size. Null and 0 when there is none or on failure; every block taken is
// then freed.
WORD LookupPicture(HMMIO hmmio, void **ppPicture, DWORD *pcbPicture);
// Reads the cb bytes of a picture at the file's position into pv and checks its header size:
// 4 when they cannot all be read, 2 for a header size below 12 or from 13 to 15.
WORD ReadPictureData(HMMIO hmmio, void *pv, DWORD cb);
