#include "gui/shell/fontwarmup.h"

#include <system_error>

#ifdef RUVALO_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

FontWarmUp::FontWarmUp()
{
#ifdef RUVALO_HAVE_FONTCONFIG
    // fontconfig's set-up is thread-safe; without a thread Qt simply does it later.
    try {
        m_thread = std::thread([] { FcInit(); });
    } catch (const std::system_error &) { }
#endif
}

void FontWarmUp::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
