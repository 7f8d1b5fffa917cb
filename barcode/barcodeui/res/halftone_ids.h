// Dialog templates of the halftone windows; each template's UI text section
// bears its name.
#pragma once

#define IDD_DOC_DITHERING               134
#define IDD_COMBINED_PREVIEW_SETTINGS   1451
#define IDD_NAME_INPUT                  1507
