/*
 * Shows a help topic, or tells the user in a message that it failed.
 */
#include "app/instance/programservices.h"

void ProgramServices::showHelpTopic(const QString &topic)
{
    if (!m_help.showTopic(topic))
        showMessage(HelpFailureMessage.toString());
}
