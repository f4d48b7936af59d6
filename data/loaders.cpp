#include "data/loaders.h"
