// The annotation rewrite over arbitrary wave files held in memory. The first bytes choose the
// rewrite: its kind, the new text, the copy block's size, and a file operation to fail; for
// the picture, the next bytes are the current picture, whatever they hold (a host may make any
// block current). A rewrite that fails must leave the file byte for byte as it was; one that
// succeeds must leave a RIFF WAVE form within the file, and a picture rewrite the picture's
// bytes in the file's first picture chunk. Nothing may crash, hang or leak.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "annotations/annot_lookup.h"
#include "annotations/annot_update.h"
#include "fuzz_target.h"

namespace {

void Check(bool f)
{
    if (!f)
        std::abort();
}

// The data of the form's first picture DISP chunk that holds data are the picture's bytes.
bool FirstPictureIs(HMMIO hmmio, const ChunkExtent &form, const std::vector<BYTE> &picture)
{
    ChunkWalk walk = ChildWalk(form);
    for (;;) {
        RiffChunk ck;
        bool fFound;
        DWORD dwFormat;
        if (FindNextChunk(hmmio, &walk, riff_id::kDisp, 0, &ck, &fFound) || !fFound)
            return false;
        if (ck.cksize <= ANNOT_DISP_FORMAT_BYTES || ReadDispFormat(hmmio, ck, &dwFormat))
            continue;
        if (dwFormat != ANNOT_CF_DIB)
            continue;
        std::vector<BYTE> got(picture.size() + 1);
        return ck.cksize - ANNOT_DISP_FORMAT_BYTES == picture.size() &&
               RiffRead(hmmio, got.data(), LONG(picture.size())) == LONG(picture.size()) &&
               std::memcmp(got.data(), picture.data(), picture.size()) == 0;
    }
}

int Entry(const uint8_t *pb, size_t cb)
{
    if (cb < 3)
        return 0;
    const BYTE bOp = pb[0], bFail = pb[1], bLength = pb[2];
    const AnnotKind kind = AnnotKind(bOp % 3);
    static const DWORD acbBlock[] = {1, 7, 64, ANNOT_COPY_BLOCK_BYTES};
    const DWORD cbBlock = acbBlock[(bOp / 3) % 4];
    const bool fFail = (bOp / 12) % 2;
    std::string text(bLength % 64, '\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char('a' + (i * 7 + bLength) % 26);
    size_t cbHead = 3;
    std::vector<BYTE> picture;
    if (kind == ANNOT_PICTURE) {
        const size_t cbPicture = std::min<size_t>(bLength, cb - cbHead);
        picture.assign(pb + cbHead, pb + cbHead + cbPicture);
        cbHead += cbPicture;
    }
    // An odd length with no bytes stands for a host whose current picture has a size but no
    // address.
    const AnnotPicture current = {picture.empty() ? nullptr : picture.data(),
                                  picture.empty() ? (bLength & 1) * 100u : DWORD(picture.size())};

    const std::vector<BYTE> before(pb + cbHead, pb + cb);
    HMMIO hmmio = RiffOpenMemory(before.data(), before.size());
    if (!hmmio)
        return 0;
    SetRiffFailure(fFail ? bFail + 1 : 0);
    const WORD w = RewriteAnnotation(hmmio, kind, text.c_str(), current, cbBlock);
    SetRiffFailure(0);
    size_t cbAfter = 0;
    const BYTE *pbAfter = RiffMemoryData(hmmio, &cbAfter);
    if (w) {
        Check(cbAfter == before.size() &&
              (cbAfter == 0 || std::memcmp(pbAfter, before.data(), cbAfter) == 0));
    } else {
        ChunkExtent form;
        DWORD cbFile;
        Check(FindWaveForm(hmmio, &form, &cbFile) == 0);
        Check(cbFile == cbAfter && form.dwEnd <= cbFile);
        if (kind == ANNOT_PICTURE && !picture.empty())
            Check(FirstPictureIs(hmmio, form, picture));
    }
    RiffClose(hmmio, 0);
    return 0;
}

} // namespace

VX_FUZZ_TARGET(annot_update_fuzz, Entry)
