#include "gui/shell/fontwarmup.h"

#include "core/concurrency/background.h"

#ifdef RUVALO_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

FontWarmUp::FontWarmUp()
{
#ifdef RUVALO_HAVE_FONTCONFIG
    // fontconfig's set-up is thread-safe; waiting for a task not yet started runs it in wait().
    m_setUp = RunInBackground([] { FcInit(); });
#endif
}

void FontWarmUp::wait()
{
    m_setUp.waitForFinished();
}
