// Resource IDs of VXWFLT32.dll shared by the resource script and the code.
#pragma once

// Dialog templates. The two named ones are found case-blind, as resource names are.
#define IDD_THERMO        "THERMODLG"
#define IDD_VOCTOWAV      "VOCTOWAVDLG"
#define IDD_FORMATCHOOSER 70

// Progress dialog.
#define IDC_STATUS  101
#define IDC_TOTAL   102
#define IDC_DONE    103
#define IDC_GAUGE   104
#define IDC_PERCENT 105

// Voice block chooser.
#define IDC_BLOCKLIST  201
#define IDC_CONVERT    202
#define IDC_CONVERTALL 203

// The library's own check box in the format chooser; the chooser drives the other controls.
#define IDC_CDSYNC 72

// Progress texts: the captions by kind of work, then the labels of the two size lines.
#define IDS_THERMO_COMPRESS   151
#define IDS_THERMO_DECOMPRESS 152
#define IDS_THERMO_CONVERT    153
#define IDS_THERMO_PROCESS    154
#define IDS_THERMO_TOTAL      155
#define IDS_THERMO_DONE       156

// Voice conversions: the progress status line and the pieces of a chooser line.
#define IDS_VOC_STATUS 251
#define IDS_VOC_8BIT   252
#define IDS_VOC_16BIT  253
#define IDS_VOC_MONO   254
#define IDS_VOC_STEREO 255
#define IDS_VOC_BLOCK  301

// A format tag's display name is string IDS_FORMATTAG_BASE + tag (not every tag has one).
#define IDS_FORMATTAG_BASE 10000
