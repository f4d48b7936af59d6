#include "gui/shell/programservices.h"

ProgramServices::ProgramServices()
{
    m_help.setRefusedPageHandler([this] { showMessage(HelpFailureMessage.toString()); });
}

void ProgramServices::showHelpTopic(const QString &topic)
{
    if (!m_help.showTopic(topic))
        showMessage(HelpFailureMessage.toString());
}
