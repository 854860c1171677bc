// The library's string table as hosts and the library load it: each ID through the constant
// that the code and the hosts use, with its text in UTF-8. The Wine suite checks that the DLL
// holds exactly these strings; the native suite checks that every message, caption and
// resource-string constant of the headers has its row here.
#pragma once
#include <vxwflt.h>

#include "resource.h"

namespace string_table {

struct StringRow {
    UINT id;
    const char *pszText;  // UTF-8
};

// VXERR_GENERAL and VXERR_UNKNOWNDATA are raised by no operation: they are texts for hosts to
// load (a nonzero unknown-chunk count of the chunk preservation is the host's to report).
inline constexpr StringRow kStrings[] = {
    {VXERR_NOTWAVE, "這不是一個波型檔！"},
    {VXERR_READ, "無法讀取波型檔。檢查該檔案是否損毀。"},
    {VXERR_NOMEM, "記憶體不足，無法執行操作。"},
    {VXERR_WRITE, "無法寫入檔案。檢查是否有足夠的可用記憶體空間。"},
    {VXERR_TOOLARGE, "波型檔太大（2 GB 以上），無法處理。"},
    {VXERR_UNFINISHED, "波型檔未完成：寫入它的程式沒有寫完最後區塊的大小，無法在其後加入資料。"},
    {VXMSG_CAPTION_ERROR, "聲波篩波器 I/O 錯誤"},
    {VXERR_NOTWAVEFILE, "這不是一個波型檔。"},
    {VXERR_NODATACHUNK, "波型檔沒有資料磁記憶塊。"},
    {VXERR_EMPTYDATA, "該波型資料磁記憶塊沒有資料。"},
    {VXERR_OUTOFMEMORY, "記憶體不足，無法執行操作。"},
    {VXERR_CANNOTREAD, "無法讀取波型檔。檢查檔案是否損毀。"},
    {VXERR_CANNOTWRITE, "無法寫入檔案。檢查是否有足夠的可用磁碟空間。"},
    {VXERR_DISKFULL, "無法匯入/匯出資料。檢查 %s磁碟機是否有足夠的可用磁盤空間。"},
    {VXERR_FILETOOLARGE, "波型檔太大（2 GB 以上），無法處理。"},
    {VXERR_FILEUNFINISHED, "波型檔未完成：寫入它的程式沒有寫完最後區塊的大小，無法在其後加入資料。"},
    {VXERR_GENERAL, "一般性錯誤。無法載入聲波篩波器資料庫。"},
    {VXERR_BADFORMAT, "不支援的波型格式。"},
    {VXERR_NOTVOICE, "這不是一個語音檔。"},
    {VXERR_VOICENODATA, "語音檔沒有資料。"},
    {VXMSG_CAPTION_WARNING, "聲波篩波器 I/O 警告"},
    {VXERR_UNKNOWNDATA, "波型檔內含不明資料，無法儲存。"},
    {VXERR_VOICEASSEMBLED, "語音檔內含組裝區塊，無法匯入。"},
    {IDS_THERMO_COMPRESS, "壓縮..."},
    {IDS_THERMO_DECOMPRESS, "解壓縮..."},
    {IDS_THERMO_CONVERT, "轉換..."},
    {IDS_THERMO_PROCESS, "處理中..."},
    {IDS_THERMO_TOTAL, "總共的大小： "},  // full-width colon, then an ASCII space
    {IDS_THERMO_DONE, "已處理： "},
    {IDS_VOC_STATUS, "目前的狀態"},
    {IDS_VOC_8BIT, "8 位元"},
    {IDS_VOC_16BIT, "16 位元"},
    {IDS_VOC_MONO, "單音"},
    {IDS_VOC_STEREO, "立體聲"},
    {IDS_VOC_BLOCK, "語音區塊"},
    {302, "消音"},  // 302-304 name the other block kinds; no chooser line shows them
    {303, "重複"},
    {304, "終止符"},
    {IDS_FORMATTAG_BASE + 0x0001, "PCM"},
    {IDS_FORMATTAG_BASE + 0x0002, "Microsoft ADPCM"},
    {IDS_FORMATTAG_BASE + 0x0005, "IBM CVSD"},
    {IDS_FORMATTAG_BASE + 0x0006, "CCITT A-Law"},
    {IDS_FORMATTAG_BASE + 0x0007, "CCITT u-Law"},
    {IDS_FORMATTAG_BASE + 0x0010, "OKI ADPCM"},
    {IDS_FORMATTAG_BASE + 0x0011, "IMA/DVI ADPCM"},
    {IDS_FORMATTAG_BASE + 0x0012, "MediaSpace ADPCM"},
    {IDS_FORMATTAG_BASE + 0x0013, "Sierra ADPCM"},
    {IDS_FORMATTAG_BASE + 0x0014, "G.723 ADPCM"},
    {IDS_FORMATTAG_BASE + 0x0015, "DIGISTD"},
    {IDS_FORMATTAG_BASE + 0x0016, "DIGIFIX"},
    {IDS_FORMATTAG_BASE + 0x0020, "Yamaha ADPCM"},
    {IDS_FORMATTAG_BASE + 0x0021, "Sonarc Compression"},
    {IDS_FORMATTAG_BASE + 0x0022, "TrueSpeech"},
    {IDS_FORMATTAG_BASE + 0x0023, "ECH0 SC-1"},  // the digit zero
    {IDS_FORMATTAG_BASE + 0x0024, "Audio File AF36"},
    {IDS_FORMATTAG_BASE + 0x0025, "APTX"},
    {IDS_FORMATTAG_BASE + 0x0026, "Audio File AF10"},
    {IDS_FORMATTAG_BASE + 0x0030, "Dolby Labs AC-2"},
    {IDS_FORMATTAG_BASE + 0x0031, "Microsoft GSM610"},
    {IDS_FORMATTAG_BASE + 0x0040, "G.721 ADPCM"},
    {IDS_FORMATTAG_BASE + 0x0200, "Vantorix ADPCM"},
    {IDS_FORMATTAG_BASE + 0x0202, "Vantorix Merolin 8"},
    {IDS_FORMATTAG_BASE + 0x0203, "Vantorix Merolin 10"},
};

}  // namespace string_table
