/* The public header as a C host sees it: it must compile as C, and its records must have the
 * same layout there as in C++. */
#include <stddef.h>

#include <vxwflt.h>

#include "header_check.h"

void HeaderLayoutInC(struct HeaderLayout *p)
{
    p->cbFileConvert = sizeof(FILECONVERT);
    p->cbThermo = sizeof(THERMODLGINFO);
    p->cbPcmConvert = sizeof(PCMCONVERT);
    p->cbUpdateFileInfo = sizeof(UPDATEFILEINFO);
    p->offHwndOwner = offsetof(PCMCONVERT, hwndOwner);
    p->offIdPicture = offsetof(UPDATEFILEINFO, idPicture);
}
