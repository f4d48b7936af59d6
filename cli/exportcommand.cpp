/*
 * Runs the vCard export of friends and turns its outcome into a CommandOutput: an error with exit
 * code 1, the cards themselves, or a count of cards written to a file.
 */
#include "cli/exportcommand.h"

#include "core/contacts/vcardwriter.h"

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView WrittenMessage = u"Записано карточек: %1 (%2)\n";
constexpr int ExportFailedExit = 1;

} // namespace

CommandOutput RunExportVCard(const ProgramOptions &options, const QString &appDir)
{
    CommandOutput output;
    const VCardExport result = options.exportFile.isEmpty() ? ExportFriends(appDir)
                                                            : ExportFriendsToFile(appDir, options.exportFile);
    if (!result.error.isEmpty()) {
        output.err = u"ruvalo: "_s + result.error + u'\n';
        output.exitCode = ExportFailedExit;
        return output;
    }
    // Cards on standard output are marked as data, so WriteCommandOutput writes them as they are
    // instead of cleaning them as terminal text.
    if (options.exportFile.isEmpty()) {
        output.out = QString::fromUtf8(result.vcards);
        output.data = true;
    } else
        output.out = WrittenMessage.toString().arg(result.cards).arg(options.exportFile);
    return output;
}
