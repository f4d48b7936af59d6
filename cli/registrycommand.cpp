/*
 * Runs the registry update from the command line in three steps: check the given files, refuse an
 * update that shrinks the registry unless --force was given, then install; each outcome has its
 * own exit code.
 */
#include "cli/registrycommand.h"

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView ForceHint = u"Чтобы установить их всё равно, добавьте --force.";

} // namespace

CommandOutput RunRegistryUpdate(const ProgramOptions &options, const RegistryLocations &locations,
                                const RegistryWriteThrough &writeThrough)
{
    CommandOutput output;
    const RegistryUpdate update = CheckRegistryUpdate(options.registryFiles, locations);
    if (!update.ok()) {
        output.err = u"ruvalo: реестр не обновлён: "_s + update.error + u'\n';
        output.exitCode = RegistryBadFilesExit;
        return output;
    }
    // A shrinking update stops here unless forced, with one line per shrink followed by the hint
    // that names --force.
    if (update.needsConfirmation() && !options.force) {
        QStringList lines;
        for (const RegistryShrink &shrink : update.shrinks)
            lines.append(shrink.text());
        output.err = u"ruvalo: реестр не обновлён: новые файлы намного меньше прежних:\n"_s
            + lines.join(u'\n') + u'\n' + ForceHint.toString() + u'\n';
        output.exitCode = RegistryRefusedExit;
        return output;
    }
    const RegistryImportResult result = InstallRegistryUpdate(update, locations, nullptr, writeThrough);
    if (!result.ok) {
        output.err = u"ruvalo: "_s + result.text() + u'\n';
        output.exitCode = RegistryNotWrittenExit;
        return output;
    }
    // Only success writes to standard output; every failure above writes only to standard error.
    output.out = result.text() + u'\n';
    output.exitCode = RegistryUpdatedExit;
    return output;
}
