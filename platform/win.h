// Every platform stand-in in one include, as code that called the system
// headers would see them.
#pragma once

#include "platform/base/win_types.h"
#include "platform/base/errors.h"
#include "platform/base/strings.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/sysinfo.h"
#include "platform/registry/registry.h"
#include "platform/kernel/profile.h"
#include "platform/spooler/spooler.h"
#include "platform/spooler/forms.h"
#include "platform/spooler/devcaps.h"
#include "platform/kernel/loader.h"
#include "platform/base/sync.h"
#include "platform/kernel/files.h"
#include "platform/devices/setupapi.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/process.h"
#include "platform/kernel/actctx.h"
