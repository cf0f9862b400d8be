#pragma once
// The main window's commands take the one wait cursor of every window and page.
#include "ZtWaitCursor.h"

using WaitCursor = ZtWaitCursor;
