#pragma once
// Former name of ui/InputMethodChooser.h, until the back office, checkout and reports
// include that header.
#include "ui/InputMethodChooser.h"
