// Every platform stand-in in one include, as code that called the system
// headers would see them.
#pragma once

#include "platform/win_types.h"
#include "platform/errors.h"
#include "platform/strings.h"
#include "platform/machine.h"
#include "platform/sysinfo.h"
#include "platform/registry.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "platform/loader.h"
#include "platform/sync.h"
#include "platform/files.h"
