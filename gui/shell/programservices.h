#pragma once

#include "gui/help/helpaccess.h"
#include "gui/widgets/services.h"

// The services of the running program: the message boxes and URL opener of
// Services, and the help window of HelpAccess.
class ProgramServices final : public Services
{
public:
    ProgramServices();

    // Shows the topic, or the start page; failing both, says so in a message.
    void showHelpTopic(const QString &topic) override;

    HelpAccess &help() { return m_help; }

private:
    HelpAccess m_help;
};
