#include "views/fullviews.h"
