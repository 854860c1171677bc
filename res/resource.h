// Resource IDs of VXWFLT32.dll shared by the resource script and the code.
#pragma once
#define IDD_FORMATCHOOSER 70
