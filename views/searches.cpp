#include "views/searches.h"
