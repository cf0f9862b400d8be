#pragma once
// Runs a page's own precondition check (its row's opener column: the check
// and whether it answers in an error or a warning box) for the main window:
// the page's class when the check passes, else null after the box with the
// check's text, shown through the main window's page context (ToolPageHost).
// A class without a check passes.
struct ZtRuntimeClass;
class ZtMainPage;

ZtRuntimeClass* RunPrecondition(ZtMainPage* mainWnd, ZtRuntimeClass* pageClass);
