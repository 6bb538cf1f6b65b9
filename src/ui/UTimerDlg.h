#pragma once
// Former name of ui/TimedBoxes.h, until the back office, checkout and reports
// include that header.
#include "ui/TimedBoxes.h"
