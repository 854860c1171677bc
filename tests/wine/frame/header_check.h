#pragma once
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct HeaderLayout {
    size_t cbFileConvert, cbThermo, cbPcmConvert, cbUpdateFileInfo, offHwndOwner, offIdPicture;
};

/* Filled by a C translation unit. */
void HeaderLayoutInC(struct HeaderLayout *p);

#ifdef __cplusplus
}
#endif
