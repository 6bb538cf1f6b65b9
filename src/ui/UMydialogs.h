#pragma once
// Former name of ui/TouchBoxes.h, until the back office, checkout and reports
// include that header.
#include "ui/TouchBoxes.h"
