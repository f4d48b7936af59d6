#include "data/recordlist.h"
