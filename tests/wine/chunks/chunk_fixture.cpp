/*
 * Builds the WAVE files that the chunk tests feed in and compare against, and wraps the two
 * exports under test. SourceFile goes through Preserve to give SourceStore, and Restore appends
 * that store to HostFile to give RestoredFile. The four share the same chunk constants, so
 * changing one alters both input and expectation. ExpectErrorBox covers the failing calls by
 * checking the message box.
 */
#include "chunks/chunk_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <vxwflt.h>

namespace chunktest {

using namespace riff_cases;

// 8-bit mono PCM at 8000 Hz.
const ChunkRow kFmt = {"fmt ", vxtest::FmtBytes(vxtest::PcmWaveFormat(1, 8000, 8))};
const ChunkRow kData = {"data", Text("samples!")};
const ChunkRow kInfo = {"LIST", Form("INFO", {{"ISBJ", Text("subject")}, {"INAM", Text("ab")}})};
const ChunkRow kDisp = {"DISP", Cat({LE32(1), Text("label")})};
const ChunkRow kPlst = {"plst", LE32(0)};
// Seven bytes, so the chunk takes 8 + 7 + 1 = 16 bytes in a file, its size field still saying 7.
const ChunkRow kInst = {"inst", {60, 0, 0, 0, 127, 1, 127}};
const ChunkRow kSmpl = {"smpl", Bytes(36, 0)};

Bytes SourceFile()
{
    // Preserve must report one unknown chunk here, smpl; "cue " is left out of the store too but
    // not counted.
    return Riff("WAVE", {kFmt, kInfo, kSmpl, kData, kDisp, {"cue ", LE32(0)}, kPlst, kInst});
}

Bytes SourceStore()
{
    return Riff("WAVE", {kInfo, kDisp, kPlst, kInst});
}

Bytes HostFile()
{
    return Riff("WAVE", {kFmt, {"data", Text("edited!")}});
}

Bytes RestoredFile()
{
    return Riff("WAVE", {kFmt, {"data", Text("edited!")}, kInfo, kDisp, kPlst, kInst});
}

HMMIO Open(const std::string &strPath, DWORD dwFlags)
{
    // With no MMIOINFO given, mmio picks the I/O procedure from the file name's extension, which
    // lets "NAME.FLT+" reach an installed one.
    HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(strPath.c_str()), nullptr, dwFlags);
    EXPECT_NE(hmmio, nullptr) << "cannot open " << strPath;
    return hmmio;
}

// Through the import library: the DLL is then loaded with the program, before any watcher
// thread runs (a LoadLibraryA while the watcher polls can hang under Wine).
BOOL Preserve(HMMIO hmmioSrc, HMMIO hmmioStore, WORD *pwUnknown)
{
    return vxWFLTRiffPreserveChunk(hmmioSrc, hmmioStore, pwUnknown);
}

BOOL Restore(HMMIO hmmioStore, HMMIO hmmioDst)
{
    return vxWFLTRiffRestoreChunk(hmmioStore, hmmioDst);
}

const char *MessageText(WORD wCode)
{
    switch (wCode) {
    case 61:
        return "這不是一個波型檔。";
    case 64:
        return "記憶體不足，無法執行操作。";
    case 70:
        return "無法讀取波型檔。檢查檔案是否損毀。";
    case 71:
        return "無法寫入檔案。檢查是否有足夠的可用磁碟空間。";
    case 73:
        return "波型檔太大（2 GB 以上），無法處理。";
    case 74:
        return "波型檔未完成：寫入它的程式沒有寫完最後區塊的大小，無法在其後加入資料。";
    default:
        return "(not a message of the chunk operations)";
    }
}

void ExpectErrorBox(const BoxWatcher &watcher, size_t nBefore, WORD wCode)
{
    const std::vector<CapturedWindow> seen = watcher.Seen();
    // Leaves only this function on a mismatch, before back() could touch an empty list; the
    // calling test runs on.
    ASSERT_EQ(seen.size(), nBefore + 1) << "one box for the failure";
    const CapturedWindow &box = seen.back();
    EXPECT_EQ(Utf8(box.caption), "聲波篩波器 I/O 錯誤");
    EXPECT_EQ(Utf8(box.text), MessageText(wCode));
    EXPECT_EQ(box.hwndOwner, nullptr);
    // MB_ICONINFORMATION puts an icon beside the text; MB_OK gives the one button.
    int nIcons = 0, nButtons = 0;
    for (const CapturedControl &c : box.controls) {
        // SS_ICON is a value within the type bits, not a flag, hence the mask.
        nIcons += lstrcmpiA(c.cls.c_str(), "Static") == 0 && (c.dwStyle & SS_TYPEMASK) == SS_ICON &&
                  (c.dwStyle & WS_VISIBLE);
        nButtons += lstrcmpiA(c.cls.c_str(), "Button") == 0 && (c.dwStyle & WS_VISIBLE);
    }
    EXPECT_EQ(nIcons, 1);
    EXPECT_EQ(nButtons, 1);
}


} // namespace chunktest
