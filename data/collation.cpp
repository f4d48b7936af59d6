#include "data/collation.h"
