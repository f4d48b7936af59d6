#pragma once

// `ruvalo --search-provider`: registers the search service on the session
// bus under SearchServiceName and answers until it has been idle for
// SearchIdleMs. Exit code 0 after an idle end, 1 without a session bus or
// when the name is taken (another copy of the service runs).
int RunSearchProvider(int argc, char **argv);
