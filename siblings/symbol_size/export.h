// The one visible symbol kind of a calculator library: a C export.
#pragma once

#define KOV_SIBLING_EXPORT extern "C" __attribute__((visibility("default")))
