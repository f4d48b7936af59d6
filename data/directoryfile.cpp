#include "data/directoryfile.h"
