/*
 * Gives the jaw plane page its run-time class, with ZtPage as its base.
 */
#include "CJawPlane.h"

ZT_IMPLEMENT_DYNAMIC(CJawPlane, ZtPage)
