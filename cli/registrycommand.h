#pragma once

#include "cli/numbercommand.h"
#include "core/numbers/registryimport.h"

// Exit codes of --update-registry (an argument error is ArgumentErrorExit).
inline constexpr int RegistryUpdatedExit = 0;
inline constexpr int RegistryRefusedExit = 1; // a shrinking update without --force
inline constexpr int RegistryBadFilesExit = 2;
inline constexpr int RegistryNotWrittenExit = 3; // the disk or the folder failed

// ruvalo --update-registry FILE... [--force]: the window's "Обновить реестр…"
// without a window; the report on standard output, a refusal or failure on
// standard error. writeThrough is for tests (see InstallRegistryFiles).
CommandOutput RunRegistryUpdate(const ProgramOptions &options, const RegistryLocations &locations,
                                const RegistryWriteThrough &writeThrough = {});
