#include "gui/shell/programservices.h"

ProgramServices::ProgramServices()
{
    m_help.setRefusedPageHandler([this] { showMessage(HelpFailureMessage.toString()); });
    // A web or mail address in the help that nothing opens is said, as elsewhere.
    m_help.setExternalLinkHandler([this](const QUrl &url) { openLink(url); });
}

void ProgramServices::showHelpTopic(const QString &topic)
{
    if (!m_help.showTopic(topic))
        showMessage(HelpFailureMessage.toString());
}
