#pragma once
// What every tool page does first when its window is made: the page base's
// initialisation, then the title and help text from the page table by the
// page's dialog template (a page without texts there shows none).
#include "ZtWinTypes.h"

class ZtPage;

BOOL InitToolPage(ZtPage& page);
