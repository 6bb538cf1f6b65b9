#pragma once
// Former name of access/Login.h, until the back office, checkout and reports
// include that header.
#include "access/Login.h"
