#pragma once
// Runs a page's own precondition check for the main window: the page's
// class when the check passes, else the box (warning or error) with the
// check's text and null.
#include <functional>
#include <string>

#include "ToolOpeners.h"

struct ZtRuntimeClass;
class ZtMainPage;
class ZtModel;

enum class PreconditionBox
{
    Warning,
    Error,
};

ZtRuntimeClass* RunPrecondition(ZtMainPage* mainWnd, ZtRuntimeClass* pageClass, PreconditionBox box,
                                const std::function<PreconditionFailure(const ZtModel&)>& check);
