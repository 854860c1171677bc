// The annotation rewrite over arbitrary wave files held in memory. The first bytes choose the
// rewrite: its kind, the new text or picture, the copy block's size, and a file operation to
// fail. A rewrite that fails must leave the file byte for byte as it was; one that succeeds
// must leave a RIFF WAVE form within the file. Nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "annotations/annot_lookup.h"
#include "annotations/annot_update.h"
#include "frame/library_state.h"
#include "fuzz_target.h"

namespace {

void Check(bool f)
{
    if (!f)
        std::abort();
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
    // The text, or (for the picture) a bitmap of that many bytes after a 40-byte header; 0 for
    // the picture leaves none current.
    std::string text(bLength % 64, '\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char('a' + (i * 7 + bLength) % 26);
    std::vector<BYTE> picture;
    if (kind == ANNOT_PICTURE && !text.empty()) {
        picture.assign(40 + text.size(), 0);
        picture[0] = 40;
        std::memcpy(picture.data() + 40, text.data(), text.size());
    }
    g_state.pPicture = picture.empty() ? nullptr : picture.data();
    g_state.cbPicture = DWORD(picture.size());

    const std::vector<BYTE> before(pb + 3, pb + cb);
    HMMIO hmmio = RiffOpenMemory(before.data(), before.size());
    if (!hmmio)
        return 0;
    SetRiffFailure(fFail ? bFail + 1 : 0);
    const WORD w = RewriteAnnotation(hmmio, kind, text.c_str(), cbBlock);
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
    }
    RiffClose(hmmio, 0);
    g_state = LibraryState{};
    return 0;
}

} // namespace

VX_FUZZ_TARGET(annot_update_fuzz, Entry)
