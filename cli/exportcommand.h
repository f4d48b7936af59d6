#pragma once

#include "cli/numbercommand.h"
#include "cli/programoptions.h"

// --export-vcard [FILE]: friends.txt of the program folder (ending with '/')
// as vCard 4.0, into FILE or on standard output. Exit code 0 on success,
// 1 when friends.txt cannot be read or FILE cannot be written.
CommandOutput RunExportVCard(const ProgramOptions &options, const QString &appDir);
