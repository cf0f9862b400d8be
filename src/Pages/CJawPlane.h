#pragma once
// The jaw plane page of tool 10: a class with a run-time class and nothing
// else. It cannot be made from its class, so tool 10 opens no page.
#include "ZtPage.h"

class CJawPlane : public ZtPage
{
    ZT_DECLARE_DYNAMIC(CJawPlane)

public:
    UINT GetTemplateId() override { return 0; }
    void RevertAll() override {}
};
