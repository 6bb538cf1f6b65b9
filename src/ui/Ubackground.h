#pragma once
// Former name of ui/GreyLayers.h, until the back office, checkout and reports
// include that header.
#include "ui/GreyLayers.h"
