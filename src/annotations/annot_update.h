// Rewriting the annotations of a wave file in place, through the caller's handle: the label
// and the picture as the first DISP chunk of their kind, the description as the ISBJ item of
// the first LIST INFO chunk. Each rewrite replaces the first chunk (or item) of its kind where
// it stands, removes it when the new value is empty, or adds it at the end of the form (or of
// the list) when there is none; the bytes behind it move, and the sizes of the form (and of the
// list) follow. The form ends where its RIFF size says: bytes behind it stay behind it.
//
// A rewrite keeps what it overwrites in a temporary file until it is done, and on a failure
// puts the file back byte for byte: only a growth that takes more than one write at the old
// end of a file the handle cannot cut leaves bytes behind the restored end. The results are
// ErrorCodes: 0, 1 (no RIFF WAVE form), 2 (a seek or read of the wave file failed), 4 (the
// temporary file or the copy block cannot be had, or a write failed).
#pragma once
#include "frame/riff_io.h"

enum AnnotKind { ANNOT_LABEL, ANNOT_PICTURE, ANNOT_DESCRIPTION };

// The copy block: the bytes behind a rewritten chunk move through it.
#define ANNOT_COPY_BLOCK_BYTES (1024u * 1024u)

// A picture to write: a packed bitmap of cb bytes; none when pv is null or cb is 0.
struct AnnotPicture {
    const void *pv;
    DWORD cb;
};

// What one update changes, in this order: a null text is left as it stands; with fPicture
// the picture is written (removed when there is none).
struct AnnotChanges {
    const char *pszLabel;
    bool fPicture;
    const char *pszDescription;
    AnnotPicture picture;
};

// The longest label and description, in bytes of the ANSI code page.
#define ANNOT_LABEL_MAX 126u
#define ANNOT_DESCRIPTION_MAX 510u

// Whether a byte begins a two-byte character of code page 950 (Traditional Chinese), the
// code page of the library's texts.
bool IsLeadByte950(BYTE b);
// The bytes of the longest start of psz, at most cbMost, that ends with a whole character by
// the lead-byte test given: a text cut there never ends in half a character. A lead byte
// that the text itself ends with counts alone.
DWORD WholeCharacterBytes(const char *psz, DWORD cbMost, bool (*pfnIsLeadByte)(BYTE));

// The rewrites of the changes, in the order label, picture, description; the first failure
// ends the update and the rewrites before it stay done.
WORD UpdateAnnotations(HMMIO hmmio, const AnnotChanges &changes);
// One rewrite; pszText is the new label or description, picture the new picture (each
// ignored for the other kinds).
WORD RewriteAnnotation(HMMIO hmmio, AnnotKind kind, const char *pszText,
                       const AnnotPicture &picture = {},
                       DWORD cbCopyBlock = ANNOT_COPY_BLOCK_BYTES);
